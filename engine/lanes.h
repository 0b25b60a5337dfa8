// Vectors of W doubles for the engine's row kernels, and the widest the processor runs. Each lane
// does the portable loop's operations on its own element, so every width gives the same bits.
#pragma once

#include <cstdint>

namespace dk {

// W doubles read and written in place in arrays of double at any double's alignment, which may
// alias other doubles. The size must not depend on a template parameter, which GCC drops.
typedef double Lanes2 __attribute__((vector_size(16), aligned(8), may_alias));
typedef double Lanes4 __attribute__((vector_size(32), aligned(8), may_alias));
typedef double Lanes8 __attribute__((vector_size(64), aligned(8), may_alias));

// Passed through a member type: as a template argument itself, GCC drops the alignment.
template <int W> struct LanesOf;
template <> struct LanesOf<2> { using type = Lanes2; };
template <> struct LanesOf<4> { using type = Lanes4; };
template <> struct LanesOf<8> { using type = Lanes8; };

// Widest vector the processor runs, in doubles: 8 with AVX-512F, 4 with AVX2, else 2.
inline std::int32_t widestLanes() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f")) return 8;
    if (__builtin_cpu_supports("avx2")) return 4;
#endif
    return 2;
}

} // namespace dk

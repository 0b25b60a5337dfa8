// Vectors of W doubles for the engine's row kernels, the widest the processor runs, and the
// choice of a kernel's form by width. Each lane does the portable loop's operations on its own
// element, so every width gives the same bits.
#pragma once

#include <cstddef>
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

// The same vectors as values in registers, aligned to their size. Clang lays out a local of
// LanesOf's types at their alignment of 8 but may store it whole as if aligned to its size, so
// locals take these types and memory of doubles is read and written through LanesOf's only.
typedef double Reg2 __attribute__((vector_size(16)));
typedef double Reg4 __attribute__((vector_size(32)));
typedef double Reg8 __attribute__((vector_size(64)));
template <int W> struct RegOf;
template <> struct RegOf<2> { using type = Reg2; };
template <> struct RegOf<4> { using type = Reg4; };
template <> struct RegOf<8> { using type = Reg8; };

// row[k] = row[k] - from[k] * f for k < n, W entries to a vector, then four, two and one.
template <int W>
[[gnu::always_inline]] inline void subLanes(double* row, const double* from, double f,
                                            std::size_t n) {
    using V = typename LanesOf<W>::type;
    std::size_t k = 0;
    for (; k + W <= n; k += W) {
        V& r = *reinterpret_cast<V*>(row + k);
        r = r - *reinterpret_cast<const V*>(from + k) * f;
    }
    if constexpr (W > 4) {
        if (k + 4 <= n) {
            Lanes4& r = *reinterpret_cast<Lanes4*>(row + k);
            r = r - *reinterpret_cast<const Lanes4*>(from + k) * f;
            k += 4;
        }
    }
    if constexpr (W > 2) {
        if (k + 2 <= n) {
            Lanes2& r = *reinterpret_cast<Lanes2*>(row + k);
            r = r - *reinterpret_cast<const Lanes2*>(from + k) * f;
            k += 2;
        }
    }
    for (; k < n; ++k) row[k] = row[k] - from[k] * f;
}

// to[k] = from[k] for k < n, two to a move: for runs this short a call to memmove costs more.
inline void copyPairs(double* to, const double* from, std::size_t n) {
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2)
        *reinterpret_cast<Lanes2*>(to + k) = *reinterpret_cast<const Lanes2*>(from + k);
    if (k < n) to[k] = from[k];
}

// Widest vector the processor runs, in doubles: 8 with AVX-512F, 4 with AVX2, else 2.
inline std::int32_t widestLanes() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f")) return 8;
    if (__builtin_cpu_supports("avx2")) return 4;
#endif
    return 2;
}

// The instruction sets of a kernel's 4- and 8-lane forms. Other processors build those forms
// for their own instructions; widestLanes never picks them there.
#if defined(__x86_64__)
#define DK_AVX2 [[gnu::target("avx2")]]
#define DK_AVX512F [[gnu::target("avx512f")]]
#else
#define DK_AVX2
#define DK_AVX512F
#endif

// Of a kernel's 2-, 4- and 8-lane forms, the one for vectors of `width` doubles; any other
// width takes the 2-lane form.
template <class Fn> Fn formFor(std::int32_t width, Fn two, Fn four, Fn eight) {
    if (width == 8) return eight;
    if (width == 4) return four;
    return two;
}

} // namespace dk

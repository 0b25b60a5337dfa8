#include "engine/mat.h"

namespace dk {

namespace {

// W doubles at any double's alignment, which may alias other doubles.
typedef double Lanes2 __attribute__((vector_size(16), aligned(8), may_alias));
typedef double Lanes4 __attribute__((vector_size(32), aligned(8), may_alias));

// Passed through a member type: as a template argument itself, GCC drops the alignment.
template <int W> struct LanesOf;
template <> struct LanesOf<2> { using type = Lanes2; };
template <> struct LanesOf<4> { using type = Lanes4; };

template <int W>
[[gnu::always_inline]] inline void subBody(double* row, const double* from, double f,
                                           std::size_t n) {
    using V = typename LanesOf<W>::type;
    std::size_t k = 0;
    for (; k + W <= n; k += W) {
        V& r = *reinterpret_cast<V*>(row + k);
        r = r - *reinterpret_cast<const V*>(from + k) * f;
    }
    for (; k < n; ++k) row[k] = row[k] - from[k] * f;
}

void sub2(double* row, const double* from, double f, std::size_t n) {
    subBody<2>(row, from, f, n);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void sub4(double* row, const double* from, double f, std::size_t n) {
    subBody<4>(row, from, f, n);
}
#endif

} // namespace

void subScaled(double* row, const double* from, double f, std::size_t n) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return sub4(row, from, f, n);
#endif
    sub2(row, from, f, n);
}

} // namespace dk

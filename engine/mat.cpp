#include "engine/mat.h"

#include "engine/lanes.h"

namespace dk {

namespace {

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

using SubFn = void (*)(double*, const double*, double, std::size_t);

SubFn widestSub() {
#if defined(__x86_64__)
    if (widestLanes() >= 4) return sub4;
#endif
    return sub2;
}

} // namespace

void subScaled(double* row, const double* from, double f, std::size_t n) {
    static const SubFn sub = widestSub(); // the processor's features, asked once
    sub(row, from, f, n);
}

} // namespace dk

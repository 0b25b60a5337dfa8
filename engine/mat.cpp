#include "engine/mat.h"

#include "engine/lanes.h"

namespace dk {

namespace {

void sub2(double* row, const double* from, double f, std::size_t n) {
    subLanes<2>(row, from, f, n);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void sub4(double* row, const double* from, double f, std::size_t n) {
    subLanes<4>(row, from, f, n);
}

[[gnu::target("avx512f")]] void sub8(double* row, const double* from, double f, std::size_t n) {
    subLanes<8>(row, from, f, n);
}
#endif

using SubFn = void (*)(double*, const double*, double, std::size_t);

SubFn widestSub() {
#if defined(__x86_64__)
    if (widestLanes() >= 8) return sub8;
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

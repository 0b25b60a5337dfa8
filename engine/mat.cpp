#include "engine/mat.h"

#include "engine/lanes.h"

namespace dk {

namespace {

template <int W>
[[gnu::always_inline]] inline void outer(double* z, std::size_t rows, std::size_t cols,
                                         const double* u, double f, const double* w) {
    for (std::size_t i = 0; i < rows; ++i) {
        const double s = u[i] * f;
        if (s == 0.0) continue;
        subLanes<W>(z + i * cols, w, s, cols);
    }
}

void outer2(double* z, std::size_t rows, std::size_t cols, const double* u, double f,
            const double* w) {
    outer<2>(z, rows, cols, u, f, w);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void outer4(double* z, std::size_t rows, std::size_t cols, const double* u,
                                    double f, const double* w) {
    outer<4>(z, rows, cols, u, f, w);
}

[[gnu::target("avx512f")]] void outer8(double* z, std::size_t rows, std::size_t cols,
                                       const double* u, double f, const double* w) {
    outer<8>(z, rows, cols, u, f, w);
}
#endif

using OuterFn = void (*)(double*, std::size_t, std::size_t, const double*, double, const double*);

OuterFn widestOuter() {
#if defined(__x86_64__)
    if (widestLanes() >= 8) return outer8;
    if (widestLanes() >= 4) return outer4;
#endif
    return outer2;
}

} // namespace

void subOuter(double* z, std::size_t rows, std::size_t cols, const double* u, double f,
              const double* w) {
    static const OuterFn sub = widestOuter(); // the processor's features, asked once
    sub(z, rows, cols, u, f, w);
}

} // namespace dk

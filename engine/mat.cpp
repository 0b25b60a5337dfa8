/*
 * Subtracts a scaled outer product from a row-major block, the kernel of a rank-1 update. It has
 * 2-, 4- and 8-lane forms, each compiled for its instruction set, and subOuter picks one of them
 * once per process.
 */
#include "engine/mat.h"

#include "engine/lanes.h"

namespace dk {

namespace {

template <int W>
[[gnu::always_inline]] inline void outer(double* z, std::size_t rows, std::size_t cols,
                                         const double* u, double f, const double* w) {
    for (std::size_t i = 0; i < rows; ++i) {
        const double s = u[i] * f;
        // Skipping a zero scale is observable: it keeps a row unchanged even where w holds inf or
        // NaN, which multiplying by 0 would spread.
        if (s == 0.0) continue;
        subLanes<W>(z + i * cols, w, s, cols);
    }
}

void outer2(double* z, std::size_t rows, std::size_t cols, const double* u, double f,
            const double* w) {
    outer<2>(z, rows, cols, u, f, w);
}

DK_AVX2 void outer4(double* z, std::size_t rows, std::size_t cols, const double* u, double f,
                    const double* w) {
    outer<4>(z, rows, cols, u, f, w);
}

DK_AVX512F void outer8(double* z, std::size_t rows, std::size_t cols, const double* u, double f,
                       const double* w) {
    outer<8>(z, rows, cols, u, f, w);
}

} // namespace

void subOuter(double* z, std::size_t rows, std::size_t cols, const double* u, double f,
              const double* w) {
    // The processor's features, asked once.
    static const auto sub = formFor(widestLanes(), outer2, outer4, outer8);
    sub(z, rows, cols, u, f, w);
}

} // namespace dk

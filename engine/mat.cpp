#include "engine/mat.h"

#include "engine/lanes.h"

#include <cmath>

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

bool invert(Mat& m) {
    std::vector<double> work;
    return invert(m, work);
}

bool invert(Mat& m, std::vector<double>& work) {
    const std::int32_t n = m.rows;
    const std::size_t nn = n > 0 ? std::size_t(n) : 0;
    work.assign(nn * nn, 0.0);
    double* w = work.data();
    for (std::size_t i = 0; i < nn; ++i) w[i * nn + i] = 1.0;
    if (n < 1) {
        m.cols = n;
        m.data.swap(work);
        return true;
    }
    const std::size_t stride = std::size_t(m.cols);
    double* a = m.data.data();
    for (std::size_t j = 0; j < nn; ++j) {
        // First strictly largest magnitude wins; NaN never does.
        double best = std::fabs(a[j * stride + j]);
        std::size_t p = j;
        for (std::size_t r = j + 1; r < nn; ++r) {
            const double mag = std::fabs(a[r * stride + j]);
            if (mag > best) {
                best = mag;
                p = r;
            }
        }
        if (best < 1e-300) return false;
        if (p != j) {
            for (std::size_t k = 0; k < nn; ++k) {
                std::swap(a[p * stride + k], a[j * stride + k]);
                std::swap(w[p * nn + k], w[j * nn + k]);
            }
        }
        const double h = 1.0 / a[j * stride + j];
        for (std::size_t k = 0; k < nn; ++k) {
            a[j * stride + k] *= h;
            w[j * nn + k] *= h;
        }
        for (std::size_t r = 0; r < nn; ++r) {
            if (r == j) continue;
            const double f = a[r * stride + j];
            if (f == 0.0) continue;
            subScaled(a + r * stride, a + j * stride, f, nn);
            subScaled(w + r * nn, w + j * nn, f, nn);
        }
    }
    m.cols = n;
    m.data.swap(work);
    return true;
}

} // namespace dk

#include "engine/invert.h"

#include "engine/lanes.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace dk {
namespace {

// Gauss-Jordan with partial pivoting into `work`, W entries of a row to a vector. Each entry
// of m is formed by the same operations in both forms: the inverse-only one leaves out, per
// pivot column j, the columns up to j, which the remaining steps never read.
template <bool wholeRows, int W>
[[gnu::always_inline]] inline bool gaussJordan(Mat& m, std::vector<double>& work) {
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
        // The pivot itself is read once more, for h; the entries right of it stay in use.
        const std::size_t swapFrom = wholeRows ? 0 : j;
        const std::size_t from = wholeRows ? 0 : j + 1;
        if (p != j) {
            for (std::size_t k = swapFrom; k < nn; ++k)
                std::swap(a[p * stride + k], a[j * stride + k]);
            for (std::size_t k = 0; k < nn; ++k) std::swap(w[p * nn + k], w[j * nn + k]);
        }
        const double h = 1.0 / a[j * stride + j];
        for (std::size_t k = from; k < nn; ++k) a[j * stride + k] *= h;
        for (std::size_t k = 0; k < nn; ++k) w[j * nn + k] *= h;
        for (std::size_t r = 0; r < nn; ++r) {
            if (r == j) continue;
            const double f = a[r * stride + j];
            if (f == 0.0) continue;
            subLanes<W>(a + r * stride + from, a + j * stride + from, f, nn - from);
            subLanes<W>(w + r * nn, w + j * nn, f, nn);
        }
    }
    m.cols = n;
    m.data.swap(work);
    return true;
}

template <bool wholeRows> bool reduce2(Mat& m, std::vector<double>& work) {
    return gaussJordan<wholeRows, 2>(m, work);
}

#if defined(__x86_64__)
template <bool wholeRows> [[gnu::target("avx2")]] bool reduce4(Mat& m, std::vector<double>& work) {
    return gaussJordan<wholeRows, 4>(m, work);
}
#endif

using ReduceFn = bool (*)(Mat&, std::vector<double>&);

// The processor's features, asked once per form.
template <bool wholeRows> ReduceFn widestReduce() {
#if defined(__x86_64__)
    if (widestLanes() >= 4) return reduce4<wholeRows>;
#endif
    return reduce2<wholeRows>;
}

} // namespace

bool invert(Mat& m) {
    std::vector<double> work;
    return invert(m, work);
}

bool invert(Mat& m, std::vector<double>& work) {
    static const ReduceFn reduce = widestReduce<true>();
    return reduce(m, work);
}

bool invertInverseOnly(Mat& m, std::vector<double>& work) {
    static const ReduceFn reduce = widestReduce<false>();
    return reduce(m, work);
}

} // namespace dk

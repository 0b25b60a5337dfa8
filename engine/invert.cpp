#include "engine/invert.h"

#include "engine/lanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace dk {
namespace {

// Gauss-Jordan with partial pivoting on the rows [m | I] side by side in `work`, so that each
// step's row operations run over one stretch, W entries to a vector. Each entry of the inverse
// is formed by the same operations in both forms: the inverse-only one leaves out, per pivot
// column j, the columns of m up to j, which the remaining steps never read. On failure m gets
// its rows back as far as they were reduced.
template <bool wholeRows, int W>
[[gnu::always_inline]] inline bool gaussJordan(Mat& m, std::vector<double>& work) {
    const std::int32_t n = m.rows;
    if (n < 1) {
        m.cols = n;
        m.data.clear();
        return true;
    }
    const std::size_t nn = std::size_t(n), stride = std::size_t(m.cols), wide = 2 * nn;
    work.resize(nn * wide);
    double* x = work.data();
    for (std::size_t r = 0; r < nn; ++r) {
        double* row = x + r * wide;
        std::copy_n(m.data.data() + r * stride, nn, row);
        std::fill_n(row + nn, nn, 0.0);
        row[nn + r] = 1.0;
    }
    for (std::size_t j = 0; j < nn; ++j) {
        // First strictly largest magnitude wins; NaN never does.
        double best = std::fabs(x[j * wide + j]);
        std::size_t p = j;
        for (std::size_t r = j + 1; r < nn; ++r) {
            const double mag = std::fabs(x[r * wide + j]);
            if (mag > best) {
                best = mag;
                p = r;
            }
        }
        if (best < 1e-300) {
            for (std::size_t r = 0; r < nn; ++r)
                std::copy_n(x + r * wide, nn, m.data.data() + r * stride);
            return false;
        }
        // The pivot itself is read once more, for h; the entries right of it stay in use.
        const std::size_t swapFrom = wholeRows ? 0 : j;
        const std::size_t from = wholeRows ? 0 : j + 1;
        if (p != j)
            for (std::size_t k = swapFrom; k < wide; ++k)
                std::swap(x[p * wide + k], x[j * wide + k]);
        const double h = 1.0 / x[j * wide + j];
        for (std::size_t k = from; k < wide; ++k) x[j * wide + k] *= h;
        for (std::size_t r = 0; r < nn; ++r) {
            if (r == j) continue;
            const double f = x[r * wide + j];
            if (f == 0.0) continue;
            subLanes<W>(x + r * wide + from, x + j * wide + from, f, wide - from);
        }
    }
    m.cols = n;
    m.data.resize(nn * nn);
    for (std::size_t r = 0; r < nn; ++r) std::copy_n(x + r * wide + nn, nn, m.data.data() + r * nn);
    return true;
}

template <bool wholeRows> bool reduce2(Mat& m, std::vector<double>& work) {
    return gaussJordan<wholeRows, 2>(m, work);
}

template <bool wholeRows> DK_AVX2 bool reduce4(Mat& m, std::vector<double>& work) {
    return gaussJordan<wholeRows, 4>(m, work);
}

template <bool wholeRows> DK_AVX512F bool reduce8(Mat& m, std::vector<double>& work) {
    return gaussJordan<wholeRows, 8>(m, work);
}

// The processor's features, asked once per form.
template <bool wholeRows> auto widestReduce() {
    return formFor(widestLanes(), reduce2<wholeRows>, reduce4<wholeRows>, reduce8<wholeRows>);
}

} // namespace

bool invert(Mat& m) {
    std::vector<double> work;
    return invert(m, work);
}

bool invert(Mat& m, std::vector<double>& work) {
    static const auto reduce = widestReduce<true>();
    return reduce(m, work);
}

bool invertInverseOnly(Mat& m, std::vector<double>& work) {
    static const auto reduce = widestReduce<false>();
    return reduce(m, work);
}

} // namespace dk

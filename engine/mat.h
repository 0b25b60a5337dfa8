#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dk {

// Dense matrix, row-major: entry (i, j) is data[i * cols + j].
struct Mat {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::vector<double> data;
};

// row[k] = row[k] - from[k] * f for k < n, several entries to a vector (four with AVX2, eight
// with AVX-512F): the plain loop's bits on every path.
void subScaled(double* row, const double* from, double f, std::size_t n);

} // namespace dk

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

// z[i][k] = z[i][k] - w[k] * s for i < rows and k < cols, s = u[i] * f, row i left as it is
// where s is zero; row i starts at z + i * cols. Several entries to a vector (four with AVX2,
// eight with AVX-512F): the plain loop's bits on every path.
void subOuter(double* z, std::size_t rows, std::size_t cols, const double* u, double f,
              const double* w);

} // namespace dk

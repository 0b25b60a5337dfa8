#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace dk {

// Dense matrix, row-major: entry (i, j) is data[i * cols + j].
struct Mat {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::vector<double> data;
};

// row[k] = row[k] - from[k] * f for k < n, several entries to a vector (four with AVX2): the
// plain loop's bits on every path.
void subScaled(double* row, const double* from, double f, std::size_t n);

struct Net;
struct Sys;

// Inverts a square matrix in place (Gauss-Jordan, partial pivoting). Returns false, leaving a
// partly reduced matrix, when the largest remaining pivot magnitude is below 1e-300.
bool invert(Mat& m);
// The same with a caller-owned work matrix: on success `work` receives the former storage of
// m, so a second inversion of the same size allocates nothing.
bool invert(Mat& m, std::vector<double>& work);

// First compile stage: counts, period and companion values of `sys` (which must be freshly
// value-initialised), the state port list (capacitors, then inductor ports) and the nodal
// matrix G with every capacitor and inductor group replaced by its trapezoidal companion.
void compileHead(const Net& net, double fs, Sys& sys,
                 std::vector<std::pair<std::int32_t, std::int32_t>>& ports, Mat& G);
// The same on a system in any state, which it first empties keeping its storage; `work` is the
// work matrix of the inductor inversions.
void compileHeadInto(const Net& net, double fs, Sys& sys,
                     std::vector<std::pair<std::int32_t, std::int32_t>>& ports, Mat& G,
                     std::vector<double>& work);
// compileHeadInto without the nodal matrix, and the matrix alone from the netlist and the
// companion values of that system: together the same as compileHeadInto.
void compileCountsInto(const Net& net, double fs, Sys& sys,
                       std::vector<std::pair<std::int32_t, std::int32_t>>& ports,
                       std::vector<double>& work);
void stampNodal(const Net& net, const Sys& sys, Mat& G);

} // namespace dk

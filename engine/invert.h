// Compile step 2 of 3: the inverse of the nodal matrix (step 1 is engine/stamp.h, step 3
// engine/project.h; engine/compiler.h runs them).
#pragma once

#include "engine/mat.h"

#include <vector>

namespace dk {

// Inverts a square matrix in place (Gauss-Jordan, partial pivoting). Returns false, leaving the
// rows as far as they were swapped, scaled and reduced, when the largest remaining pivot
// magnitude is below 1e-300.
bool invert(Mat& m);
// The same with a caller-owned work matrix, so that a second inversion of the same size
// allocates nothing.
bool invert(Mat& m, std::vector<double>& work);
// The same inverse as invert, bit for bit, for a caller that reads nothing but the inverse:
// each elimination step leaves the columns up to its pivot's unreduced, as no later step reads
// them, so a false result leaves m unspecified.
bool invertInverseOnly(Mat& m, std::vector<double>& work);

} // namespace dk

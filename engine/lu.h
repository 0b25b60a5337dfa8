// Dense kernels for small linear systems: LU factorisation with partial pivoting and
// its solve, and the in-place Gaussian elimination of the full Newton path.
//
// Each kernel has fixed-size code per size (LU 1..32, elimination 1..16) and one generic
// loop for the rest. Every form performs the same operations in the same order, so the
// result never depends on which form runs. The *Loop functions are the generic loop for
// any size and exist so that the fixed forms can be checked against it.
#pragma once

#include <cstdint>

namespace dk {

// Factors the n x n row-major matrix a in place: P A = L U, L unit lower (multipliers below
// the diagonal), U on and above it. piv[k] is the row exchanged with row k at step k.
// Returns false when a pivot magnitude is below 1e-300; true at once for n <= 0.
bool luAny(int32_t n, double* a, int32_t* piv);
// Overwrites b with the solution of A x = b from the factors of a successful luAny.
void lusAny(int32_t n, const double* lu, const int32_t* piv, double* b);

bool luLoop(int32_t n, double* a, int32_t* piv);
void lusLoop(int32_t n, const double* lu, const int32_t* piv, double* b);

// Solves m x = b by elimination with partial pivoting on m and b in place; x replaces b.
// Returns false when a pivot magnitude is below 1e-300. Multipliers are not stored.
bool gaussAny(int32_t n, double* m, double* b);
bool gaussLoop(int32_t n, double* m, double* b);

} // namespace dk

/*
 * LU factorisation, LU solve and elimination solve for small row-major systems, each written once
 * as an inlined body that a generic loop and fixed-size instances share. The *Any functions index
 * constexpr tables of those instances by n and fall back to the loop outside them. All forms pick
 * pivots through pivotRow.
 */
#include "engine/lu.h"

#include <array>
#include <cmath>
#include <utility>

namespace dk {
namespace {

// Pivots below this magnitude, an all-zero column among them, count as singular.
constexpr double pivotFloor = 1e-300;

// The bodies are forced inline so that each fixed-size form is this very code with n a
// constant: the compiler may unroll or vectorise independent entries, never reorder sums.
[[gnu::always_inline]] inline int32_t pivotRow(int32_t n, const double* a, int32_t k,
                                               double& best) {
    int32_t p = k;
    best = std::fabs(a[k * n + k]);
    for (int32_t i = k + 1; i < n; ++i) {
        const double m = std::fabs(a[i * n + k]);
        if (m > best) { // strictly greater: ties keep the earlier row, NaN never wins
            best = m;
            p = i;
        }
    }
    return p;
}

// Worked for a = [[1, 2], [3, 4]]: step 0 picks row 1 (3 > 1), sets piv[0] = 1 and swaps the rows.
// The multiplier 1/3 goes to a[1][0], and a[1][1] = 2 - 4/3 = 2/3. Step 1 records piv[1] = 1,
// checks 2/3 against the floor and returns, leaving [[3, 4], [1/3, 2/3]].
[[gnu::always_inline]] inline bool luBody(int32_t n, double* a, int32_t* piv) {
    for (int32_t k = 0; k < n; ++k) {
        double best;
        const int32_t p = pivotRow(n, a, k, best);
        if (best < pivotFloor) return false;
        piv[k] = p;
        // Whole rows are swapped, stored multipliers included, so L stays in the row order that
        // lusBody reaches by replaying piv.
        if (p != k)
            for (int32_t j = 0; j < n; ++j) std::swap(a[k * n + j], a[p * n + j]);
        // The last pivot is still tested against the floor, but it has no rows below it to
        // eliminate.
        if (k == n - 1) return true;
        const double r = 1.0 / a[k * n + k];
        for (int32_t i = k + 1; i < n; ++i) {
            const double l = a[i * n + k] * r;
            a[i * n + k] = l;
            // A zero multiplier is still stored, as 0, and its row needs no change.
            if (l == 0.0) continue;
            for (int32_t j = k + 1; j < n; ++j) a[i * n + j] -= a[k * n + j] * l;
        }
    }
    return true;
}

[[gnu::always_inline]] inline void lusBody(int32_t n, const double* lu, const int32_t* piv,
                                           double* b) {
    // The swaps are replayed in the same order in which luBody made them.
    for (int32_t k = 0; k < n; ++k)
        if (piv[k] != k) std::swap(b[k], b[piv[k]]);
    for (int32_t k = 0; k + 1 < n; ++k)
        for (int32_t i = k + 1; i < n; ++i) b[i] -= lu[i * n + k] * b[k];
    for (int32_t i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int32_t j = i + 1; j < n; ++j) s -= lu[i * n + j] * b[j];
        b[i] = s / lu[i * n + i];
    }
}

// The same elimination as luBody, with b carried along. Entries below the diagonal are never
// written and keep stale values; back substitution reads only the upper triangle.
[[gnu::always_inline]] inline bool gaussBody(int32_t n, double* m, double* b) {
    for (int32_t k = 0; k < n; ++k) {
        double best;
        const int32_t p = pivotRow(n, m, k, best);
        if (best < pivotFloor) return false;
        if (p != k) {
            for (int32_t j = 0; j < n; ++j) std::swap(m[k * n + j], m[p * n + j]);
            std::swap(b[k], b[p]);
        }
        const double inv = 1.0 / m[k * n + k];
        for (int32_t q = k + 1; q < n; ++q) {
            const double f = m[q * n + k] * inv;
            if (f == 0.0) continue;
            for (int32_t j = k + 1; j < n; ++j) m[q * n + j] -= f * m[k * n + j];
            b[q] -= f * b[k];
        }
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int32_t j = i + 1; j < n; ++j) s -= m[i * n + j] * b[j];
        b[i] = s / m[i * n + i];
    }
    return true;
}

template <int32_t N> bool luFixed(double* a, int32_t* piv) {
    return luBody(N, a, piv);
}
template <int32_t N> void lusFixed(const double* lu, const int32_t* piv, double* b) {
    lusBody(N, lu, piv, b);
}
template <int32_t N> bool gaussFixed(double* m, double* b) {
    return gaussBody(N, m, b);
}

using LuFn = bool (*)(double*, int32_t*);
using LusFn = void (*)(const double*, const int32_t*, double*);
using GaussFn = bool (*)(double*, double*);

constexpr int32_t luFixedMax = 32;
constexpr int32_t gaussFixedMax = 16;

// Entry 0 is unused: sizes below 1 take the generic loop, which returns at once.
template <int32_t... I> constexpr auto luTable(std::integer_sequence<int32_t, I...>) {
    return std::array<LuFn, sizeof...(I)>{luFixed<I>...};
}
template <int32_t... I> constexpr auto lusTable(std::integer_sequence<int32_t, I...>) {
    return std::array<LusFn, sizeof...(I)>{lusFixed<I>...};
}
template <int32_t... I> constexpr auto gaussTable(std::integer_sequence<int32_t, I...>) {
    return std::array<GaussFn, sizeof...(I)>{gaussFixed<I>...};
}

// Entry 0 of each table is never called, because dispatch requires n >= 1.
constexpr auto LU_FIXED = luTable(std::make_integer_sequence<int32_t, luFixedMax + 1>{});
constexpr auto LUS_FIXED = lusTable(std::make_integer_sequence<int32_t, luFixedMax + 1>{});
constexpr auto GAUSS_FIXED = gaussTable(std::make_integer_sequence<int32_t, gaussFixedMax + 1>{});

} // namespace

bool luLoop(int32_t n, double* a, int32_t* piv) {
    return luBody(n, a, piv);
}

void lusLoop(int32_t n, const double* lu, const int32_t* piv, double* b) {
    lusBody(n, lu, piv, b);
}

bool gaussLoop(int32_t n, double* m, double* b) {
    return gaussBody(n, m, b);
}

// For n <= 0 this falls to luLoop, whose loop does not run, so it returns true; sizes above 32
// also take the loop.
bool luAny(int32_t n, double* a, int32_t* piv) {
    if (n >= 1 && n <= luFixedMax) return LU_FIXED[n](a, piv);
    return luLoop(n, a, piv);
}

void lusAny(int32_t n, const double* lu, const int32_t* piv, double* b) {
    if (n >= 1 && n <= luFixedMax) return LUS_FIXED[n](lu, piv, b);
    lusLoop(n, lu, piv, b);
}

bool gaussAny(int32_t n, double* m, double* b) {
    if (n >= 1 && n <= gaussFixedMax) return GAUSS_FIXED[n](m, b);
    return gaussLoop(n, m, b);
}

} // namespace dk

#include "engine/lu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using Mat = std::vector<double>;

Mat randomMatrix(int n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat a(n * n);
    for (double& x : a) x = u(rng);
    return a;
}

// Hilbert-like rows with wildly different scales and a nearly dependent last row: pivots
// that are tiny, ties broken by rounding, multipliers near 1.
Mat illConditioned(int n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat a(n * n);
    for (int i = 0; i < n; ++i) {
        const double scale = std::pow(10.0, (i % 7) * 40.0 - 120.0);
        for (int j = 0; j < n; ++j) a[i * n + j] = scale / (i + j + 1.0);
    }
    if (n > 1)
        for (int j = 0; j < n; ++j)
            a[(n - 1) * n + j] = a[(n - 2) * n + j] * (1.0 + 1e-13 * u(rng));
    return a;
}

bool sameBits(const void* a, const void* b, std::size_t bytes) {
    return std::memcmp(a, b, bytes) == 0;
}

struct Factored {
    Mat a;
    std::vector<int32_t> piv;
    bool ok;
};

Factored factor(bool fixed, int n, const Mat& a0) {
    Factored f{a0, std::vector<int32_t>(n, -7), false};
    f.ok = fixed ? dk::luAny(n, f.a.data(), f.piv.data()) : dk::luLoop(n, f.a.data(), f.piv.data());
    return f;
}

// Every size's form gives the generic loop's bits: factors, pivots, solutions; and the
// in-place elimination equals factor-then-solve.
TEST(LuKernels, EveryFormMatchesTheGenericLoopBitForBit) {
    std::mt19937_64 rng(20240611);
    for (int n = 1; n <= 34; ++n) {
        for (int kind = 0; kind < 2; ++kind) {
            for (int rep = 0; rep < 4; ++rep) {
                SCOPED_TRACE(testing::Message() << "n " << n << " kind " << kind);
                const Mat a0 = kind == 0 ? randomMatrix(n, rng) : illConditioned(n, rng);
                Mat b0 = randomMatrix(n, rng);
                b0.resize(n);

                const Factored fx = factor(true, n, a0);
                const Factored gl = factor(false, n, a0);
                ASSERT_EQ(fx.ok, gl.ok);
                ASSERT_TRUE(sameBits(fx.a.data(), gl.a.data(), n * n * sizeof(double)));
                ASSERT_TRUE(sameBits(fx.piv.data(), gl.piv.data(), n * sizeof(int32_t)));
                if (!fx.ok) continue;

                Mat xf = b0, xg = b0;
                dk::lusAny(n, fx.a.data(), fx.piv.data(), xf.data());
                dk::lusLoop(n, gl.a.data(), gl.piv.data(), xg.data());
                ASSERT_TRUE(sameBits(xf.data(), xg.data(), n * sizeof(double)));

                Mat mf = a0, mg = a0, bf = b0, bg = b0;
                const bool okf = dk::gaussAny(n, mf.data(), bf.data());
                const bool okg = dk::gaussLoop(n, mg.data(), bg.data());
                ASSERT_EQ(okf, okg);
                ASSERT_TRUE(sameBits(bf.data(), bg.data(), n * sizeof(double)));
                ASSERT_TRUE(okf);
                ASSERT_TRUE(sameBits(bf.data(), xf.data(), n * sizeof(double)));

                if (kind == 0) { // and the solution is one: A x reproduces b
                    for (int i = 0; i < n; ++i) {
                        double s = 0.0;
                        for (int j = 0; j < n; ++j) s += a0[i * n + j] * xf[j];
                        EXPECT_NEAR(s, b0[i], 1e-9);
                    }
                }
            }
        }
    }
}

// The pivot, threshold and zero-multiplier rules, checked at the edges of both families'
// fixed sizes and on the generic loop: a small pattern is embedded at the top-left of an
// identity of size n.
struct Rule {
    const char* name;
    int k;              // pattern size
    double pattern[9];  // k x k, row-major
    int failStep;       // step whose pivot test fails, -1 for none
    int32_t piv0;       // expected first pivot row
    bool untouchedRow1; // row 1 keeps its entries (zero multiplier)
};

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const Rule rules[] = {
    {"tie keeps the earlier row", 3, {1, 0, 0, 2, 1, 0, -2, 0, 1}, -1, 1, false},
    {"diagonal wins a tie", 2, {-3, 1, 3, 1}, -1, 0, false},
    {"strictly larger wins", 2, {1, 2, 1.0000000000000002, 3}, -1, 1, false},
    {"pivot of exactly 1e-300 passes", 1, {1e-300}, -1, 0, true},
    {"first pivot below 1e-300 fails", 2, {9e-301, 1, -9e-301, 1}, 0, 0, true},
    {"later pivot below 1e-300 fails", 3, {1, 0, 0, 0, 9e-301, 0, 0, -9e-301, 1}, 1, 0, true},
    {"zero multiplier keeps the row, infinities and all", 2, {1, inf, 0, 5}, -1, 0, true},
    {"NaN never wins the comparison", 2, {1, 0, nan, 1}, -1, 0, false},
    {"a NaN diagonal stays the pivot and passes", 2, {nan, 0, 5, 1}, -1, 0, false},
};

Mat embed(const Rule& c, int n) {
    Mat a(n * n, 0.0);
    for (int i = 0; i < n; ++i) a[i * n + i] = 1.0;
    for (int i = 0; i < c.k; ++i)
        for (int j = 0; j < c.k; ++j) a[i * n + j] = c.pattern[i * c.k + j];
    return a;
}

TEST(LuKernels, PivotThresholdAndZeroMultiplierRules) {
    for (const Rule& c : rules) {
        for (int n : {3, 16, 17, 32, 33}) {
            SCOPED_TRACE(testing::Message() << c.name << ", n " << n);
            const Mat a0 = embed(c, n);
            const bool ok = c.failStep < 0;
            for (bool fixed : {true, false}) {
                const Factored f = factor(fixed, n, a0);
                ASSERT_EQ(f.ok, ok);
                if (ok) {
                    EXPECT_EQ(f.piv[0], c.piv0);
                } else {
                    for (int k = 0; k < c.failStep; ++k) EXPECT_EQ(f.piv[k], k);
                    EXPECT_EQ(f.piv[c.failStep], -7) << "the failing step writes no pivot";
                }
                if (c.untouchedRow1 && c.k > 1) {
                    EXPECT_TRUE(sameBits(&f.a[n + 1], &a0[n + 1], (n - 1) * sizeof(double)));
                }
            }
            Mat m = a0, b(n, 1.0);
            EXPECT_EQ(dk::gaussAny(n, m.data(), b.data()), ok);
            if (c.untouchedRow1 && c.k > 1) {
                EXPECT_TRUE(sameBits(&m[n + 1], &a0[n + 1], (n - 1) * sizeof(double)));
            }
        }
    }
}

TEST(LuKernels, SizeOneAndNonPositiveSizes) {
    double a = 4.0, b = 2.0;
    int32_t piv = 9;
    ASSERT_TRUE(dk::luAny(1, &a, &piv));
    EXPECT_EQ(piv, 0);
    EXPECT_EQ(a, 4.0);
    dk::lusAny(1, &a, &piv, &b);
    EXPECT_EQ(b, 0.5);

    double tiny = -5e-301;
    EXPECT_FALSE(dk::luAny(1, &tiny, &piv));
    EXPECT_FALSE(dk::gaussAny(1, &tiny, &b));

    for (int n : {0, -3}) {
        double untouched = 3.0;
        int32_t p = 5;
        EXPECT_TRUE(dk::luAny(n, &untouched, &p));
        dk::lusAny(n, &untouched, &p, &untouched);
        EXPECT_TRUE(dk::gaussAny(n, &untouched, &untouched));
        EXPECT_EQ(untouched, 3.0);
        EXPECT_EQ(p, 5);
    }
}

// The multiplier is a product with the reciprocal of the pivot, the back substitution a true
// division: with a pivot of 3 the two differ in the last bit.
TEST(LuKernels, MultiplierUsesTheReciprocalAndBackSubstitutionDivides) {
    const double a0[4] = {3.0, 1.0, 0.1, 2.0};
    double a[4] = {a0[0], a0[1], a0[2], a0[3]};
    int32_t piv[2];
    ASSERT_TRUE(dk::luAny(2, a, piv));
    const double r = 1.0 / 3.0;
    EXPECT_EQ(a[2], 0.1 * r);
    EXPECT_EQ(a[3], 2.0 - 1.0 * (0.1 * r));
    double b[2] = {0.7, 0.3};
    dk::lusAny(2, a, piv, b);
    const double y1 = 0.3 - a[2] * 0.7;
    const double x1 = y1 / a[3];
    EXPECT_EQ(b[1], x1);
    EXPECT_EQ(b[0], (0.7 - 1.0 * x1) / 3.0);
}

} // namespace

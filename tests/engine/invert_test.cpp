#include "engine/invert.h"
#include "engine/mat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

double at(const dk::Mat& m, int i, int j) {
    return m.data[std::size_t(i * m.cols + j)];
}

// Random matrix with a dominant diagonal of random sign, so it is well conditioned but
// still needs row exchanges.
dk::Mat wellConditioned(int n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    dk::Mat m{n, n, std::vector<double>(std::size_t(n * n))};
    for (double& v : m.data) v = u(rng);
    for (int i = 0; i < n; ++i) {
        const int j = (i * 7 + 3) % n; // a permuted dominant entry forces pivoting
        m.data[std::size_t(i * n + j)] += (u(rng) < 0 ? -1.0 : 1.0) * (2.0 + n);
    }
    return m;
}

TEST(Invert, RandomMatricesTimesInverseGiveIdentity) {
    std::mt19937_64 rng(12345);
    const int sizes[] = {1, 2, 3, 5, 8, 17, 40};
    for (int n : sizes) {
        for (int trial = 0; trial < 4; ++trial) {
            const dk::Mat m = wellConditioned(n, rng);
            dk::Mat inv = m;
            ASSERT_TRUE(dk::invert(inv)) << n;
            ASSERT_EQ(inv.rows, n);
            ASSERT_EQ(inv.cols, n);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    double left = 0.0, right = 0.0;
                    for (int k = 0; k < n; ++k) {
                        left += at(m, i, k) * at(inv, k, j);
                        right += at(inv, i, k) * at(m, k, j);
                    }
                    const double want = i == j ? 1.0 : 0.0;
                    EXPECT_NEAR(left, want, 1e-12) << n << " " << i << " " << j;
                    EXPECT_NEAR(right, want, 1e-12) << n << " " << i << " " << j;
                }
            }
        }
    }
}

TEST(Invert, SmallAndDegenerateSizes) {
    dk::Mat empty;
    EXPECT_TRUE(dk::invert(empty));
    EXPECT_EQ(empty.rows, 0);
    EXPECT_EQ(empty.cols, 0);
    EXPECT_TRUE(empty.data.empty());

    const double values[] = {3.0, -7.0, 0.1, 1e-300, 1e300};
    for (double x : values) {
        dk::Mat m{1, 1, {x}};
        ASSERT_TRUE(dk::invert(m)) << x;
        EXPECT_EQ(m.data[0], 1.0 * (1.0 / x)) << x;
    }

    dk::Mat nan{1, 1, {std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_TRUE(dk::invert(nan));
    EXPECT_TRUE(std::isnan(nan.data[0]));
}

TEST(Invert, PivotThreshold) {
    const double below = std::nextafter(1e-300, 0.0);
    struct Case {
        dk::Mat m;
        bool ok;
    };
    const Case cases[] = {
        {{1, 1, {1e-300}}, true},
        {{1, 1, {-1e-300}}, true},
        {{1, 1, {below}}, false},
        {{1, 1, {0.0}}, false},
        {{2, 2, {1.0, 0.0, 0.0, 1e-300}}, true},
        {{2, 2, {1.0, 0.0, 0.0, below}}, false},
        // The largest entry of the column counts, not the diagonal.
        {{2, 2, {below, 1.0, 1e-300, 0.0}}, true},
        {{3, 3, {1.0, 0.0, 2.0, 3.0, 0.0, 1.0, 4.0, 0.0, 5.0}}, false},
        {{2, 2, {1.0, 2.0, 2.0, 4.0}}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        dk::Mat m = cases[i].m;
        EXPECT_EQ(dk::invert(m), cases[i].ok) << "case " << i;
        EXPECT_EQ(m.rows, cases[i].m.rows);
        EXPECT_EQ(m.cols, cases[i].m.cols);
    }
}

// A failed inversion leaves the rows as far as they were reduced, which shows which row was
// taken as pivot: the diagonal keeps a tie, a strictly larger later row replaces it.
TEST(Invert, TiesKeepTheDiagonalRow) {
    struct Case {
        std::vector<double> in;
        std::vector<double> reduced;
    };
    const Case cases[] = {
        {{1, 2, 3, -1, -2, 5, 0, 0, 7}, {1, 2, 3, 0, 0, 8, 0, 0, 7}},
        {{-1, -2, 3, 1, 2, 5, 0, 0, 7}, {1, 2, -3, 0, 0, 8, 0, 0, 7}},
        {{1, 2, 3, -2, -4, 5, 0, 0, 7}, {1, 2, -2.5, 0, 0, 5.5, 0, 0, 7}},
        {{1, 2, 3, 1, 2, 5, -1, -2, 4}, {1, 2, 3, 0, 0, 2, 0, 0, 7}},
    };
    for (const Case& c : cases) {
        dk::Mat m{3, 3, c.in};
        EXPECT_FALSE(dk::invert(m));
        EXPECT_EQ(m.data, c.reduced);
    }
}

TEST(Invert, NonSymmetricExactInverse) {
    // [[0, 2], [4, 1]] needs a row exchange; its inverse is exact in binary.
    dk::Mat m{2, 2, {0.0, 2.0, 4.0, 1.0}};
    ASSERT_TRUE(dk::invert(m));
    const std::vector<double> want = {-0.125, 0.25, 0.5, 0.0};
    EXPECT_EQ(m.data, want);
}

// The vector form of the rank-1 subtraction keeps the plain loop's bits, signed zeros and
// non-finite values included, at every length and offset the vectors may split unevenly.
TEST(Mat, RankOneSubtractionKeepsThePlainLoopsBits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pool[] = {0.0, -0.0, 1.0, -2.5, 1e-310, 3e300, inf, -inf, nan, 0.1};
    const double u[] = {1.0, -0.5, 1e-310, 2.0};
    constexpr std::size_t rows = 4;
    std::mt19937_64 rng(7);
    for (double f : {0.0, -0.0, 0.3, -7.0, inf, 1e300}) {
        for (std::size_t n = 0; n <= 19; ++n) {
            std::vector<double> z(rows * n + 1), w(n + 1);
            for (double& v : z) v = pool[rng() % 10];
            for (double& v : w) v = pool[rng() % 10];
            std::vector<double> want = z;
            for (std::size_t i = 0; i < rows; ++i) {
                const double s = u[i] * f;
                if (s == 0.0) continue;
                for (std::size_t k = 0; k < n; ++k) {
                    double& e = want[1 + i * n + k];
                    e = e - w[k + 1] * s;
                }
            }
            dk::subOuter(z.data() + 1, rows, n, u, f, w.data() + 1);
            for (std::size_t k = 0; k < z.size(); ++k) {
                std::uint64_t a, b;
                std::memcpy(&a, &z[k], 8);
                std::memcpy(&b, &want[k], 8);
                EXPECT_EQ(a, b) << "n " << n << " entry " << k << " f " << f;
            }
        }
    }
}

} // namespace

/*
 * Tests the engine's compressed-row matrix and the system build that fills it. Each matrix is
 * built from a dense row-major array, finalised with fin into either sparse lists or a dense copy,
 * then applied to a vector. The tests pin the rule for choosing the dense form, check that both
 * forms give the same products and summation order, and cover empty, zero and NaN input. They also
 * check that Sys::finish packs its blocks side by side into the combined matrices.
 */
#include "engine/sys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Run-time matrix from a dense row-major array, zeros left out as the compiler does.
dk::Sys::Csr fromDense(int rows, int cols, const std::vector<double>& a) {
    dk::Sys::Csr m;
    for (int r = 0; r < rows; ++r) {
        // Each row starts at the count of values stored so far, so rowPtr ends with rows + 1
        // entries and row r spans rowPtr[r] up to rowPtr[r + 1].
        m.rowPtr.push_back(std::int32_t(m.val.size()));
        for (int c = 0; c < cols; ++c) {
            const double v = a[std::size_t(r * cols + c)];
            // Both 0.0 and -0.0 compare equal to zero and are dropped; NaN compares unequal and is
            // kept, which the NaN test relies on.
            if (v == 0.0) continue;
            m.col.push_back(c);
            m.val.push_back(v);
        }
    }
    m.rowPtr.push_back(std::int32_t(m.val.size()));
    m.fin(cols, false);
    return m;
}

// One row of `cols` columns with the first `nnz` entries stored.
dk::Sys::Csr row(int cols, int nnz) {
    std::vector<double> a(std::size_t(cols), 0.0);
    // Values 1, 2, ... keep every chosen entry non-zero, so exactly nnz values are stored.
    for (int k = 0; k < nnz; ++k) a[std::size_t(k)] = 1.0 + k;
    return fromDense(1, cols, a);
}

TEST(Csr, DenseFormChoiceAtItsBoundaries) {
    struct Case {
        int rows, cols, nnz;
        bool allow, dense;
    };
    // The expected choices fit one rule: dense only when allowed, with at least 8 columns, and
    // when 10 * nnz reaches 6 * rows * cols (at least 60 percent filled). For example, 1 x 8 with
    // 5 entries gives 50 >= 48.
    const Case cases[] = {
        {1, 8, 5, true, true},   // 50 >= 48
        {1, 8, 4, true, false},  // 40 < 48
        {1, 8, 8, false, false}, // not allowed
        {1, 7, 7, true, false},  // fewer than 8 columns, however full
        {1, 10, 6, true, true},  // 60 >= 60
        {1, 10, 5, true, false}, // 50 < 60
        {2, 8, 10, true, true},  // 100 >= 96
        {2, 8, 9, true, false},  // 90 < 96
        {0, 8, 0, true, false},  // no rows
        {3, 20, 36, true, true}, // 360 >= 360
        {3, 20, 35, true, false},
    };
    for (const Case& c : cases) {
        std::vector<double> a(std::size_t(c.rows * c.cols), 0.0);
        // Values start at 0.5, so none is zero and the stored entries are exactly the first nnz of
        // the array.
        for (int k = 0; k < c.nnz; ++k) a[std::size_t(k)] = 0.5 + k;
        dk::Sys::Csr m = fromDense(c.rows, c.cols, a);
        ASSERT_EQ(m.val.size(), std::size_t(c.nnz));
        m.fin(c.cols, c.allow);
        EXPECT_EQ(m.dense, c.dense) << c.rows << "x" << c.cols << " nnz " << c.nnz;
        EXPECT_EQ(m.ncols, c.cols);
        if (c.dense)
            EXPECT_EQ(m.denseVal, a);
        else
            EXPECT_TRUE(m.denseVal.empty());
    }
}

TEST(Csr, RefinalisingSwitchesFormAndKeepsTheSparseLists) {
    dk::Sys::Csr m = row(8, 6);
    const dk::Sys::Csr sparse = m;
    // Six of eight entries fill 75 percent, so the dense form is taken once allowed.
    m.fin(8, true);
    EXPECT_TRUE(m.dense);
    EXPECT_EQ(m.denseVal.size(), 8u);
    // Finalising sparse again drops the dense copy and leaves rowPtr, col and val as the first
    // build made them.
    m.fin(8, false);
    EXPECT_FALSE(m.dense);
    EXPECT_TRUE(m.denseVal.empty());
    EXPECT_EQ(m.rowPtr, sparse.rowPtr);
    EXPECT_EQ(m.col, sparse.col);
    EXPECT_EQ(m.val, sparse.val);
}

TEST(Csr, DenseAndSparseAgree) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int shapes[][2] = {{1, 8}, {3, 9}, {5, 13}, {16, 16}, {7, 31}};
    for (const auto& s : shapes) {
        const int rows = s[0], cols = s[1];
        std::vector<double> a(std::size_t(rows * cols));
        // A first draw below -0.7 (chance 0.15) leaves a zero; otherwise a second draw supplies
        // the value.
        for (double& v : a) v = u(rng) < -0.7 ? 0.0 : u(rng); // about 85 percent filled
        std::vector<double> x(static_cast<std::size_t>(cols));
        for (double& v : x) v = u(rng);

        dk::Sys::Csr sparse = fromDense(rows, cols, a);
        dk::Sys::Csr dense = sparse;
        dense.fin(cols, true);
        ASSERT_TRUE(dense.dense) << rows << "x" << cols;

        // One spare slot past the rows, preset to 99, shows any write beyond the row count.
        std::vector<double> ys(std::size_t(rows) + 1, 99.0), yd(std::size_t(rows) + 1, 99.0);
        sparse.apply(x.data(), ys.data());
        dense.apply(x.data(), yd.data());
        for (int r = 0; r < rows; ++r) {
            double want = 0.0, scale = 0.0;
            for (int c = 0; c < cols; ++c) {
                want += a[std::size_t(r * cols + c)] * x[std::size_t(c)];
                scale += std::fabs(a[std::size_t(r * cols + c)] * x[std::size_t(c)]);
            }
            // The tolerance scales with the sum of absolute products, so rows with large
            // cancelling terms get a proportionally looser bound.
            EXPECT_NEAR(ys[std::size_t(r)], want, 1e-14 * scale);
            EXPECT_NEAR(yd[std::size_t(r)], ys[std::size_t(r)], 1e-14 * scale);
        }
        EXPECT_EQ(ys.back(), 99.0); // nothing written past the rows
        EXPECT_EQ(yd.back(), 99.0);

        std::vector<double> again(static_cast<std::size_t>(rows));
        // Refilling a buffer that already holds results must give the same bits, so apply
        // overwrites each row rather than adding to it.
        sparse.apply(x.data(), again.data());
        EXPECT_TRUE(std::equal(again.begin(), again.end(), ys.begin()));
        dense.apply(x.data(), again.data());
        EXPECT_TRUE(std::equal(again.begin(), again.end(), yd.begin()));
    }
}

// Sums whose order shows in the result: 1e16 + 1 rounds back to 1e16.
TEST(Csr, AccumulationOrder) {
    const double big = 1e16;
    struct Case {
        const char* name;
        std::vector<double> row;
        std::vector<double> x;
        double y;
    };
    // In "sparse even", pairwise sums give (1e16 - 1e16) + (1 + 1) = 2, whereas a left-to-right
    // sum gives ((1e16 + 1) - 1e16) + 1 = 1. In "dense", x zeroes the second block, so the four
    // sums are 1e16, 1, -1e16 and 1; they combine to 2, and column 8 adds 0.5.
    const Case cases[] = {
        // Pairs: first sum takes entries 0, 2; second 1, 3.
        {"sparse even", {big, 1.0, -big, 1.0}, {1, 1, 1, 1}, 2.0},
        // Odd count: (last + first sum) + second sum.
        {"sparse odd", {big, 1.0, -big}, {1, 1, 1}, 1.0},
        {"sparse single", {-3.0}, {2.0}, -6.0},
        // Dense: (s0 + s2) + (s1 + s3), then the remainder column by column.
        {"dense", {big, 1.0, -big, 1.0, 5.0, 5.0, 5.0, 5.0, 0.5}, {1, 1, 1, 1, 0, 0, 0, 0, 1}, 2.5},
        {"dense remainder",
         {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, big, 1.0, 1.0},
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
         big},
    };
    // In "dense remainder" the first eight columns meet x = 0. Columns 8 to 10 then add 1e16, 1
    // and 1 in turn, each 1 lost to rounding, so the result stays 1e16.
    for (const Case& c : cases) {
        const int cols = int(c.row.size());
        dk::Sys::Csr m = fromDense(1, cols, c.row);
        // Every case is allowed dense, but the sparse cases have at most 3 columns and stay
        // sparse.
        m.fin(cols, true);
        EXPECT_EQ(m.dense, std::string(c.name).rfind("dense", 0) == 0) << c.name;
        double y = 0.0;
        m.apply(c.x.data(), &y);
        EXPECT_EQ(y, c.y) << c.name;
    }
}

TEST(Csr, EmptyRowsAndNeverBuiltMatrices) {
    dk::Sys::Csr never;
    double y[2] = {7.0, 7.0};
    const double x[2] = {1.0, 1.0};
    // A default matrix has no rows, so apply writes nothing.
    never.apply(x, y);
    EXPECT_EQ(y[0], 7.0);

    dk::Sys::Csr zeros = fromDense(2, 2, {0.0, 0.0, 0.0, -0.0});
    EXPECT_TRUE(zeros.val.empty());
    zeros.apply(x, y);
    EXPECT_EQ(y[0], 0.0);
    // An empty row writes +0.0, not a negative zero.
    EXPECT_FALSE(std::signbit(y[0]));
    EXPECT_EQ(y[1], 0.0);
}

TEST(Csr, NotANumberIsStoredAndPropagates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> a(16, 1.0);
    a[5] = nan;
    dk::Sys::Csr m = fromDense(2, 8, a);
    EXPECT_EQ(m.val.size(), 16u);
    const std::vector<double> x(8, 1.0);
    // Both forms are checked; 2 x 8 fully stored is dense once allowed.
    for (bool allow : {false, true}) {
        m.fin(8, allow);
        double y[2] = {0.0, 0.0};
        m.apply(x.data(), y);
        EXPECT_TRUE(std::isnan(y[0]));
        // Row 1 is eight ones times x of ones, exactly 8.
        EXPECT_EQ(y[1], 8.0);
    }
}

TEST(Sys, FinishStoresOnlyNonZerosAndCopiesAreIndependent) {
    dk::Sys sys{};
    sys.Nx = 2;
    sys.Nu = 1;
    sys.Nn = 2;
    sys.No = 1;
    // Each block is rows, cols, then row-major data; the -0.0 in Axx is dropped like a zero.
    sys.Axx = {2, 2, {1.0, 0.0, -0.0, 2.0}};
    sys.Axu = {2, 1, {3.0, 0.0}};
    sys.Axn = {2, 2, {0.0, 4.0, 5.0, 0.0}};
    sys.Anx = {2, 2, {6.0, 0.0, 0.0, 7.0}};
    sys.Anu = {2, 1, {0.0, 8.0}};
    sys.Ann = {2, 2, {1.0, 2.0, 3.0, 4.0}};
    sys.Aox = {1, 2, {0.0, 9.0}};
    sys.Aou = {1, 1, {10.0}};
    sys.Aon = {1, 2, {11.0, 0.0}};
    sys.finish();

    // tAnn holds Ann transposed, so {1, 2, 3, 4} becomes {1, 3, 2, 4}.
    EXPECT_EQ(sys.tAnn.data, (std::vector<double>{1.0, 3.0, 2.0, 4.0}));
    // csrX joins Axx, Axu and Axn over Nx + Nu + Nn = 5 columns. Row 0 keeps 1, 3 and 4 at columns
    // 0, 2 and 4; row 1 keeps 2 and 5 at columns 1 and 3.
    EXPECT_EQ(sys.csrX.rowPtr, (std::vector<std::int32_t>{0, 3, 5}));
    EXPECT_EQ(sys.csrX.col, (std::vector<std::int32_t>{0, 2, 4, 1, 3}));
    EXPECT_EQ(sys.csrX.val, (std::vector<double>{1.0, 3.0, 4.0, 2.0, 5.0}));
    // csrP joins Anx and Anu over Nx + Nu = 3 columns: row 0 keeps 6, and row 1 keeps 7 and 8.
    EXPECT_EQ(sys.csrP.col, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(sys.csrP.rowPtr, (std::vector<std::int32_t>{0, 1, 3}));
    EXPECT_EQ(sys.csrK.col, (std::vector<std::int32_t>{0, 1, 0, 1}));
    // csrY joins Aox, Aou and Aon into the row 0, 9, 10, 11, 0, keeping columns 1 to 3.
    EXPECT_EQ(sys.csrY.col, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(sys.csrY.val, (std::vector<double>{9.0, 10.0, 11.0}));
    EXPECT_EQ(sys.csrP.ncols, 3);
    EXPECT_EQ(sys.csrK.ncols, 2);
    EXPECT_EQ(sys.csrX.ncols, 5);
    EXPECT_EQ(sys.csrY.ncols, 5);

    // Finishing twice rebuilds rather than appends.
    sys.finish();
    EXPECT_EQ(sys.csrX.val.size(), 5u);

    // The copy owns its own lists, so changing its form and values leaves the original's as they
    // were.
    dk::Sys copy = sys;
    copy.csrK.fin(8, true);
    copy.csrK.val[0] = -1.0;
    EXPECT_EQ(sys.csrK.ncols, 2);
    EXPECT_EQ(sys.csrK.val[0], 1.0);
    EXPECT_FALSE(sys.csrK.dense);
}

} // namespace

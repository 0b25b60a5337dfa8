// The packed rows give the dense run-time products to the last bit at every width the
// processor runs, zeros of either sign, infinities and values that are not numbers included.
#include "engine/lanes.h"
#include "engine/rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// A system with random blocks of the given sizes, finished with dense rows allowed.
dk::Sys randomSys(int Nx, int Nu, int Nn, int No, std::mt19937& rng) {
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    auto block = [&](int rows, int cols) {
        dk::Mat m{rows, cols, std::vector<double>(std::size_t(rows) * cols)};
        for (double& v : m.data) v = uni(rng) * std::pow(10.0, 6 * uni(rng));
        return m;
    };
    dk::Sys s;
    s.Nx = Nx;
    s.Nu = Nu;
    s.Nn = Nn;
    s.No = No;
    s.Axx = block(Nx, Nx);
    s.Axu = block(Nx, Nu);
    s.Axn = block(Nx, Nn);
    s.Anx = block(Nn, Nx);
    s.Anu = block(Nn, Nu);
    s.Ann = block(Nn, Nn);
    s.Aox = block(No, Nx);
    s.Aou = block(No, Nu);
    s.Aon = block(No, Nn);
    s.finish();
    for (dk::Sys::Csr* m : {&s.csrP, &s.csrX, &s.csrY}) m->fin(m->ncols, true);
    return s;
}

} // namespace

TEST(RowPack, SameBitsAsTheDenseRowsAtEveryWidth) {
    struct Case {
        int Nx, Nu, Nn, No;
    };
    // The tone circuit's shape, one with an input column past the blocks, blocks that straddle
    // the device columns, odd and tiny sizes; where no block straddles them, every pair of
    // tails the fixed passes take (0 to 2 columns past the last block before the device columns,
    // 1 to 3 device columns, together below four), and group counts that leave every remainder
    // of the groups sharing a broadcast.
    const Case cases[] = {{15, 1, 2, 3},  {16, 1, 2, 3}, {13, 2, 3, 1}, {6, 2, 5, 7},
                          {7, 1, 1, 9},   {30, 3, 4, 2}, {13, 1, 1, 5}, {11, 1, 3, 6},
                          {40, 1, 2, 30}, {12, 1, 1, 4}};
    const double specials[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               1e-310,
                               -1e308};
    std::mt19937 rng(7);
    // Widths 2, 4 and 8, each repacked from shape to shape; a width of 3 packs as 2.
    dk::RowPack packs[3];
    for (const Case& c : cases) {
        dk::Sys s = randomSys(c.Nx, c.Nu, c.Nn, c.No, rng);
        ASSERT_TRUE(s.csrP.dense && s.csrX.dense && s.csrY.dense) << c.Nx;
        const std::size_t Nz = std::size_t(c.Nx + c.Nu + c.Nn);
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<double> z(Nz);
            std::uniform_real_distribution<double> uni(-1.0, 1.0);
            for (double& v : z) v = uni(rng) * 1e3;
            if (trial % 2) z[rng() % Nz] = specials[rng() % std::size(specials)];
            std::vector<double> p(c.Nn), xv(c.Nx), y(c.No);
            s.csrP.apply(z.data(), p.data());
            s.csrX.apply(z.data(), xv.data());
            s.csrY.apply(z.data(), y.data());
            for (int width : {2, 3, 4, 8}) {
                if (width > dk::widestLanes()) continue;
                dk::RowPack& pack = packs[width / 4];
                pack.pack(s, width);
                ASSERT_TRUE(pack.active);
                ASSERT_EQ(pack.width, width == 3 ? 2 : width);
                std::vector<double> p2(c.Nn), xv2(c.Nx), y2(c.No);
                pack.before(z.data(), p2.data());
                const double* got = pack.after(z.data(), y2.data());
                xv2.assign(got, got + c.Nx);
                EXPECT_EQ(std::memcmp(p.data(), p2.data(), p.size() * 8), 0) << width << c.Nx;
                EXPECT_EQ(std::memcmp(xv.data(), xv2.data(), xv.size() * 8), 0) << width << c.Nx;
                EXPECT_EQ(std::memcmp(y.data(), y2.data(), y.size() * 8), 0) << width << c.Nx;
            }
        }
    }
}

// Packing a same-size system again keeps the storage; a system with a sparse matrix is not
// packed, and the runner keeps to the run-time matrices.
TEST(RowPack, RepacksInPlaceAndSkipsSparseSystems) {
    std::mt19937 rng(3);
    dk::Sys a = randomSys(15, 1, 2, 3, rng), b = randomSys(15, 1, 2, 3, rng);
    dk::RowPack pack;
    pack.pack(a);
    const double* storage = pack.val.data();
    pack.pack(b);
    EXPECT_EQ(pack.val.data(), storage);
    b.csrY.fin(b.csrY.ncols, false);
    pack.pack(b);
    EXPECT_FALSE(pack.active);
}

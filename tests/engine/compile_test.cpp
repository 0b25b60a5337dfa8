#include "engine/invert.h"
#include "engine/net.h"
#include "engine/project.h"
#include "engine/stamp.h"
#include "engine/sys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Ports = std::vector<std::pair<std::int32_t, std::int32_t>>;

struct Head {
    dk::Sys sys{};
    Ports ports;
    dk::Mat G;
};

Head head(const dk::Net& net, double fs) {
    Head h;
    h.ports = {{9, 9}};
    h.G = {1, 1, {5.0}};
    dk::compileHead(net, fs, h.sys, h.ports, h.G);
    return h;
}

// Both compile stages with a plain inversion, as the compile cache's full path runs them.
dk::Sys compileFull(const dk::Net& net, double fs) {
    Head h = head(net, fs);
    dk::Mat Z = h.G;
    EXPECT_TRUE(dk::invert(Z));
    dk::compileTail(net, h.sys, h.ports, Z);
    return h.sys;
}

double at(const dk::Mat& m, int i, int j) {
    return m.data[std::size_t(i * m.cols + j)];
}

TEST(CompileHead, StampsEveryKindIntoTheNodalMatrix) {
    dk::Net net;
    net.r("1", "2", 4.0); // 0.25 S
    net.r("2", "0", 2.0); // 0.5 S
    net.r("0", "0", 3.0); // stamps nothing
    net.src.push_back({1, 8.0, 0});
    net.src.push_back({0, 8.0, 1});        // a source on ground stamps nothing
    net.n("3");                            // controls only: nothing on its diagonal
    net.n("4");                            // reached by nothing
    net.vc.push_back({2, 0, 3, 1, 0.125}); // 0.125 (v3 - v1) from 2 to ground
    net.c("1", "2", 1e-6);
    net.c("2", "0", 0.0);  // capG 0, stamps nothing, still a state
    net.c("0", "0", 1e-6); // a state between two ground nodes
    const double fs = 1000.0;
    const Head h = head(net, fs);

    const double gc = (1e-6 + 1e-6) / (1.0 / fs);
    const double want[4][4] = {
        {0.25 + 0.125 + gc, -0.25 - gc, 0.0, 0.0},
        {-0.25 - gc + -0.125, 0.25 + 0.5 + gc, 0.125, 0.0},
        {0.0, 0.0, 1e-12, 0.0},
        {0.0, 0.0, 0.0, 1e-12},
    };
    ASSERT_EQ(h.G.rows, 4);
    ASSERT_EQ(h.G.cols, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(at(h.G, i, j), want[i][j]) << i << j;
    // Exact sums in stamping order.
    EXPECT_EQ(at(h.G, 0, 0), (0.25 + 0.125) + gc);
    EXPECT_EQ(at(h.G, 1, 0), (-0.25 - 0.125) - gc);

    EXPECT_EQ(h.sys.Nc, 3);
    EXPECT_EQ(h.sys.Nx, 3);
    EXPECT_EQ(h.sys.Nn, 0);
    EXPECT_EQ(h.sys.No, 0);
    EXPECT_EQ(h.sys.Nu, 2);
    EXPECT_EQ(h.sys.T, 1.0 / fs);
    const std::vector<double> capG = {gc, 0.0, gc};
    EXPECT_EQ(h.sys.capG, capG);
    const Ports ports = {{1, 2}, {2, 0}, {0, 0}};
    EXPECT_EQ(h.ports, ports);
}

TEST(CompileHead, InputCount) {
    struct Case {
        std::vector<std::int32_t> srcInputs;
        std::vector<std::int32_t> isrcInputs;
        std::int32_t Nu;
    };
    const Case cases[] = {
        {{}, {}, 0}, {{0}, {}, 1}, {{3}, {}, 4}, {{1, 0}, {}, 2}, {{0}, {5}, 6}, {{}, {2}, 3},
    };
    for (const Case& c : cases) {
        dk::Net net;
        net.r("a", "0", 1.0);
        for (std::int32_t k : c.srcInputs) net.src.push_back({1, 1.0, k});
        for (std::int32_t k : c.isrcInputs) net.isrc.push_back({0, 1, k, 1.0});
        EXPECT_EQ(head(net, 48000.0).sys.Nu, c.Nu);
    }
}

TEST(CompileHead, InductorGroupsAreTrapezoidalCompanions) {
    const double fs = 48000.0, T = 1.0 / fs;
    dk::Net net;
    net.c("1", "0", 1e-6);
    net.n("2");
    net.n("3");
    dk::Net::Ind single;
    single.ports = {{1, 0}};
    single.L = {1, 1, {0.01}};
    dk::Net::Ind coupled;
    coupled.ports = {{2, 0}, {2, 3}};
    coupled.L = {2, 2, {0.02, 0.01, 0.01, 0.03}};
    net.ind = {single, coupled};
    const Head h = head(net, fs);

    EXPECT_EQ(h.sys.Nx, 4);
    const Ports ports = {{1, 0}, {1, 0}, {2, 0}, {2, 3}};
    EXPECT_EQ(h.ports, ports);
    const std::vector<std::int32_t> starts = {1, 2};
    EXPECT_EQ(h.sys.indStart, starts);
    ASSERT_EQ(h.sys.indY.size(), 2u);

    // One inductor of L henry is a resistor of 2L/T ohm.
    const double y1 = T / (2 * 0.01);
    EXPECT_NEAR(h.sys.indY[0].data[0], y1, 1e-15 * y1);
    const double det = 0.02 * 0.03 - 0.01 * 0.01, half = T / 2;
    const double Y[2][2] = {{half * 0.03 / det, -half * 0.01 / det},
                            {-half * 0.01 / det, half * 0.02 / det}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(at(h.sys.indY[1], i, j), Y[i][j], 1e-12 * y1);

    // Ports (2, 0) and (2, 3): node 2 carries both, node 3 the negative end of the second.
    const double gc = 2e-6 / T;
    EXPECT_NEAR(at(h.G, 0, 0), gc + y1, 1e-12 * y1);
    EXPECT_NEAR(at(h.G, 1, 1), Y[0][0] + Y[0][1] + Y[1][0] + Y[1][1], 1e-12 * y1);
    EXPECT_NEAR(at(h.G, 1, 2), -Y[0][1] - Y[1][1], 1e-12 * y1);
    EXPECT_NEAR(at(h.G, 2, 1), -Y[1][0] - Y[1][1], 1e-12 * y1);
    EXPECT_NEAR(at(h.G, 2, 2), Y[1][1], 1e-12 * y1);
    EXPECT_EQ(at(h.G, 0, 1), 0.0);
}

TEST(CompileHead, SingularInductanceMatrixLeavesTheGroupOpen) {
    dk::Net net;
    net.r("1", "0", 100.0);
    net.n("2");
    dk::Net::Ind group;
    group.ports = {{1, 0}, {2, 0}};
    group.L = {2, 2, {1.0, 1.0, 1.0, 1.0}};
    net.ind.push_back(group);
    const Head h = head(net, 48000.0);
    ASSERT_EQ(h.sys.indY.size(), 1u);
    EXPECT_EQ(h.sys.indY[0].rows, 2);
    EXPECT_EQ(h.sys.indY[0].data, std::vector<double>(4, 0.0));
    EXPECT_EQ(h.sys.Nx, 2);
    EXPECT_EQ(h.G.data, (std::vector<double>{0.01, 0.0, 0.0, 1e-12}));
}

// Source of Rs = 1 kohm into node 1, 2 kohm from 1 to 2, C from 2 to ground, a device port
// (2, 0) and the output (1, 0). With conductances g1 = 1/Rs + 1/R, g2 = 1/R + gc and the
// coupling -1/R, the inverse of G is [g2, 1/R; 1/R, g1] / det.
TEST(CompileTail, TinyNetlistAgainstHandDerivedBlocks) {
    const double Rs = 1000.0, R = 2000.0, C = 1e-6, fs = 48000.0;
    dk::Net net;
    const std::int32_t in = net.n("in");
    net.src.push_back({in, Rs, 0});
    net.r("in", "x", R);
    net.c("x", "0", C);
    net.port.push_back({net.n("x"), 0});
    net.out.push_back({in, 0});
    const dk::Sys sys = compileFull(net, fs);

    const double gc = 2 * C * fs, g = 1 / R;
    const double g1 = 1 / Rs + g, g2 = g + gc, det = g1 * g2 - g * g;
    const double Z11 = g2 / det, Z12 = g / det, Z22 = g1 / det;
    struct Case {
        const char* name;
        const dk::Mat& block;
        double want;
    };
    // A state or device current leaves node x; input 0 injects u/Rs into node "in".
    const Case cases[] = {
        {"Axx", sys.Axx, -Z22},   {"Axu", sys.Axu, Z12 / Rs}, {"Axn", sys.Axn, -Z22},
        {"Anx", sys.Anx, -Z22},   {"Anu", sys.Anu, Z12 / Rs}, {"Ann", sys.Ann, -Z22},
        {"Aox", sys.Aox, -Z12},   {"Aou", sys.Aou, Z11 / Rs}, {"Aon", sys.Aon, -Z12},
        {"tAnn", sys.tAnn, -Z22},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.block.rows, 1) << c.name;
        ASSERT_EQ(c.block.cols, 1) << c.name;
        EXPECT_NEAR(c.block.data[0], c.want, 1e-12 * std::fabs(c.want)) << c.name;
    }
    EXPECT_TRUE(sys.ready);
    EXPECT_EQ(sys.capG, std::vector<double>{(C + C) / (1.0 / fs)});
    EXPECT_EQ(sys.T, 1.0 / fs);

    // Run-time matrices over [x, u, i].
    EXPECT_EQ(sys.csrP.rowPtr, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(sys.csrP.col, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(sys.csrP.val, (std::vector<double>{sys.Anx.data[0], sys.Anu.data[0]}));
    EXPECT_EQ(sys.csrP.ncols, 2);
    EXPECT_EQ(sys.csrK.val, sys.Ann.data);
    EXPECT_EQ(sys.csrK.ncols, 1);
    EXPECT_EQ(sys.csrX.col, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(sys.csrX.val,
              (std::vector<double>{sys.Axx.data[0], sys.Axu.data[0], sys.Axn.data[0]}));
    EXPECT_EQ(sys.csrY.val,
              (std::vector<double>{sys.Aox.data[0], sys.Aou.data[0], sys.Aon.data[0]}));
    EXPECT_EQ(sys.csrY.ncols, 3);
    for (const dk::Sys::Csr* m : {&sys.csrP, &sys.csrK, &sys.csrX, &sys.csrY}) {
        EXPECT_FALSE(m->dense);
        EXPECT_TRUE(m->denseVal.empty());
    }
}

// One node with R to ground: how each kind of input and output reaches the blocks.
TEST(CompileTail, InputAndOutputSigns) {
    const double R = 1000.0, Rs = 250.0, gain = 0.002;
    struct Case {
        const char* name;
        std::vector<dk::Net::Src> src;
        std::vector<dk::Net::Isrc> isrc;
        dk::Net::Out out;
        std::vector<double> Aou;
    };
    const double divider = 1.0 / (1.0 / R + 1.0 / Rs) / Rs;
    const Case cases[] = {
        {"source", {{1, Rs, 0}}, {}, {1, 0}, {divider}},
        {"source, inverted output", {{1, Rs, 0}}, {}, {0, 1}, {-divider}},
        {"source, null output", {{1, Rs, 0}}, {}, {0, 0}, {0.0}},
        {"current into node", {}, {{0, 1, 0, gain}}, {1, 0}, {R * gain}},
        {"current out of node", {}, {{1, 0, 0, gain}}, {1, 0}, {-R * gain}},
        {"current ground to ground", {}, {{0, 0, 0, gain}}, {1, 0}, {0.0}},
        {"source of input 2", {{1, Rs, 2}}, {}, {1, 0}, {0.0, 0.0, divider}},
        {"two inputs",
         {{1, Rs, 1}},
         {{0, 1, 0, gain}},
         {1, 0},
         {gain / (1.0 / R + 1.0 / Rs), divider}},
    };
    for (const Case& c : cases) {
        dk::Net net;
        net.r("n", "0", R);
        net.src = c.src;
        net.isrc = c.isrc;
        net.out.push_back(c.out);
        const dk::Sys sys = compileFull(net, 48000.0);
        ASSERT_EQ(sys.Aou.cols, std::int32_t(c.Aou.size())) << c.name;
        for (std::size_t k = 0; k < c.Aou.size(); ++k)
            EXPECT_NEAR(sys.Aou.data[k], c.Aou[k], 1e-15) << c.name << " input " << k;
        // Only the non-zero entries are stored.
        std::size_t nonzero = 0;
        for (double v : c.Aou) nonzero += v != 0.0;
        EXPECT_EQ(sys.csrY.val.size(), nonzero) << c.name;
    }
}

TEST(CompileTail, NoDevicePortsGivesEmptyDeviceBlocks) {
    dk::Net net;
    const std::int32_t in = net.n("in");
    net.src.push_back({in, 100.0, 0});
    net.c("in", "0", 1e-6);
    net.out.push_back({in, 0});
    const dk::Sys sys = compileFull(net, 44100.0);
    EXPECT_EQ(sys.Nn, 0);
    for (const dk::Mat* m : {&sys.Axn, &sys.Anx, &sys.Anu, &sys.Ann, &sys.Aon, &sys.tAnn}) {
        EXPECT_EQ(std::int64_t(m->rows) * m->cols, 0);
        EXPECT_TRUE(m->data.empty());
    }
    EXPECT_EQ(sys.Anx.cols, 1);
    EXPECT_EQ(sys.Axn.rows, 1);
    for (const dk::Sys::Csr* m : {&sys.csrP, &sys.csrK}) {
        EXPECT_EQ(m->rowPtr, std::vector<std::int32_t>{0});
        double y = 42.0;
        const double x[2] = {1.0, 1.0};
        m->apply(x, &y);
        EXPECT_EQ(y, 42.0);
    }
    EXPECT_EQ(sys.csrX.ncols, 2);
    EXPECT_EQ(sys.csrY.rowPtr, (std::vector<std::int32_t>{0, 2}));
}

// The state-space blocks must agree with the circuit they came from: at the state port
// voltage v_x = Axx x + Axu u, driving the compiled companion model with a DC input and
// iterating the trapezoidal history update settles on the DC operating point.
TEST(CompileTail, CompanionModelSettlesOnTheDcOperatingPoint) {
    const double Rs = 1000.0, R = 3000.0;
    dk::Net net;
    const std::int32_t in = net.n("in");
    net.src.push_back({in, Rs, 0});
    net.r("in", "out", R);
    net.c("out", "0", 1e-7);
    net.r("out", "0", 6000.0);
    net.out.push_back({net.n("out"), 0});
    const dk::Sys sys = compileFull(net, 48000.0);
    // History current of a capacitor: x' = -(2 gc v + x), the trapezoidal rule with the
    // current counted from a to b through the history source.
    double x = 0.0, y = 0.0;
    for (int n = 0; n < 4000; ++n) {
        const double v = sys.Axx.data[0] * x + sys.Axu.data[0] * 1.0;
        y = sys.Aox.data[0] * x + sys.Aou.data[0] * 1.0;
        x = -(2 * sys.capG[0] * v + x);
    }
    EXPECT_NEAR(y, 6000.0 / (Rs + R + 6000.0), 1e-9);
}

} // namespace

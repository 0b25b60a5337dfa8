/*
 * Checks dk::Compiler, which keeps the last netlist, sample rate and inverse Zinv from a full
 * compile. It answers a later compile either in full or, when only resistor values changed, by
 * updating the cached inverse. Each result is compared block by block with a fresh compiler's
 * output. The counters fullCount, updateCount and internal.updatesSinceFull show which path ran.
 * The cases pin what forces the full path: a rate or topology change, more than 12 changed
 * resistors, a value below 10 ohm, a change to the 5 ohm resistor, a NaN, more than 16 updates
 * since the last full compile, and an update whose denominator is nearly zero.
 */
#include "engine/compiler.h"
#include "tests/common/same_bits.h"
#include "tests/engine/floating_pair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

// Gives node names n1, n2, and so on.
std::string node(int k) {
    return "n" + std::to_string(k);
}

// About 30 nodes: a resistor ladder with shunts, capacitors, controlled sources, device ports,
// an inductor, two kinds of source and a 5 ohm resistor that never changes.
dk::Net ladder() {
    dk::Net net;
    const int nodes = 30;
    // Creating n1..n30 first gives node k the index k, which later cases use directly, such as
    // port second = 27 and out p = 29.
    for (int k = 1; k <= nodes; ++k) net.n(node(k));
    net.src.push_back({net.n(node(1)), 600.0, 0});
    // res[0..28] are the series resistors, from 1000 to 11200 ohm according to k % 7.
    for (int k = 1; k < nodes; ++k) net.r(node(k), node(k + 1), 1000.0 + 1700.0 * (k % 7));
    // res[29..38] are ten shunts, at k = 1, 4, ..., 28.
    for (int k = 1; k <= nodes; k += 3) net.r(node(k), "0", 20e3 + 1000.0 * k);
    // The 5 ohm resistor becomes res[39], and the n30 shunt below it becomes res[40].
    net.r(node(29), node(30), 5.0);
    net.r(node(30), "0", 10e3);
    for (int k = 2; k <= nodes; k += 2) net.c(node(k), "0", 1e-9 * k);
    net.c(node(3), node(9), 47e-9);
    net.vc.push_back({net.n(node(10)), 0, net.n(node(5)), net.n(node(6)), 0.01});
    net.vc.push_back({net.n(node(20)), 0, net.n(node(15)), 0, -0.002});
    net.vc.push_back({net.n(node(25)), net.n(node(26)), net.n(node(24)), net.n(node(23)), 0.005});
    net.isrc.push_back({0, net.n(node(12)), 1, 0.001});
    dk::Net::Ind coil;
    coil.ports = {{net.n(node(28)), 0}};
    coil.L = {1, 1, {0.1}};
    net.ind.push_back(coil);
    net.port.push_back({net.n(node(10)), 0});
    net.port.push_back({net.n(node(20)), net.n(node(21))});
    net.out.push_back({net.n(node(30)), 0});
    net.out.push_back({net.n(node(10)), net.n(node(20))});
    return net;
}

// Returns the largest magnitude, or 0 for an empty block.
double maxAbs(const dk::Mat& m) {
    double s = 0.0;
    for (double v : m.data) s = std::max(s, std::fabs(v));
    return s;
}

// Every block within 1e-9 of the block's largest entry.
void expectSameBlocks(const dk::Sys& got, const dk::Sys& want, const std::string& where) {
    ASSERT_TRUE(got.ready) << where;
    ASSERT_TRUE(want.ready) << where;
    // Member pointers let one loop compare all ten blocks.
    const std::pair<const char*, const dk::Mat dk::Sys::*> blocks[] = {
        {"Axx", &dk::Sys::Axx},   {"Axu", &dk::Sys::Axu}, {"Axn", &dk::Sys::Axn},
        {"Anx", &dk::Sys::Anx},   {"Anu", &dk::Sys::Anu}, {"Ann", &dk::Sys::Ann},
        {"Aox", &dk::Sys::Aox},   {"Aou", &dk::Sys::Aou}, {"Aon", &dk::Sys::Aon},
        {"tAnn", &dk::Sys::tAnn},
    };
    for (const auto& [name, block] : blocks) {
        const dk::Mat& a = got.*block;
        const dk::Mat& b = want.*block;
        ASSERT_EQ(a.rows, b.rows) << where << " " << name;
        ASSERT_EQ(a.cols, b.cols) << where << " " << name;
        // The tolerance is relative to the reference block's largest entry, so an all-zero
        // reference block demands exact zeros.
        const double tol = 1e-9 * maxAbs(b);
        for (std::size_t i = 0; i < b.data.size(); ++i)
            ASSERT_NEAR(a.data[i], b.data[i], tol) << where << " " << name << "[" << i << "]";
    }
    // capG and T are compared exactly, not within the tolerance.
    EXPECT_EQ(got.capG, want.capG) << where;
    EXPECT_EQ(got.T, want.T) << where;
}

dk::Sys freshCompile(const dk::Net& net, double fs) {
    dk::Compiler fresh;
    return fresh.compile(net, fs);
}

TEST(Compiler, SixteenUpdatesMatchFullCompiles) {
    // A fixed seed makes the changes the same on every run.
    std::mt19937_64 rng(2024);
    std::uniform_int_distribution<int> count(1, 12);
    // Indices 0..28 pick only series ladder resistors, never the 5 ohm res[39].
    std::uniform_int_distribution<int> which(0, 28);
    // Values from 10^2 to 10^5 ohm stay above the 10 ohm floor, and at most 12 changes per step
    // stay within the 12-resistor limit. So every step up to 16 can be an update.
    std::uniform_real_distribution<double> logR(2.0, 5.0);

    dk::Net net = ladder();
    dk::Compiler comp;
    comp.compile(net, 48000.0);
    ASSERT_EQ(comp.fullCount, 1u);

    for (int step = 1; step <= 17; ++step) {
        const int changes = count(rng);
        for (int c = 0; c < changes; ++c)
            net.res[std::size_t(which(rng))].v = std::pow(10.0, logR(rng));
        const dk::Sys got = comp.compile(net, 48000.0);
        const std::string where = "step " + std::to_string(step);
        // Steps 1..16 are updates. Step 17 passes the 16-update limit and compiles in full, which
        // resets updatesSinceFull and leaves updateCount at 16.
        if (step <= 16) {
            EXPECT_EQ(comp.updateCount, std::uint64_t(step)) << where;
            EXPECT_EQ(comp.internal.updatesSinceFull, step) << where;
            EXPECT_EQ(comp.fullCount, 1u) << where;
        } else {
            EXPECT_EQ(comp.updateCount, 16u);
            EXPECT_EQ(comp.fullCount, 2u);
            EXPECT_EQ(comp.internal.updatesSinceFull, 0);
        }
        expectSameBlocks(got, freshCompile(net, 48000.0), where);
        // The cache holds the latest resistor values after either path.
        for (std::size_t i = 0; i < net.res.size(); ++i)
            EXPECT_EQ(comp.internal.cached.res[i].v, net.res[i].v) << where;
    }
}

TEST(Compiler, WhichChangesTakeTheFullPath) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(dk::Net&)> change;
        double fs;
        bool full;
    };
    // Factories for the case changes: setRes sets one resistor, and changeFirst scales the first
    // count resistors by 1.5.
    auto setRes = [](std::size_t k, double v) { return [=](dk::Net& n) { n.res[k].v = v; }; };
    auto changeFirst = [](int count) {
        return [=](dk::Net& n) {
            for (int k = 0; k < count; ++k) n.res[std::size_t(k)].v *= 1.5;
        };
    };
    const std::size_t five = 39; // the 5 ohm resistor n29 - n30
    const Case cases[] = {
        {"nothing", [](dk::Net&) {}, 48000.0, false},
        {"one resistor", setRes(3, 4700.0), 48000.0, false},
        {"rate", [](dk::Net&) {}, 44100.0, true},
        {"node count", [](dk::Net& n) { n.n("extra"); }, 48000.0, true},
        {"one more resistor", [](dk::Net& n) { n.r("n1", "n3", 1e3); }, 48000.0, true},
        {"resistor node", [](dk::Net& n) { n.res[4].b = 0; }, 48000.0, true},
        {"capacitor value", [](dk::Net& n) { n.cap[2].v *= 1.01; }, 48000.0, true},
        {"capacitor node", [](dk::Net& n) { n.cap[2].b = 1; }, 48000.0, true},
        {"source resistance", [](dk::Net& n) { n.src[0].R = 601.0; }, 48000.0, true},
        {"source input", [](dk::Net& n) { n.src[0].input = 1; }, 48000.0, true},
        {"transconductance", [](dk::Net& n) { n.vc[1].g = -0.003; }, 48000.0, true},
        {"controlling node", [](dk::Net& n) { n.vc[0].d = 0; }, 48000.0, true},
        {"current gain", [](dk::Net& n) { n.isrc[0].gain = 0.002; }, 48000.0, true},
        {"inductance", [](dk::Net& n) { n.ind[0].L.data[0] = 0.2; }, 48000.0, true},
        {"inductor port", [](dk::Net& n) { n.ind[0].ports[0].second = 27; }, 48000.0, true},
        {"device port", [](dk::Net& n) { n.port[1].b = 0; }, 48000.0, true},
        {"output", [](dk::Net& n) { n.out[0].p = 29; }, 48000.0, true},
        {"no outputs", [](dk::Net& n) { n.out.clear(); }, 48000.0, true},
        {"12 resistors", changeFirst(12), 48000.0, false},
        {"13 resistors", changeFirst(13), 48000.0, true},
        {"to 10 ohm", setRes(3, 10.0), 48000.0, false},
        {"below 10 ohm", setRes(3, 9.999), 48000.0, true},
        {"from 5 ohm", setRes(five, 50.0), 48000.0, true},
        {"unchanged 5 ohm", setRes(0, 2000.0), 48000.0, false},
        {"not a number", setRes(3, nan), 48000.0, true},
    };
    const dk::Net base = ladder();
    // Guards the index: res[39] must be the 5 ohm resistor that ladder builds.
    ASSERT_EQ(base.res[five].v, 5.0);
    for (const Case& c : cases) {
        dk::Compiler comp;
        // Each case starts from its own compiler with one full compile of the base net, so the
        // second compile shows its path alone, as fullCount 2 or updateCount 1.
        comp.compile(base, 48000.0);
        dk::Net net = base;
        c.change(net);
        const dk::Sys got = comp.compile(net, c.fs);
        if (std::string(c.name) == "not a number") {
            // Never applied as an update; whatever the inversion makes of it.
            EXPECT_EQ(comp.updateCount, 0u);
            EXPECT_EQ(comp.internal.updatesSinceFull, 0);
            continue;
        }
        EXPECT_EQ(comp.fullCount, c.full ? 2u : 1u) << c.name;
        EXPECT_EQ(comp.updateCount, c.full ? 0u : 1u) << c.name;
        EXPECT_EQ(comp.internal.updatesSinceFull, c.full ? 0 : 1) << c.name;
        EXPECT_TRUE(comp.internal.valid) << c.name;
        EXPECT_EQ(comp.internal.fs, c.fs) << c.name;
        expectSameBlocks(got, freshCompile(net, c.fs), c.name);
    }
}

TEST(Compiler, SameTopoIsSymmetricAndIgnoresNamesAndResistorValues) {
    dk::Net a = ladder();
    dk::Net b = a;
    b.nodes.clear();
    b.res[0].v = 1.0;
    EXPECT_TRUE(dk::Compiler::sameTopo(a, b));
    EXPECT_TRUE(dk::Compiler::sameTopo(b, a));
    b.ind[0].L = {2, 2, {0.1}}; // same entries, other shape
    EXPECT_TRUE(dk::Compiler::sameTopo(a, b));
    b.vc[0].g = std::numeric_limits<double>::quiet_NaN();
    // A NaN transconductance never compares equal.
    EXPECT_FALSE(dk::Compiler::sameTopo(a, b));
    EXPECT_FALSE(dk::Compiler::sameTopo(b, b)); // NaN never matches, not even itself
}

TEST(Compiler, SeventeenthCompileAfterAFullOneIsFull) {
    const dk::Net net = ladder();
    dk::Compiler comp;
    comp.compile(net, 48000.0);
    // A copy of the inverse taken after the full compile.
    const dk::Mat first = comp.internal.Zinv;
    // Recompiling an unchanged net still counts as an update.
    for (int k = 1; k <= 16; ++k) {
        comp.compile(net, 48000.0);
        EXPECT_EQ(comp.internal.updatesSinceFull, k);
    }
    EXPECT_EQ(comp.internal.Zinv.data, first.data); // no update changes nothing
    comp.compile(net, 48000.0);
    EXPECT_EQ(comp.fullCount, 2u);
    EXPECT_EQ(comp.updateCount, 16u);
    EXPECT_EQ(comp.internal.updatesSinceFull, 0);

    dk::Compiler strict;
    // With no updates allowed, the second compile of the same net is full.
    strict.maxUpdates = 0;
    strict.compile(net, 48000.0);
    strict.compile(net, 48000.0);
    EXPECT_EQ(strict.fullCount, 2u);
    EXPECT_EQ(strict.updateCount, 0u);
}

TEST(Compiler, ResistorBetweenGroundNodesOnlyUpdatesItsCachedValue) {
    dk::Net net = ladder();
    // A resistor from ground to ground. It is appended last, so res.back() refers to it.
    net.r("0", "0", 100.0);
    dk::Compiler comp;
    comp.compile(net, 48000.0);
    const dk::Mat before = comp.internal.Zinv;
    net.res.back().v = 220.0;
    const dk::Sys sys = comp.compile(net, 48000.0);
    EXPECT_EQ(comp.updateCount, 1u);
    // The resistor touches no node, so the inverse stays bit-identical while the update is still
    // counted.
    EXPECT_EQ(comp.internal.Zinv.data, before.data);
    EXPECT_EQ(comp.internal.cached.res.back().v, 220.0);
    EXPECT_TRUE(sys.ready);
}

TEST(Compiler, SingularUpdateGoesToTheFullPathWhichFails) {
    dk::Compiler comp;
    // A good first compile, followed by an update with the same value.
    const dk::Sys ok = comp.compile(dkt::floatingPair(128.0), 48000.0);
    ASSERT_TRUE(ok.ready);
    comp.compile(dkt::floatingPair(128.0), 48000.0);
    ASSERT_EQ(comp.internal.updatesSinceFull, 1);

    // This value sends the update to the full path, whose inversion fails. The cache becomes
    // invalid but keeps fs and updatesSinceFull as they were.
    const dk::Sys bad = comp.compile(dkt::floatingPair(64.0), 48000.0);
    EXPECT_FALSE(comp.internal.valid);
    EXPECT_FALSE(bad.ready);
    EXPECT_EQ(comp.updateCount, 1u);
    EXPECT_EQ(comp.fullCount, 1u);
    EXPECT_EQ(comp.internal.updatesSinceFull, 1);
    EXPECT_EQ(comp.internal.fs, 48000.0);
    // What the first stage fills in is there; the blocks and run-time matrices are not.
    EXPECT_EQ(bad.Nx, 1);
    EXPECT_EQ(bad.Nn, 1);
    EXPECT_EQ(bad.No, 1);
    EXPECT_EQ(bad.Nu, 3);
    EXPECT_EQ(bad.capG, std::vector<double>{0.0});
    for (const dk::Mat* m : {&bad.Axx, &bad.Axu, &bad.Axn, &bad.Anx, &bad.Anu, &bad.Ann, &bad.Aox,
                             &bad.Aou, &bad.Aon, &bad.tAnn}) {
        EXPECT_EQ(m->rows, 0);
        EXPECT_EQ(m->cols, 0);
        EXPECT_TRUE(m->data.empty());
    }
    for (const dk::Sys::Csr* m : {&bad.csrP, &bad.csrK, &bad.csrX, &bad.csrY}) {
        EXPECT_TRUE(m->rowPtr.empty());
        // apply on an empty rowPtr leaves the output untouched.
        double y = 3.0;
        const double x[4] = {};
        m->apply(x, &y);
        EXPECT_EQ(y, 3.0);
    }

    // An invalid cache always compiles in full; a good netlist makes it valid again.
    const dk::Sys again = comp.compile(dkt::floatingPair(128.0), 48000.0);
    EXPECT_TRUE(comp.internal.valid);
    EXPECT_EQ(comp.fullCount, 2u);
    expectSameBlocks(again, ok, "after recovery");
}

// R = 64 (1 + 1e-11) ohm leaves G just invertible: the update from 128 ohm would divide by
// about 2e-11, which is trusted only by a full inversion.
TEST(Compiler, NearlySingularUpdateTakesTheFullPath) {
    const double R = 64.0 * (1.0 + 1e-11);
    dk::Compiler comp;
    comp.compile(dkt::floatingPair(128.0), 48000.0);
    ASSERT_TRUE(comp.internal.valid);
    // 1 + m D of the update, m the resistance seen between n1 and ground.
    const double D = 1.0 / R - 1.0 / 128.0;
    // The asserts keep denom between 1e-11 and 4e-11, so the near-zero case is actually reached.
    const double denom = 1.0 + comp.internal.Zinv.data[0] * D;
    ASSERT_GT(denom, 1e-11);
    ASSERT_LT(denom, 4e-11);

    const dk::Sys got = comp.compile(dkt::floatingPair(R), 48000.0);
    // The update is refused before it is counted, and the full compile matches a fresh one bit for
    // bit.
    EXPECT_EQ(comp.updateCount, 0u);
    EXPECT_EQ(comp.fullCount, 2u);
    EXPECT_TRUE(comp.internal.valid);
    EXPECT_TRUE(got.ready);
    EXPECT_TRUE(bits::sameSys(got, freshCompile(dkt::floatingPair(R), 48000.0)));
}

TEST(Compiler, NetlistWithoutNodes) {
    dk::Net net;
    // The only resistor runs from ground to ground, so there are no nodes and Zinv is 0 x 0, yet
    // compiles still succeed.
    net.r("0", "0", 50.0);
    dk::Compiler comp;
    const dk::Sys first = comp.compile(net, 48000.0);
    EXPECT_TRUE(first.ready);
    EXPECT_EQ(comp.internal.Zinv.rows, 0);
    net.res[0].v = 5000.0;
    // Changing that resistor counts as an update with nothing to invert.
    const dk::Sys second = comp.compile(net, 48000.0);
    EXPECT_TRUE(second.ready);
    EXPECT_EQ(comp.updateCount, 1u);
    EXPECT_EQ(comp.internal.cached.res[0].v, 5000.0);
}

} // namespace

/*
 * Checks the circuit builder and the clamp device law against fixed numbers. Each build goes
 * through the local build helper, which resolves a Setting and hands it to buildInto with default
 * Parts. The tests then read resistor, capacitor, source and op-amp records out of the resulting
 * dk::Net by node name, through node and between. Further tests cover how buildInto appends to a
 * Built that was not cleared, how clear readies one for reuse, how rebuildGlides rewrites a build
 * only for tilt, pivot and balance changes, and which settings the builder refuses. The last two
 * tests check devFn's soft clamp values, and that it matches dkt::clampLaw bit for bit near the
 * dead-zone edges.
 */
#include "model/build.h"
#include "model/calibrate.h"
#include "model/clamp.h"
#include "model/parts.h"
#include "model/resolve.h"
#include "same_built.h"
#include "tests/common/same_bits.h"
#include "tests/support/opamp_circuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using zolvane::Built;
using zolvane::Parts;
using zolvane::Setting;

namespace {

// Fed in as tilt and balance, where the cases expect it to land on an end position: tilt +3's taps
// and balance 1.
const double NaN = std::numeric_limits<double>::quiet_NaN();

std::int32_t node(const dk::Net& n, const std::string& name) {
    // Ground is node 0 and is not listed in n.nodes.
    if (name == "0") return 0;
    auto it = std::find(n.nodes.begin(), n.nodes.end(), name);
    // Any other name maps to its 1-based position in n.nodes, or to -1 when absent, which then
    // matches no element.
    return it == n.nodes.end() ? -1 : std::int32_t(it - n.nodes.begin()) + 1;
}

// Values of the resistors (or capacitors) from a to b, in list order.
std::vector<double> between(const dk::Net& n, const std::vector<dk::Net::R2>& list,
                            const std::string& a, const std::string& b) {
    std::vector<double> vals;
    // Direction counts: an element stored from b to a is not found for (a, b).
    for (const auto& e : list)
        if (e.a == node(n, a) && e.b == node(n, b)) vals.push_back(e.v);
    return vals;
}

// A new build of s in the one form the builder takes.
Built build(const Setting& s, double capScale = 1) {
    Built b;
    // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
    // value; a refused build still returns its Built, and the later checks fail on it.
    EXPECT_TRUE(buildInto(b, Parts{}, zolvane::resolved(s), capScale));
    return b;
}

Setting tilted(double tilt, bool steps) {
    Setting s;
    s.tilt = tilt;
    s.steps = steps;
    return s;
}

} // namespace

TEST(Parts, DefaultsAndTiltChain) {
    Parts p;
    double v[58];
    // Reads the first 58 doubles of Parts, which relies on Parts being laid out as that many
    // doubles with no padding; the last one is the rail.
    std::memcpy(v, &p, sizeof v);
    // The record is read in field order elsewhere: every value at its place.
    const double expected[58] = {
        10,     2.2e-7, 2.2e6, 820000, 820000, 2.2e-7, 6.8e-8,  91000, 91000,   56000,
        3.3e-9, 1e-9,   91000, 91000,  56000,  3.3e-9, 1e-9,    13000, 9100,    9100,
        9100,   9100,   9100,  9100,   13000,  100000, 2.2e-7,  4300,  7000,    11700,
        10700,  6000,   3300,  1e-4,   5000,   15000,  8200,    18000, 39000,   6.8e-10,
        1e-9,   2.2e6,  10000, 22000,  1e-9,   2.2e6,  2.2e-10, 8200,  1.2e-10, 1e-4,
        2700,   2200,   1000,  120,    1e10,   10000,  100,     7.5};
    for (int k = 0; k < 58; ++k) EXPECT_EQ(v[k], expected[k]) << "field " << k;
    EXPECT_EQ(p.rail, 7.5);

    // Running sums of tiltR: 13000, then six steps of 9100, then a final 13000 that brings the
    // total to 80600.
    const double taps[7] = {13000, 22100, 31200, 40300, 49400, 58500, 67600};
    double t = 0;
    for (int k = 0; k < 7; ++k) {
        t += p.tiltR[k];
        EXPECT_EQ(t, taps[k]) << "tap " << k + 1;
    }
    EXPECT_EQ(t + p.tiltR[7], 80600);

    // A default Setting has balance -1 and steps on, and the build helper resolves it before use.
    Setting s;
    EXPECT_EQ(s.tilt, 0);
    EXPECT_EQ(s.pivot, 0);
    EXPECT_EQ(s.bal, -1);
    EXPECT_EQ(s.bass, 0);
    EXPECT_EQ(s.filter, 0);
    EXPECT_FALSE(s.slope);
    EXPECT_TRUE(s.steps);
}

TEST(Build, TiltWiper) {
    struct Case {
        double tilt;
        bool steps;
        double upper, lower; // "P1"-"W", "W"-"P3"
    };
    // Upper plus lower is always 80600. With steps the wiper sits on a tap: tilt 0 on tap 4
    // (40300), ±3 on taps 1 and 7, ±0.5 one tap off centre. Without steps it glides 9100 per unit,
    // so 0.5 gives 40300−0.5·9100=35750 and 2.9999 gives 13000.91. Values past ±3 clamp to the
    // end, and NaN lands on the +3 end.
    const Case cases[] = {
        {0, true, 40300, 40300},
        {3, true, 13000, 67600},
        {-3, true, 67600, 13000},
        {0.5, false, 35750, 44850},
        {0.5, true, 31200, 49400},
        {-0.5, true, 49400, 31200},
        {-2.5, false, 63050, 17550},
        {7, false, 13000, 67600},
        {-7, false, 67600, 13000},
        {NaN, false, 13000, 67600},
        {2.9999, false, 13000.91, 67599.09},
    };
    for (const Case& c : cases) {
        Built b = build(tilted(c.tilt, c.steps));
        auto up = between(b.net, b.net.res, "P1", "W");
        auto lo = between(b.net, b.net.res, "W", "P3");
        ASSERT_EQ(up.size(), 1u);
        ASSERT_EQ(lo.size(), 1u);
        EXPECT_NEAR(up[0], c.upper, 1e-6) << "tilt " << c.tilt << " steps " << c.steps;
        EXPECT_NEAR(lo[0], c.lower, 1e-6) << "tilt " << c.tilt << " steps " << c.steps;
    }
}

TEST(Build, BassSwitch) {
    struct Case {
        int bass;
        std::vector<double> d0, cb0; // "D"-"0" and "Cb"-"0" resistors
    };
    // Cuts put 4300, 7000 or 11700 from D to ground. From 0 up, D-0 is the 1e10 open resistor, and
    // a lift adds a Cb-0 resistor of 10700, 6000 or 3300, raising the count from 33 to 34.
    // Positions past ±3 act as the end position.
    const Case cases[] = {
        {-3, {4300}, {}},    {-2, {7000}, {}},     {-1, {11700}, {}},
        {0, {1e10}, {}},     {1, {1e10}, {10700}}, {2, {1e10}, {6000}},
        {3, {1e10}, {3300}}, {-5, {4300}, {}},     {9, {1e10}, {3300}},
    };
    for (const Case& c : cases) {
        Setting s;
        s.bass = c.bass;
        Built b = build(s);
        EXPECT_EQ(between(b.net, b.net.res, "D", "0"), c.d0) << "bass " << c.bass;
        EXPECT_EQ(between(b.net, b.net.res, "Cb", "0"), c.cb0) << "bass " << c.bass;
        EXPECT_EQ(b.net.res.size(), c.cb0.empty() ? 33u : 34u) << "bass " << c.bass;
    }
    // The lift resistor comes before the open "D"-"0" one.
    Setting lift;
    lift.bass = 2;
    Built b = build(lift);
    // The inserted lift resistor takes index 13, which pushes the open D-0 resistor to 14.
    EXPECT_EQ(b.net.res[13].v, 6000);
    EXPECT_EQ(b.net.res[14].v, 1e10);
}

TEST(Build, BalancePot) {
    // The calibrated centre position that the default balance of -1 resolves to.
    const double c = zolvane::balC();
    struct Case {
        double bal, upper, lower;
    };
    // The 5000 pot splits as upper=(1−bal)·5000 and lower=bal·5000, so 0.25 gives 3750 and 1250. A
    // side that would be 0 is 1 instead, and 7 and NaN both act as full balance 1.
    const Case cases[] = {
        {0, 5000, 1}, {1, 1, 5000},   {0.25, 3750, 1250},
        {7, 1, 5000}, {NaN, 1, 5000}, {-1, (1 - c) * 5000, c * 5000},
    };
    for (const Case& k : cases) {
        Setting s;
        s.bal = k.bal;
        Built b = build(s);
        EXPECT_EQ(between(b.net, b.net.res, "E", "F"), std::vector<double>{k.upper}) << k.bal;
        EXPECT_EQ(between(b.net, b.net.res, "F", "0"), std::vector<double>{k.lower}) << k.bal;
    }
}

TEST(Build, FilterSwitches) {
    // Switch contacts: 120 when closed and 1e10 when open, both values taken from Parts.
    const double on = 120, off = 1e10;
    struct Case {
        int filter;
        bool slope;
        double s1, s2, s3, s4;
    };
    // s4 closes for filter 0 or for slope, s1 opens only for filter 2, and s2 and s3 close for
    // filters 1 and 2. Positions 5 and -1 act as 1.
    const Case cases[] = {
        {0, false, on, off, off, on}, {0, true, on, off, off, on},  {1, false, on, on, on, off},
        {1, true, on, on, on, on},    {2, false, off, on, on, off}, {2, true, off, on, on, on},
        {5, false, on, on, on, off},  {-1, true, on, on, on, on},
    };
    for (const Case& c : cases) {
        Setting s;
        s.filter = c.filter;
        s.slope = c.slope;
        Built b = build(s);
        const dk::Net& n = b.net;
        EXPECT_EQ(between(n, n.res, "F", "M"), std::vector<double>{c.s1}) << c.filter << c.slope;
        // K-Y and L-0 each also hold a fixed 2.2e6 resistor, listed before the switch.
        EXPECT_EQ(between(n, n.res, "K", "Y"), (std::vector<double>{2.2e6, c.s2}))
            << c.filter << c.slope;
        EXPECT_EQ(between(n, n.res, "L", "0"), (std::vector<double>{2.2e6, c.s3}))
            << c.filter << c.slope;
        EXPECT_EQ(between(n, n.res, "G", "Y"), std::vector<double>{c.s4}) << c.filter << c.slope;
    }
}

// The capacitor order is the order of the solver's states, the output order that of its outputs.
TEST(Build, StateAndOutputOrder) {
    const double scale = 0.5;
    // Scale 0.5 halves only capacitors 3 to 6 (A-a1, A-a2, b1-Cb, b2-Cb); the rest keep their
    // Parts values.
    Built b = build(Setting{}, scale);
    const dk::Net& n = b.net;
    struct Cap {
        const char *a, *b;
        double v;
    };
    const Cap caps[] = {
        {"in", "A", 2.2e-7},         {"O", "Cb", 2.2e-7},       {"W", "N", 6.8e-8},
        {"A", "a1", 3.3e-9 * scale}, {"A", "a2", 1e-9 * scale}, {"b1", "Cb", 3.3e-9 * scale},
        {"b2", "Cb", 1e-9 * scale},  {"A", "D", 2.2e-7},        {"O", "E", 1e-4},
        {"X", "Y", 6.8e-10},         {"X", "K", 1e-9},          {"Z", "L", 1e-9},
        {"Z", "0", 2.2e-10},         {"Of", "Nf", 1.2e-10},     {"Of", "G", 1e-4},
    };
    ASSERT_EQ(n.cap.size(), 15u);
    for (size_t k = 0; k < 15; ++k) {
        EXPECT_EQ(n.cap[k].a, node(n, caps[k].a)) << "capacitor " << k;
        EXPECT_EQ(n.cap[k].b, node(n, caps[k].b)) << "capacitor " << k;
        EXPECT_EQ(n.cap[k].v, caps[k].v) << "capacitor " << k;
    }
    ASSERT_EQ(n.out.size(), 3u);
    const char* outs[] = {"OUT", "O", "Of"};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(n.out[k].p, node(n, outs[k]));
        EXPECT_EQ(n.out[k].n, 0);
    }
    ASSERT_EQ(n.src.size(), 1u);
    EXPECT_EQ(n.src[0].node, 1); // "in" is the first node mentioned
    // A source resistance of 10, the first Parts field.
    EXPECT_EQ(n.src[0].R, 10);
    EXPECT_EQ(n.src[0].input, 0);
    EXPECT_EQ(n.res.size(), 33u);
    // Counts 26 nodes besides ground.
    EXPECT_EQ(n.nodeCount, 26);
}

TEST(Build, OpAmps) {
    Built b = build(Setting{});
    const dk::Net& n = b.net;
    EXPECT_EQ(b.rail, 7.5);
    ASSERT_EQ(n.vc.size(), 2u);
    ASSERT_EQ(n.port.size(), 2u);
    const char* outs[] = {"O", "Of"};
    const char* plus[] = {"0", "Z"};
    const char* minus[] = {"N", "Nf"};
    for (int k = 0; k < 2; ++k) {
        // Each op-amp is a controlled source between ground (a) and its output (b), driven by its
        // + (c) and − (d) inputs with g 100. A port sits across the output for the nonlinear
        // device, next to a 100 ohm resistor from output to ground.
        EXPECT_EQ(n.vc[k].a, 0);
        EXPECT_EQ(n.vc[k].b, node(n, outs[k]));
        EXPECT_EQ(n.vc[k].c, node(n, plus[k]));
        EXPECT_EQ(n.vc[k].d, node(n, minus[k]));
        EXPECT_EQ(n.vc[k].g, 100);
        EXPECT_EQ(n.port[k].a, node(n, outs[k]));
        EXPECT_EQ(n.port[k].b, 0);
        EXPECT_EQ(between(n, n.res, outs[k], "0"), std::vector<double>{100});
    }
    // IC19's output is looked up before its inverting input, so it is numbered first.
    EXPECT_EQ(node(n, "Nf"), node(n, "Of") + 1);
    ASSERT_EQ(b.devs.size(), 2u);
    EXPECT_EQ(b.amps, (std::vector<std::int32_t>{0, 1}));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(b.devs[k].kind, 0);
        EXPECT_EQ(b.devs[k].port, k);
        EXPECT_EQ(b.devs[k].nPorts, 1);
        // The builder leaves param null, and core_test expects a Core to point it at its own
        // built.rail.
        EXPECT_EQ(b.devs[k].param, nullptr);
        EXPECT_EQ(b.devs[k].scale, 1.0);
        EXPECT_FALSE(b.devs[k].stateful);
    }
}

TEST(Build, SecondBuildAppends) {
    Built b = build(Setting{});
    // Without clear, this second build appends: capacitors double to 30 and devices to 4, with
    // ports numbered on. The reused node names keep nodeCount at 26.
    EXPECT_TRUE(buildInto(b, Parts{}, zolvane::resolved(Setting{}), 1));
    EXPECT_EQ(b.net.cap.size(), 30u);
    EXPECT_EQ(b.net.nodeCount, 26);
    EXPECT_EQ(b.devs.size(), 4u);
    EXPECT_EQ(b.devs[3].port, 3);
    EXPECT_EQ(b.amps, (std::vector<std::int32_t>{0, 1, 2, 3}));
}

// A cleared build, its storage kept for the next one, builds exactly what a new Built does,
// whatever the circuit it held: another resistor count, other values, other devices.
TEST(Build, ClearedBuildIsLikeANewOne) {
    Setting lift;
    lift.bass = 2;
    Setting cut;
    cut.bass = -3;
    cut.filter = 2;
    cut.slope = true;
    cut.tilt = -1.5;
    cut.bal = 0.3;
    const Setting settings[] = {Setting{}, lift, cut, lift, Setting{}};
    // Starts from a build with other resistors, another scale and other devices, so any state that
    // clear leaves behind would show up in the comparison.
    Built reused = build(cut, 0.5);
    for (const Setting& s : settings) {
        reused.clear();
        EXPECT_TRUE(bits::sameNet(reused.net, dk::Net{}));
        EXPECT_TRUE(reused.devs.empty());
        EXPECT_TRUE(reused.amps.empty());
        EXPECT_EQ(reused.rail, 0);
        // The reused build and the new one both use scale 1.25, so sameBuilt can compare them bit
        // for bit.
        EXPECT_TRUE(buildInto(reused, Parts{}, zolvane::resolved(s), 1.25));
        EXPECT_TRUE(zvtest::sameBuilt(reused, build(s, 1.25))) << "bass " << s.bass;
    }
}

// A change of the gliding controls (pivot, tilt, balance) rewrites their parts of a build in
// place, and leaves it exactly as a new build for the new setting, for every bass position;
// any other change leaves the build untouched.
TEST(Build, RebuildGlidesRewritesOnlyWhatTheGlidingControlsSet) {
    // from is already resolved (steps off, balance 0.4), so rebuildGlides accepts it; each case
    // changes a copy of it.
    Setting from;
    from.tilt = 1.5;
    from.steps = false;
    from.bal = 0.4;
    from.bass = 2;
    from.filter = 2;
    from.slope = true;
    from.pivot = 1000;
    Parts other;
    // Parts that differ from those the build used: rebuildGlides returns false for them, even
    // though only the pivot changes.
    other.rAN = 830000;
    const Parts defaults;
    struct Case {
        const char* name;
        std::function<void(Setting&)> change;
        const Parts* parts;
        bool rewrites;
    };
    const Case cases[] = {
        {"the pivot", [](Setting& s) { s.pivot = 2000; }, &defaults, true},
        {"nothing", [](Setting&) {}, &defaults, true},
        {"tilt", [](Setting& s) { s.tilt = 1.6; }, &defaults, true},
        {"tilt to an end", [](Setting& s) { s.tilt = -3; }, &defaults, true},
        {"all three",
         [](Setting& s) {
             s.tilt = -0.7;
             s.pivot = 300;
             s.bal = 0.9;
         },
         &defaults, true},
        {"steps", [](Setting& s) { s.steps = true; }, &defaults, false},
        {"balance", [](Setting& s) { s.bal = 0.5; }, &defaults, true},
        {"balance to an end", [](Setting& s) { s.bal = 1; }, &defaults, true},
        {"bass", [](Setting& s) { s.bass = 1; }, &defaults, false},
        {"filter", [](Setting& s) { s.filter = 1; }, &defaults, false},
        {"slope", [](Setting& s) { s.slope = false; }, &defaults, false},
        {"the parts", [](Setting& s) { s.pivot = 2000; }, &other, false},
    };
    for (int bass : {-3, 0, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", bass " + std::to_string(bass));
            from.bass = bass;
            Setting to = from;
            c.change(to);
            // The build uses scale 0.8 and the rewrite 1.7, so a rewrite must also rescale the
            // pivot capacitors to match build(to, 1.7).
            Built b = build(from, 0.8);
            // A copy kept to show that a refused rewrite leaves b bit for bit as it was.
            const Built before = b;
            EXPECT_EQ(zolvane::rebuildGlides(b, *c.parts, from, to, 1.7), c.rewrites);
            EXPECT_TRUE(zvtest::sameBuilt(b, c.rewrites ? build(to, 1.7) : before));
        }
    Built empty;
    // An empty Built has nothing to rewrite and stays empty.
    EXPECT_FALSE(zolvane::rebuildGlides(empty, defaults, Setting{}, Setting{}, 1.7));
    EXPECT_TRUE(bits::sameNet(empty.net, dk::Net{}));
}

// The builder takes a setting in the one form its callers resolve it to: one with steps set
// or a balance below 0 adds nothing to a build and rewrites nothing in one. A balance that is
// not a number, or -0, is in that form.
TEST(Build, TakesOnlyResolvedSettings) {
    struct Case {
        const char* name;
        double bal;
        bool steps, taken;
    };
    // Any balance below 0, even -1e-300, is refused. -0.0 and NaN are taken, since neither
    // compares below 0.
    const Case cases[] = {
        {"resolved", 0.4, false, true},       {"steps set", 0.4, true, false},
        {"centre balance", -1, false, false}, {"balance just below 0", -1e-300, false, false},
        {"balance -0", -0.0, false, true},    {"balance not a number", NaN, false, true},
    };
    Setting from;
    from.steps = false;
    from.bal = 0.4;
    from.tilt = 1.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setting s = from;
        s.tilt = -0.5;
        s.bal = c.bal;
        s.steps = c.steps;
        EXPECT_EQ(zolvane::isResolved(s), c.taken);
        // For each case, resolved yields a setting that isResolved accepts.
        EXPECT_TRUE(zolvane::isResolved(zolvane::resolved(s)));

        Built fresh;
        EXPECT_EQ(buildInto(fresh, Parts{}, s, 1), c.taken);
        // A refused build adds no devices and leaves the net equal to a default dk::Net.
        EXPECT_EQ(fresh.devs.size(), c.taken ? 2u : 0u);
        if (!c.taken) {
            EXPECT_TRUE(bits::sameNet(fresh.net, dk::Net{}));
        }

        Built b = build(from);
        const Built before = b;
        EXPECT_EQ(zolvane::rebuildGlides(b, Parts{}, from, s, 1), c.taken);
        EXPECT_TRUE(zvtest::sameBuilt(b, c.taken ? build(s) : before));
    }
}

TEST(Clamp, Law) {
    struct Case {
        double v, i, J, tol;
    };
    // The expected values fit i = ±20·ln(1+e^x), with x = (|v|−rail)/0.002, and J as its slope. At
    // v=7.5, x=0 gives i=20·ln2 and J=20·0.5/0.002=5000. At 7.57, x=35 gives i=700 and J=10000.
    const Case cases[] = {
        {0, 0, 0, 0},
        {7.5, 20 * std::log(2.0), 5000, 1e-12},
        {-7.5, -20 * std::log(2.0), 5000, 1e-12},
        {7.6, 1000, 10000, 1e-9},
        {-7.6, -1000, 10000, 1e-9},
        {7.57, 20 * 35, 10000, 1e-9}, // x exactly 35 takes the exp branch
        {7.42, 20 * std::log1p(std::exp(-40.0)), std::exp(-40.0) / (1 + std::exp(-40.0)) / 1e-4,
         1e-12},
    };
    const double rail = 7.5;
    dk::Dev d;
    d.param = &rail;
    for (const Case& c : cases) {
        // Starting both outputs at -1 shows that devFn writes each of them.
        double i = -1, J = -1;
        zolvane::devFn(d, &c.v, &i, &J);
        // The tolerance becomes relative once |i| or J passes 1.
        EXPECT_NEAR(i, c.i, c.tol * std::max(1.0, std::fabs(c.i))) << "v " << c.v;
        EXPECT_NEAR(J, c.J, c.tol * std::max(1.0, c.J)) << "v " << c.v;
    }
    // The rail comes through the parameter pointer.
    const double low = 1;
    d.param = &low;
    // With rail 1, v=1 sits at x=0 of the knee, giving the same 20·ln2 as v=7.5 does on rail 7.5.
    double v = 1, i, J;
    zolvane::devFn(d, &v, &i, &J);
    EXPECT_NEAR(i, 20 * std::log(2.0), 1e-12);
}

// Around the edges of the dead zone, where the law skips its divisions, every value equals the
// engine tests' transcription of the same two softplus knees, bit for bit.
TEST(Clamp, DeadZoneEdgesAsTheKnees) {
    // Rail 0.05 makes rail−0.08 negative, so the inner edges swap sides. Rail 0 makes the inner
    // and outer edges meet at ±0.08.
    for (double rail : {7.5, 1.0, 0.05, 0.0}) {
        dk::Dev d;
        d.param = &rail;
        for (double edge : {rail - 0.08, -(rail - 0.08), -rail - 0.08, rail + 0.08}) {
            // Sweeps 2000 points 1e-6 apart, starting 1e-3 below the edge, so about 1e-3 on each
            // side. v is built up by addition, so the points are not exact multiples of the step.
            double v = edge - 1e-3;
            for (int k = 0; k < 2000; ++k, v += 1e-6) {
                double want[2], got[2];
                dkt::clampLaw(d, &v, &want[0], &want[1]);
                zolvane::devFn(d, &v, &got[0], &got[1]);
                // memcmp compares bit patterns, so even a -0 against +0 difference fails the test.
                ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << "rail " << rail << " v " << v;
            }
        }
    }
}

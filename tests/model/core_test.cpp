#include "model/calibrate.h"
#include "model/clamp.h"
#include "model/core.h"
#include "model/resolve.h"
#include "same_built.h"
#include "tests/common/same_bits.h"
#include "tests/support/settle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using zolvane::Core;
using zolvane::Setting;

namespace {

// Steps a sine of `amp` volts at 220 Hz through the circuit; returns the last outputs.
std::vector<double> drive(Core& c, double amp, int n, int from = 0) {
    std::vector<double> y(3);
    for (int k = from; k < from + n; ++k) {
        double u = amp * std::sin(2 * M_PI * 220 * k / c.fs);
        c.run.step(&u, y.data());
    }
    return y;
}

Setting plain(double pivot = 0) {
    Setting s;
    s.bal = zolvane::balC();
    s.steps = false;
    s.pivot = pivot;
    return s;
}

void expectOwnRail(const Core& c) {
    ASSERT_EQ(c.run.devs.size(), 2u);
    for (const dk::Dev& d : c.run.devs) EXPECT_EQ(d.param, &c.built.rail);
    EXPECT_EQ(c.built.rail, 7.5);
}

} // namespace

TEST(Core, FirstApplyLoadsFreshSolver) {
    Core c;
    c.apply(plain());
    EXPECT_EQ(c.comp.fullCount, 1u);
    EXPECT_EQ(c.comp.updateCount, 0u);
    EXPECT_TRUE(c.run.sys.ready);
    EXPECT_EQ(c.run.x, std::vector<double>(15, 0.0));
    EXPECT_EQ(c.run.stepLimit, 8);
    EXPECT_EQ(c.run.fn, &zolvane::devFn);
    EXPECT_EQ(c.run.groupOf, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(c.capScale, 1);
    EXPECT_EQ(c.built.net.cap.size(), 15u);
    expectOwnRail(c);
}

TEST(Core, SameSettingKeepsStates) {
    Core c;
    c.apply(plain());
    drive(c, 1, 500);
    std::vector<double> x = c.run.x;
    c.apply(plain());
    EXPECT_EQ(c.run.x, x);
    EXPECT_EQ(c.comp.updateCount, 1u); // incremental, nothing changed
    expectOwnRail(c);
}

TEST(Core, PivotMoveRescalesTiltCapacitors) {
    Core c;
    c.apply(plain(847.13));
    drive(c, 1, 500);
    std::vector<double> x = c.run.x;
    std::vector<double> g = c.run.sys.capG;
    c.apply(plain(1000));
    EXPECT_DOUBLE_EQ(c.capScale, zolvane::pivot0() / 1000);
    EXPECT_EQ(c.comp.fullCount, 2u); // capacitor values changed
    for (int k = 0; k < 15; ++k) {
        if (k >= 3 && k <= 6) {
            double ratio = c.run.sys.capG[k] / g[k];
            EXPECT_NEAR(ratio, 847.13 / 1000, 1e-12) << "capacitor " << k;
            EXPECT_EQ(c.run.x[k], x[k] * ratio) << "capacitor " << k;
            EXPECT_NE(c.run.x[k], 0);
        } else {
            EXPECT_EQ(c.run.sys.capG[k], g[k]) << "capacitor " << k;
            EXPECT_EQ(c.run.x[k], x[k]) << "capacitor " << k;
        }
    }
}

// The copy's devices must read its own rail: stepping it after the source is gone is what
// the unit does after every restore from its snapshot.
TEST(Core, CopyOutlivesItsSource) {
    Setting loud = plain();
    loud.bass = 3; // +9 dB lift drives IC12 into its clamp
    auto b = std::make_unique<Core>();
    b->apply(loud);
    drive(*b, 1, 300);

    Core a, ref;
    a.apply(plain()); // a different circuit and cache before the assignment
    std::uint64_t aFull = a.comp.fullCount;
    a = *b;
    ref = *b;
    b.reset();

    expectOwnRail(a);
    EXPECT_EQ(a.setting.bass, 3);
    EXPECT_EQ(a.comp.fullCount, aFull); // the cache stays a's own
    double peak = 0;
    for (int k = 300; k < 600; ++k) {
        double u = 20 * std::sin(2 * M_PI * 220 * k / a.fs);
        double ya[3], yr[3];
        a.run.step(&u, ya);
        ref.run.step(&u, yr);
        for (int j = 0; j < 3; ++j) ASSERT_EQ(ya[j], yr[j]) << "sample " << k;
        peak = std::max(peak, std::fabs(ya[1]));
    }
    EXPECT_NEAR(peak, 7.5, 0.1); // the clamp, and so the rail, was in use
    EXPECT_EQ(a.run.failCount, 0);
}

TEST(Core, CopyKeepsItsOwnCompileCache) {
    Core b;
    b.apply(plain());
    Core lift;
    Setting s = plain();
    s.bass = 2;
    lift.apply(s); // a cache holding another topology

    // Fresh cache: the first compile after the copy is a full one.
    Core fresh;
    fresh = b;
    Setting t = b.setting;
    t.tilt = 1;
    fresh.apply(t);
    EXPECT_EQ(fresh.comp.fullCount, 1u);
    EXPECT_EQ(fresh.comp.updateCount, 0u);

    // A cache of another topology: full again, never incremental against b's cache.
    lift = b;
    lift.apply(t);
    EXPECT_EQ(lift.comp.fullCount, 2u);
    EXPECT_EQ(lift.comp.updateCount, 0u);

    // b's own cache takes the same change incrementally.
    b.apply(t);
    EXPECT_EQ(b.comp.updateCount, 1u);
    expectOwnRail(fresh);
    expectOwnRail(lift);
}

TEST(Core, SelfAssignmentChangesNothing) {
    Core c;
    c.apply(plain());
    drive(c, 1, 100);
    std::vector<double> x = c.run.x;
    Core& alias = c;
    c = alias;
    EXPECT_EQ(c.run.x, x);
    expectOwnRail(c);
    // The copy constructor gives its own rail too.
    Core d(c);
    expectOwnRail(d);
    EXPECT_EQ(d.comp.fullCount, 0u);
}

namespace {

// The apply as it reads with the by-value forms: a new build every time, a compile that returns
// its system, and the old conductances kept in a vector of their own.
void applyByValue(Core& c, const Setting& s) {
    c.setting = s;
    c.capScale = zolvane::pivotCapScale(s);
    c.built = zolvane::Built{};
    zolvane::buildInto(c.built, c.parts, s, c.capScale);
    c.run.devs = c.built.devs;
    c.run.groupOf = c.built.amps;
    c.run.fn = zolvane::devFn;
    const std::vector<double> oldG = c.run.sys.capG;
    c.run.set(c.comp.compile(c.built.net, c.fs));
    for (dk::Dev& d : c.run.devs) d.param = &c.built.rail;
    const std::vector<double>& newG = c.run.sys.capG;
    const std::size_t nc = newG.size();
    if (nc == oldG.size() && nc > 0 && c.run.x.size() >= nc)
        for (std::size_t k = 0; k < nc; ++k)
            if (newG[k] != oldG[k] && oldG[k] > 0) c.run.x[k] *= newG[k] / oldG[k];
}

::testing::AssertionResult sameCircuit(const Core& a, const Core& b) {
    const dk::Runner& r = a.run;
    const dk::Runner& q = b.run;
    if (!bits::sameNet(a.built.net, b.built.net)) return ::testing::AssertionFailure() << "built";
    ::testing::AssertionResult sys = bits::sameSys(r.sys, q.sys);
    if (!sys) return sys << " of the loaded system";
    const std::pair<const char*, const std::vector<double> dk::Runner::*> states[] = {
        {"x", &dk::Runner::x},
        {"v", &dk::Runner::v},
        {"i", &dk::Runner::i},
        {"vPrev", &dk::Runner::vPrev}};
    for (const auto& [name, w] : states)
        if (!bits::same(r.*w, q.*w)) return ::testing::AssertionFailure() << name;
    if (!bits::same(r.internal.pz, q.internal.pz)) return ::testing::AssertionFailure() << "pz";
    if (!bits::same(r.internal.J, q.internal.J)) return ::testing::AssertionFailure() << "J";
    if (!bits::same(a.comp.internal.Zinv, b.comp.internal.Zinv))
        return ::testing::AssertionFailure() << "Zinv";
    if (a.comp.fullCount != b.comp.fullCount || a.comp.updateCount != b.comp.updateCount)
        return ::testing::AssertionFailure() << "compile counts";
    return ::testing::AssertionSuccess();
}

} // namespace

// Every kind of apply, a restore and a reset, through the in-place apply and through the
// by-value steps side by side: the same circuit, states and outputs to the last bit. Changes of
// the pivot alone, which rewrite the build's pivot capacitors in place, alternate with changes
// that build anew, on every kind of circuit.
TEST(Core, ApplyInPlaceGivesTheBitsOfTheByValueSteps) {
    struct Step {
        const char* name;
        void (*change)(Setting&);
        bool restore; // from the settled copy first, as a blow-up or a reset does
    };
    const Step steps[] = {
        {"tilt", [](Setting& s) { s.tilt = 0.4; }, false},
        {"tilt again", [](Setting& s) { s.tilt = 1.1; }, false},
        {"balance", [](Setting& s) { s.bal = 0.55; }, false},
        {"pivot", [](Setting& s) { s.pivot = 1200; }, false},
        {"pivot again", [](Setting& s) { s.pivot = 1500; }, false},
        {"bass step", [](Setting& s) { s.bass = -2; }, false},
        {"pivot on the step", [](Setting& s) { s.pivot = 700; }, false},
        {"tilt and balance on the step",
         [](Setting& s) {
             s.tilt = -1.3;
             s.bal = 0.8;
         },
         false},
        {"bass lift", [](Setting& s) { s.bass = 3; }, false},
        {"pivot on the lift", [](Setting& s) { s.pivot = 2500; }, false},
        {"balance on the lift", [](Setting& s) { s.bal = 0.3; }, false},
        {"another lift", [](Setting& s) { s.bass = 1; }, false},
        {"bass off", [](Setting& s) { s.bass = 0; }, false},
        {"filter 1", [](Setting& s) { s.filter = 1; }, false},
        {"filter 2 with slope",
         [](Setting& s) {
             s.filter = 2;
             s.slope = true;
         },
         false},
        {"pivot on the filter", [](Setting& s) { s.pivot = 90; }, false},
        {"pivot and tilt",
         [](Setting& s) {
             s.pivot = 3000;
             s.tilt = 2.2;
         },
         false},
        {"filter off",
         [](Setting& s) {
             s.filter = 0;
             s.slope = false;
         },
         false},
        {"natural pivot", [](Setting& s) { s.pivot = 0; }, false},
        {"restored with a lift", [](Setting& s) { s.bass = 2; }, true},
        {"pivot after the restore", [](Setting& s) { s.pivot = 1800; }, false},
        {"a restore and only the pivot", [](Setting& s) { s = plain(1100); }, true},
        {"tilt after the restore", [](Setting& s) { s.tilt = -2.5; }, false},
        {"reset", [](Setting& s) { s = plain(900); }, true},
        {"pivot after the reset", [](Setting& s) { s.pivot = 4000; }, false},
    };
    Core a, b;
    a.apply(plain(847.13));
    applyByValue(b, plain(847.13));
    drive(a, 1, 2400);
    drive(b, 1, 2400);
    const Core snapA = a, snapB = b;
    Setting s = a.setting;
    int t = 2400;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(s);
        if (step.restore) {
            a = snapA;
            b = snapB;
        }
        a.apply(s);
        applyByValue(b, s);
        EXPECT_TRUE(sameCircuit(a, b));
        const std::vector<double> ya = drive(a, 3, 300, t), yb = drive(b, 3, 300, t);
        t += 300;
        EXPECT_TRUE(bits::same(ya, yb));
        EXPECT_TRUE(sameCircuit(a, b));
    }
    expectOwnRail(a);
}

namespace {

// What a core holds for its setting: the build a new Built gets for it (nothing before the
// first apply, whose default setting the builder refuses), so that a later change of the
// gliding controls alone rewrites the circuit that runs.
::testing::AssertionResult holdsItsSetting(const Core& c) {
    zolvane::Built fresh;
    zolvane::buildInto(fresh, c.parts, c.setting, c.capScale);
    return zvtest::sameBuilt(c.built, fresh);
}

} // namespace

// A compile that fails, or a setting the builder refuses, is never loaded: the solver keeps
// running the circuit it has, and the setting stays the one it runs, so the next apply tries
// again.
TEST(Core, FailedCompileKeepsTheRunningCircuit) {
    Core fresh;
    fresh.parts = zvtest::unsolvableParts();
    EXPECT_FALSE(fresh.apply(plain()));
    EXPECT_FALSE(fresh.run.sys.ready);
    EXPECT_TRUE(fresh.built.devs.empty());
    EXPECT_TRUE(holdsItsSetting(fresh));

    struct Case {
        const char* name;
        void (*refuse)(Core&, Setting&);
    };
    const Case cases[] = {
        {"no compile", [](Core& c, Setting&) { c.parts = zvtest::unsolvableParts(); }},
        {"steps set", [](Core&, Setting& s) { s.steps = true; }},
        {"centre balance", [](Core&, Setting& s) { s.bal = -1; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Core c;
        ASSERT_TRUE(c.apply(plain()));
        drive(c, 1, 500);
        const Core before = c;
        Setting s = plain(1500);
        s.tilt = 2;
        s.bass = 2;
        Setting refused = s;
        k.refuse(c, refused);
        EXPECT_FALSE(c.apply(refused));
        EXPECT_EQ(c.setting.bass, before.setting.bass);
        EXPECT_EQ(c.setting.pivot, before.setting.pivot);
        EXPECT_EQ(c.capScale, before.capScale);
        EXPECT_TRUE(holdsItsSetting(c));
        EXPECT_TRUE(bits::sameSys(c.run.sys, before.run.sys));
        EXPECT_EQ(c.run.x, before.run.x);
        expectOwnRail(c);
        Core ref = before;
        EXPECT_TRUE(bits::same(drive(c, 3, 300, 500), drive(ref, 3, 300, 500)));

        c.parts = zolvane::Parts{};
        EXPECT_TRUE(c.apply(s));
        EXPECT_EQ(c.setting.bass, 2);
        EXPECT_TRUE(c.run.sys.ready);
        EXPECT_TRUE(holdsItsSetting(c));
        expectOwnRail(c);
    }
}

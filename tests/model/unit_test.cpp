#include "model/calibrate.h"
#include "model/unit.h"
#include "tests/support/settle.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

using zolvane::Setting;
using zolvane::Unit;

namespace {

const double kGlide = 1 - std::exp(-64 / (0.015 * 48000)); // per update at 48 kHz

std::uint64_t compiles(const Unit& u) {
    return u.core.comp.fullCount + u.core.comp.updateCount;
}

void silence(Unit& u, int n) {
    std::vector<float> buf(n, 0.0f);
    u.process(buf.data(), n);
}

Setting smooth(double tilt, double pivot, double bal) {
    Setting s;
    s.tilt = tilt;
    s.pivot = pivot;
    s.bal = bal;
    s.steps = false;
    return s;
}

} // namespace

TEST(Unit, NotReadyIsSilent) {
    Unit u;
    float buf[4] = {1, 2, 3, 4};
    u.process(buf, 0);
    u.process(buf, -3);
    EXPECT_EQ(buf[0], 1);
    u.process(buf, 3);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[3], 4);
}

TEST(Unit, InputScalingAndLimits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        double gain;
        float sample;
        double sameGain; // a unit with this scale and sample drives the same source voltage
        float sameSample;
    };
    const Case cases[] = {
        {30, 1, 20, 1}, {30, -1, 20, -1}, {1, FLT_MAX, 1, 20}, {2, nan, 2, 0},
        {2, inf, 2, 0}, {2, -inf, 2, 0},  {2, 0.25f, 0.5, 1},  {0.5, -39.9f, 1, -19.95f},
    };
    Unit base;
    zvtest::settle(base, Setting{});
    for (const Case& c : cases) {
        Unit a = base, b = base;
        a.inGain = c.gain;
        b.inGain = c.sameGain;
        float sa = c.sample, sb = c.sameSample;
        for (int k = 0; k < 3; ++k) { // several samples, so the states show the input
            float x = sa, y = sb;
            a.process(&x, 1);
            b.process(&y, 1);
        }
        EXPECT_EQ(a.core.run.x, b.core.run.x) << "gain " << c.gain << " sample " << c.sample;
        EXPECT_EQ(a.peakA, b.peakA) << "gain " << c.gain << " sample " << c.sample;
    }
}

TEST(Unit, TiltGlideAndControlCounter) {
    Unit u;
    zvtest::settle(u, Setting{});
    u.target.tilt = 3;
    // Blocks of 48: the first update comes at the 16th sample of the second block.
    silence(u, 48);
    silence(u, 15);
    EXPECT_EQ(u.core.setting.tilt, 0);
    silence(u, 1);
    double t1 = u.core.setting.tilt;
    EXPECT_NEAR(t1, 0.2552, 5e-5);
    EXPECT_DOUBLE_EQ(t1, 3 * kGlide);
    silence(u, 64);
    EXPECT_DOUBLE_EQ(u.core.setting.tilt, t1 + kGlide * (3 - t1));
    EXPECT_EQ(u.ctr, 0);

    // A target within 1e-4 is taken exactly; a stepped target is rounded first.
    u.target.tilt = u.core.setting.tilt + 5e-5;
    u.target.steps = false;
    silence(u, 64);
    EXPECT_EQ(u.core.setting.tilt, u.target.tilt);
    u.target.tilt = 0.6;
    u.target.steps = true; // rounds to 1
    silence(u, 64);
    double t = u.core.setting.tilt;
    silence(u, 64);
    EXPECT_DOUBLE_EQ(u.core.setting.tilt, t + kGlide * (1 - t));
}

TEST(Unit, PivotGlidesGeometrically) {
    Unit u;
    zvtest::settle(u, smooth(0, 847.13, -1));
    u.target.pivot = 1000;
    std::vector<double> p{u.core.setting.pivot};
    for (int k = 0; k < 3; ++k) {
        silence(u, 64);
        p.push_back(u.core.setting.pivot);
    }
    double total = std::log(1000 / 847.13);
    EXPECT_NEAR(std::log(p[1] / p[0]), kGlide * total, 1e-12);
    for (int k = 1; k < 3; ++k)
        EXPECT_NEAR(std::log(p[k + 1] / p[k]), (1 - kGlide) * std::log(p[k] / p[k - 1]), 1e-12);
    // A linear glide would have gone further: 847.13 + k x 152.87 = 860.13.
    EXPECT_NEAR(p[1], 847.13 * std::pow(1000 / 847.13, kGlide), 1e-9);
    EXPECT_GT(std::fabs(p[1] - (847.13 + kGlide * (1000 - 847.13))), 0.9);
    EXPECT_DOUBLE_EQ(u.core.capScale, zolvane::pivot0() / p[3]);
}

// Once every control has reached its target, no update applies anything: the compile cache
// sees no compile at all.
TEST(Unit, GlidesComeToRest) {
    const double c = zolvane::balC();
    struct Case {
        Setting start, target;
    };
    const Case cases[] = {
        {Setting{}, Setting{}},
        {smooth(1.3, 2000, 0.3), smooth(1.3, 2000, 0.3)},
        {smooth(0, 0, c), smooth(3, 0, c)}, // natural pivot while the tilt moves
        {smooth(0, 847.13, c), smooth(-2, 1000, 0.5)},
        {smooth(0, 4000, 1), smooth(2.5, 80, 0.01)},
    };
    for (const Case& k : cases) {
        Unit u;
        zvtest::settle(u, k.start);
        u.target = k.target;
        silence(u, 48000 / 2);
        const Setting& s = u.core.setting;
        EXPECT_EQ(s.tilt, k.target.tilt);
        EXPECT_EQ(s.bal, k.target.bal < 0 ? c : k.target.bal);
        double tp = k.target.pivot > 0 ? k.target.pivot : zolvane::pivot0();
        EXPECT_NEAR(s.pivot > 0 ? s.pivot : zolvane::pivot0(), tp, 1e-9 * tp);
        std::uint64_t before = compiles(u);
        silence(u, 64 * 20);
        EXPECT_EQ(compiles(u), before) << "target tilt " << k.target.tilt << " pivot "
                                       << k.target.pivot << " bal " << k.target.bal;
    }
}

// A blown-up circuit is silenced, restored from the snapshot with the setting it had, and left
// alone for 0.1 s of samples.
TEST(Unit, BlowUpRecovery) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), 1e12};
    for (double bad : values) {
        Unit u;
        zvtest::settle(u, Setting{});
        Setting moved = u.core.setting;
        moved.tilt = 1;
        u.core.apply(moved);
        u.target = moved;

        for (double& x : u.core.run.x) x = bad;
        float s = 0.5f;
        u.process(&s, 1);
        EXPECT_EQ(s, 0.0f) << bad;
        EXPECT_EQ(u.holdoff, 4799) << bad;
        EXPECT_EQ(u.core.setting.tilt, 1) << bad;
        EXPECT_EQ(u.core.run.x, u.snap.run.x) << bad;
        for (const dk::Dev& d : u.core.run.devs) EXPECT_EQ(d.param, &u.core.built.rail);

        // Good samples pass during the hold-off and count it down.
        std::vector<float> tone(100);
        for (int k = 0; k < 100; ++k) tone[k] = 0.3f * std::sin(2 * M_PI * 1000 * k / 48000.0);
        u.process(tone.data(), 100);
        EXPECT_NE(tone[50], 0.0f);
        EXPECT_EQ(u.holdoff, 4699);

        // Blown up again within the hold-off: silence, but no second restore.
        for (double& x : u.core.run.x) x = bad;
        std::uint64_t before = compiles(u);
        std::vector<float> buf(4699, 0.25f);
        u.process(buf.data(), 4699);
        for (float v : buf) ASSERT_EQ(v, 0.0f) << bad;
        EXPECT_EQ(u.holdoff, 0);
        EXPECT_EQ(compiles(u), before) << bad;

        // 4800 samples after the first restore, the next one.
        s = 0.25f;
        u.process(&s, 1);
        EXPECT_EQ(s, 0.0f);
        EXPECT_EQ(u.holdoff, 4799);
        EXPECT_GT(compiles(u), before);
        EXPECT_EQ(u.core.run.x, u.snap.run.x);
    }
}

// A power-of-two change of the input scale scales every signal exactly: after it, the unit
// plays bit for bit what a unit with the new scale all along plays. Setting the same scale
// again changes nothing.
TEST(Unit, NewInputScaleCarriesTheStoredSignals) {
    Unit base;
    zvtest::settle(base, Setting{});
    const double g = zvtest::defaultInGain();
    auto sine = [](int from, int n) {
        std::vector<float> b(n);
        for (int k = 0; k < n; ++k) b[k] = static_cast<float>(0.3 * std::sin(0.013 * (from + k)));
        return b;
    };
    for (double k : {0.25, 4.0}) {
        Unit changed = base, all = base;
        all.inGain = g * k;
        std::vector<float> a = sine(0, 3000), b = a;
        changed.process(a.data(), 3000);
        all.process(b.data(), 3000);
        changed.setInGain(g * k);
        changed.setInGain(g * k);
        EXPECT_EQ(changed.core.run.x, all.core.run.x) << k;
        a = sine(3000, 3000);
        b = a;
        changed.process(a.data(), 3000);
        all.process(b.data(), 3000);
        EXPECT_EQ(a, b) << k;
    }
}

// Activation, retargeting and reset as the shell uses them: the circuit gets each target in the
// one form it takes (balance resolved, a stepped tilt whole), switches act at once, and the
// gliding controls are left to the glide.
TEST(Unit, ActivateRetargetAndReset) {
    const double c = zolvane::balC();
    Setting start;
    start.tilt = 1.5; // stepped: the circuit starts at position 2
    Unit u;
    ASSERT_TRUE(u.activate(44100, start, 0.5));
    EXPECT_TRUE(u.ready);
    EXPECT_EQ(u.fs, 44100);
    EXPECT_EQ(u.core.fs, 44100);
    EXPECT_EQ(u.inGain, 0.5);
    EXPECT_EQ(u.target.tilt, 1.5);
    EXPECT_EQ(u.target.bal, c);
    EXPECT_EQ(u.core.setting.tilt, 2);
    EXPECT_EQ(u.core.setting.bal, c);
    EXPECT_FALSE(u.core.setting.steps);
    EXPECT_EQ(u.snap.run.x, u.core.run.x);

    // Only gliding controls moved: nothing is compiled until the glide runs.
    Setting t = start;
    t.tilt = -2;
    t.pivot = 1500;
    t.bal = 0.4;
    const std::uint64_t before = compiles(u);
    u.retarget(t);
    EXPECT_EQ(compiles(u), before);
    EXPECT_EQ(u.target.tilt, -2);
    EXPECT_EQ(u.core.setting.tilt, 2);

    // Switches act at once; tilt, pivot and balance keep the values the circuit runs.
    t.bass = 2;
    t.filter = 1;
    t.slope = true;
    t.bal = -1;
    u.retarget(t);
    const Setting& now = u.core.setting;
    EXPECT_EQ(now.bass, 2);
    EXPECT_EQ(now.filter, 1);
    EXPECT_TRUE(now.slope);
    EXPECT_EQ(now.tilt, 2);
    EXPECT_EQ(now.pivot, 0);
    EXPECT_EQ(now.bal, c);
    EXPECT_EQ(u.target.bal, c);
    std::vector<float> tone(3000);
    for (int k = 0; k < 3000; ++k) tone[k] = 0.3f * std::sin(2 * M_PI * 440 * k / 44100.0);
    u.process(tone.data(), 3000);
    EXPECT_NE(u.ctr, 0);
    EXPECT_NE(u.core.run.x, u.snap.run.x);

    // Reset: the settled states, the whole target at once, the control block from its start.
    t.tilt = -0.6;
    t.bal = 0.7;
    u.reset(t, 0.25);
    EXPECT_EQ(u.inGain, 0.25);
    EXPECT_EQ(u.ctr, 0);
    EXPECT_EQ(u.target.tilt, -0.6);
    EXPECT_EQ(now.tilt, -1);
    EXPECT_EQ(now.bal, 0.7);
    EXPECT_EQ(now.bass, 2);
    EXPECT_EQ(now.pivot, 1500);
    EXPECT_FALSE(now.steps);
    const std::vector<double>& x = u.core.run.x;
    const std::vector<double>& settled = u.snap.run.x;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (k >= 3 && k <= 6) continue; // a pivot capacitor
        EXPECT_EQ(x[k], settled[k]) << "state " << k;
    }
}

// A unit whose circuit does not compile stays out of service and silent.
TEST(Unit, ActivationFailsWithoutACircuit) {
    Unit u;
    u.parts = zvtest::unsolvableParts();
    EXPECT_FALSE(u.activate(48000, Setting{}, 1));
    EXPECT_FALSE(u.ready);
    float buf[3] = {1, 1, 1};
    u.process(buf, 3);
    for (float v : buf) EXPECT_EQ(v, 0.0f);
}

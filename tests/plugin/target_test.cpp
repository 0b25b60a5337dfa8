#include "model/calibrate.h"
#include "shell_fixture.h"
#include "tests/support/settle.h"

#include <cmath>

TEST(Target, DefaultsGiveTheFlatSettingOnBothChannels) {
    Shell s;
    double c = zolvane::balC();
    for (int ch = 0; ch < 2; ++ch) {
        zolvane::Setting t = s.p->target(ch);
        EXPECT_EQ(t.tilt, 0);
        EXPECT_EQ(t.pivot, 847.13);
        EXPECT_EQ(t.bal, c);
        EXPECT_EQ(t.bass, 0);
        EXPECT_EQ(t.filter, 0);
        EXPECT_FALSE(t.slope);
        EXPECT_TRUE(t.steps);
    }
}

TEST(Target, BalanceLaw) {
    double c = zolvane::balC();
    double floor = c * 0.0005623413251903491;
    struct Case {
        double p2, left, right;
    };
    const Case cases[] = {
        {0, c, c},
        {1, floor, 1},
        {-1, 1, floor},
        {0.5, 0.25 * c, std::sqrt(c)},
        {-0.5, std::sqrt(c), 0.25 * c},
        {0.999, floor, c * std::pow(1 / c, 0.999)},
    };
    for (const Case& k : cases) {
        Shell s;
        s.p->params[2].exchange(k.p2);
        EXPECT_DOUBLE_EQ(s.p->target(0).bal, k.left) << k.p2;
        EXPECT_DOUBLE_EQ(s.p->target(1).bal, k.right) << k.p2;
        EXPECT_GT(s.p->target(0).bal, 0);
    }
}

// Whole switch values select themselves.
TEST(Target, WholeSwitchValuesSelectTheirPosition) {
    Shell s;
    for (int bass = 0; bass <= 6; ++bass) {
        s.p->params[1].exchange(bass);
        EXPECT_EQ(s.p->target(0).bass, bass - 3);
    }
    for (int filter = 0; filter <= 2; ++filter) {
        s.p->params[3].exchange(filter);
        EXPECT_EQ(s.p->target(0).filter, filter);
    }
    for (int on = 0; on <= 1; ++on) {
        s.p->params[4].exchange(on);
        s.p->params[5].exchange(on);
        EXPECT_EQ(s.p->target(0).slope, on == 1);
        EXPECT_EQ(s.p->target(0).steps, on == 0);
    }
}

// Unrounded switch values (a wrapper's automation) select the step a VST3 host shows for
// them: floor((v - min) / (max - min) x positions), at most the last position.
TEST(Target, UnroundedSwitchValuesSelectTheStepAVst3HostShows) {
    struct Case {
        double bass, filter, slope, mode;
        int32_t wantBass, wantFilter;
        bool wantSlope, wantSteps;
    };
    const Case cases[] = {
        {2.5, 0.5, 0.5, 0.5, -1, 0, true, false},   {2.49, 1.5, 0.49, 0.49, -1, 2, false, true},
        {2.6, 0.67, 0.51, 0.51, 0, 1, true, false}, {3.5, 1.49, 0.99, 0.01, 1, 2, true, true},
        {0.857, 1.33, 0, 0, -3, 1, false, true},    {0.858, 0.666, 0, 0, -2, 0, false, true},
        {5.99, 1.99, 0, 0, 3, 2, false, true},
    };
    for (const Case& k : cases) {
        Shell s;
        s.p->params[1].exchange(k.bass);
        s.p->params[3].exchange(k.filter);
        s.p->params[4].exchange(k.slope);
        s.p->params[5].exchange(k.mode);
        s.p->params[0].exchange(-1.25);
        s.p->params[6].exchange(1500);
        zolvane::Setting t = s.p->target(1);
        EXPECT_EQ(t.bass, k.wantBass) << k.bass;
        EXPECT_EQ(t.filter, k.wantFilter) << k.filter;
        EXPECT_EQ(t.slope, k.wantSlope) << k.slope;
        EXPECT_EQ(t.steps, k.wantSteps) << k.mode;
        EXPECT_EQ(t.tilt, -1.25);
        EXPECT_EQ(t.pivot, 1500);
    }
}

// The circuit gets a whole tilt in stepped mode; the glide target keeps the parameter.
TEST(Activation, BuildsSettlesAndRaisesTheFlags) {
    struct Case {
        double tilt, mode, applied;
    };
    const Case cases[] = {{1.5, 0, 2}, {-1.5, 0, -2}, {0.5, 0, 1}, {0.5, 1, 0.5}};
    for (const Case& k : cases) {
        Shell s;
        s.p->params[0].exchange(k.tilt);
        s.p->params[5].exchange(k.mode);
        s.p->params[7].exchange(0);
        s.p->resetRequested.exchange(false);
        ASSERT_TRUE(zh::activate(s.in, 44100, 32, 0));
        EXPECT_EQ(s.p->sampleRate, 44100);
        EXPECT_TRUE(s.p->active.load());
        EXPECT_TRUE(s.p->resetRequested.load());
        EXPECT_EQ(s.p->bufL.size(), 16u);
        EXPECT_EQ(s.p->bufR.size(), 16u);
        for (const zolvane::Unit& u : s.p->units) {
            EXPECT_TRUE(u.ready);
            EXPECT_EQ(u.fs, 44100);
            EXPECT_EQ(u.core.fs, 44100);
            EXPECT_EQ(u.target.tilt, k.tilt);
            EXPECT_EQ(u.core.setting.tilt, k.applied);
            EXPECT_FALSE(u.core.setting.steps);
            EXPECT_EQ(u.snap.setting.tilt, k.applied);
            EXPECT_DOUBLE_EQ(u.inGain, 0.5 * 1.4142135623730951 / zolvane::gain0());
        }
    }
}

TEST(Activation, StartResetAndDeactivateOnlyMoveFlags) {
    Shell s;
    ASSERT_TRUE(zh::activate(s.in, 48000, 1, 256));
    s.p->resetRequested.exchange(false);
    EXPECT_TRUE(s.in.plugin->start_processing(s.in.plugin));
    EXPECT_TRUE(s.p->resetRequested.exchange(false));
    s.in.plugin->stop_processing(s.in.plugin);
    EXPECT_FALSE(s.p->resetRequested.load());
    s.in.plugin->reset(s.in.plugin);
    EXPECT_TRUE(s.p->resetRequested.load());
    s.in.plugin->deactivate(s.in.plugin);
    s.in.active = false;
    EXPECT_FALSE(s.p->active.load());
    EXPECT_TRUE(s.p->units[0].ready);
    EXPECT_EQ(s.p->bufL.size(), 272u);
}

// A channel whose circuit does not compile fails the activation: nothing runs, not even the
// channel that did compile.
TEST(Activation, FailsWhenAChannelDoesNotCompile) {
    Shell s;
    s.p->units[1].parts = zvtest::unsolvableParts();
    s.p->resetRequested.exchange(false);
    EXPECT_FALSE(zh::activate(s.in, 48000, 1, 256));
    EXPECT_FALSE(s.p->active.load());
    EXPECT_FALSE(s.p->resetRequested.load());
    EXPECT_FALSE(s.p->units[0].ready);
    EXPECT_FALSE(s.p->units[1].ready);
    EXPECT_TRUE(s.p->bufL.empty());
}

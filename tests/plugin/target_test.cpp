/*
 * Checks how the instance turns parameter values into a zolvane::Setting per channel, and what
 * activation, start, reset and deactivate do to its flags, units and scratch buffers. Values are
 * written straight into p->params, and activation goes through zh::activate.
 */
#include "model/calibrate.h"
#include "product/setting.h"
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

// The target is the setting of the values the instance holds, on either channel.
TEST(Target, IsTheSettingOfTheParameterValues) {
    Shell s;
    // Indexed by parameter id, 0 through 8.
    const double values[N_PARAMS] = {-1.25, 5, 0.4, 2, 1, 1, 1500, 3, -6};
    for (int id = 0; id < N_PARAMS; ++id) s.p->params[id].exchange(values[id]);
    for (int ch = 0; ch < 2; ++ch) {
        const zolvane::Setting want = setting_of(values, ch, zolvane::balC());
        const zolvane::Setting t = s.p->target(ch);
        EXPECT_EQ(t.tilt, want.tilt);
        EXPECT_EQ(t.pivot, want.pivot);
        EXPECT_EQ(t.bal, want.bal) << ch;
        EXPECT_EQ(t.bass, want.bass);
        EXPECT_EQ(t.filter, want.filter);
        EXPECT_EQ(t.slope, want.slope);
        EXPECT_EQ(t.steps, want.steps);
    }
    // setting_of takes the channel, and for these values it gives the two channels different
    // balance.
    EXPECT_NE(s.p->target(0).bal, s.p->target(1).bal);
}

// The circuit gets a whole tilt in stepped mode; the glide target keeps the parameter.
TEST(Activation, BuildsSettlesAndRaisesTheFlags) {
    struct Case {
        double tilt, mode, applied;
    };
    // In mode 0 the circuit's tilt is rounded with halves away from zero: 1.5 gives 2, -1.5 gives
    // -2 and 0.5 gives 1. Mode 1 keeps 0.5, while target.tilt always keeps the raw value.
    const Case cases[] = {{1.5, 0, 2}, {-1.5, 0, -2}, {0.5, 0, 1}, {0.5, 1, 0.5}};
    for (const Case& k : cases) {
        Shell s;
        s.p->params[0].exchange(k.tilt);
        s.p->params[5].exchange(k.mode);
        s.p->params[7].exchange(0);
        s.p->resetRequested.exchange(false);
        // A maxFrames of 0 still gives scratch buffers of 0 + 16 = 16 samples.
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
            // With parameter 7 at 0, the expected input gain is 0.5 times the square root of 2,
            // divided by gain0().
            EXPECT_DOUBLE_EQ(u.inGain, 0.5 * 1.4142135623730951 / zolvane::gain0());
        }
    }
}

TEST(Activation, StartResetAndDeactivateOnlyMoveFlags) {
    Shell s;
    ASSERT_TRUE(zh::activate(s.in, 48000, 1, 256));
    s.p->resetRequested.exchange(false);
    EXPECT_TRUE(s.in.plugin->start_processing(s.in.plugin));
    // exchange both checks the flag and clears it, so the next check sees only what
    // stop_processing does.
    EXPECT_TRUE(s.p->resetRequested.exchange(false));
    s.in.plugin->stop_processing(s.in.plugin);
    EXPECT_FALSE(s.p->resetRequested.load());
    s.in.plugin->reset(s.in.plugin);
    EXPECT_TRUE(s.p->resetRequested.load());
    s.in.plugin->deactivate(s.in.plugin);
    // The deactivate call bypassed zh::deactivate, so the Instance's flag is set by hand to match
    // the plug-in.
    s.in.active = false;
    EXPECT_FALSE(s.p->active.load());
    EXPECT_TRUE(s.p->units[0].ready);
    // Deactivation keeps the units built and the 256 + 16 = 272-sample scratch.
    EXPECT_EQ(s.p->bufL.size(), 272u);
}

// A channel whose circuit does not compile fails the activation: nothing runs, not even the
// channel that did compile.
TEST(Activation, FailsWhenAChannelDoesNotCompile) {
    Shell s;
    // Only channel 1 gets parts that cannot be solved; channel 0 keeps its own.
    s.p->units[1].parts = zvtest::unsolvableParts();
    s.p->resetRequested.exchange(false);
    EXPECT_FALSE(zh::activate(s.in, 48000, 1, 256));
    EXPECT_FALSE(s.p->active.load());
    EXPECT_FALSE(s.p->resetRequested.load());
    EXPECT_FALSE(s.p->units[0].ready);
    EXPECT_FALSE(s.p->units[1].ready);
    // On failure the scratch buffers are left unsized as well.
    EXPECT_TRUE(s.p->bufL.empty());
}

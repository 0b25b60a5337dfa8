/*
 * Tests the mapping from a parameter array to a channel's `zolvane::Setting` through `setting_of`,
 * with the balance constant `balC()`. Each test starts from the defaults in `PD`, moves one or a
 * few parameters, and checks the setting of channel 0 (left) or 1 (right). The tests cover the
 * balance gain law, how whole and unrounded switch values pick a step, and that `SETTING_PARAMS`
 * lists exactly the parameters that change a setting.
 */
#include "model/calibrate.h"
#include "product/setting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Values {
    double p[N_PARAMS];
};

Values defaults() {
    Values v{};
    for (int id = 0; id < N_PARAMS; ++id) v.p[id] = PD[id].def;
    return v;
}

zolvane::Setting settingOf(const Values& v, int ch) {
    return setting_of(v.p, ch, zolvane::balC());
}

// Exact field-by-field equality, so any change in any field counts as a different setting.
bool sameSetting(const zolvane::Setting& a, const zolvane::Setting& b) {
    return a.tilt == b.tilt && a.pivot == b.pivot && a.bal == b.bal && a.bass == b.bass &&
           a.filter == b.filter && a.slope == b.slope && a.steps == b.steps;
}

} // namespace

TEST(Setting, BalanceLaw) {
    double c = zolvane::balC();
    // The far channel's gain at full balance, and already at 0.999, where the near channel still
    // follows c·(1/c)^p2.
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
        Values v = defaults();
        v.p[P_BALANCE] = k.p2;
        EXPECT_DOUBLE_EQ(settingOf(v, 0).bal, k.left) << k.p2;
        EXPECT_DOUBLE_EQ(settingOf(v, 1).bal, k.right) << k.p2;
        // Checks that the left gain stays above zero at every balance tested, including the
        // extremes.
        EXPECT_GT(settingOf(v, 0).bal, 0);
    }
}

// Whole switch values select themselves.
TEST(Setting, WholeSwitchValuesSelectTheirPosition) {
    Values v = defaults();
    for (int bass = 0; bass <= 6; ++bass) {
        v.p[P_BASS] = bass;
        // The seven bass positions 0 to 6 map to steps -3 to 3.
        EXPECT_EQ(settingOf(v, 0).bass, bass - 3);
    }
    for (int filter = 0; filter <= 2; ++filter) {
        v.p[P_FILTER] = filter;
        EXPECT_EQ(settingOf(v, 0).filter, filter);
    }
    for (int on = 0; on <= 1; ++on) {
        v.p[P_SLOPE] = on;
        v.p[P_TILT_MODE] = on;
        EXPECT_EQ(settingOf(v, 0).slope, on == 1);
        // `steps` is the inverse of the tilt-mode switch, while `slope` follows its own switch
        // directly.
        EXPECT_EQ(settingOf(v, 0).steps, on == 0);
    }
}

// Unrounded switch values (a wrapper's automation) select the step a VST3 host shows for
// them: floor((v - min) / (max - min) x positions), at most the last position.
TEST(Setting, UnroundedSwitchValuesSelectTheStepAVst3HostShows) {
    struct Case {
        double bass, filter, slope, mode;
        int32_t wantBass, wantFilter;
        bool wantSlope, wantSteps;
    };
    // For example, bass 2.5 over 0 to 6 with seven positions gives 2.5/6·7 = 2.92, which floors to
    // position 2, step -1. Bass 0.857 gives 0.9998, so step -3, while 0.858 gives 1.001, so step
    // -2.
    const Case cases[] = {
        {2.5, 0.5, 0.5, 0.5, -1, 0, true, false},   {2.49, 1.5, 0.49, 0.49, -1, 2, false, true},
        {2.6, 0.67, 0.51, 0.51, 0, 1, true, false}, {3.5, 1.49, 0.99, 0.01, 1, 2, true, true},
        {0.857, 1.33, 0, 0, -3, 1, false, true},    {0.858, 0.666, 0, 0, -2, 0, false, true},
        {5.99, 1.99, 0, 0, 3, 2, false, true},
    };
    for (const Case& k : cases) {
        Values v = defaults();
        v.p[P_BASS] = k.bass;
        v.p[P_FILTER] = k.filter;
        v.p[P_SLOPE] = k.slope;
        v.p[P_TILT_MODE] = k.mode;
        v.p[P_TILT] = -1.25;
        v.p[P_PIVOT] = 1500;
        zolvane::Setting t = settingOf(v, 1);
        EXPECT_EQ(t.bass, k.wantBass) << k.bass;
        EXPECT_EQ(t.filter, k.wantFilter) << k.filter;
        EXPECT_EQ(t.slope, k.wantSlope) << k.slope;
        EXPECT_EQ(t.steps, k.wantSteps) << k.mode;
        // Tilt and pivot pass through unchanged, whatever the switches select.
        EXPECT_EQ(t.tilt, -1.25);
        EXPECT_EQ(t.pivot, 1500);
    }
}

// The plot fetches new curves when a parameter of SETTING_PARAMS changes: the list holds
// exactly the parameters that move a channel's setting from one end of their range to the other.
TEST(Setting, ItsParametersAreTheOnesThatMoveIt) {
    for (int id = 0; id < N_PARAMS; ++id) {
        Values lo = defaults(), hi = defaults();
        // Only this parameter differs between `lo` and `hi`, so any change in the setting comes
        // from it alone.
        lo.p[id] = PD[id].min;
        hi.p[id] = PD[id].max;
        bool listed = false;
        for (ParamId s : SETTING_PARAMS) listed = listed || s == id;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(!sameSetting(settingOf(lo, ch), settingOf(hi, ch)), listed) << PD[id].name;
    }
}

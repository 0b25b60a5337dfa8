// Hit tests, dial laws and the filter buttons of the editor object.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/gui.h"
#include "tests/editor/fake_shell.h"
#include "tests/editor/pointer_cases.h"

namespace {

struct Editor : ::testing::Test {
    zlgui::Gui g;
    fake::Shell shell;
    void SetUp() override {
        shell.bind(g);
        g.w = 1600;
        g.h = 840;
    }
};

TEST_F(Editor, HitTestsFollowTheTablesAtEveryWidth) {
    struct Case {
        int w;
        double x, y;
        int knob, btn;
    };
    const Case cases[] = {
        {1600, 380, 132, 0, -1},          // Bass centre
        {1600, 419, 132, 0, -1},          // exactly 39 units out still hits
        {1600, 419.01, 132, -1, -1},      // just beyond
        {1600, 580, 93, 1, -1},           // Tilt, 39 above
        {1600, 770, 171, 2, -1},          // Balance, 39 below
        {1600, 1250, 132, 3, -1},         // Tilt pivot
        {800, 190, 66, 0, -1},            // half width: pixels halve
        {800, 625, 66, 3, -1},            // pivot at half width
        {1600, 920, 160, -1, 40},         // F1
        {1600, 949, 178, -1, 40},         // |du| = 29, |dv| = 18: corner still hits
        {1600, 949.01, 160, -1, -1},      // just right of F1's column
        {1600, 920, 112, -1, -1},         // on the F1 LED: in the column, above the button
        {1600, 920, 178.01, -1, -1},      // just below F1
        {1600, 1000, 160, -1, 41},        // F2
        {1600, 1080, 142, -1, 42},        // SLOPE, top edge
        {1600, 1400, 132, -1, 30},        // lever centre
        {1600, 1439.99, 132, -1, 30},     // inside the lever circle
        {1600, 1440, 132, -1, -1},        // exactly 40 from the lever misses
        {1600, 1400, 92.5, -1, 30},       // lever, near the top
        {1200, 760, 180 + 62, 50, -1},    // LEVEL centre (lower area starts at 180)
        {1200, 792, 180 + 62, 50, -1},    // 32 lower-area units out
        {1200, 792.01, 180 + 62, -1, -1}, // beyond
        {1200, 1120, 180 + 30, 51, -1},   // OUTPUT, 32 above
        {2400, 2240, 360 + 124, 51, -1},  // OUTPUT at double width
        {1600, 100, 500, -1, -1},         // empty lower area
    };
    for (const Case& c : cases) {
        g.w = c.w;
        EXPECT_EQ(g.hitKnob(c.x, c.y), c.knob) << c.w << " " << c.x << "," << c.y;
        EXPECT_EQ(g.hitBtn(c.x, c.y), c.btn) << c.w << " " << c.x << "," << c.y;
    }
}

TEST_F(Editor, SetKnobAppliesEachDialLawWithItsSnaps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int knob;
        bool smooth;
        double dial, value;
    };
    const Case cases[] = {
        {0, false, -1, 0},       {0, false, 12, 6},     {0, false, nan, 6},
        {0, false, 2.5, 2},      {0, false, 5, 3},      {0, false, 9.1, 5},
        {1, true, 1, 2.4},       {1, false, 1, 2},      {1, false, -1, 3},
        {1, false, 12, -3},      {1, false, 2.5, 2},    {1, false, 7.5, -2},
        {1, true, 5.833, -0.5},  {2, false, 4.9, 0},    {2, false, 4.8, -0.04},
        {2, false, 5.15, 0.03},  {2, false, 0, -1},     {2, false, 10, 1},
        {3, false, 6.0, 847.13}, {3, false, 0, 80},     {3, false, 10, 4000},
        {50, false, 5, -10},     {50, false, 5.2, -9},  {50, false, -3, -30},
        {50, false, 10, 10},     {51, false, 5.2, 1.0}, {51, false, 5.05, 0.0},
        {51, false, 0, -24},     {51, false, 10, 24},   {51, false, 7.6, 12.5},
    };
    for (const Case& c : cases) {
        shell = fake::Shell();
        shell.bind(g);
        shell.params[5] = c.smooth ? 1 : 0;
        const int p =
            c.knob < zlgui::N_KNOBS ? zlgui::KPARAM[c.knob] : c.knob - 43; // 50 -> 7, 51 -> 8
        shell.params[p] = 1234; // out of every range, so any write shows
        g.setKnob(c.knob, c.dial);
        ASSERT_EQ(shell.writes.size(), 1u) << c.knob << " " << c.dial;
        EXPECT_EQ(shell.writes[0].id, p);
        EXPECT_NEAR(shell.writes[0].value, c.value, 1e-12) << c.knob << " dial " << c.dial;
    }
}

TEST_F(Editor, PivotSnapsOnlyNearTheNaturalPivot) {
    shell.params[6] = 100;
    g.setKnob(3, 6.1);
    ASSERT_EQ(shell.writes.size(), 1u);
    EXPECT_NEAR(shell.writes[0].value, 869.88, 0.01);
    EXPECT_NE(shell.writes[0].value, 847.13);
}

TEST_F(Editor, KnobValReadsTheDialBackFromTheParameter) {
    struct Case {
        int knob, param;
        double value, dial;
    };
    const Case cases[] = {
        {0, 1, 3, 5},         {0, 1, 6, 10},
        {1, 0, 3, 0},         {1, 0, -3, 10},
        {1, 0, 4, -10.0 / 6}, {2, 2, 0, 5},
        {2, 2, -1, 0},        {3, 6, 80, 0},
        {3, 6, 4000, 10},     {3, 6, 847.13, 6.032243490918245},
        {50, 7, -10, 5},      {51, 8, 0, 5},
        {51, 8, 24, 10},
    };
    for (const Case& c : cases) {
        shell.params[c.param] = c.value;
        EXPECT_NEAR(g.knobVal(c.knob), c.dial, 1e-9) << c.knob << " " << c.value;
    }
    const int ids[] = {0, 1, 2, 3, 50, 51, 30, 40, -1}, params[] = {1, 0, 2, 6, 7, 8, -1, -1, -1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(zlgui::knobParam(ids[i]), params[i]) << ids[i];
    EXPECT_EQ(g.knobVal(40), 0);
}

TEST_F(Editor, DialLawsAndTheirInversesAgreeAtTheDefaultsAndEnds) {
    // The dial read from a value writes that value back, so nothing at all.
    const int knobs[] = {0, 1, 2, 3, 50, 51};
    for (int k : knobs) {
        const int p = zlgui::knobParam(k);
        for (double v : {PD[p].min, PD[p].def, PD[p].max}) {
            shell.params[p] = v;
            g.setKnob(k, g.knobVal(k));
        }
    }
    EXPECT_TRUE(shell.writes.empty());
}

TEST_F(Editor, FilterButtonsFollowTheTable) {
    for (const pointer::FilterClick& c : pointer::FILTER_CLICK) {
        shell.params[3] = c.filter;
        shell.params[4] = c.slope;
        g.clickBtn(c.button);
        EXPECT_EQ(shell.params[3], c.filterAfter) << c.filter << " " << c.slope << " " << c.button;
        EXPECT_EQ(shell.params[4], c.slopeAfter) << c.filter << " " << c.slope << " " << c.button;
    }
}

TEST_F(Editor, SwitchingTheLitFilterOffWritesFilterThenSlope) {
    shell.params[3] = 2;
    shell.params[4] = 1;
    g.clickBtn(1);
    ASSERT_EQ(shell.writes.size(), 2u);
    EXPECT_EQ(shell.writes[0].id, 3);
    EXPECT_EQ(shell.writes[1].id, 4);
}

} // namespace

// Pointer input on the editor window, from the X event to the host's parameter events.
#include "tests/gui/editor_host.h"

namespace {

using Evs = std::vector<HostEv>;

// Control centres in window pixels at the default width 1400.
struct Spot {
    double u, v;
    bool lower; // lower-area units instead of panel units
};
constexpr Spot BASS{380, 132, false}, TILT{580, 132, false}, BALANCE{770, 132, false},
    PIVOT{1250, 132, false}, LEVER{1400, 132, false}, F1{920, 160, false}, F2{1000, 160, false},
    SLOPE{1080, 160, false}, LEVEL{760, 62, true}, OUTPUT{1120, 62, true}, EMPTY{150, 215, false};

constexpr double NATURAL_PIVOT = 847.13;

struct Input : ::testing::Test {
    EditorHost h;
    void SetUp() override { h.open(); }
    double x(Spot s) const { return s.lower ? h.lx(s.u) : h.px(s.u); }
    double y(Spot s) const { return s.lower ? h.ly(s.v) : h.px(s.v); }
    Evs edit(int param, double v) {
        return {{1, uint32_t(param), 0}, {0, uint32_t(param), v}, {2, uint32_t(param), 0}};
    }
};

TEST_F(Input, DragOnTiltSendsGestureBeginValuesAndEnd) {
    const double x0 = x(TILT), y0 = y(TILT);
    h.press(x0, y0);
    h.tick();
    EXPECT_EQ(h.editor()->active, 1);
    // 250 panel units of travel cover the dial; up turns toward -3 (warmer).
    h.motion(x0, y0 - h.px(50));
    h.tick();
    h.motion(x0 + 30, y0 - h.px(100));
    h.tick();
    h.motion(x0, y0); // the position is absolute to the drag's start
    h.tick();
    h.release(x0, y0);
    h.tick();
    EXPECT_EQ(h.drain(), (Evs{{1, 0, 0}, {0, 0, -1}, {0, 0, -2}, {0, 0, 0}, {2, 0, 0}}));
    EXPECT_EQ(h.editor()->active, -1);
    EXPECT_GT(h.host.flushRequests, 0);
}

TEST_F(Input, PressAndReleaseWithoutMotionSendsOnlyTheGesture) {
    h.press(x(LEVEL), y(LEVEL));
    h.release(x(LEVEL), y(LEVEL));
    h.tick();
    EXPECT_EQ(h.drain(), (Evs{{1, 7, 0}, {2, 7, 0}}));
    EXPECT_EQ(h.param(7), -10);
}

TEST_F(Input, WheelStepsEachKnob) {
    struct Case {
        const char* name;
        Spot at;
        unsigned button; // 4 up, 5 down
        bool smooth;
        int param;
        double expect;
    };
    const Case cases[] = {
        {"tilt steps: one position warmer", TILT, 4, false, 0, -1},
        {"tilt steps down: brighter", TILT, 5, false, 0, 1},
        {"tilt smooth", TILT, 4, true, 0, -0.12},
        {"bass up", BASS, 4, false, 1, 4},
        {"bass down", BASS, 5, false, 1, 2},
        {"balance", BALANCE, 4, false, 2, 0.04},
        {"level: 0.8 dB to a whole dB", LEVEL, 4, false, 7, -9},
        {"output: 0.96 dB to a half dB", OUTPUT, 4, false, 8, 1},
        {"pivot down", PIVOT, 5, false, 6, 80 * std::pow(50.0, (6.032243490918245 - 0.2) / 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.setParams(
            {{0, 0}, {1, 3}, {2, 0}, {5, c.smooth ? 1 : 0}, {6, NATURAL_PIVOT}, {7, -10}, {8, 0}});
        h.drain();
        h.press(x(c.at), y(c.at), c.button);
        h.tick();
        EXPECT_NEAR(h.param(c.param), c.expect, 1e-9);
        EXPECT_EQ(h.drain(), edit(c.param, h.param(c.param)));
    }
}

TEST_F(Input, DoubleClickResetsTheKnobToItsDefault) {
    struct Case {
        const char* name;
        Spot at;
        int param;
        double moved, def;
    };
    const Case cases[] = {
        {"bass", BASS, 1, 6, 3},         {"tilt", TILT, 0, -2, 0},
        {"balance", BALANCE, 2, 0.5, 0}, {"pivot", PIVOT, 6, 2000, NATURAL_PIVOT},
        {"level", LEVEL, 7, 4, -10},     {"output", OUTPUT, 8, -6.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.setParams({{uint32_t(c.param), c.moved}});
        h.drain();
        const unsigned long t0 = h.xtime += 5000;
        h.pressAt(x(c.at), y(c.at), t0);
        h.release(x(c.at), y(c.at));
        h.pressAt(x(c.at), y(c.at), t0 + 340);
        h.release(x(c.at), y(c.at));
        h.tick();
        EXPECT_NEAR(h.param(c.param), c.def, 1e-12);
        const uint32_t id = uint32_t(c.param);
        // The first press is a drag without motion; the second resets in a gesture of its own.
        EXPECT_EQ(h.drain(),
                  (Evs{{1, id, 0}, {2, id, 0}, {1, id, 0}, {0, id, h.param(c.param)}, {2, id, 0}}));
    }
}

TEST_F(Input, PressesFurtherApartThanTheDoubleClickStartTwoDrags) {
    h.setParams({{2, 0.5}});
    h.drain();
    const unsigned long t0 = h.xtime += 5000;
    h.pressAt(x(BALANCE), y(BALANCE), t0);
    h.release(x(BALANCE), y(BALANCE));
    h.pressAt(x(BALANCE), y(BALANCE), t0 + 360);
    h.release(x(BALANCE), y(BALANCE));
    h.tick();
    EXPECT_EQ(h.param(2), 0.5);
    EXPECT_EQ(h.drain(), (Evs{{1, 2, 0}, {2, 2, 0}, {1, 2, 0}, {2, 2, 0}}));
}

TEST_F(Input, LeverSwitchesStepsAndSmooth) {
    struct Case {
        const char* name;
        double tilt, mode;
        double tiltAfter, modeAfter;
    };
    const Case cases[] = {
        {"steps to smooth keeps the tilt", 2, 0, 2, 1},
        {"smooth to steps lands on a whole position", 1.4, 1, 1, 0},
        {"halves away from zero", -2.5, 1, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.setParams({{0, c.tilt}, {5, c.mode}});
        h.drain();
        h.click(x(LEVER), y(LEVER));
        h.tick();
        EXPECT_EQ(h.param(0), c.tiltAfter);
        EXPECT_EQ(h.param(5), c.modeAfter);
        Evs want;
        if (c.tiltAfter != c.tilt) want = edit(0, c.tiltAfter);
        for (const HostEv& e : edit(5, c.modeAfter)) want.push_back(e);
        EXPECT_EQ(h.drain(), want);
    }
}

TEST_F(Input, FilterButtonsFollowTheirTable) {
    struct Case {
        double filter, slope;
        Spot button;
        double filterAfter, slopeAfter;
    };
    const Case cases[] = {
        {0, 0, F1, 1, 0}, {0, 0, F2, 2, 0}, {0, 1, SLOPE, 0, 1}, // slope needs a filter
        {1, 1, F1, 0, 0}, {1, 1, F2, 2, 1}, {1, 0, SLOPE, 1, 1},
        {2, 1, F1, 1, 1}, {2, 1, F2, 0, 0}, {2, 1, SLOPE, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << " slope " << c.slope
                                        << " button at " << c.button.u);
        h.setParams({{3, c.filter}, {4, c.slope}});
        h.drain();
        h.click(x(c.button), y(c.button));
        h.tick();
        EXPECT_EQ(h.param(3), c.filterAfter);
        EXPECT_EQ(h.param(4), c.slopeAfter);
    }
}

TEST_F(Input, HoverChangesDrawAFrameAndAnIdleEditorDrawsNone) {
    EXPECT_FALSE(h.tickDraws());
    EXPECT_FALSE(h.tickDraws());
    h.motion(x(TILT), y(TILT));
    EXPECT_TRUE(h.tickDraws());
    EXPECT_EQ(h.editor()->hover, 1);
    h.motion(x(TILT) + 3, y(TILT) + 3); // still the same knob
    EXPECT_FALSE(h.tickDraws());
    h.motion(x(F1), y(F1));
    EXPECT_TRUE(h.tickDraws());
    EXPECT_EQ(h.editor()->hover, 40);
    h.leave();
    EXPECT_TRUE(h.tickDraws());
    EXPECT_EQ(h.editor()->hover, -1);
    h.leave(); // nothing under the pointer already
    EXPECT_FALSE(h.tickDraws());
}

TEST_F(Input, InputThatChangesNothingDrawsNothing) {
    struct Case {
        const char* name;
        Spot at;
        unsigned button;
    };
    const Case cases[] = {
        {"button 1 outside every control", EMPTY, 1}, {"wheel over a button", F2, 4},
        {"wheel over the lever", LEVER, 5},           {"middle button on a knob", TILT, 2},
        {"right button on a button", F1, 3},          {"button 6 on a knob", BASS, 6},
        {"button 7 on the lever", LEVER, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.press(x(c.at), y(c.at), c.button);
        h.release(x(c.at), y(c.at), c.button);
        EXPECT_FALSE(h.tickDraws());
        EXPECT_TRUE(h.drain().empty());
    }
}

// Leaving the window during a drag clears the hover and keeps the drag; the
// release outside still ends it (the server's implicit grab delivers it here).
TEST_F(Input, ADragOutsideTheWindowEndsWithItsRelease) {
    const double x0 = x(OUTPUT), y0 = y(OUTPUT);
    h.motion(x0, y0);
    h.press(x0, y0);
    h.tick();
    EXPECT_EQ(h.editor()->hover, 51);
    // 200 lower-area units up cover the whole dial of a small knob.
    h.motion(x0, y0 - h.lx(40));
    h.leave();
    h.tick();
    EXPECT_EQ(h.editor()->hover, -1);
    EXPECT_EQ(h.editor()->active, 51);
    h.motion(x0, 1000); // below the 735-pixel window
    h.release(x0, 1000);
    h.tick();
    EXPECT_EQ(h.editor()->active, -1);
    // 40 units of 200 are a fifth of 48 dB; then far below: the lowest value.
    EXPECT_EQ(h.drain(), (Evs{{1, 8, 0}, {0, 8, 9.5}, {0, 8, -24}, {2, 8, 0}}));
}

} // namespace

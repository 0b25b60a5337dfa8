// Pointer input on the editor window, from the X event to the host's parameter events.
#include "tests/editor/pointer_cases.h"
#include "tests/gui/editor_host.h"

namespace {

using Evs = std::vector<HostEv>;
using pointer::Spot;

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
    const double x0 = x(pointer::TILT), y0 = y(pointer::TILT);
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
    for (const pointer::Knob& k : pointer::KNOBS) {
        SCOPED_TRACE(k.name);
        const double before = h.param(k.param);
        h.press(x(k.at), y(k.at));
        h.release(x(k.at), y(k.at));
        h.tick();
        const uint32_t id = uint32_t(k.param);
        EXPECT_EQ(h.drain(), (Evs{{1, id, 0}, {2, id, 0}}));
        EXPECT_EQ(h.param(k.param), before);
    }
}

TEST_F(Input, WheelStepsEachKnob) {
    for (const pointer::Wheel& c : pointer::WHEEL) {
        SCOPED_TRACE(c.name);
        h.setParams({{5, c.smooth ? 1 : 0}, {uint32_t(c.param), c.start}});
        h.drain();
        h.press(x(c.at), y(c.at), c.button);
        h.tick();
        EXPECT_NEAR(h.param(c.param), c.after, 1e-9);
        EXPECT_EQ(h.drain(), edit(c.param, h.param(c.param)));
    }
}

// Below 0.35 s the second press resets in a gesture of its own; further apart it starts a
// second drag, and nothing changes.
TEST_F(Input, DoubleClickResetsTheKnobToItsDefault) {
    for (const pointer::DoubleClick& c : pointer::DOUBLE_CLICK) {
        SCOPED_TRACE(c.name);
        const uint32_t id = uint32_t(c.knob.param);
        h.setParams({{id, c.start}});
        h.drain();
        const Spot at = c.knob.at;
        const unsigned long t0 = h.xtime += 5000;
        h.pressAt(x(at), y(at), t0);
        h.release(x(at), y(at));
        h.pressAt(x(at), y(at), t0 + c.gapMs);
        h.release(x(at), y(at));
        h.tick();
        EXPECT_NEAR(h.param(c.knob.param), c.after, 1e-12);
        // The first press is a drag without motion.
        Evs want{{1, id, 0}, {2, id, 0}, {1, id, 0}, {2, id, 0}};
        if (c.gapMs < 350)
            want = {{1, id, 0}, {2, id, 0}, {1, id, 0}, {0, id, c.after}, {2, id, 0}};
        EXPECT_EQ(h.drain(), want);
    }
}

TEST_F(Input, LeverSwitchesStepsAndSmooth) {
    for (const pointer::Lever& c : pointer::LEVER_CLICK) {
        SCOPED_TRACE(c.name);
        h.setParams({{0, c.tilt}, {5, c.mode}});
        h.drain();
        h.click(x(c.at), y(c.at));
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
    for (const pointer::FilterClick& c : pointer::FILTER_CLICK) {
        if (c.button < 0 || c.button > 2) continue; // no such button to click
        SCOPED_TRACE(testing::Message()
                     << "filter " << c.filter << " slope " << c.slope << " button " << c.button);
        h.setParams({{3, c.filter}, {4, c.slope}});
        h.drain();
        const Spot at = pointer::BUTTONS[c.button];
        h.click(x(at), y(at));
        h.tick();
        EXPECT_EQ(h.param(3), c.filterAfter);
        EXPECT_EQ(h.param(4), c.slopeAfter);
    }
}

TEST_F(Input, HoverChangesDrawAFrameAndAnIdleEditorDrawsNone) {
    EXPECT_FALSE(h.tickDraws());
    EXPECT_FALSE(h.tickDraws());
    for (const pointer::HoverStep& k : pointer::HOVER) {
        SCOPED_TRACE(testing::Message() << "step " << k.kind << " at " << k.at.u << "," << k.at.v);
        if (k.kind == pointer::HoverStep::MOTION)
            h.motion(x(k.at), y(k.at));
        else if (k.kind == pointer::HoverStep::LEAVE)
            h.leave();
        else
            h.expose();
        EXPECT_EQ(h.tickDraws(), k.draws);
        EXPECT_EQ(h.editor()->hover, k.hover);
    }
}

TEST_F(Input, InputThatChangesNothingDrawsNothing) {
    for (const pointer::Idle& c : pointer::IDLE) {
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
    const double x0 = x(pointer::OUTPUT), y0 = y(pointer::OUTPUT);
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

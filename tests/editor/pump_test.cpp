// The event pump on a real X window: events sent to the editor's window are
// drained per tick and turned into parameter writes, gestures, hover changes
// and frames. Frames land in an image surface, so a frame is visible as a
// repainted marker.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/editor/canvas.h"

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

namespace {

using canvas::Canvas;

constexpr double S = 1400 / 1600.0, S2 = 1400 / 1200.0, LOWER = 210;

struct Pump : ::testing::Test {
    Display* dpy = nullptr;
    Canvas c{1400, 735};

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        c.g.dpy = dpy;
        c.g.win = makeWindow();
        tick(); // the first tick always draws
    }
    void TearDown() override {
        if (!dpy) return;
        if (c.g.win) XDestroyWindow(dpy, c.g.win);
        XCloseDisplay(dpy);
    }

    unsigned long makeWindow() {
        XSetWindowAttributes a{};
        a.event_mask = 0x2806c;
        const Window w =
            XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1400, 735, 0, CopyFromParent,
                          InputOutput, static_cast<Visual*>(CopyFromParent), CWEventMask, &a);
        XSync(dpy, False);
        return w;
    }

    void send(int type, double x, double y, unsigned button = 1, unsigned long ms = 0,
              unsigned long win = 0) {
        XEvent e{};
        e.type = type;
        long mask = ExposureMask;
        if (type == ButtonPress || type == ButtonRelease) {
            e.xbutton.window = win ? win : c.g.win;
            e.xbutton.x = static_cast<int>(x);
            e.xbutton.y = static_cast<int>(y);
            e.xbutton.button = button;
            e.xbutton.time = ms;
            e.xbutton.same_screen = True;
            mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        } else if (type == MotionNotify) {
            e.xmotion.window = win ? win : c.g.win;
            e.xmotion.x = static_cast<int>(x);
            e.xmotion.y = static_cast<int>(y);
            e.xmotion.same_screen = True;
            mask = PointerMotionMask;
        } else if (type == LeaveNotify) {
            e.xcrossing.window = win ? win : c.g.win;
            mask = LeaveWindowMask;
        } else {
            e.xexpose.window = win ? win : c.g.win;
        }
        XSendEvent(dpy, win ? win : c.g.win, False, mask, &e);
        XSync(dpy, False);
    }
    void press(double x, double y, unsigned button = 1, unsigned long ms = 0) {
        send(ButtonPress, x, y, button, ms);
    }
    void release(double x, double y, unsigned button = 1) { send(ButtonRelease, x, y, button); }
    void motion(double x, double y) { send(MotionNotify, x, y); }

    // One timer tick; true when it drew a frame over the marker.
    bool tick() {
        cairo_t* cr = cairo_create(c.g.surface);
        cairo_set_source_rgb(cr, 1, 0, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        c.g.pump();
        const canvas::Rgb px = c.at(0, 0);
        return !(px.r == 255 && px.g == 0 && px.b == 255);
    }
};

TEST(Signature, DefaultsGiveTheDocumentedText) {
    Canvas c(1400, 735);
    EXPECT_EQ(zlgui::redrawSignature(c.g),
              "0|3|0|0|0|0|847.1|-10|0|-1|-1|1400|0|0" + c.shell.status);
    c.g.statusText = nullptr;
    c.g.active = 1;
    c.g.meter[1] = 0.5;
    EXPECT_EQ(zlgui::redrawSignature(c.g), "0|3|0|0|0|0|847.1|-10|0|1|-1|1400|0|25");
}

TEST_F(Pump, AnIdleEditorDrawsNothing) {
    EXPECT_FALSE(tick());
    EXPECT_FALSE(tick());
    c.shell.meters[0] = 0.005; // below one 2 % step
    EXPECT_FALSE(tick());
    c.shell.meters[0] = 0.03;
    EXPECT_TRUE(tick());
    EXPECT_EQ(c.g.meter[0], 0.03);
    EXPECT_FALSE(tick());
    c.shell.status += " \xC2\xB7 idle (silent input)";
    EXPECT_TRUE(tick());
    c.g.w = 1000; // a new width changes the signature
    EXPECT_TRUE(tick());
}

TEST_F(Pump, HoverChangesCauseAFrame) {
    motion(580 * S, 132 * S);
    EXPECT_TRUE(tick());
    EXPECT_EQ(c.g.hover, 1);
    motion(590 * S, 140 * S); // same knob
    EXPECT_FALSE(tick());
    motion(920 * S, 160 * S);
    EXPECT_TRUE(tick());
    EXPECT_EQ(c.g.hover, 40);
    motion(1400 * S, 120 * S);
    EXPECT_TRUE(tick());
    EXPECT_EQ(c.g.hover, 30);
    send(LeaveNotify, 0, 0);
    EXPECT_TRUE(tick());
    EXPECT_EQ(c.g.hover, -1);
    send(LeaveNotify, 0, 0);
    EXPECT_FALSE(tick());
    send(Expose, 0, 0);
    EXPECT_TRUE(tick());
}

TEST_F(Pump, DragOnTiltOpensAGestureAndTracksThePointer) {
    const double x = 580 * S, y = 132 * S;
    press(x, y, 1, 1000);
    EXPECT_TRUE(tick());
    EXPECT_EQ(c.g.active, 1);
    EXPECT_TRUE(c.shell.writes.empty());
    ASSERT_EQ(c.shell.gestures.size(), 1u);
    EXPECT_EQ(c.shell.gestures[0].id, 0);
    EXPECT_TRUE(c.shell.gestures[0].begin);

    motion(x, y - 25 * S); // a tenth of the dial up: 5 -> 6, toward warmer
    tick();
    EXPECT_EQ(c.shell.params[0], -1);
    send(LeaveNotify, 0, 0); // leaving keeps the drag
    motion(x, y);            // back to the start restores the start value
    tick();
    EXPECT_EQ(c.g.active, 1);
    EXPECT_EQ(c.shell.params[0], 0);
    EXPECT_EQ(c.g.hover, -1);

    release(x + 900, y + 900); // the release may come from outside the window
    EXPECT_TRUE(tick());
    EXPECT_EQ(c.g.active, -1);
    ASSERT_EQ(c.shell.gestures.size(), 2u);
    EXPECT_EQ(c.shell.gestures[1].id, 0);
    EXPECT_FALSE(c.shell.gestures[1].begin);
    EXPECT_EQ(c.shell.writes.size(), 2u);
}

TEST_F(Pump, SmallKnobsDragOverTwoHundredLowerUnits) {
    const double x = 760 * S2, y = LOWER + 62 * S2;
    press(x, y, 1, 5000);
    motion(x, y - 20 * S2);
    release(x, y - 20 * S2);
    tick();
    EXPECT_EQ(c.shell.params[7], -6);
    ASSERT_EQ(c.shell.gestures.size(), 2u);
    EXPECT_EQ(c.shell.gestures[0].id, 7);
}

TEST_F(Pump, PressAndReleaseWithoutMotionSendNoValue) {
    press(770 * S, 132 * S, 1, 1000);
    release(770 * S, 132 * S);
    tick();
    EXPECT_TRUE(c.shell.writes.empty());
    ASSERT_EQ(c.shell.gestures.size(), 2u);
    EXPECT_EQ(c.shell.gestures[0].id, 2);
    EXPECT_TRUE(c.shell.gestures[0].begin);
    EXPECT_FALSE(c.shell.gestures[1].begin);
}

TEST_F(Pump, DoubleClickResetsToTheDefaultWithinTheWindow) {
    struct Case {
        int knob, param;
        double u, start;
        unsigned long gapMs;
        bool reset;
    };
    const Case cases[] = {
        {0, 1, 380, 5, 340, true},
        {0, 1, 380, 5, 360, false},
        {3, 6, 1250, 2000, 340, true},
        {1, 0, 580, -2, 100, true},
    };
    for (const Case& k : cases) {
        c.shell = fake::Shell();
        c.shell.bind(c.g);
        c.shell.params[k.param] = k.start;
        const double x = k.u * S, y = 132 * S;
        const unsigned long t0 = 100000 + 1000 * k.gapMs; // far from the previous case
        press(x, y, 1, t0);
        release(x, y);
        press(x, y, 1, t0 + k.gapMs);
        release(x, y);
        tick();
        const double def = fake::RANGES[k.param].def;
        EXPECT_EQ(c.shell.params[k.param], k.reset ? def : k.start) << k.knob << " " << k.gapMs;
        // Only the first press of a double click opens a drag gesture.
        EXPECT_EQ(c.shell.gestures.size(), k.reset ? 2u : 4u) << k.knob << " " << k.gapMs;
        EXPECT_EQ(c.g.lastClickKnob, k.knob);
    }
}

TEST_F(Pump, WheelStepsEachKnob) {
    struct Case {
        double x, y;
        unsigned button;
        int param;
        double smooth, start, after;
    };
    const Case cases[] = {
        {580 * S, 132 * S, 4, 0, 0, 0, -1},           // Tilt, steps: one position warmer
        {580 * S, 132 * S, 5, 0, 0, 0, 1},            // and back brighter
        {580 * S, 132 * S, 4, 0, 1, 0, -0.12},        // smooth: 0.2 of the dial
        {380 * S, 132 * S, 4, 1, 0, 3, 4},            // Bass: one position
        {770 * S, 132 * S, 4, 2, 0, 0, 0.04},         // Balance
        {1250 * S, 132 * S, 4, 6, 0, 1000, 1081.383}, // pivot: a factor of 50^0.02
        {760 * S2, LOWER + 62 * S2, 4, 7, 0, -10, -9},
        {1120 * S2, LOWER + 62 * S2, 4, 8, 0, 0, 1.0},
        {1120 * S2, LOWER + 62 * S2, 5, 8, 0, 0, -1.0},
    };
    for (const Case& k : cases) {
        c.shell.params[5] = k.smooth;
        c.shell.params[k.param] = k.start;
        press(k.x, k.y, k.button);
        EXPECT_TRUE(tick());
        EXPECT_NEAR(c.shell.params[k.param], k.after, 0.005) << k.param << " " << k.button;
        EXPECT_EQ(c.g.active, -1);
    }
    EXPECT_TRUE(c.shell.gestures.empty());
}

TEST_F(Pump, InputOutsideTheControlsChangesNothingAndDrawsNothing) {
    struct Case {
        double x, y;
        unsigned button;
    };
    const Case cases[] = {
        {100 * S, 200 * S, 1},  // on the name block
        {920 * S, 160 * S, 4},  // wheel over F1
        {1400 * S, 132 * S, 5}, // wheel over the lever
        {580 * S, 132 * S, 2},  {580 * S, 132 * S, 3}, {580 * S, 132 * S, 6}, {580 * S, 132 * S, 7},
    };
    for (const Case& k : cases) {
        press(k.x, k.y, k.button, 1000);
        EXPECT_FALSE(tick()) << k.x << " " << k.button;
    }
    EXPECT_TRUE(c.shell.writes.empty());
    EXPECT_TRUE(c.shell.gestures.empty());
}

TEST_F(Pump, LeverAndFilterButtonsActOnPress) {
    c.shell.params[5] = 1;
    c.shell.params[0] = 1.4;
    press(1400 * S, 132 * S);
    EXPECT_TRUE(tick());
    ASSERT_EQ(c.shell.writes.size(), 2u);
    EXPECT_EQ(c.shell.writes[0].id, 0); // the tilt lands on a whole position first
    EXPECT_EQ(c.shell.writes[0].value, 1);
    EXPECT_EQ(c.shell.writes[1].id, 5);
    EXPECT_EQ(c.shell.writes[1].value, 0);
    press(1400 * S, 150 * S);
    tick();
    EXPECT_EQ(c.shell.params[5], 1);
    EXPECT_EQ(c.shell.writes.size(), 3u);

    press(920 * S, 160 * S);
    tick();
    EXPECT_EQ(c.shell.params[3], 1);
    press(1080 * S, 160 * S);
    tick();
    EXPECT_EQ(c.shell.params[4], 1);
    press(920 * S, 160 * S);
    tick();
    EXPECT_EQ(c.shell.params[3], 0);
    EXPECT_EQ(c.shell.params[4], 0);
}

TEST_F(Pump, EventsForOtherWindowsAreDropped) {
    const unsigned long other = makeWindow();
    send(ButtonPress, 580 * S, 132 * S, 4, 0, other);
    send(MotionNotify, 580 * S, 132 * S, 0, 0, other);
    EXPECT_FALSE(tick());
    EXPECT_TRUE(c.shell.writes.empty());
    EXPECT_EQ(c.g.hover, -1);
    XDestroyWindow(dpy, other);
    XSync(dpy, False);
    EXPECT_FALSE(tick()); // another window's DestroyNotify leaves ours alone
    EXPECT_NE(c.g.win, 0u);
}

TEST_F(Pump, ADestroyedWindowIsDroppedAndNothingIsDrawnAfter) {
    motion(580 * S, 132 * S);
    XDestroyWindow(dpy, c.g.win); // as when the host destroys our parent first
    XSync(dpy, False);
    c.shell.meters[0] = 0.5;
    c.g.pump();
    EXPECT_EQ(c.g.win, 0u);
    EXPECT_EQ(c.g.surface, nullptr);
    EXPECT_EQ(c.g.meter[0], 0); // no meter read once the window is gone
    c.g.pump();
    EXPECT_EQ(c.g.meter[0], 0);
}

} // namespace

// The event pump on a real X window: events sent to the editor's window are
// drained per tick and turned into parameter writes, gestures, hover changes
// and frames. Frames land in an image surface, so a frame is visible as a
// repainted marker.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/editor/canvas.h"
#include "tests/editor/pointer_cases.h"

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

namespace {

using canvas::Canvas;
using pointer::Spot;

// Spot coordinates map to window pixels through these: upper-area spots scale by S, lower-area
// spots scale by S2 and then shift down by LOWER pixels. For example, u = 580 in the upper area
// lands at 580 * 1400 / 1600 = 507.5, which send truncates to 507.
constexpr double S = 1400 / 1600.0, S2 = 1400 / 1200.0, LOWER = 210;

// The fixture opens a real X connection and gives the canvas's editor its own window. It then
// drives the editor only through synthetic X events, each followed by tick().
struct Pump : ::testing::Test {
    Display* dpy = nullptr;
    Canvas c{1400, 735};

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        // The editor's pump reads events from this display and window, so both must be set before
        // the first pump.
        c.g.dpy = dpy;
        c.g.win = makeWindow();
        tick(); // the first tick always draws
    }
    void TearDown() override {
        // A skipped SetUp leaves dpy null. The window may already be 0 when a test destroyed it
        // and the pump dropped it.
        if (!dpy) return;
        if (c.g.win) XDestroyWindow(dpy, c.g.win);
        XCloseDisplay(dpy);
    }

    // The window has the canvas's 1400 x 735 size. XSync makes the server create it before any
    // event is sent to it.
    unsigned long makeWindow() {
        XSetWindowAttributes a{};
        a.event_mask = 0x2806c;
        const Window w =
            XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1400, 735, 0, CopyFromParent,
                          InputOutput, static_cast<Visual*>(CopyFromParent), CWEventMask, &a);
        XSync(dpy, False);
        return w;
    }

    // Builds one synthetic event for the editor's window, or for win when that is non-zero. It
    // sends the event with the mask that matches its type, so only a window that selected that
    // mask receives it. Any type other than button, motion or leave goes out as an Expose. XSync
    // queues the event before the next pump drains it. ms sets only a button event's time, which
    // the double-click cases depend on.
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
    double x(Spot s) const { return s.lower ? s.u * S2 : s.u * S; }
    double y(Spot s) const { return s.lower ? LOWER + s.v * S2 : s.v * S; }
    // Replaces the fake shell with a new one and binds it to the editor, so recorded writes,
    // gestures and parameters start empty for each table row.
    void freshShell() {
        c.shell = fake::Shell();
        c.shell.bind(c.g);
    }

    // One timer tick; true when it drew a frame over the marker.
    bool tick() {
        // Paints the whole surface magenta first. A frame that repaints pixel (0, 0) changes it,
        // so a tick that draws no frame leaves the pixel magenta and returns false.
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
    // 0.03 is one and a half 2 % steps, so the signature changes, and the pump copies the shell's
    // meter into c.g.meter.
    EXPECT_TRUE(tick());
    EXPECT_EQ(c.g.meter[0], 0.03);
    // Nothing has changed since the last frame, so no frame is drawn.
    EXPECT_FALSE(tick());
    c.shell.status += " \xC2\xB7 idle (silent input)";
    EXPECT_TRUE(tick());
    c.g.w = 1000; // a new width changes the signature
    EXPECT_TRUE(tick());
}

TEST_F(Pump, HoverChangesCauseAFrame) {
    // Each row of the HOVER table is a motion, a leave or an Expose, with the frame and the
    // hovered control expected after one tick.
    for (const pointer::HoverStep& k : pointer::HOVER) {
        SCOPED_TRACE(testing::Message() << "step " << k.kind << " at " << k.at.u << "," << k.at.v);
        if (k.kind == pointer::HoverStep::MOTION)
            motion(x(k.at), y(k.at));
        else
            send(k.kind == pointer::HoverStep::LEAVE ? LeaveNotify : Expose, 0, 0);
        EXPECT_EQ(tick(), k.draws);
        EXPECT_EQ(c.g.hover, k.hover);
    }
}

TEST_F(Pump, DragOnTiltOpensAGestureAndTracksThePointer) {
    // The press starts on the tilt control at (580, 132) in upper units. It opens a gesture on
    // parameter 0 but writes no value until the pointer moves.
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
    // Leaving the window drops hover to -1 while active stays 1.
    EXPECT_EQ(c.g.hover, -1);

    release(x + 900, y + 900); // the release may come from outside the window
    EXPECT_TRUE(tick());
    EXPECT_EQ(c.g.active, -1);
    ASSERT_EQ(c.shell.gestures.size(), 2u);
    EXPECT_EQ(c.shell.gestures[1].id, 0);
    EXPECT_FALSE(c.shell.gestures[1].begin);
    // There are two writes: the value after the first move, and the restored start value.
    EXPECT_EQ(c.shell.writes.size(), 2u);
}

TEST_F(Pump, SmallKnobsDragOverTwoHundredLowerUnits) {
    // The drag covers 20 lower units of a 200-unit range, the same tenth as the tilt drag above.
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
    // Each press comes 1000 ms after the previous one, so no knob's press falls within a
    // double-click gap of the last knob's press.
    unsigned long ms = 1000;
    for (const pointer::Knob& k : pointer::KNOBS) {
        SCOPED_TRACE(k.name);
        freshShell();
        press(x(k.at), y(k.at), 1, ms += 1000);
        release(x(k.at), y(k.at));
        tick();
        // A click without motion still opens and closes a gesture on the knob's own parameter.
        EXPECT_TRUE(c.shell.writes.empty());
        ASSERT_EQ(c.shell.gestures.size(), 2u);
        EXPECT_EQ(c.shell.gestures[0].id, k.param);
        EXPECT_TRUE(c.shell.gestures[0].begin);
        EXPECT_EQ(c.shell.gestures[1].id, k.param);
        EXPECT_FALSE(c.shell.gestures[1].begin);
    }
}

TEST_F(Pump, DoubleClickResetsToTheDefaultWithinTheWindow) {
    unsigned long t0 = 100000;
    for (const pointer::DoubleClick& k : pointer::DOUBLE_CLICK) {
        SCOPED_TRACE(k.name);
        freshShell();
        c.shell.params[k.knob.param] = k.start;
        const double px = x(k.knob.at), py = y(k.knob.at);
        t0 += 5000; // far from the previous case
        press(px, py, 1, t0);
        release(px, py);
        press(px, py, 1, t0 + k.gapMs);
        release(px, py);
        tick();
        EXPECT_EQ(c.shell.params[k.knob.param], k.after);
        // Only the first press of a double click opens a drag gesture.
        EXPECT_EQ(c.shell.gestures.size(), k.gapMs < 350 ? 2u : 4u);
        // The knob of the last click is recorded whether or not the second press counted as a
        // double click.
        EXPECT_EQ(c.g.lastClickKnob, k.knob.id);
    }
}

TEST_F(Pump, WheelStepsEachKnob) {
    for (const pointer::Wheel& k : pointer::WHEEL) {
        SCOPED_TRACE(k.name);
        // Parameter 5 is the steps/smooth mode that the lever cases switch; each wheel row expects
        // its step under that mode.
        c.shell.params[5] = k.smooth ? 1 : 0;
        c.shell.params[k.param] = k.start;
        press(x(k.at), y(k.at), k.button);
        EXPECT_TRUE(tick());
        // EXPECT_NEAR is used because a smooth step can leave a fractional value.
        EXPECT_NEAR(c.shell.params[k.param], k.after, 1e-9);
        // Wheel buttons never start a drag, and the check after the loop shows they open no
        // gesture.
        EXPECT_EQ(c.g.active, -1);
    }
    EXPECT_TRUE(c.shell.gestures.empty());
}

TEST_F(Pump, InputOutsideTheControlsChangesNothingAndDrawsNothing) {
    for (const pointer::Idle& k : pointer::IDLE) {
        press(x(k.at), y(k.at), k.button, 1000);
        release(x(k.at), y(k.at), k.button);
        // No control is hit, so the signature stays the same and the magenta marker survives.
        EXPECT_FALSE(tick()) << k.name;
    }
    EXPECT_TRUE(c.shell.writes.empty());
    EXPECT_TRUE(c.shell.gestures.empty());
}

TEST_F(Pump, LeverSwitchesStepsAndSmoothOnPress) {
    for (const pointer::Lever& k : pointer::LEVER_CLICK) {
        SCOPED_TRACE(k.name);
        freshShell();
        c.shell.params[0] = k.tilt;
        c.shell.params[5] = k.mode;
        press(x(k.at), y(k.at));
        EXPECT_TRUE(tick());
        EXPECT_EQ(c.shell.params[0], k.tiltAfter);
        EXPECT_EQ(c.shell.params[5], k.modeAfter);
        // The tilt lands on its whole position before the mode changes.
        const bool moved = k.tiltAfter != k.tilt;
        ASSERT_EQ(c.shell.writes.size(), moved ? 2u : 1u);
        EXPECT_EQ(c.shell.writes.front().id, moved ? 0 : 5);
        EXPECT_EQ(c.shell.writes.back().id, 5);
    }
}

TEST_F(Pump, FilterButtonsActOnPress) {
    for (const pointer::FilterClick& k : pointer::FILTER_CLICK) {
        if (k.button < 0 || k.button > 2) continue; // no such button to press
        SCOPED_TRACE(testing::Message()
                     << "filter " << k.filter << " slope " << k.slope << " button " << k.button);
        c.shell.params[3] = k.filter;
        c.shell.params[4] = k.slope;
        // BUTTONS holds the spots of the three filter buttons, indexed by the row's button.
        const Spot at = pointer::BUTTONS[k.button];
        press(x(at), y(at));
        EXPECT_TRUE(tick());
        EXPECT_EQ(c.shell.params[3], k.filterAfter);
        EXPECT_EQ(c.shell.params[4], k.slopeAfter);
    }
}

TEST_F(Pump, EventsForOtherWindowsAreDropped) {
    const unsigned long other = makeWindow();
    // Button 4 and a motion at the tilt control's spot go to the second window. Both must be
    // dropped, so there is no write and no hover.
    send(ButtonPress, 580 * S, 132 * S, 4, 0, other);
    send(MotionNotify, 580 * S, 132 * S, 0, 0, other);
    EXPECT_FALSE(tick());
    EXPECT_TRUE(c.shell.writes.empty());
    EXPECT_EQ(c.g.hover, -1);
    // Destroying the other window must not clear c.g.win.
    XDestroyWindow(dpy, other);
    XSync(dpy, False);
    EXPECT_FALSE(tick()); // another window's DestroyNotify leaves ours alone
    EXPECT_NE(c.g.win, 0u);
}

TEST_F(Pump, ADestroyedWindowIsDroppedAndNothingIsDrawnAfter) {
    motion(580 * S, 132 * S);
    XDestroyWindow(dpy, c.g.win); // as when the host destroys our parent first
    XSync(dpy, False);
    // This meter change would otherwise cause a frame. Once the pump drops the window and surface,
    // the meter is never read and stays 0.
    c.shell.meters[0] = 0.5;
    c.g.pump();
    EXPECT_EQ(c.g.win, 0u);
    EXPECT_EQ(c.g.surface, nullptr);
    EXPECT_EQ(c.g.meter[0], 0); // no meter read once the window is gone
    // A second pump with no window changes nothing.
    c.g.pump();
    EXPECT_EQ(c.g.meter[0], 0);
}

} // namespace

// The main thread's part of the stress run: the plug-in's editor in a window of the host's,
// user input sent to it as X events, and the host events that each input must produce.
//
// Input goes to the editor's window with XSendEvent through the X server, so the editor reads
// real X events from its own connection; the host's window is never mapped, so no pointer of
// another program sharing the display reaches it.
#pragma once

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "editor/layout.h"
#include "tests/common/wait_for.h"
#include "tests/stress/stress_host.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace stress {

struct Editor {
    enum Kind { BEGIN, END, WRITE };
    struct Op {
        Kind kind;
        int id;
    };

    const clap_plugin* pl = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timer = nullptr;
    const clap_plugin_params* params = nullptr;
    Host* host = nullptr;
    Display* dpy = nullptr;
    Window parent = 0;
    Window win = 0; // the editor's own window
    int width = 1400;
    bool open = false;
    unsigned long time = 100000; // server milliseconds of the next button press
    int gesture = -1;            // the parameter whose editor gesture is open
    std::vector<Ev> expected;    // every event the editor must have queued, in order
    int inputs = 0;              // inputs the editor has handled

    double value(int id) const {
        double v = NAN;
        params->get_value(pl, static_cast<clap_id>(id), &v);
        return v;
    }
    void readAll(double v[9]) const {
        for (int i = 0; i < 9; ++i) v[i] = value(i);
    }

    bool openWindow() {
        dpy = XOpenDisplay(nullptr);
        if (!dpy) return false;
        parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 2600, 1400, 0, 0, 0);
        XSync(dpy, False);
        return true;
    }
    void closeWindow() {
        if (!dpy) return;
        XDestroyWindow(dpy, parent);
        XCloseDisplay(dpy);
        dpy = nullptr;
    }

    // The editor's window: the one child of the host's window.
    void findWin() {
        Window root = 0, up = 0, *kids = nullptr;
        unsigned n = 0;
        win = 0;
        if (XQueryTree(dpy, parent, &root, &up, &kids, &n) && n > 0) win = kids[n - 1];
        if (kids) XFree(kids);
    }

    bool create() {
        if (!gui->create(pl, CLAP_WINDOW_API_X11, false)) return false;
        open = true;
        return attach();
    }
    bool attach() {
        clap_window w{};
        w.api = CLAP_WINDOW_API_X11;
        w.x11 = parent;
        if (!gui->set_parent(pl, &w) || !gui->show(pl)) return false;
        uint32_t ww = 0, hh = 0;
        gui->get_size(pl, &ww, &hh);
        width = static_cast<int>(ww);
        findWin();
        return win != 0;
    }
    // Destroying the editor ends its open gesture.
    void destroy() {
        gui->destroy(pl);
        open = false;
        win = 0;
        if (gesture >= 0) expected.push_back({CLAP_EVENT_PARAM_GESTURE_END, clap_id(gesture), 0});
        gesture = -1;
    }

    // Window pixels of a point in panel units and in lower-area units.
    void panel(double u, double v, int& x, int& y) const {
        x = static_cast<int>(std::lround(u * zlgui::panelUnit(width)));
        y = static_cast<int>(std::lround(v * zlgui::panelUnit(width)));
    }
    void lower(double p, double q, int& x, int& y) const {
        x = static_cast<int>(std::lround(p * zlgui::lowerUnit(width)));
        y = static_cast<int>(std::lround(zlgui::lowerTop(width) + q * zlgui::lowerUnit(width)));
    }

    void button(bool press, unsigned b, int x, int y) {
        XEvent e{};
        XButtonEvent& be = e.xbutton;
        be.type = press ? ButtonPress : ButtonRelease;
        be.display = dpy;
        be.window = win;
        be.root = DefaultRootWindow(dpy);
        be.time = press ? time : time + 40;
        be.x = be.x_root = x;
        be.y = be.y_root = y;
        be.state = press ? 0 : Button1Mask;
        be.button = b;
        be.same_screen = True;
        XSendEvent(dpy, win, False, press ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    void motion(int x, int y) {
        XEvent e{};
        XMotionEvent& me = e.xmotion;
        me.type = MotionNotify;
        me.display = dpy;
        me.window = win;
        me.root = DefaultRootWindow(dpy);
        me.time = time + 20;
        me.x = me.x_root = x;
        me.y = me.y_root = y;
        me.state = Button1Mask;
        me.same_screen = True;
        XSendEvent(dpy, win, False, PointerMotionMask, &e);
    }
    void click(unsigned b, int x, int y) {
        time += 1000; // never a double click by accident
        button(true, b, x, y);
        button(false, b, x, y);
    }

    // Sends the input, then a wheel turn on the LEVEL knob that is sure to change parameter
    // 7, and fires the timer until that change shows: the editor has then handled the input
    // too. The events the input must produce follow from ops and from the values before and
    // after it; parameters it does not name must not change.
    template <class Send> bool input(const std::vector<Op>& ops, Send send) {
        double before[9], after[9];
        readAll(before);
        send();
        int x, y;
        lower(zlgui::LEVEL_X, zlgui::SMALL_Y, x, y);
        click(before[7] < 10 ? 4 : 5, x, y);
        XSync(dpy, False);
        const bool handled = zvtest::waitFor(
            [&] {
                if (clap_id t = host->timer(); t != CLAP_INVALID_ID) timer->on_timer(pl, t);
                return value(7) != before[7];
            },
            std::chrono::seconds(60));
        if (!handled) {
            ADD_FAILURE() << "the wheel turn on LEVEL did not change parameter 7 within 60 s";
            return false;
        }
        readAll(after);
        bool named[9] = {};
        std::vector<Op> all = ops;
        all.push_back({WRITE, 7});
        for (const Op& op : all) {
            named[op.id] = true;
            expect(op, before[op.id], after[op.id]);
        }
        // 6 and 8 belong to the host's automation on the other threads.
        for (int i = 0; i < 9; ++i)
            if (!named[i] && i != 6 && i != 8 && after[i] != before[i]) return false;
        ++inputs;
        return true;
    }

    void expect(const Op& op, double before, double after) {
        const clap_id id = static_cast<clap_id>(op.id);
        switch (op.kind) {
        case BEGIN:
            if (gesture >= 0)
                expected.push_back({CLAP_EVENT_PARAM_GESTURE_END, clap_id(gesture), 0});
            gesture = op.id;
            expected.push_back({CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0});
            break;
        case END:
            if (op.id != gesture) break;
            gesture = -1;
            expected.push_back({CLAP_EVENT_PARAM_GESTURE_END, id, 0});
            break;
        case WRITE:
            if (after == before) break;
            if (gesture == op.id) {
                expected.push_back({CLAP_EVENT_PARAM_VALUE, id, after});
                break;
            }
            expected.push_back({CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0});
            expected.push_back({CLAP_EVENT_PARAM_VALUE, id, after});
            expected.push_back({CLAP_EVENT_PARAM_GESTURE_END, id, 0});
            break;
        }
    }

    // Inputs. knob is an item id 0 to 3, param the parameter it sets.
    bool press(int knob, int param) {
        int x, y;
        panel(ZLKNOB[knob].cx, ZLKNOB[knob].cy, x, y);
        return input({{BEGIN, param}}, [&] {
            time += 1000;
            button(true, 1, x, y);
        });
    }
    bool drag(int knob, int param, int dy) {
        int x, y;
        panel(ZLKNOB[knob].cx, ZLKNOB[knob].cy, x, y);
        return input({{WRITE, param}}, [&] { motion(x, y + dy); });
    }
    bool release(int knob, int param) {
        int x, y;
        panel(ZLKNOB[knob].cx, ZLKNOB[knob].cy, x, y);
        return input({{END, param}}, [&] { button(false, 1, x, y); });
    }
    bool wheel(int knob, int param, bool up) {
        int x, y;
        panel(ZLKNOB[knob].cx, ZLKNOB[knob].cy, x, y);
        return input({{WRITE, param}}, [&] { click(up ? 4 : 5, x, y); });
    }
    // A second press within 0.35 s resets the knob instead of starting a drag.
    bool doubleClick(int knob, int param) {
        int x, y;
        panel(ZLKNOB[knob].cx, ZLKNOB[knob].cy, x, y);
        return input({{BEGIN, param}, {END, param}, {WRITE, param}}, [&] {
            click(1, x, y);
            time += 200;
            button(true, 1, x, y);
            button(false, 1, x, y);
        });
    }
    bool lever() {
        int x, y;
        panel(zlgui::LEVER_X, zlgui::LEVER_Y, x, y);
        return input({{WRITE, 0}, {WRITE, 5}}, [&] { click(1, x, y); });
    }
    bool filterButton(int b) {
        int x, y;
        panel(ZLBTN[b].cx, ZLBTN[b].cy, x, y);
        return input({{WRITE, 3}, {WRITE, 4}}, [&] { click(1, x, y); });
    }
    // Clicks and wheel turns that hit no control change nothing.
    bool missClicks() {
        int x1, y1, x2, y2;
        panel(ZLBTN[1].cx, zlgui::LED_Y, x1, y1);
        panel(zlgui::LEVER_X, zlgui::LEVER_Y, x2, y2);
        return input({}, [&] {
            click(1, x1, y1);
            click(4, x2, y2);
            click(3, x2, y2);
        });
    }
};

} // namespace stress

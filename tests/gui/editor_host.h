// A host with a window of its own that opens the plug-in's editor in it and
// talks to the editor window the way the X server would: events go in through
// the host's own connection, the plug-in's timer pumps them.
#pragma once

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "editor/gui.h"
#include "editor/xtrap.h"
#include "host/hostlib.h"
#include "plugin/plugin.h"
#include "tests/common/counting_host.h"
#include "tests/common/wait_for.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <string>
#include <vector>

// Cairo's toy text keeps fontconfig caches for the life of the process; free
// them after the last test so the leak checker sees a clean exit.
// The host window handle of an X11 window.
inline clap_window x11(Window w) {
    clap_window win{};
    win.api = CLAP_WINDOW_API_X11;
    win.x11 = w;
    return win;
}

struct FontReset : ::testing::Environment {
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};
inline ::testing::Environment* const fontReset = ::testing::AddGlobalTestEnvironment(new FontReset);

// One host event as the plug-in pushed it: kind 0 value, 1 gesture begin, 2 gesture end.
struct HostEv {
    int kind;
    uint32_t param;
    double value;
    bool operator==(const HostEv& o) const {
        return kind == o.kind && param == o.param && value == o.value;
    }
};

inline std::ostream& operator<<(std::ostream& os, const HostEv& e) {
    return os << "{" << e.kind << ", " << e.param << ", " << e.value << "}";
}

// A server that regenerates when its last client leaves (Xvfb without
// -noreset) refuses connections for a moment; try again, as a host would.
inline Display* openDisplay() {
    Display* d = nullptr;
    zvtest::waitFor([&] { return (d = XOpenDisplay(nullptr)) != nullptr; });
    return d;
}
// The editor opens a connection of its own, refused in the same moment.
inline ::testing::AssertionResult createEditor(const zh::Instance& in) {
    if (zvtest::waitFor([&] { return in.gui->create(in.plugin, CLAP_WINDOW_API_X11, false); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the editor got no X connection within 20 s";
}

// Counts the errors that reach the handler the host installed.
inline int hostErrorCount = 0;
inline int countHostError(Display*, XErrorEvent*) {
    ++hostErrorCount;
    return 0;
}

struct EditorHost {
    zvtest::CountingHost host;
    zh::Instance in;
    Plugin* p = nullptr;
    Display* dpy = nullptr; // the host's own connection
    Window parent = 0;
    unsigned long xtime = 100000; // server time stamps of the events we send, ms

    explicit EditorHost(bool timers = true) {
        host.offerTimers = timers;
        zh::Module m;
        m.factory = &FACTORY;
        std::string err;
        if (zh::create(in, m, host, "", err)) p = plugin_of(in.plugin);
        EXPECT_NE(p, nullptr) << err;
        dpy = openDisplay();
        if (!dpy) ADD_FAILURE() << "no X display; run under Xvfb";
        hostErrorCount = 0;
        XSetErrorHandler(countHostError);
    }
    ~EditorHost() {
        zh::destroy(in);
        if (parent) XDestroyWindow(dpy, parent);
        if (dpy) XCloseDisplay(dpy);
        XSetErrorHandler(nullptr);
    }
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    const clap_plugin_gui& gui() const { return *in.gui; }
    zlgui::Gui* editor() const { return p->gui; }

    // A mapped top-level window of the host's, w x h.
    Window makeParent(unsigned w = 1400, unsigned h = 735) {
        Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, 0, 0);
        // Drawn into a copy of its own, so that the frame probes read the
        // editor's pixels even under windows of tests running alongside.
        int ev, err;
        if (XCompositeQueryExtension(dpy, &ev, &err))
            XCompositeRedirectWindow(dpy, win, CompositeRedirectAutomatic);
        XMapWindow(dpy, win);
        XSync(dpy, False);
        return win;
    }

    // create, set_parent, show: the editor mapped in a fresh host window.
    void open(unsigned w = 1400, unsigned h = 735) {
        ASSERT_NE(dpy, nullptr);
        ASSERT_TRUE(createEditor(in));
        if (w != 1400 || h != 735) gui().set_size(in.plugin, w, h);
        parent = makeParent(w, h);
        const clap_window win = x11(parent);
        ASSERT_TRUE(gui().set_parent(in.plugin, &win));
        ASSERT_TRUE(gui().show(in.plugin));
        tick(2); // first exposure
        drain();
    }

    // The editor's child window as the server knows it (0 when there is none).
    Window child() const {
        Window root, par, *kids = nullptr;
        unsigned n = 0;
        Window c = 0;
        if (XQueryTree(dpy, parent, &root, &par, &kids, &n) && n > 0) c = kids[0];
        if (kids) XFree(kids);
        return c;
    }

    // Makes sure what the host sent has reached the editor's connection: the
    // server handled our requests, and a round trip on the editor's connection
    // (under its mutex, inside the trap) queues every event sent before.
    void deliver() {
        XSync(dpy, False);
        kmx::Guard trap;
        std::lock_guard lock(p->guiMutex);
        if (p->display) XSync(p->display, False);
    }

    // n timer ticks as the host fires them.
    void tick(int n = 1) {
        deliver();
        for (int i = 0; i < n; ++i) zh::idle(in);
    }

    void send(XEvent& ev, long mask) {
        ev.xany.display = dpy;
        XSendEvent(dpy, child(), False, mask, &ev);
    }

    // Panel units to window pixels at the editor's width.
    double px(double u) const { return u * editor()->w / 1600.0; }
    // Lower-area units to window pixels (x, then y from the lower area's top).
    double lx(double u) const { return u * editor()->w / 1200.0; }
    double ly(double u) const { return 240.0 * editor()->w / 1600.0 + lx(u); }

    // The fields that button and motion events share.
    template <class E> void pointer(E& e, int type, double x, double y, unsigned long time) {
        e.type = type;
        e.window = child();
        e.x = static_cast<int>(std::lround(x));
        e.y = static_cast<int>(std::lround(y));
        e.time = time;
        e.same_screen = True;
    }
    void button(int type, double x, double y, unsigned b, unsigned long time) {
        XEvent ev{};
        pointer(ev.xbutton, type, x, y, time);
        ev.xbutton.button = b;
        send(ev, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
    }
    void press(double x, double y, unsigned b = 1) { button(ButtonPress, x, y, b, xtime += 1000); }
    void pressAt(double x, double y, unsigned long time) { button(ButtonPress, x, y, 1, time); }
    void release(double x, double y, unsigned b = 1) { button(ButtonRelease, x, y, b, xtime); }
    void click(double x, double y) {
        press(x, y);
        release(x, y);
    }
    void motion(double x, double y) {
        XEvent ev{};
        pointer(ev.xmotion, MotionNotify, x, y, xtime);
        send(ev, PointerMotionMask);
    }
    void leave() {
        XEvent ev{};
        ev.xcrossing.type = LeaveNotify;
        ev.xcrossing.window = child();
        ev.xcrossing.time = xtime;
        send(ev, LeaveWindowMask);
    }
    void expose() {
        XEvent ev{};
        ev.xexpose.type = Expose;
        ev.xexpose.window = child();
        send(ev, ExposureMask);
    }

    // The events the plug-in hands the host in a parameter flush.
    std::vector<HostEv> drain() {
        zh::OutEvents out;
        in.params->flush(in.plugin, nullptr, &out.list);
        std::vector<HostEv> evs;
        for (size_t i = 0; i < out.events.size(); ++i) {
            const clap_event_header* h = out.at(i);
            if (h->type == CLAP_EVENT_PARAM_VALUE) {
                auto* v = reinterpret_cast<const clap_event_param_value*>(h);
                evs.push_back({0, v->param_id, v->value});
            } else {
                auto* g = reinterpret_cast<const clap_event_param_gesture*>(h);
                evs.push_back({h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 1 : 2, g->param_id, 0});
            }
        }
        return evs;
    }

    // Sets parameters as the host's automation does.
    void setParams(std::initializer_list<std::pair<clap_id, double>> values) {
        zh::InEvents ev;
        for (auto& [id, v] : values) ev.paramValue(id, v);
        zh::OutEvents out;
        in.params->flush(in.plugin, &ev.list, &out.list);
    }
    double param(int id) const { return p->params[id].load(); }

    // Paints a marker into the editor window behind the editor's back; a frame
    // the editor draws afterwards paints over it.
    void mark() {
        GC gc = XCreateGC(dpy, child(), 0, nullptr);
        XSetForeground(dpy, gc, 0xff00ff);
        XFillRectangle(dpy, child(), gc, 2, 2, 6, 6);
        XFreeGC(dpy, gc);
        XSync(dpy, False);
    }
    bool marked() {
        XSync(dpy, False);
        XImage* img = XGetImage(dpy, child(), 4, 4, 1, 1, AllPlanes, ZPixmap);
        if (!img) return false;
        unsigned long px = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return (px & 0xffffff) == 0xff00ff;
    }
    // One tick; whether the editor drew a frame in it.
    bool tickDraws() {
        mark();
        tick();
        return !marked();
    }
};

// Editor edits reach the host: a knob drag in the module's own window, sent as X pointer
// events, comes out of a parameter flush as gesture begin, values and gesture end.
#include "editor/layout.h"
#include "module_fixture.h"
#include "tests/common/wait_for.h"

#include <X11/Xlib.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace {

// Cairo's toy text keeps fontconfig caches for the life of the process (the test links
// cairo, so they outlive the module); free them after the last test for the leak checker.
struct FontReset : ::testing::Environment {
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};
::testing::Environment* const fontReset = ::testing::AddGlobalTestEnvironment(new FontReset);

struct TopLevel {
    Display* dpy = nullptr;
    ::Window parent = 0;
    TopLevel() {
        dpy = XOpenDisplay(nullptr);
        if (!dpy) return;
        parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1400, 735, 0, 0, 0);
        XMapWindow(dpy, parent);
        XSync(dpy, False);
    }
    ~TopLevel() {
        if (!dpy) return;
        XDestroyWindow(dpy, parent);
        XCloseDisplay(dpy);
    }
    ::Window child() const {
        ::Window root = 0, up = 0, *kids = nullptr;
        unsigned n = 0;
        ::Window w = 0;
        if (XQueryTree(dpy, parent, &root, &up, &kids, &n) && n > 0) w = kids[0];
        if (kids) XFree(kids);
        return w;
    }
    void send(::Window to, int type, int x, int y) const {
        XEvent ev{};
        long mask = 0;
        // The fields that motion and button events share.
        auto pointer = [&](auto& e) {
            e.type = type;
            e.send_event = True;
            e.display = dpy;
            e.window = to;
            e.root = DefaultRootWindow(dpy);
            e.x = e.x_root = x;
            e.y = e.y_root = y;
            e.same_screen = True;
        };
        if (type == MotionNotify) {
            pointer(ev.xmotion);
            ev.xmotion.state = Button1Mask;
            mask = PointerMotionMask;
        } else {
            pointer(ev.xbutton);
            ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            ev.xbutton.button = Button1;
            mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        }
        XSendEvent(dpy, to, True, mask, &ev);
        XFlush(dpy);
    }
};

} // namespace

TEST(EndToEndEditor, KnobDragReachesTheHostInOrder) {
    TopLevel win;
    if (!win.dpy) GTEST_SKIP() << "no X display";
    Loaded l;
    Inst i(l);
    ASSERT_NE(i.in.gui, nullptr);
    const clap_plugin_gui* gui = i.in.gui;
    ASSERT_TRUE(gui->is_api_supported(i.in.plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui->create(i.in.plugin, CLAP_WINDOW_API_X11, false));
    clap_window w{CLAP_WINDOW_API_X11, {}};
    w.x11 = win.parent;
    ASSERT_TRUE(gui->set_parent(i.in.plugin, &w));
    ASSERT_TRUE(gui->show(i.in.plugin));
    ASSERT_EQ(i.host.timers.size(), 1u);
    ::Window child = win.child();
    ASSERT_NE(child, 0u);

    // The balance knob, in window pixels of the 1400-pixel-wide editor.
    const double unit = zlgui::panelUnit(1400);
    int x = static_cast<int>(ZLKNOB[2].cx * unit), y = static_cast<int>(ZLKNOB[2].cy * unit);
    win.send(child, ButtonPress, x, y);
    win.send(child, MotionNotify, x, y - 20);
    win.send(child, MotionNotify, x, y - 40);
    win.send(child, ButtonRelease, x, y - 40);
    // Each of the four edits asks for a flush once the pump has taken it: the gesture's begin,
    // the two values and its end.
    ASSERT_TRUE(zvtest::waitFor([&] {
        zh::idle(i.in);
        return i.host.flushRequests >= 4;
    })) << "the pump took "
        << i.host.flushRequests << " of the four edits within 20 s";
    ASSERT_EQ(i.host.flushRequests, 4);
    EXPECT_GT(i.value(2), 0.1);

    zh::OutEvents out;
    i.in.params->flush(i.in.plugin, nullptr, &out.list);
    ASSERT_GE(out.events.size(), 3u);
    EXPECT_EQ(out.at(0)->type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.at(out.events.size() - 1)->type, CLAP_EVENT_PARAM_GESTURE_END);
    double last = 0;
    for (size_t k = 0; k < out.events.size(); ++k) {
        const clap_event_header* h = out.at(k);
        EXPECT_EQ(h->space_id, CLAP_CORE_EVENT_SPACE_ID);
        if (k > 0 && k + 1 < out.events.size()) {
            ASSERT_EQ(h->type, CLAP_EVENT_PARAM_VALUE) << k;
            auto* v = reinterpret_cast<const clap_event_param_value*>(h);
            EXPECT_EQ(v->param_id, 2u);
            EXPECT_GT(v->value, last);
            last = v->value;
        } else {
            EXPECT_EQ(reinterpret_cast<const clap_event_param_gesture*>(h)->param_id, 2u);
        }
    }
    EXPECT_EQ(last, i.value(2));
    // Drained: a second flush has nothing to send.
    zh::OutEvents again;
    i.in.params->flush(i.in.plugin, nullptr, &again.list);
    EXPECT_EQ(again.pushes, 0);
    gui->destroy(i.in.plugin);
    EXPECT_TRUE(i.host.timers.empty());
}

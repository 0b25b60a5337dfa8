// The editor's life through the gui extension and the instance's teardown, in every order,
// and the host's window going away under it.
#include "tests/gui/editor_host.h"

#include <algorithm>
#include <cstring>

namespace {

bool registered(Display* d) {
    std::lock_guard lock(kmx::reg().mutex);
    return kmx::reg().displays.count(d) != 0;
}

// The X parent of window w on connection d.
Window parentOf(Display* d, Window w) {
    Window root, par = 0, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(d, w, &root, &par, &kids, &n);
    if (kids) XFree(kids);
    return par;
}

TEST(Size, QuestionsAndAnswers) {
    EditorHost h;
    const clap_plugin* pl = h.in.plugin;
    uint32_t w = 0, ht = 0;
    EXPECT_TRUE(h.gui().get_size(pl, &w, &ht));
    EXPECT_EQ(w, 1400u);
    EXPECT_EQ(ht, 0u); // before the first create

    struct Case {
        uint32_t w, h, wantW, wantH;
    };
    const Case cases[] = {
        {740, 1, 740, 389},     {700, 9999, 700, 368}, {650, 300, 700, 368},
        {2600, 10, 2600, 1365}, {4000, 0, 2600, 1365}, {1600, 1, 1600, 840},
    };
    for (const Case& c : cases) {
        w = c.w, ht = c.h;
        EXPECT_TRUE(h.gui().adjust_size(pl, &w, &ht));
        EXPECT_EQ(w, c.wantW) << c.w;
        EXPECT_EQ(ht, c.wantH) << c.w; // 388.5 goes up; the request's height never matters
    }
    clap_gui_resize_hints hints{};
    EXPECT_TRUE(h.gui().get_resize_hints(pl, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically &&
                hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 1600u);
    EXPECT_EQ(hints.aspect_ratio_height, 840u);
    EXPECT_TRUE(h.gui().can_resize(pl));
    EXPECT_FALSE(h.gui().set_scale(pl, 2.0));

    ASSERT_TRUE(createEditor(h.in));
    h.gui().get_size(pl, &w, &ht);
    EXPECT_EQ(w, 1400u);
    EXPECT_EQ(ht, 735u);
    EXPECT_TRUE(h.gui().set_size(pl, 1000, 700)); // stored unchanged, no aspect rule
    h.gui().get_size(pl, &w, &ht);
    EXPECT_EQ(w, 1000u);
    EXPECT_EQ(ht, 700u);
    h.gui().destroy(pl);
    ASSERT_TRUE(createEditor(h.in));
    h.gui().get_size(pl, &w, &ht);
    EXPECT_EQ(w, 1000u);
    EXPECT_EQ(ht, 525u);
}

TEST(Api, OnlyEmbeddedX11) {
    EditorHost h;
    const clap_plugin* pl = h.in.plugin;
    struct Case {
        const char* api;
        bool floating, ok;
    };
    const Case cases[] = {{"x11", false, true},    {"x11", true, false},  {"wayland", false, false},
                          {"win32", false, false}, {"X11", false, false}, {nullptr, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.api ? c.api : "null");
        EXPECT_EQ(h.gui().is_api_supported(pl, c.api, c.floating), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(h.gui().create(pl, c.api, c.floating));
        }
    }
    EXPECT_EQ(h.editor(), nullptr);
    EXPECT_EQ(h.p->display, nullptr);
    EXPECT_TRUE(h.host.timers.empty());
    const char* api = nullptr;
    bool floating = true;
    EXPECT_TRUE(h.gui().get_preferred_api(pl, &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    EXPECT_FALSE(h.gui().set_transient(pl, nullptr));
}

TEST(Life, CreateAndDestroyRepeatedlyOpenTheConnectionOnce) {
    EditorHost h;
    Display* first = nullptr;
    int fd = -1;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        h.open();
        if (!first) first = h.p->display, fd = ConnectionNumber(first);
        EXPECT_EQ(h.p->display, first);
        EXPECT_EQ(ConnectionNumber(h.p->display), fd);
        EXPECT_TRUE(registered(first));
        EXPECT_EQ(h.host.timers.size(), 1u);
        EXPECT_NE(h.child(), 0u);
        h.gui().destroy(h.in.plugin);
        EXPECT_EQ(h.editor(), nullptr);
        EXPECT_TRUE(h.host.timers.empty());
        EXPECT_EQ(h.p->timerId, CLAP_INVALID_ID);
        EXPECT_EQ(h.child(), 0u); // the window went with the editor
        EXPECT_TRUE(registered(first));
        XDestroyWindow(h.dpy, h.parent);
        h.parent = 0;
    }
    EXPECT_EQ(hostErrorCount, 0);
}

TEST(Life, ASecondCreateKeepsTheEditorAndItsTimer) {
    EditorHost h;
    h.open();
    zlgui::Gui* g = h.editor();
    const unsigned long win = g->win;
    ASSERT_TRUE(h.gui().create(h.in.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_EQ(h.editor(), g);
    EXPECT_EQ(g->win, win);
    EXPECT_EQ(h.host.timers.size(), 1u);
}

TEST(Life, SetParentAgainMovesTheWindowAndKeepsThePicture) {
    EditorHost h;
    h.open();
    zlgui::Gui* g = h.editor();
    ASSERT_NE(g->panel, nullptr);
    cairo_surface_t* picture = g->panel;
    const Window first = g->win;

    Window other = h.makeParent();
    clap_window win = x11(other);
    ASSERT_TRUE(h.gui().set_parent(h.in.plugin, &win));
    EXPECT_EQ(g->panel, picture); // not decoded again
    EXPECT_EQ(g->parent, other);
    EXPECT_EQ(parentOf(h.dpy, g->win), other);
    EXPECT_EQ(h.child(), 0u); // the first window is gone
    EXPECT_NE(g->win, first);

    win = x11(0); // no handle: a child of the root window
    ASSERT_TRUE(h.gui().set_parent(h.in.plugin, &win));
    EXPECT_EQ(parentOf(h.dpy, g->win), DefaultRootWindow(h.dpy));
    EXPECT_TRUE(h.gui().show(h.in.plugin));
    XDestroyWindow(h.dpy, other);
    EXPECT_EQ(hostErrorCount, 0);
}

TEST(Life, CallsWithoutAnEditorOrAWindow) {
    EditorHost h;
    const clap_plugin* pl = h.in.plugin;
    clap_window win = x11(0);
    EXPECT_FALSE(h.gui().set_parent(pl, &win));
    EXPECT_FALSE(h.gui().show(pl));
    EXPECT_FALSE(h.gui().hide(pl));
    EXPECT_TRUE(h.gui().set_size(pl, 900, 500));
    h.gui().destroy(pl); // without a create: returns normally
    EXPECT_EQ(h.p->display, nullptr);

    ASSERT_TRUE(createEditor(h.in));
    EXPECT_TRUE(h.gui().show(pl)); // no window yet: nothing to draw
    EXPECT_TRUE(h.gui().hide(pl));
    EXPECT_TRUE(h.gui().set_size(pl, 800, 420));
    EXPECT_EQ(h.editor()->w, 0); // sizes only the stored size without a window
    h.gui().suggest_title(pl, "title");
}

TEST(Life, DestroyEndsAnOpenGestureOnce) {
    for (bool dragging : {true, false}) {
        SCOPED_TRACE(dragging ? "during a drag" : "no gesture open");
        EditorHost h;
        h.open();
        if (dragging) {
            h.press(h.px(580), h.px(132)); // Tilt
            h.tick();
            ASSERT_EQ(h.drain(), (std::vector<HostEv>{{1, 0, 0}}));
        }
        const int flushes = h.host.flushRequests;
        h.gui().destroy(h.in.plugin);
        if (dragging) {
            EXPECT_EQ(h.drain(), (std::vector<HostEv>{{2, 0, 0}}));
            EXPECT_EQ(h.host.flushRequests, flushes + 1);
        } else {
            EXPECT_TRUE(h.drain().empty());
            EXPECT_EQ(h.host.flushRequests, flushes);
        }
        EXPECT_EQ(h.p->gestureParam, -1);
    }
}

TEST(Teardown, InEveryEditorState) {
    enum State { OPEN, AFTER_GUI_DESTROY, NEVER };
    for (State s : {OPEN, AFTER_GUI_DESTROY, NEVER}) {
        SCOPED_TRACE(s);
        EditorHost h;
        Display* d = nullptr;
        if (s != NEVER) {
            h.open();
            d = h.p->display;
        }
        if (s == AFTER_GUI_DESTROY) h.gui().destroy(h.in.plugin);
        h.host.asked.clear();
        zh::destroy(h.in);
        EXPECT_NE(std::find(h.host.asked.begin(), h.host.asked.end(), "clap.timer-support"),
                  h.host.asked.end());
        EXPECT_TRUE(h.host.timers.empty());
        if (d) {
            EXPECT_FALSE(registered(d));
        }
        if (h.parent) {
            EXPECT_EQ(h.child(), 0u);
        }
        EXPECT_EQ(hostErrorCount, 0);
    }
    std::lock_guard lock(kmx::reg().mutex);
    EXPECT_TRUE(kmx::reg().displays.empty());
}

TEST(Teardown, QueuedEditorEventsAreDropped) {
    EditorHost h;
    h.open();
    h.press(h.px(770), h.px(132), 4); // Balance, one wheel step
    h.tick();
    EXPECT_EQ(h.p->guiEvents.size(), 3u);
    zh::destroy(h.in); // nothing to see but a clean exit under the sanitizers
}

// Sizes far off the design still draw and pump; one the server refuses (zero) is refused,
// and the editor goes on at the size it had.
TEST(Life, ExtremeSizesAreSurvivable) {
    EditorHost h;
    h.open();
    const clap_plugin* pl = h.in.plugin;
    for (auto [w, ht] : {std::pair{0u, 0u}, {1u, 2000u}, {3000u, 50u}, {1400u, 735u}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << ht);
        EXPECT_EQ(h.gui().set_size(pl, w, ht), w > 0);
        h.motion(100, 100);
        h.press(100, 100, 4);
        h.tick(2);
        EXPECT_TRUE(h.gui().show(pl));
    }
    EXPECT_EQ(hostErrorCount, 0);
    EXPECT_FALSE(h.tickDraws()); // back at the default size and settled
}

TEST(NoTimers, TheEditorIsDrawnButDoesNotReact) {
    EditorHost h(false);
    h.open();
    EXPECT_TRUE(h.host.timers.empty());
    EXPECT_EQ(h.p->timerId, CLAP_INVALID_ID);
    h.mark();
    EXPECT_TRUE(h.gui().show(h.in.plugin));
    EXPECT_FALSE(h.marked()); // show drew a frame
    h.press(h.px(770), h.px(132), 4);
    h.tick();
    EXPECT_EQ(h.param(2), 0);
    EXPECT_TRUE(h.drain().empty());
    h.gui().destroy(h.in.plugin);
    EXPECT_TRUE(registered(h.p->display));
}

// The host destroys its window before the editor: every later call must be survivable.
TEST(ParentGone, EveryGuiCallAfterTheHostDestroyedItsWindow) {
    for (bool pumpFirst : {true, false}) {
        SCOPED_TRACE(pumpFirst ? "pumped after the destruction" : "not pumped");
        EditorHost h;
        h.open();
        const Window dead = h.parent;
        h.press(h.px(1250), h.px(132), 4); // events queued for a window about to go
        XDestroyWindow(h.dpy, h.parent);
        h.parent = 0;
        XSync(h.dpy, False);
        const clap_plugin* pl = h.in.plugin;
        if (pumpFirst) {
            h.tick(2);
            EXPECT_EQ(h.editor()->win, 0u); // dropped on DestroyNotify
            EXPECT_EQ(h.editor()->surface, nullptr);
        }
        EXPECT_TRUE(h.gui().set_size(pl, 1200, 630));
        EXPECT_TRUE(h.gui().show(pl));
        EXPECT_TRUE(h.gui().hide(pl));
        h.tick(2);
        clap_window win = x11(dead); // a handle that no longer exists
        EXPECT_TRUE(h.gui().set_parent(pl, &win));
        EXPECT_TRUE(h.gui().show(pl));
        h.tick(2);
        win = x11(0);
        EXPECT_TRUE(h.gui().set_parent(pl, &win));
        EXPECT_TRUE(h.gui().show(pl));
        h.tick();
        EXPECT_TRUE(h.gui().set_size(pl, 700, 368));
        h.gui().destroy(pl);
        EXPECT_TRUE(createEditor(h.in));
        h.gui().destroy(pl);
        EXPECT_EQ(hostErrorCount, 0); // the editor's errors never reached the host's handler
    }
}

// A host that makes a faulty request of its own while the plug-in has the trap open
// (here from inside the flush request the editor makes during a tick).
Display* faultyHost = nullptr;
const void* (*realGetExtension)(const clap_host*, const char*) = nullptr;

void faultyFlush(const clap_host*) {
    Window w = XCreateSimpleWindow(faultyHost, DefaultRootWindow(faultyHost), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(faultyHost, w);
    XMapWindow(faultyHost, w);
    XSync(faultyHost, False);
}
const clap_host_params FAULTY_PARAMS = {nullptr, nullptr, faultyFlush};
const void* faultyExtension(const clap_host* host, const char* id) {
    if (id && !std::strcmp(id, CLAP_EXT_PARAMS)) return &FAULTY_PARAMS;
    return realGetExtension(host, id);
}

TEST(ParentGone, TheHostsOwnErrorsStillReachItsHandler) {
    EditorHost h;
    h.open();
    faultyHost = h.dpy;
    realGetExtension = h.host.host.get_extension;
    h.host.host.get_extension = faultyExtension;
    h.press(h.px(380), h.px(132), 4); // Bass: a value change asks for a flush
    h.tick();
    EXPECT_EQ(h.param(1), 4);
    EXPECT_EQ(hostErrorCount, 1);
    h.host.host.get_extension = realGetExtension;
}

} // namespace

// The editor through the kit: the view embedded as an X11 child of a host window, its timers
// driven by the host's run loop, a real pointer click through XTest, and every order of
// opening, moving and closing the view that the CLAP lifecycle tests use.
#include "vst3_fixture.h"

#include "pluginterfaces/gui/iplugview.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

namespace {

using namespace Steinberg;
namespace sv = Steinberg::Vst;
using Clock = std::chrono::steady_clock;

// The host's window frame and UI run loop in one object, as hosts offer them.
struct Frame : IPlugFrame, Linux::IRunLoop {
    struct Timer {
        IPtr<Linux::ITimerHandler> handler;
        Clock::duration period;
        Clock::time_point next;
    };
    std::vector<Timer> timers;
    std::vector<IPtr<Linux::IEventHandler>> fdHandlers;
    int resizes = 0;

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override {
        ++resizes;
        return view->onSize(r);
    }
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* h,
                                            Linux::FileDescriptor) override {
        fdHandlers.emplace_back(h);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* h) override {
        std::erase_if(fdHandlers, [h](auto& e) { return e.get() == h; });
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval ms) override {
        auto period = std::chrono::milliseconds(ms);
        timers.push_back({h, period, Clock::now() + period});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* h) override {
        std::erase_if(timers, [h](auto& t) { return t.handler.get() == h; });
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid))
            *obj = static_cast<IPlugFrame*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*>(this);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Fires the due timers for `ms` milliseconds, calling `between` after each round.
    template <class F> void run(int ms, F between) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            const auto now = Clock::now();
            // A handler may register or unregister timers: fire from a copy.
            std::vector<IPtr<Linux::ITimerHandler>> due;
            for (auto& t : timers)
                if (t.next <= now) {
                    t.next = now + t.period;
                    due.push_back(t.handler);
                }
            for (auto& h : due) h->onTimer();
            between();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

struct Window {
    Display* dpy = nullptr;
    ::Window win = 0;
    Window(Display* d, unsigned w, unsigned h) : dpy(d) {
        win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, 0, 0);
        // Drawn into a copy of its own, so the probes read the editor's pixels even under
        // windows of other programs on the display.
        XCompositeRedirectWindow(dpy, win, CompositeRedirectAutomatic);
        XMapRaised(dpy, win);
        XSync(dpy, False);
    }
    ~Window() {
        if (win) XDestroyWindow(dpy, win);
        XSync(dpy, False);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ::Window child() const {
        ::Window root, up, *kids = nullptr, c = 0;
        unsigned n = 0;
        if (XQueryTree(dpy, win, &root, &up, &kids, &n) && n > 0) c = kids[n - 1];
        if (kids) XFree(kids);
        return c;
    }
};

// Counts the X errors that reach the host's own handler.
int hostErrors = 0;
int countError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

struct EditorHost {
    VInst v;
    Frame frame;
    Display* dpy = nullptr;
    IPtr<IPlugView> view;

    explicit EditorHost(bool processing = true) {
        dpy = XOpenDisplay(nullptr);
        if (!dpy) ADD_FAILURE() << "no X display; run under Xvfb";
        XSetErrorHandler(countError);
        hostErrors = 0;
        // Hosts stop processing while the transport stands; the editor works either way.
        if (processing) {
            EXPECT_TRUE(vh::start(v.h, 48000, 512));
        }
    }
    ~EditorHost() {
        view.reset();
        vh::unload(v.h);
        if (dpy) XCloseDisplay(dpy);
        XSetErrorHandler(nullptr);
    }
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    void create() {
        view = owned(v.h.controller->createView(sv::ViewType::kEditor));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    }
    // The order hosts use: size, frame, attach.
    void open(const Window& parent) {
        if (!view) create();
        ViewRect r;
        ASSERT_EQ(view->getSize(&r), kResultOk);
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        ASSERT_EQ(
            view->attached(reinterpret_cast<void*>(parent.win), kPlatformTypeX11EmbedWindowID),
            kResultOk);
        run(150);
    }
    void close() {
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view.reset();
    }
    // The UI loop for ms milliseconds with the audio side running (silent blocks).
    void run(int ms) {
        std::vector<float> zero(512), l(512), r(512);
        float* in[2] = {zero.data(), zero.data()};
        float* out[2] = {l.data(), r.data()};
        frame.run(ms, [&] {
            XSync(dpy, False);
            if (v.h.processing) vh::process(v.h, in, out, 512);
        });
    }
    // The UI loop until done() holds, for at most ms milliseconds: a loaded machine (the
    // sanitizer builds on two cores) can take many ticks to deliver a fake pointer event.
    template <class P> void runUntil(P done, int ms) {
        for (int waited = 0; !done() && waited < ms; waited += 10) run(10);
    }
    // The editor's size as the X server has it.
    std::pair<unsigned, unsigned> size(::Window w) const {
        ::Window root;
        int x, y;
        unsigned width = 0, height = 0, border, depth;
        XGetGeometry(dpy, w, &root, &x, &y, &width, &height, &border, &depth);
        return {width, height};
    }
    // Distinct colours in the first 600 pixels of a row of the editor's window: a drawn
    // panel has many.
    size_t colours(::Window w, int y) const {
        constexpr unsigned width = 600;
        XImage* img = XGetImage(dpy, w, 0, y, width, 1, AllPlanes, ZPixmap);
        if (!img) return 0;
        std::set<unsigned long> seen;
        for (unsigned x = 0; x < width; ++x) seen.insert(XGetPixel(img, x, 0));
        XDestroyImage(img);
        return seen.size();
    }
    // The pointer moved to a point of window w, through the server's input.
    void moveTo(::Window w, int x, int y) {
        ::Window c;
        int rx, ry;
        XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rx, &ry, &c);
        XTestFakeMotionEvent(dpy, -1, rx, ry, 0);
        XSync(dpy, False);
    }
    void button(bool down) {
        XTestFakeButtonEvent(dpy, 1, down, 0);
        XSync(dpy, False);
    }
    // A real click at a point of window w.
    void click(::Window w, int x, int y) {
        moveTo(w, x, y);
        button(true);
        button(false);
    }
};

TEST(Editor, PaintsResizesAndAClickReachesTheHost) {
    EditorHost e;
    int ev, er;
    ASSERT_TRUE(XTestQueryExtension(e.dpy, &ev, &er, &ev, &er));
    Window parent(e.dpy, 1400, 735);
    e.open(parent);
    ::Window child = parent.child();
    ASSERT_NE(child, 0u);
    EXPECT_EQ(e.size(child), (std::pair{1400u, 735u}));
    EXPECT_GT(e.colours(child, 100), 20u); // the panel picture
    EXPECT_GT(e.colours(child, 500), 5u);  // the lower area with the plot
    // The host's timers run the editor: the kit's idle tick and the editor's 33 ms timer.
    std::vector<Clock::duration> periods;
    for (auto& t : e.frame.timers) periods.push_back(t.period);
    EXPECT_NE(std::find(periods.begin(), periods.end(), std::chrono::milliseconds(33)),
              periods.end());
    EXPECT_NE(std::find(periods.begin(), periods.end(), std::chrono::milliseconds(30)),
              periods.end());

    // Sizes the host asks for are brought to the fixed aspect ratio.
    struct Case {
        int32 w, h, wantW, wantH;
    };
    const Case cases[] = {{1000, 900, 1000, 525}, {600, 100, 700, 368}, {1600, 1, 1600, 840}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        ViewRect r(0, 0, c.w, c.h);
        ASSERT_EQ(e.view->checkSizeConstraint(&r), kResultOk);
        EXPECT_EQ(r.getWidth(), c.wantW);
        EXPECT_EQ(r.getHeight(), c.wantH);
        XResizeWindow(e.dpy, parent.win, r.getWidth(), r.getHeight());
        ASSERT_EQ(e.view->onSize(&r), kResultOk);
        e.run(80);
        EXPECT_EQ(e.size(child), (std::pair{unsigned(c.wantW), unsigned(c.wantH)}));
        EXPECT_GT(e.colours(child, c.wantH / 8), 20u);
    }

    // Filter 1 pressed with the pointer: the parameter changes and the host gets the edit.
    const double scale = e.size(child).first / 1600.0; // panel units to pixels
    e.click(child, static_cast<int>(920 * scale), static_cast<int>(160 * scale));
    e.run(200);
    const std::vector<vh::Handler::Edit> want = {{0, 3, 0}, {1, 3, 0.5}, {2, 3, 0}};
    EXPECT_EQ(e.v.h.handler.edits, want);
    std::vector<char> state;
    ASSERT_TRUE(vh::getState(e.v.h, state));
    EXPECT_NE(std::string(state.begin(), state.end()).find("\n3=1\n"), std::string::npos);
    e.close();
    e.run(50);
    EXPECT_EQ(parent.child(), 0u); // the editor's window went with the view
    EXPECT_TRUE(e.frame.timers.empty());
    EXPECT_EQ(hostErrors, 0);
}

// Every order of opening, moving and closing, and the host's window going first.
TEST(Editor, LifecycleInEveryOrder) {
    EditorHost e;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Window parent(e.dpy, 1400, 735);
        e.open(parent);
        EXPECT_NE(parent.child(), 0u);
        e.close();
        e.run(30);
        EXPECT_EQ(parent.child(), 0u);
        EXPECT_TRUE(e.frame.timers.empty());
    }

    // Removed and attached again elsewhere: the window moves to the new parent.
    Window first(e.dpy, 1400, 735), second(e.dpy, 1400, 735);
    e.open(first);
    ASSERT_EQ(e.view->removed(), kResultOk);
    ASSERT_EQ(e.view->attached(reinterpret_cast<void*>(second.win), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    e.run(100);
    EXPECT_EQ(first.child(), 0u);
    EXPECT_NE(second.child(), 0u);
    EXPECT_GT(e.colours(second.child(), 100), 20u);
    e.close();

    // The host's window goes before the view is removed; the instance carries on.
    {
        Window gone(e.dpy, 1400, 735);
        e.open(gone);
    }
    e.run(100);
    e.close();
    Window again(e.dpy, 1400, 735);
    e.open(again);
    EXPECT_GT(e.colours(again.child(), 100), 20u);
    e.close();

    // A view made and released without ever being attached.
    e.create();
    e.view.reset();
    EXPECT_TRUE(e.frame.timers.empty());
    EXPECT_EQ(hostErrors, 0);
}

// Without processing the kit flushes the editor's changes on the host's run loop: they reach
// the host there, in order, and a drag over several flushes is one gesture.
TEST(Editor, EditWithoutProcessing) {
    EditorHost e(false);
    Window parent(e.dpy, 1400, 735);
    e.open(parent);
    ::Window child = parent.child();
    const double scale = e.size(child).first / 1600.0;
    auto at = [scale](double units) { return static_cast<int>(units * scale); };
    auto& edits = e.v.h.handler.edits;
    e.click(child, at(920), at(160)); // filter 1
    e.runUntil([&] { return edits.size() >= 3; }, 10000);
    std::vector<char> state;
    ASSERT_TRUE(vh::getState(e.v.h, state));
    EXPECT_NE(std::string(state.begin(), state.end()).find("\n3=1\n"), std::string::npos);
    const std::vector<vh::Handler::Edit> want = {{0, 3, 0}, {1, 3, 0.5}, {2, 3, 0}};
    EXPECT_EQ(e.v.h.handler.edits, want);

    // The balance knob dragged up in steps, each step flushed on its own.
    edits.clear();
    e.moveTo(child, at(770), at(132));
    e.button(true);
    e.runUntil([&] { return !edits.empty(); }, 10000);
    for (int step = 1; step <= 3; ++step) {
        const size_t before = edits.size();
        e.moveTo(child, at(770), at(132) - 10 * step);
        e.runUntil([&] { return edits.size() > before; }, 10000);
    }
    e.button(false);
    e.runUntil([&] { return !edits.empty() && edits.back().kind == 2; }, 10000);
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front(), (vh::Handler::Edit{0, 2, 0}));
    EXPECT_EQ(edits.back(), (vh::Handler::Edit{2, 2, 0}));
    for (size_t i = 1; i + 1 < edits.size(); ++i) {
        EXPECT_EQ(edits[i].kind, 1) << i;
        EXPECT_EQ(edits[i].id, 2u) << i;
        if (i > 1) {
            EXPECT_GT(edits[i].value, edits[i - 1].value) << i;
        }
    }
    EXPECT_GT(edits[edits.size() - 2].value, 0.5); // up from the middle
    std::vector<char> dragged;
    ASSERT_TRUE(vh::getState(e.v.h, dragged));
    EXPECT_NE(dragged, state);
    for (auto t : e.v.h.handler.editThreads) EXPECT_EQ(t, std::this_thread::get_id());
    e.close();
}

// Removed and attached again, ten times over: the editor keeps its size.
TEST(Editor, ReattachKeepsTheSize) {
    EditorHost e;
    Window parent(e.dpy, 1400, 735);
    e.open(parent);
    const auto shown = e.size(parent.child());
    ViewRect first;
    ASSERT_EQ(e.view->getSize(&first), kResultOk);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(e.view->removed(), kResultOk);
        ASSERT_EQ(
            e.view->attached(reinterpret_cast<void*>(parent.win), kPlatformTypeX11EmbedWindowID),
            kResultOk);
        e.run(40);
        EXPECT_EQ(e.size(parent.child()), shown);
    }
    ViewRect last;
    ASSERT_EQ(e.view->getSize(&last), kResultOk);
    EXPECT_EQ(last.getWidth(), first.getWidth());
    EXPECT_EQ(last.getHeight(), first.getHeight());
    e.close();
}

// removed() takes the editor out of the host's window, which the host is about to destroy,
// and attached() puts it back, over many cycles: none of the editor's windows stays in the
// host's window meanwhile, and it comes back mapped at its size, drawn, with its timers
// once in the host's loop.
TEST(Editor, RemovedTakesTheEditorOut) {
    EditorHost e;
    Window parent(e.dpy, 1400, 735);
    e.open(parent);
    const auto shown = e.size(parent.child());
    const size_t timers = e.frame.timers.size();
    for (int round = 0; round < 100 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(e.view->removed(), kResultOk);
        XSync(e.dpy, False);
        EXPECT_EQ(parent.child(), 0u);
        ASSERT_EQ(
            e.view->attached(reinterpret_cast<void*>(parent.win), kPlatformTypeX11EmbedWindowID),
            kResultOk);
        XSync(e.dpy, False);
        const ::Window child = parent.child();
        ASSERT_NE(child, 0u);
        XWindowAttributes a{};
        XGetWindowAttributes(e.dpy, child, &a);
        EXPECT_EQ(a.map_state, IsViewable);
        EXPECT_EQ(e.size(child), shown);
        EXPECT_EQ(e.frame.timers.size(), timers);
    }
    e.run(100);
    EXPECT_GT(e.colours(parent.child(), 100), 20u);
    // Removed for good, then released: nothing of it stays in the host's loop.
    e.close();
    EXPECT_EQ(parent.child(), 0u);
    EXPECT_TRUE(e.frame.timers.empty());
    EXPECT_EQ(hostErrors, 0);
}

// Null pointers from the host: refused, and the view works on.
TEST(Editor, NullArgumentsAreRefused) {
    EditorHost e;
    e.create();
    EXPECT_EQ(e.view->checkSizeConstraint(nullptr), kInvalidArgument);
    EXPECT_EQ(e.view->isPlatformTypeSupported(nullptr), kResultFalse);
    Window parent(e.dpy, 1400, 735);
    e.open(parent);
    EXPECT_EQ(e.view->checkSizeConstraint(nullptr), kInvalidArgument);
    EXPECT_EQ(e.view->isPlatformTypeSupported(nullptr), kResultFalse);
    EXPECT_GT(e.colours(parent.child(), 100), 20u);
    e.close();
}

// Rectangles out to the ends of the int32 range: the sides clamped to the editor's range
// (700x368 to 2600x1365) without overflow; one whose far corner int32 cannot hold is
// refused and stays as it was.
TEST(Editor, SizeConstraintsAtTheEndsOfTheRange) {
    constexpr int32 lo = std::numeric_limits<int32>::min(), hi = std::numeric_limits<int32>::max();
    struct Case {
        const char* what;
        ViewRect given;
        bool fits;
        int32 width, height; // when it fits
    };
    const Case cases[] = {
        {"the whole range", {lo, lo, hi, hi}, true, 2600, 1365},
        {"from the lowest corner", {lo, lo, lo + 10, lo + 10}, true, 700, 368},
        {"too small", {0, 0, 1, 1}, true, 700, 368},
        {"ends before it starts", {100, 100, 0, 0}, true, 700, 368},
        {"up to the highest corner", {hi - 100, 0, hi, 100}, false, 0, 0},
        {"a height past the highest bottom", {0, hi - 10, 1000, hi}, false, 0, 0},
    };
    EditorHost e;
    Window parent(e.dpy, 1400, 735);
    e.open(parent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewRect r = c.given;
        if (c.fits) {
            EXPECT_EQ(e.view->checkSizeConstraint(&r), kResultOk);
            EXPECT_EQ(r.left, c.given.left);
            EXPECT_EQ(r.top, c.given.top);
            EXPECT_EQ(int64_t(r.right) - r.left, c.width);
            EXPECT_EQ(int64_t(r.bottom) - r.top, c.height);
        } else {
            EXPECT_EQ(e.view->checkSizeConstraint(&r), kResultFalse);
            EXPECT_EQ(std::memcmp(&r, &c.given, sizeof r), 0);
        }
    }
    // The host sizes the attached view to the whole range: the largest editor.
    ViewRect whole{lo, lo, hi, hi};
    EXPECT_EQ(e.view->onSize(&whole), kResultOk);
    e.run(50);
    EXPECT_EQ(e.size(parent.child()), (std::pair<unsigned, unsigned>{2600, 1365}));
    ViewRect edge{hi - 100, 0, hi, 100};
    EXPECT_EQ(e.view->onSize(&edge), kResultFalse);
    e.run(50);
    EXPECT_EQ(e.size(parent.child()), (std::pair<unsigned, unsigned>{2600, 1365}));
    e.close();
    EXPECT_EQ(hostErrors, 0);
}

// A host that terminates the instance while it still holds the view: the editor goes with
// the plug-in, no timer of it stays in the host's loop, and the view is released later
// without reaching the plug-in, even after the instance itself is gone. The same for an
// instance released without terminate, for a view given a frame but never attached (its
// frame registered the kit's timers all the same), and for a terminate repeated after the
// kit flushed an edit on the host's run loop.
TEST(Editor, ViewReleasedAfterTerminate) {
    struct Case {
        const char* what;
        bool attached;  // else only given a frame
        bool edited;    // a click while the host does not process, flushed on its run loop
        int terminates; // 0: the instance is released without terminate
        bool removedFirst, instanceReleased;
    };
    const Case cases[] = {
        {"removed, then released", true, false, 1, true, false},
        {"released while attached", true, false, 1, false, false},
        {"released after the instance", true, false, 1, false, true},
        {"instance released without terminate", true, false, 0, false, true},
        {"given a frame, never attached", false, false, 1, false, false},
        {"edited without processing, terminated twice", true, true, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorHost e(!c.edited);
        Window parent(e.dpy, 1400, 735);
        if (c.attached) {
            e.open(parent);
            ASSERT_NE(parent.child(), 0u);
        } else {
            e.create();
            ASSERT_EQ(e.view->setFrame(&e.frame), kResultOk);
            ASSERT_FALSE(e.frame.timers.empty());
        }
        if (c.edited) {
            // Filter 1 clicked; again if a loaded server lost the click.
            const double scale = e.size(parent.child()).first / 1600.0;
            for (int tries = 0; tries < 5 && e.v.h.handler.edits.empty(); ++tries) {
                e.click(parent.child(), static_cast<int>(920 * scale),
                        static_cast<int>(160 * scale));
                e.run(200);
            }
            ASSERT_FALSE(e.v.h.handler.edits.empty());
        }
        if (c.terminates == 0) {
            vh::release(e.v.h);
        } else {
            vh::terminate(e.v.h);
        }
        for (int i = 1; i < c.terminates; ++i) {
            EXPECT_EQ(e.v.h.component->terminate(), kResultOk);
        }
        EXPECT_TRUE(e.frame.timers.empty());
        e.run(100);
        EXPECT_EQ(parent.child(), 0u);
        if (c.removedFirst) {
            EXPECT_EQ(e.view->removed(), kResultOk);
            e.view->setFrame(nullptr);
        }
        if (c.instanceReleased) {
            vh::release(e.v.h);
        }
        ViewRect r;
        EXPECT_EQ(e.view->getSize(&r), kResultFalse);
        e.view.reset();
        EXPECT_EQ(hostErrors, 0);
    }
}

// One editor at a time: while the host holds a view, a second createView returns null and
// the held view goes on working; once it is released, or cut off by terminate, a new one
// comes. The old and the new view released in either order reach no freed memory.
TEST(Editor, OneViewAtATime) {
    EditorHost e;
    Window parent(e.dpy, 1400, 735);
    e.open(parent);
    EXPECT_EQ(e.v.h.controller->createView(sv::ViewType::kEditor), nullptr);
    e.run(50);
    EXPECT_GT(e.colours(parent.child(), 100), 20u);
    e.close();
    e.run(30);

    for (bool oldFirst : {true, false}) {
        SCOPED_TRACE(oldFirst ? "old view released first" : "new view released first");
        e.open(parent);
        IPtr<IPlugView> old = e.view;
        vh::terminate(e.v.h);
        ASSERT_EQ(e.v.h.component->initialize(&e.v.h.app), kResultOk);
        e.v.h.initialized = true;
        IPtr<IPlugView> fresh = owned(e.v.h.controller->createView(sv::ViewType::kEditor));
        ASSERT_TRUE(fresh);
        e.view = fresh;
        fresh.reset();
        if (oldFirst) old.reset();
        e.open(parent);
        EXPECT_GT(e.colours(parent.child(), 100), 20u);
        e.close();
        if (!oldFirst) {
            ViewRect r;
            EXPECT_EQ(old->getSize(&r), kResultFalse);
            old.reset();
        }
        e.run(30);
        EXPECT_TRUE(e.frame.timers.empty());
    }
    EXPECT_EQ(hostErrors, 0);
}

} // namespace

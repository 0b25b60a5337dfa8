// The editor through the kit: the view embedded as an X11 child of a host window, its timers
// driven by the host's run loop, a real pointer click through XTest, and every order of
// opening, moving and closing the view that the CLAP lifecycle tests use.
#include "vst3_fixture.h"

#include "tests/common/wait_for.h"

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

// The longest wait for something asynchronous: a loaded machine (the sanitizer builds on two
// busy cores) can take many ticks to deliver a fake pointer event or a redraw.
constexpr std::chrono::seconds PATIENCE{20};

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
    int fired = 0; // timer handlers fired so far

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

    // Fires the timers that are due.
    void fireDue() {
        const auto now = Clock::now();
        // A handler may register or unregister timers: fire from a copy.
        std::vector<IPtr<Linux::ITimerHandler>> due;
        for (auto& t : timers)
            if (t.next <= now) {
                t.next = now + t.period;
                due.push_back(t.handler);
            }
        for (auto& h : due) h->onTimer();
        fired += static_cast<int>(due.size());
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
        EXPECT_TRUE(runUntil([&] { return drawn(parent.child()); }))
            << "the editor was not drawn in the host's window";
    }
    void close() {
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view.reset();
    }
    // The UI loop, with the audio side running (silent blocks), until done() holds, for
    // PATIENCE at most; whether it held.
    template <class P> bool runUntil(P done) {
        std::vector<float> zero(512), l(512), r(512);
        float* in[2] = {zero.data(), zero.data()};
        float* out[2] = {l.data(), r.data()};
        return zvtest::waitFor(
            [&] {
                frame.fireDue();
                XSync(dpy, False);
                if (v.h.processing) vh::process(v.h, in, out, 512);
                return done();
            },
            PATIENCE);
    }
    // The UI loop until the host's timers have fired n more times: the editor's own ticks, a
    // count that a loaded machine only slows down.
    void runTicks(int n) {
        const int until = frame.fired + n;
        EXPECT_TRUE(runUntil([&] { return frame.fired >= until; }))
            << "the host's timers did not fire " << n << " times";
    }
    // The editor's window drawn: a panel picture has many colours.
    bool drawn(::Window w) const { return w != 0 && colours(w, 100) > 20; }
    // Until the editor's window has left the host's window.
    void expectGone(const Window& parent) {
        EXPECT_TRUE(runUntil([&] { return parent.child() == 0; }))
            << "the editor's window stayed in the host's window";
    }
    // Until the editor's window has the size.
    void expectSize(const Window& parent, unsigned width, unsigned height) {
        const std::pair want{width, height};
        EXPECT_TRUE(runUntil([&] { return size(parent.child()) == want; }))
            << "the editor is " << size(parent.child()).first << "x" << size(parent.child()).second
            << ", not " << width << "x" << height;
    }
    // The editor's size as the X server has it.
    std::pair<unsigned, unsigned> size(::Window w) const {
        ::Window root;
        int x, y;
        unsigned width = 0, height = 0, border, depth;
        if (w == 0) return {0, 0};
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

// The balance knob (parameter 2) dragged up with the pointer a step at a time; each call waits
// until its edit has reached the host and says whether it did.
struct BalanceDrag {
    EditorHost& e;
    ::Window child;
    int x = 0, y = 0, steps = 0;
    BalanceDrag(EditorHost& host, const Window& parent) : e(host), child(parent.child()) {
        const double scale = e.size(child).first / 1600.0;
        x = static_cast<int>(770 * scale);
        y = static_cast<int>(132 * scale);
    }
    std::vector<vh::Handler::Edit>& edits() { return e.v.h.handler.edits; }
    bool press() {
        const size_t before = edits().size();
        e.moveTo(child, x, y);
        e.button(true);
        return e.runUntil([&] { return edits().size() > before; });
    }
    bool step() {
        const size_t before = edits().size();
        e.moveTo(child, x, y - 10 * ++steps);
        return e.runUntil([&] { return edits().size() > before; });
    }
    bool release() {
        const size_t before = edits().size();
        e.button(false);
        return e.runUntil([&] { return edits().size() > before && edits().back().kind == 2; });
    }
};

// One gesture on a parameter: beginEdit, at least `performs` performEdits, endEdit.
::testing::AssertionResult oneGesture(const std::vector<vh::Handler::Edit>& edits, sv::ParamID id,
                                      size_t performs) {
    if (edits.size() < performs + 2)
        return ::testing::AssertionFailure() << edits.size() << " edits";
    if (!(edits.front() == vh::Handler::Edit{0, id, 0}))
        return ::testing::AssertionFailure() << "no beginEdit first";
    if (!(edits.back() == vh::Handler::Edit{2, id, 0}))
        return ::testing::AssertionFailure() << "no endEdit last";
    for (size_t i = 1; i + 1 < edits.size(); ++i)
        if (edits[i].kind != 1 || edits[i].id != id)
            return ::testing::AssertionFailure() << "edit " << i << " is no performEdit of " << id;
    return ::testing::AssertionSuccess();
}

// The text of a parameter's value in a saved state ("2=0.25" gives "0.25").
std::string stateValue(const std::vector<char>& state, sv::ParamID id) {
    const std::string s = "\n" + std::string(state.begin(), state.end());
    const std::string key = "\n" + std::to_string(id) + "=";
    const size_t at = s.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return s.substr(from, s.find('\n', from) - from);
}
std::string savedValue(vh::Host& h, sv::ParamID id) {
    std::vector<char> state;
    EXPECT_TRUE(vh::getState(h, state));
    return stateValue(state, id);
}
// What a fresh instance saves for a parameter after the host's edit to a normalised value.
std::string savedAfterEdit(sv::ParamID id, double normalized) {
    VInst v;
    EXPECT_EQ(v.h.controller->setParamNormalized(id, normalized), kResultOk);
    return savedValue(v.h, id);
}

void setProcessing(vh::Host& h, bool on) {
    ASSERT_EQ(h.processor->setProcessing(on), kResultOk);
    h.processing = on;
}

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
        e.expectSize(parent, c.wantW, c.wantH);
        EXPECT_TRUE(e.runUntil([&] { return e.colours(child, c.wantH / 8) > 20; }))
            << "not drawn at the new size";
    }

    // Filter 1 pressed with the pointer: the parameter changes and the host gets the edit.
    const double scale = e.size(child).first / 1600.0; // panel units to pixels
    e.click(child, static_cast<int>(920 * scale), static_cast<int>(160 * scale));
    const std::vector<vh::Handler::Edit> want = {{0, 3, 0}, {1, 3, 0.5}, {2, 3, 0}};
    EXPECT_TRUE(e.runUntil([&] { return e.v.h.handler.edits.size() >= want.size(); }))
        << "the click's edits did not reach the host";
    EXPECT_EQ(e.v.h.handler.edits, want);
    std::vector<char> state;
    ASSERT_TRUE(vh::getState(e.v.h, state));
    EXPECT_NE(std::string(state.begin(), state.end()).find("\n3=1\n"), std::string::npos);
    e.close();
    e.expectGone(parent); // the editor's window went with the view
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
        e.expectGone(parent);
        EXPECT_TRUE(e.frame.timers.empty());
    }

    // Removed and attached again elsewhere: the window moves to the new parent.
    Window first(e.dpy, 1400, 735), second(e.dpy, 1400, 735);
    e.open(first);
    ASSERT_EQ(e.view->removed(), kResultOk);
    ASSERT_EQ(e.view->attached(reinterpret_cast<void*>(second.win), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    e.expectGone(first);
    EXPECT_TRUE(e.runUntil([&] { return e.drawn(second.child()); }))
        << "the editor was not drawn in its new parent";
    e.close();

    // The host's window goes before the view is removed; the instance carries on.
    {
        Window gone(e.dpy, 1400, 735);
        e.open(gone);
    }
    e.runTicks(10); // the editor's timers run on without its window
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
    EXPECT_TRUE(e.runUntil([&] { return edits.size() >= 3; }))
        << "the click's edits did not reach the host";
    std::vector<char> state;
    ASSERT_TRUE(vh::getState(e.v.h, state));
    EXPECT_NE(std::string(state.begin(), state.end()).find("\n3=1\n"), std::string::npos);
    const std::vector<vh::Handler::Edit> want = {{0, 3, 0}, {1, 3, 0.5}, {2, 3, 0}};
    EXPECT_EQ(e.v.h.handler.edits, want);

    // The balance knob dragged up in steps, each step flushed on its own.
    edits.clear();
    BalanceDrag drag(e, parent);
    EXPECT_TRUE(drag.press()) << "no beginEdit";
    for (int step = 1; step <= 3; ++step) EXPECT_TRUE(drag.step()) << "no performEdit " << step;
    // The host's edit of the knob the user holds: the drag wins in the plug-in too.
    const std::string held = savedValue(e.v.h, 2);
    ASSERT_EQ(e.v.h.controller->setParamNormalized(2, 0.125), kResultOk);
    EXPECT_EQ(savedValue(e.v.h, 2), held);
    EXPECT_TRUE(drag.release()) << "no endEdit";
    ASSERT_TRUE(oneGesture(edits, 2, 1));
    for (size_t i = 2; i + 1 < edits.size(); ++i)
        EXPECT_GT(edits[i].value, edits[i - 1].value) << i;
    EXPECT_GT(edits[edits.size() - 2].value, 0.5); // up from the middle
    std::vector<char> dragged;
    ASSERT_TRUE(vh::getState(e.v.h, dragged));
    EXPECT_NE(dragged, state);
    for (auto t : e.v.h.handler.editThreads) EXPECT_EQ(t, std::this_thread::get_id());
    e.close();
}

// A drag of the balance knob while processing starts or stops, the instance is deactivated, or
// it is terminated and initialised again: the host gets one gesture, beginEdit to endEdit with
// every value between, and afterwards its queue points and edits of that parameter reach the
// plug-in again.
TEST(Editor, ADragAcrossAChangeOfProcessing) {
    enum Change { START, STOP, STOP_AND_DEACTIVATE, TERMINATE_AND_INITIALIZE };
    struct Case {
        const char* what;
        bool processingAtPress; // else active, not processing
        Change change;          // after the first step of the drag
    };
    const Case cases[] = {
        {"pressed while stopped, released while processing", false, START},
        {"pressed while processing, released while stopped", true, STOP},
        {"pressed while processing, released while inactive", true, STOP_AND_DEACTIVATE},
        {"terminated and initialised again while held", true, TERMINATE_AND_INITIALIZE},
    };
    constexpr double AUTOMATED = 0.875, EDITED = 0.125;
    const std::string automated = savedAfterEdit(2, AUTOMATED), edited = savedAfterEdit(2, EDITED);
    // A case that fails stops there; the next ones still run.
    auto oneCase = [&](const Case& c) {
        EditorHost e; // active and processing
        vh::Host& h = e.v.h;
        if (!c.processingAtPress) setProcessing(h, false);
        Window parent(e.dpy, 1400, 735);
        e.open(parent);
        // A host's edit before the drag, which the drag then overtakes; while blocks run, it
        // waits for the next.
        if (h.processing) {
            ASSERT_EQ(silentBlock(h), kResultOk);
        }
        ASSERT_EQ(h.controller->setParamNormalized(2, EDITED), kResultOk);
        auto& edits = h.handler.edits;
        edits.clear();
        BalanceDrag drag(e, parent);
        ASSERT_TRUE(drag.press()) << "no beginEdit";
        EXPECT_TRUE(drag.step()) << "no performEdit before the change";
        switch (c.change) {
        case START:
            setProcessing(h, true);
            break;
        case STOP:
            setProcessing(h, false);
            break;
        case STOP_AND_DEACTIVATE:
            setProcessing(h, false);
            ASSERT_EQ(h.component->setActive(false), kResultOk);
            h.active = false;
            break;
        case TERMINATE_AND_INITIALIZE:
            vh::terminate(h);
            ASSERT_EQ(h.component->initialize(&h.app), kResultOk);
            h.initialized = true;
            ASSERT_EQ(h.controller->setComponentHandler(&h.handler), kResultOk);
            break;
        }
        if (c.change == TERMINATE_AND_INITIALIZE) {
            e.button(false); // the view is cut off: the gesture went with the plug-in
        } else {
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE(drag.step()) << "no performEdit after the change";
            EXPECT_TRUE(drag.release()) << "no endEdit";
            EXPECT_TRUE(oneGesture(edits, 2, 3));
            EXPECT_NE(savedValue(h, 2), edited) << "the host's older edit was saved over the drag";
        }

        if (!h.active) {
            ASSERT_TRUE(vh::start(h, 48000, 512));
        } else if (!h.processing) {
            setProcessing(h, true);
        }
        vh::Changes point;
        point.set(2, AUTOMATED);
        ASSERT_EQ(silentBlock(h, &point.list), kResultOk);
        EXPECT_EQ(savedValue(h, 2), automated) << "the host's queue point did not arrive";
        vh::stop(h);
        ASSERT_EQ(h.controller->setParamNormalized(2, EDITED), kResultOk);
        EXPECT_EQ(savedValue(h, 2), edited) << "the host's edit did not arrive";
        e.close();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oneCase(c);
    }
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
        e.expectSize(parent, shown.first, shown.second);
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
    EXPECT_TRUE(e.runUntil([&] { return e.drawn(parent.child()); }))
        << "the editor was not drawn after the last attach";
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
// refused and stays as it was, by checkSizeConstraint and getSize alike, and a refused onSize
// leaves the view's size as it was, also for the next attach.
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
            EXPECT_EQ(e.view->getSize(&r), kResultFalse);
            EXPECT_EQ(std::memcmp(&r, &c.given, sizeof r), 0);
        }
    }
    // The host sizes the attached view to the whole range: the largest editor.
    ViewRect whole{lo, lo, hi, hi};
    EXPECT_EQ(e.view->onSize(&whole), kResultOk);
    e.expectSize(parent, 2600, 1365);
    ViewRect edge{hi - 100, 0, hi, 100};
    EXPECT_EQ(e.view->onSize(&edge), kResultFalse);
    e.expectSize(parent, 2600, 1365);
    // getSize would set the view's rectangle anew: only after the next attach.
    ASSERT_EQ(e.view->removed(), kResultOk);
    ASSERT_EQ(e.view->attached(reinterpret_cast<void*>(parent.win), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    e.expectSize(parent, 2600, 1365);
    ViewRect now;
    ASSERT_EQ(e.view->getSize(&now), kResultOk);
    EXPECT_EQ(now.getWidth(), 2600);
    EXPECT_EQ(now.getHeight(), 1365);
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
            // Filter 1 clicked.
            const double scale = e.size(parent.child()).first / 1600.0;
            e.click(parent.child(), static_cast<int>(920 * scale), static_cast<int>(160 * scale));
            ASSERT_TRUE(e.runUntil([&] { return !e.v.h.handler.edits.empty(); }))
                << "the click's edits did not reach the host";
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
        e.expectGone(parent);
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
    e.runTicks(10);
    EXPECT_TRUE(e.drawn(parent.child())); // the held view works on
    e.close();
    e.expectGone(parent);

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
        e.expectGone(parent);
        EXPECT_TRUE(e.frame.timers.empty());
    }
    EXPECT_EQ(hostErrors, 0);
}

} // namespace

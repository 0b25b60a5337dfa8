// zhost gui: opens the plug-in's editor in a top-level window of the host's own.
//
// The host keeps an X connection of its own for its window; the plug-in opens
// its own. Every 33 ms the host processes one block of a generated signal (so
// the meters and the status line move) and fires the plug-in's timers.
#include "host/gui.h"
#include "editor/size.h"
#include "host/cli.h"
#include "host/gui_shot.h"
#include "product/limits.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const NOTES =
    "  Without --screenshot the editor stays open until its window is closed.\n"
    "  --size sets the editor size as given, without the aspect rule.\n";

constexpr double RATE = 48000;
constexpr uint32_t BLOCK = 48 * EDITOR_TICK_MS; // one tick of audio at RATE

struct Options {
    std::string plugin, screenshot;
    zh::ParamSets sets;
    uint32_t width = 0, height = 0; // 0: the editor's own size
    long ticks = 20;
};

// WxH (or WXH), each side a whole decimal count up to the longest the editor draws.
bool parseSize(const char* arg, uint32_t& w, uint32_t& h) {
    const char* x = std::strpbrk(arg, "xX");
    if (!x) return false;
    const std::string width(arg, x);
    uint64_t a = 0, b = 0;
    if (!zh::parseCount(width.c_str(), 1, zlgui::MAX_SIDE, a) ||
        !zh::parseCount(x + 1, 1, zlgui::MAX_SIDE, b))
        return false;
    w = static_cast<uint32_t>(a);
    h = static_cast<uint32_t>(b);
    return true;
}

bool parse(int argc, char** argv, Options& o) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--set" && more) {
            if (!zh::addSet(argv[++i], o.sets)) return false;
        } else if (a == "--size" && more) {
            if (!parseSize(argv[++i], o.width, o.height)) {
                std::fprintf(stderr, "zhost: --size wants WxH, got %s\n", argv[i]);
                return false;
            }
        } else if (a == "--screenshot" && more) {
            o.screenshot = argv[++i];
        } else if (a == "--ticks" && more) {
            uint64_t ticks = 0;
            if (!zh::parseCount(argv[++i], 1, 100000, ticks)) {
                std::fprintf(stderr, "zhost: --ticks wants a count from 1 to 100000, got %s\n",
                             argv[i]);
                return false;
            }
            o.ticks = static_cast<long>(ticks);
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "zhost: unknown or incomplete option %s\n", a.c_str());
            return false;
        } else {
            o.plugin = a;
            ++positional;
        }
    }
    return positional == 1;
}

// The host's own X errors (a capture of a window partly off screen) are
// reported, never fatal. The plug-in's trap hands them on to this handler.
int onHostError(Display* d, XErrorEvent* e) {
    char text[128] = {};
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::fprintf(stderr, "zhost: X error: %s (request %d)\n", text, e->request_code);
    return 0;
}

// Three steady tones, so that both drive meters show something.
struct Signal {
    std::vector<float> left, right, outL, outR;
    double t = 0;

    Signal() : left(BLOCK), right(BLOCK), outL(BLOCK), outR(BLOCK) {}
    void next() {
        constexpr double TWO_PI = 6.283185307179586;
        for (uint32_t i = 0; i < BLOCK; ++i, t += 1 / RATE) {
            double lo = std::sin(TWO_PI * 110 * t), mid = std::sin(TWO_PI * 1000 * t);
            double hi = std::sin(TWO_PI * 6000 * t);
            left[i] = static_cast<float>(0.3 * lo + 0.2 * mid + 0.1 * hi);
            right[i] = static_cast<float>(0.3 * lo + 0.1 * mid + 0.2 * hi);
        }
    }
};

// A server that regenerates when its last client leaves (Xvfb without
// -noreset) refuses connections for a moment; like a patient host, try again.
template <class F> bool retry(F attempt) {
    for (int i = 0; i < 50; ++i) {
        if (attempt()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Everything a session holds, released in the order a host releases it: the
// editor and the window first, the plug-in and its module (plug) last.
struct Session {
    zh::Loaded plug;
    Display* dpy = nullptr;
    Window win = 0;
    bool guiCreated = false;

    ~Session() {
        if (guiCreated) {
            plug.inst.gui->hide(plug.inst.plugin);
            plug.inst.gui->destroy(plug.inst.plugin);
        }
        if (win) XDestroyWindow(dpy, win);
        if (dpy) XCloseDisplay(dpy);
    }
};

void applySets(zh::Instance& in, const Options& o) {
    if (o.sets.empty()) return;
    zh::InEvents events;
    for (auto& [id, value] : o.sets) events.paramValue(id, value);
    zh::OutEvents out;
    in.params->flush(in.plugin, &events.list, &out.list);
}

// One 33 ms step: a block of audio, then every timer of the plug-in once.
void tick(zh::Instance& in, Signal& sig) {
    sig.next();
    float* ins[2] = {sig.left.data(), sig.right.data()};
    float* outs[2] = {sig.outL.data(), sig.outR.data()};
    zh::OutEvents events; // the editor's changes; this host keeps no automation
    zh::process(in, ins, 2, outs, 2, BLOCK, nullptr, &events);
    zh::idle(in);
}

// Handles the host window's events; false once the user closed it.
bool hostEvents(Session& s, Atom wmDelete, uint32_t& w, uint32_t& h) {
    while (XPending(s.dpy) > 0) {
        XEvent ev;
        XNextEvent(s.dpy, &ev);
        if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == wmDelete)
            return false;
        if (ev.type == ConfigureNotify && ev.xconfigure.window == s.win &&
            (static_cast<uint32_t>(ev.xconfigure.width) != w ||
             static_cast<uint32_t>(ev.xconfigure.height) != h)) {
            w = static_cast<uint32_t>(ev.xconfigure.width);
            h = static_cast<uint32_t>(ev.xconfigure.height);
            s.plug.inst.gui->set_size(s.plug.inst.plugin, w, h);
        }
    }
    return true;
}

} // namespace

const char* const GUI_USAGE = "zhost gui PLUGIN.clap [--set ID=VALUE ...] [--size WxH] "
                              "[--screenshot FILE.png [--ticks N]]\n";

int runGui(int argc, char** argv) {
    using zh::fail;
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: %s%s", GUI_USAGE, NOTES);
        return 2;
    }
    Session s;
    std::string err;
    if (!zh::openPlugin(s.plug, o.plugin, err)) return fail(err);
    zh::Instance& in = s.plug.inst;
    // A refused option is told before a window opens, also without a display.
    if (!zh::setsNameParams(in, o.sets)) return 2;
    if (!retry([&] { return (s.dpy = XOpenDisplay(nullptr)) != nullptr; }))
        return fail("cannot open the X display (is DISPLAY set?)");
    XSetErrorHandler(onHostError);

    if (!in.gui) return fail("the plug-in has no editor");
    if (!in.gui->is_api_supported(in.plugin, CLAP_WINDOW_API_X11, false))
        return fail("the plug-in's editor does not embed in X11");
    applySets(in, o);
    if (!zh::activate(in, RATE, 1, BLOCK) || !zh::start(in)) return fail("activation failed");

    if (!retry([&] { return in.gui->create(in.plugin, CLAP_WINDOW_API_X11, false); }))
        return fail("the editor cannot be created");
    s.guiCreated = true;
    uint32_t w = 0, h = 0;
    if (o.width) {
        w = o.width;
        h = o.height;
    } else {
        in.gui->get_size(in.plugin, &w, &h);
    }

    const int screen = DefaultScreen(s.dpy);
    s.win = XCreateSimpleWindow(s.dpy, RootWindow(s.dpy, screen), 0, 0, w, h, 0,
                                BlackPixel(s.dpy, screen), BlackPixel(s.dpy, screen));
    XStoreName(s.dpy, s.win, "Zolvane 34 Tilt");
    Atom wmDelete = XInternAtom(s.dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(s.dpy, s.win, &wmDelete, 1);
    XSelectInput(s.dpy, s.win, StructureNotifyMask);
    int compositeEvent, compositeError;
    if (!o.screenshot.empty() &&
        XCompositeQueryExtension(s.dpy, &compositeEvent, &compositeError)) {
        // The window and the editor in it draw into a copy of their own, which
        // a capture reads even where other windows cover it or off the screen.
        XCompositeRedirectWindow(s.dpy, s.win, CompositeRedirectAutomatic);
    }
    XMapWindow(s.dpy, s.win);
    XSync(s.dpy, False);

    clap_window parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = s.win;
    if (o.width) in.gui->set_size(in.plugin, w, h);
    if (!in.gui->set_parent(in.plugin, &parent)) return fail("the editor refused the window");
    in.gui->show(in.plugin);
    if (in.host->timers.empty()) std::fprintf(stderr, "zhost: the editor registered no timer\n");

    Signal sig;
    if (!o.screenshot.empty()) {
        for (long i = 0; i < o.ticks; ++i) {
            hostEvents(s, wmDelete, w, h);
            tick(in, sig);
        }
        XSync(s.dpy, False);
        zh::OutputFile out;
        if (!zh::openOutput(out, o.screenshot, err) || !saveWindowPng(s.dpy, s.win, out, err) ||
            !zh::commitOutput(out, err))
            return fail(err);
        // Standard output that carries the picture carries nothing else.
        std::fprintf(out.isStdout ? stderr : stdout, "wrote %s (%u x %u)\n", o.screenshot.c_str(),
                     w, h);
        return 0;
    }
    auto next = std::chrono::steady_clock::now();
    while (hostEvents(s, wmDelete, w, h)) {
        tick(in, sig);
        next += std::chrono::milliseconds(EDITOR_TICK_MS);
        std::this_thread::sleep_until(next);
    }
    return 0;
}

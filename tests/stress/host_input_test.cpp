// Bad input from the host, end to end: the built module loaded with dlopen and reached only
// through the C interface, given ids far out of range, missing lists and buffers, activation
// maxima at the edges, state streams that fail or trickle, and gui calls in any order from
// hosts that lack the timer or the params service.
//
// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "editor/size.h"
#include "host/hostlib.h"
#include "tests/common/counting_host.h"
#include "tests/common/process_block.h"
#include "tests/editor/font_reset.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Module {
    zh::Module m;
    Module() {
        std::string err;
        EXPECT_TRUE(zh::load(m, ZV_MODULE_PATH, err)) << err;
    }
    ~Module() { zh::unload(m); }
};

struct Inst {
    zvtest::CountingHost host;
    zh::Instance in;
    const clap_plugin* pl = nullptr;

    explicit Inst(const Module& mod, bool timers = true, bool params = true) {
        host.offerTimers = timers;
        host.offerParams = params;
        std::string err;
        EXPECT_TRUE(zh::create(in, mod.m, host, "", err)) << err;
        pl = in.plugin;
    }
    ~Inst() { zh::destroy(in); }

    std::string state() {
        std::vector<uint8_t> b;
        EXPECT_TRUE(zh::saveState(in, b));
        return {b.begin(), b.end()};
    }
};

std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// Every id-taking function with ids and indexes far past the tables: false or null, and the
// host's record untouched. Events with such ids change nothing.
TEST(HostInput, IdsAndIndexesFarOutOfRange) {
    Module mod;
    Inst i(mod);
    const clap_plugin_params* P = i.in.params;
    const std::string before = i.state();
    for (uint32_t id : {9u, 10u, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu}) {
        SCOPED_TRACE(id);
        clap_param_info info;
        std::memset(&info, 0x5a, sizeof info);
        EXPECT_FALSE(P->get_info(i.pl, id, &info));
        EXPECT_EQ(info.id, 0x5a5a5a5au);
        double v = 42;
        EXPECT_FALSE(P->get_value(i.pl, id, &v));
        EXPECT_FALSE(P->text_to_value(i.pl, id, "1", &v));
        EXPECT_EQ(v, 42);
        char text[16] = "keep";
        EXPECT_FALSE(P->value_to_text(i.pl, id, 1, text, sizeof text));
        EXPECT_STREQ(text, "keep");
        clap_audio_port_info port;
        std::memset(&port, 0x77, sizeof port);
        EXPECT_FALSE(i.in.ports->get(i.pl, id, true, &port));
        EXPECT_FALSE(i.in.ports->get(i.pl, id, false, &port));
        EXPECT_EQ(port.id, 0x77777777u);
        EXPECT_EQ(mod.m.factory->get_plugin_descriptor(mod.m.factory, id), nullptr);
        clap_audio_port_configuration_request r[2] = {{true, id, 1, nullptr, nullptr},
                                                      {false, 0, id, nullptr, nullptr}};
        EXPECT_FALSE(i.in.cap->can_apply_configuration(i.pl, r, 1));
        EXPECT_FALSE(i.in.cap->apply_configuration(i.pl, r, 1));
        EXPECT_FALSE(i.in.cap->apply_configuration(i.pl, r + 1, 1));
        zh::InEvents ev;
        ev.paramValue(id, 0.5);
        P->flush(i.pl, &ev.list, nullptr);
    }
    clap_audio_port_info port{};
    ASSERT_TRUE(i.in.ports->get(i.pl, 0, true, &port));
    EXPECT_EQ(port.channel_count, 2u);
    EXPECT_EQ(i.state(), before);
}

// Lists and buffers a host may leave out. No input buffer: every output buffer is silent. An
// input without sample pointers, or announcing no channel, reads as silence; an output
// without them is not written; a second output buffer is left alone by a processed block.
TEST(HostInput, MissingListsAndBuffers) {
    Module mod;
    Inst a(mod), b(mod); // b hears plain silence in plain stereo: the reference
    ASSERT_TRUE(zh::activate(a.in, 48000, 1, 256) && zh::start(a.in));
    ASSERT_TRUE(zh::activate(b.in, 48000, 1, 256) && zh::start(b.in));
    const uint32_t n = 256;
    enum Input { NONE, NO_POINTERS, NO_CHANNELS, NULL_LIST, NULL_CHANNELS };
    struct Case {
        const char* name;
        Input input;
        bool nullEvents;
    };
    const Case cases[] = {
        {"no input buffer", NONE, false},
        {"input buffer without sample pointers", NO_POINTERS, false},
        {"input buffer of no channels", NO_CHANNELS, true},
        {"input list pointer null", NULL_LIST, true},
        {"input channels with null sample pointers", NULL_CHANNELS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out[4], zeros(n, 0.0f), ref[2];
        float* op[4];
        for (int k = 0; k < 4; ++k) {
            out[k].assign(n, 7.0f);
            op[k] = out[k].data();
        }
        float* none[2] = {nullptr, nullptr};
        clap_audio_buffer ib{c.input == NO_CHANNELS || c.input == NULL_CHANNELS ? none : nullptr,
                             nullptr, c.input == NO_CHANNELS ? 0u : 2u, 0, 0};
        clap_audio_buffer ob[2] = {{op, nullptr, 2, 0, 0}, {op + 2, nullptr, 2, 0, 0}};
        zh::InEvents ev;
        clap_process pr =
            block::make(n, c.input == NONE || c.input == NULL_LIST ? nullptr : &ib,
                        c.input == NONE ? 0 : 1, ob, 2, c.nullEvents ? nullptr : &ev.list);
        EXPECT_EQ(a.pl->process(a.pl, &pr), CLAP_PROCESS_CONTINUE);

        // The reference gets the same block with plain silence wherever a has an input.
        for (int k = 0; k < 2; ++k) ref[k].assign(n, 7.0f);
        float* zp[2] = {zeros.data(), zeros.data()};
        float* rp[2] = {ref[0].data(), ref[1].data()};
        clap_audio_buffer zb{zp, nullptr, 2, 0, 0}, rb{rp, nullptr, 2, 0, 0};
        clap_process pb = pr;
        if (pr.audio_inputs) pb.audio_inputs = &zb;
        pb.audio_outputs = &rb;
        pb.audio_outputs_count = 1;
        b.pl->process(b.pl, &pb);
        if (!pr.audio_inputs) {
            for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], zeros) << "output " << k;
        } else {
            EXPECT_EQ(out[0], ref[0]);
            EXPECT_EQ(out[1], ref[1]);
            EXPECT_EQ(out[2], std::vector<float>(n, 7.0f)) << "second output buffer";
        }
        // An output buffer without sample pointers takes nothing, and nothing breaks.
        // Nor does one whose channels have no sample pointers, or only some of them.
        float* half[2] = {op[0], nullptr};
        clap_audio_buffer bare[] = {
            {nullptr, nullptr, 2, 0, 0}, {none, nullptr, 2, 0, 0}, {half, nullptr, 2, 0, 0}};
        for (clap_audio_buffer& o : bare) {
            pr.audio_outputs = &o;
            pr.audio_outputs_count = 1;
            EXPECT_EQ(a.pl->process(a.pl, &pr), CLAP_PROCESS_CONTINUE);
            b.pl->process(b.pl, &pb);
        }
    }
}

// Blocks of no frames may carry no sample memory at all, also on the paths that silence the
// outputs (inactive, no input buffer). Under UBSan a zeroing of such null channels shows.
TEST(HostInput, ZeroFrameBlocksWithoutSampleMemory) {
    Module mod;
    Inst i(mod);
    float* none[2] = {nullptr, nullptr};
    clap_audio_buffer ib{none, nullptr, 2, 0, 0}, ob{none, nullptr, 2, 0, 0};
    clap_process pr = block::make(0, &ib, 1, &ob, 1);
    EXPECT_EQ(i.pl->process(i.pl, &pr), CLAP_PROCESS_CONTINUE); // not yet active
    ASSERT_TRUE(zh::activate(i.in, 48000, 1, 64) && zh::start(i.in));
    EXPECT_EQ(i.pl->process(i.pl, &pr), CLAP_PROCESS_CONTINUE);
    pr.audio_inputs_count = 0;
    EXPECT_EQ(i.pl->process(i.pl, &pr), CLAP_PROCESS_CONTINUE);
}

// Whatever maximum block the host announces (none, one, 16384, or one that wraps the
// scratch size past 32 bits) the output of the same blocks is the same.
TEST(HostInput, ActivationMaximaAtTheEdges) {
    Module mod;
    const uint32_t sizes[] = {1, 16, 17, 300, 4096, 16384, 5, 0, 1000};
    std::vector<float> in;
    for (uint32_t s : sizes) {
        std::vector<float> part = noise(s, s);
        in.insert(in.end(), part.begin(), part.end());
    }
    auto render = [&](uint32_t minFrames, uint32_t maxFrames) {
        Inst i(mod);
        EXPECT_TRUE(zh::activate(i.in, 48000, minFrames, maxFrames));
        EXPECT_TRUE(zh::start(i.in));
        std::vector<float> out(in.size(), 7.0f);
        size_t pos = 0;
        for (uint32_t s : sizes) {
            float* ip[1] = {in.data() + pos};
            float* op[1] = {out.data() + pos};
            EXPECT_EQ(zh::process(i.in, ip, 1, op, 1, s), CLAP_PROCESS_CONTINUE);
            pos += s;
        }
        return out;
    };
    const std::vector<float> ref = render(1, 16384);
    for (float v : ref) ASSERT_TRUE(std::isfinite(v));
    struct Case {
        uint32_t min, max;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {64, 1}, {1, 0xffffffffu}, {0xffffffffu, 0xfffffff0u}};
    for (const Case& c : cases) EXPECT_EQ(render(c.min, c.max), ref) << c.min << " " << c.max;
}

// Streams that fail half-way or move one byte per call.
TEST(HostInput, StateStreamsThatFailOrTrickle) {
    Module mod;
    Inst i(mod);
    zh::InEvents ev;
    ev.paramValue(0, 1.25);
    ev.paramValue(6, 1234.5);
    i.in.params->flush(i.pl, &ev.list, nullptr);
    const std::string full = i.state();

    struct Sink {
        std::string bytes;
        size_t limit;   // bytes accepted before the stream fails
        int64_t failed; // what a write returns once it fails
    };
    auto write = [](const clap_ostream* s, const void* buf, uint64_t) -> int64_t {
        auto* k = static_cast<Sink*>(s->ctx);
        if (k->bytes.size() >= k->limit) return k->failed;
        k->bytes.push_back(*static_cast<const char*>(buf));
        return 1;
    };
    const Sink sinks[] = {{"", SIZE_MAX, 0}, {"", 7, -1}, {"", 0, 0}, {"", 30, 0}};
    for (Sink k : sinks) {
        clap_ostream os{&k, write};
        EXPECT_EQ(i.in.state->save(i.pl, &os), k.limit == SIZE_MAX) << k.limit;
        EXPECT_EQ(k.bytes, full.substr(0, k.limit)) << k.limit;
    }

    // A read that fails part of the way through a line is no state: nothing changes.
    struct Source {
        std::string text;
        size_t pos, failAt;
    };
    auto read = [](const clap_istream* s, void* buf, uint64_t size) -> int64_t {
        auto* src = static_cast<Source*>(s->ctx);
        if (src->pos >= src->failAt) return -1;
        if (src->pos >= src->text.size() || size == 0) return 0;
        static_cast<char*>(buf)[0] = src->text[src->pos++];
        return 1;
    };
    for (size_t failAt : {size_t(0), size_t(5), size_t(9)}) {
        Source src{"0=2\n1=5\n8=3\n", 0, failAt};
        clap_istream is{&src, read};
        EXPECT_FALSE(i.in.state->load(i.pl, &is)) << failAt;
        EXPECT_EQ(i.state(), full) << failAt;
    }
    Source whole{"0=2\n1=5\n8=3\n", 0, SIZE_MAX};
    clap_istream is{&whole, read};
    EXPECT_TRUE(i.in.state->load(i.pl, &is));
    EXPECT_EQ(i.state(), "0=2\n1=5\n2=0\n3=0\n4=0\n5=0\n6=847.13\n7=-10\n8=3\n");
}

// The host's own X connection and window, with a handler that counts the errors reaching it.
struct XHost {
    static inline int errors = 0;
    static inline Display* hostDpy = nullptr;
    Display* dpy = nullptr;
    Window parent = 0;
    XHost() {
        dpy = hostDpy = XOpenDisplay(nullptr);
        if (!dpy) return;
        XSetErrorHandler([](Display* d, XErrorEvent* e) {
            ++errors;
            std::fprintf(stderr, "X error %d request %d.%d resource %lx on %s connection\n",
                         e->error_code, e->request_code, e->minor_code, e->resourceid,
                         d == hostDpy ? "the host's" : "another");
            return 0;
        });
        parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1600, 840, 0, 0, 0);
        XSync(dpy, False);
    }
    ~XHost() {
        if (!dpy) return;
        if (parent) XDestroyWindow(dpy, parent);
        XCloseDisplay(dpy);
    }
    clap_window window(Window w) const {
        clap_window cw{};
        cw.api = "x11";
        cw.x11 = w;
        return cw;
    }
    Window child() const {
        Window root, up, *kids = nullptr, w = 0;
        unsigned n = 0;
        if (XQueryTree(dpy, parent, &root, &up, &kids, &n) && n) w = kids[n - 1];
        if (kids) XFree(kids);
        return w;
    }
    void click(Window w, int x, int y) {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.window = w;
            e.xbutton.root = DefaultRootWindow(dpy);
            e.xbutton.time = 5000;
            e.xbutton.x = e.xbutton.x_root = x;
            e.xbutton.y = e.xbutton.y_root = y;
            e.xbutton.button = 1;
            e.xbutton.same_screen = True;
            XSendEvent(dpy, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                       &e);
        }
        XSync(dpy, False);
    }
};

// Gui calls out of order, with hostile sizes and a parent that does not exist; no X error of
// the editor's reaches the host's handler.
TEST(HostInput, GuiCallsInAnyOrderWithHostileArguments) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    Module mod;
    XHost x;
    ASSERT_NE(x.dpy, nullptr);
    XHost::errors = 0;
    Inst i(mod);
    const clap_plugin_gui* G = i.in.gui;
    clap_window parent = x.window(x.parent), missing = x.window(0x7ffffff);
    EXPECT_FALSE(G->set_parent(i.pl, &parent));
    EXPECT_FALSE(G->show(i.pl));
    EXPECT_FALSE(G->hide(i.pl));
    G->destroy(i.pl);
    for (const char* api : {"wayland", "X11", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(G->create(i.pl, api, false)) << (api ? api : "null");
    EXPECT_FALSE(G->create(i.pl, "x11", true));
    EXPECT_TRUE(i.host.timers.empty());

    struct Size {
        uint32_t w, h;
    };
    const Size adjust[] = {{0, 0}, {0xffffffffu, 0}, {699, 0xffffffffu}};
    const Size adjusted[] = {{700, 368}, {2600, 1365}, {700, 368}};
    for (int k = 0; k < 3; ++k) {
        Size s = adjust[k];
        EXPECT_TRUE(G->adjust_size(i.pl, &s.w, &s.h));
        EXPECT_EQ(s.w, adjusted[k].w);
        EXPECT_EQ(s.h, adjusted[k].h);
    }

    const Size sizes[] = {{0, 0},           {1, 1},           {0xffffffffu, 0xffffffffu},
                          {1, 0x80000000u}, {0x80000000u, 3}, {1400, 735}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.w);
        // Stored unchanged, before, during and after an editor's life, when the editor can
        // draw it; else refused, the size it had staying.
        const bool taken = zlgui::drawable(s.w, s.h);
        EXPECT_EQ(G->set_size(i.pl, s.w, s.h), taken);
        ASSERT_TRUE(G->create(i.pl, "x11", false));
        EXPECT_TRUE(G->set_parent(i.pl, &parent));
        EXPECT_TRUE(G->show(i.pl));
        EXPECT_EQ(G->set_size(i.pl, s.w, s.h), taken);
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(G->get_size(i.pl, &w, &h));
        EXPECT_EQ(w == s.w && h == s.h, taken);
        EXPECT_TRUE(zlgui::drawable(w, h));
        zh::idle(i.in);
        EXPECT_TRUE(G->set_parent(i.pl, &missing));
        EXPECT_TRUE(G->show(i.pl));
        zh::idle(i.in);
        EXPECT_TRUE(G->hide(i.pl));
        G->destroy(i.pl);
        G->destroy(i.pl);
    }
    // The host destroys its window under the editor; the editor lets go of it.
    ASSERT_TRUE(G->create(i.pl, "x11", false));
    EXPECT_TRUE(G->set_parent(i.pl, &parent));
    EXPECT_TRUE(G->show(i.pl));
    XDestroyWindow(x.dpy, x.parent);
    XSync(x.dpy, False);
    x.parent = XCreateSimpleWindow(x.dpy, DefaultRootWindow(x.dpy), 0, 0, 1600, 840, 0, 0, 0);
    XSync(x.dpy, False);
    for (int k = 0; k < 3; ++k) zh::idle(i.in);
    EXPECT_TRUE(G->show(i.pl));
    EXPECT_TRUE(G->set_size(i.pl, 1000, 525));
    parent = x.window(x.parent);
    EXPECT_TRUE(G->set_parent(i.pl, &parent));
    EXPECT_NE(x.child(), 0u);
    EXPECT_TRUE(G->show(i.pl));
    zh::idle(i.in);
    G->destroy(i.pl);
    EXPECT_TRUE(i.host.timers.empty());
    XSync(x.dpy, False);
    EXPECT_EQ(XHost::errors, 0);
}

// A host without timer support gets no timer and an editor that still opens and draws; a
// host without the params service gets no flush requests, and the editor's events leave with
// the next block all the same.
TEST(HostInput, HostWithoutTimerOrParams) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    Module mod;
    XHost x;
    ASSERT_NE(x.dpy, nullptr);
    {
        Inst i(mod, false, true);
        const clap_plugin_gui* G = i.in.gui;
        clap_window parent = x.window(x.parent);
        ASSERT_TRUE(G->create(i.pl, "x11", false));
        EXPECT_TRUE(G->set_parent(i.pl, &parent));
        EXPECT_TRUE(G->show(i.pl));
        EXPECT_TRUE(G->set_size(i.pl, 1200, 630));
        EXPECT_TRUE(i.host.timers.empty());
        G->destroy(i.pl);
        i.host.asked.clear();
        zh::destroy(i.in);
        EXPECT_NE(std::find(i.host.asked.begin(), i.host.asked.end(), "clap.timer-support"),
                  i.host.asked.end());
    }
    Inst i(mod, true, false);
    const clap_plugin_gui* G = i.in.gui;
    clap_window parent = x.window(x.parent);
    ASSERT_TRUE(G->create(i.pl, "x11", false));
    ASSERT_TRUE(G->set_parent(i.pl, &parent));
    ASSERT_TRUE(G->show(i.pl));
    ASSERT_EQ(i.host.timers.size(), 1u);
    // F1 at the design width of 1400 pixels: panel units times 1400 / 1600.
    x.click(x.child(), static_cast<int>(920 * 0.875), static_cast<int>(160 * 0.875));
    for (int k = 0; k < 20 && i.host.timers.size() == 1; ++k) {
        zh::idle(i.in);
        double v = 0;
        i.in.params->get_value(i.pl, 3, &v);
        if (v == 1) break;
    }
    double filter = 0;
    i.in.params->get_value(i.pl, 3, &filter);
    EXPECT_EQ(filter, 1);
    EXPECT_EQ(i.host.flushRequests, 0);
    ASSERT_TRUE(zh::activate(i.in, 48000, 1, 64) && zh::start(i.in));
    std::vector<float> buf(64, 0.0f);
    float* io[1] = {buf.data()};
    zh::OutEvents out;
    zh::process(i.in, io, 1, io, 1, 64, nullptr, &out);
    ASSERT_EQ(out.events.size(), 3u);
    EXPECT_EQ(out.at(0)->type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.at(1)->type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out.at(2)->type, CLAP_EVENT_PARAM_GESTURE_END);
    G->destroy(i.pl);
}

} // namespace

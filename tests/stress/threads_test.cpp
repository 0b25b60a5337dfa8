// One instance driven from three threads at once, as hosts do: the audio thread processes
// blocks with automation, resets and restarts; the main thread works the editor with X
// input, fires its timer, saves and loads the state and re-activates; a third thread flushes
// parameters and ticks the timer like a wrapper kit's idle thread. Run under ThreadSanitizer
// it proves the absence of races and lock-order inversions; in every build it proves that
// each editor event reaches the host exactly once and in order, that every value ends as
// its last write left it and that the audio side has seen every change. A second instance
// with an editor of its own runs beside it. ZV_STRESS_SECONDS sets the length (3 s).
//
// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "host/hostlib.h"
#include "plugin/plugin.h"
#include "tests/common/process_block.h"
#include "tests/editor/font_reset.h"
#include "tests/stress/editor_driver.h"
#include "tests/stress/stress_host.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

using namespace stress;

#if defined(__SANITIZE_THREAD__)
// Cairo hands its freed clips, patterns and contexts from thread to thread through lock-free
// pools whose atomics the checker cannot see in the uninstrumented library: two editors
// drawing at once then look like races inside it.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcairo.so.2\n";
}
#endif

namespace {

using Clock = std::chrono::steady_clock;

// |output| stays below the unit's blow-up bound times the largest output gain (+24 dB).
constexpr double BOUND = 100 * 15.848931924611133;

double seconds() {
    const char* s = std::getenv("ZV_STRESS_SECONDS");
    return s ? std::atof(s) : 3.0;
}

// The audio thread's side: it pauses on request so the main thread can re-activate.
struct Audio {
    const clap_plugin* pl = nullptr;
    Log* log = nullptr;
    std::mutex m;
    std::condition_variable cv;
    bool pauseWanted = false, paused = false, finish = false;
    uint32_t maxFrames = 256;
    double rate = 48000;
    std::atomic<long> blocks{0};
    std::atomic<long> badSamples{0};
    double last6 = 0, last8 = 0; // the values of the final block's events
    std::mt19937 rng{7};
    double phase = 0;
    std::vector<float> in32[2], out32[3];
    std::vector<double> in64[2], out64[3];

    void pause() {
        std::unique_lock lock(m);
        pauseWanted = true;
        cv.wait(lock, [&] { return paused; });
    }
    void resume(double r, uint32_t max) {
        std::lock_guard lock(m);
        rate = r;
        maxFrames = max;
        pauseWanted = false;
        cv.notify_all();
    }

    void run() {
        zh::InEvents ev;
        bool processing = false;
        for (;;) {
            uint32_t max;
            {
                std::unique_lock lock(m);
                if (pauseWanted) {
                    if (processing) pl->stop_processing(pl);
                    processing = false;
                    paused = true;
                    cv.notify_all();
                    cv.wait(lock, [&] { return !pauseWanted; });
                    paused = false;
                }
                max = maxFrames;
                if (finish) break;
            }
            if (!processing) processing = pl->start_processing(pl);
            ev.clear();
            if (rng() % 3 == 0) ev.paramValue(8, std::uniform_real_distribution(-30.0, 30.0)(rng));
            if (rng() % 40 == 0) ev.paramValue(6, std::uniform_real_distribution(0.0, 5000.0)(rng));
            junk(ev, rng);
            uint32_t n = rng() % 8 == 0 ? max : rng() % (2 * max + 1);
            block(ev, n, rng() % 20 == 0);
            if (rng() % 40 == 0) pl->reset(pl);
            if (rng() % 80 == 0) {
                pl->stop_processing(pl);
                processing = false;
            }
            blocks.fetch_add(1);
        }
        // The final block's automation is the last write to 6 and 8 from this thread.
        if (!processing) pl->start_processing(pl);
        ev.clear();
        last6 = 1234.5;
        last8 = -7.5;
        ev.paramValue(6, last6);
        ev.paramValue(8, last8);
        block(ev, 64, false);
    }

    // Events the plug-in must ignore: other types, other spaces, ids past the table.
    static void junk(zh::InEvents& ev, std::mt19937& rng) {
        if (rng() % 4 != 0) return;
        clap_event_param_value e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
        e.param_id = rng() % 9;
        e.value = 0.5;
        ev.push(&e.header);
        e.header.type = CLAP_EVENT_PARAM_VALUE;
        e.header.space_id = 1;
        ev.push(&e.header);
        e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        e.param_id = 9 + rng() % 4;
        ev.push(&e.header);
        clap_event_param_gesture g{};
        g.header = {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0};
        g.param_id = rng() % 9;
        ev.push(&g.header);
    }

    // One block of a sine in a random layout; counts output samples past the bound.
    void block(const zh::InEvents& ev, uint32_t n, bool nullEvents) {
        const uint32_t chIn = 1 + rng() % 2, chOut = 1 + rng() % 3;
        const bool wideIn = rng() % 4 == 0, wideOut = rng() % 4 == 0;
        float* i32[2];
        double* i64[2];
        float* o32[3];
        double* o64[3];
        for (uint32_t c = 0; c < 2; ++c) {
            in32[c].resize(n);
            in64[c].resize(n);
            i32[c] = in32[c].data();
            i64[c] = in64[c].data();
        }
        for (uint32_t c = 0; c < 3; ++c) {
            out32[c].assign(n, NAN);
            out64[c].assign(n, NAN);
            o32[c] = out32[c].data();
            o64[c] = out64[c].data();
        }
        for (uint32_t i = 0; i < n; ++i) {
            phase += 2 * M_PI * 441 / rate;
            const double s = 0.3 * std::sin(phase);
            for (uint32_t c = 0; c < 2; ++c) {
                in32[c][i] = static_cast<float>(s);
                in64[c][i] = s;
            }
        }
        if (n > 0 && rng() % 30 == 0) in32[0][rng() % n] = NAN;
        if (n > 0 && rng() % 30 == 0) in64[0][rng() % n] = INFINITY;
        clap_audio_buffer ib{wideIn ? nullptr : i32, wideIn ? i64 : nullptr, chIn, 0, 0};
        clap_audio_buffer ob{wideOut ? nullptr : o32, wideOut ? o64 : nullptr, chOut, 0, 0};
        const clap_process pr =
            block::make(n, &ib, 1, &ob, 1, nullEvents ? nullptr : &ev.list, &log->list);
        pl->process(pl, &pr);
        long bad = 0;
        for (uint32_t c = 0; c < chOut; ++c)
            for (uint32_t i = 0; i < n; ++i) {
                const double v = wideOut ? out64[c][i] : out32[c][i];
                if (!(std::fabs(v) < BOUND)) ++bad;
            }
        badSamples.fetch_add(bad);
    }
};

// A second instance with an editor in a window of its own: the idle thread ticks it as well,
// while the main thread opens and closes that editor and replaces the whole instance, so
// two X connections, their registry entries and the error trap are in use at once.
struct Neighbour {
    Host host;
    Window window = 0;
    const clap_plugin* pl = nullptr; // guarded by host.m
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timer = nullptr;
    int replaced = 0, reopened = 0;

    ~Neighbour() { destroy(); }

    void create() {
        const clap_plugin* made = FACTORY.create_plugin(&FACTORY, &host.host, DESC.id);
        made->init(made);
        gui = static_cast<const clap_plugin_gui*>(made->get_extension(made, CLAP_EXT_GUI));
        timer = static_cast<const clap_plugin_timer_support*>(
            made->get_extension(made, CLAP_EXT_TIMER_SUPPORT));
        made->activate(made, 44100, 1, 128);
        std::lock_guard lock(host.m);
        pl = made;
        host.active = true;
    }
    bool open() {
        clap_window w{};
        w.api = CLAP_WINDOW_API_X11;
        w.x11 = window;
        return gui->create(pl, CLAP_WINDOW_API_X11, false) && gui->set_parent(pl, &w) &&
               gui->show(pl);
    }
    // No tick may be under way or start once the instance goes.
    void destroy() {
        const clap_plugin* gone;
        {
            std::lock_guard lock(host.m);
            host.active = false;
            gone = pl;
            pl = nullptr;
        }
        { std::lock_guard wait(host.tick); }
        if (!gone) return;
        gone->deactivate(gone);
        gone->destroy(gone);
    }
    // Main thread.
    bool step(std::mt19937& rng) {
        if (rng() % 3 == 0) {
            destroy();
            create();
            ++replaced;
        } else {
            gui->destroy(pl);
            ++reopened;
        }
        return open();
    }
    // Idle thread.
    void tick() {
        std::lock_guard tick(host.tick);
        const clap_plugin* now;
        {
            std::lock_guard lock(host.m);
            now = host.active ? pl : nullptr;
        }
        clap_id t = host.timer();
        if (now && t != CLAP_INVALID_ID) timer->on_timer(now, t);
    }
};

// The wrapper kit's idle thread: parameter flushes, and timer ticks while active.
struct Idle {
    const clap_plugin* pl = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_timer_support* timer = nullptr;
    Host* host = nullptr;
    Log* log = nullptr;
    Neighbour* next = nullptr;
    std::atomic<bool> finish{false};
    std::atomic<long> flushes{0}, ticks{0};
    double last8 = 0;

    void run() {
        std::mt19937 rng(11);
        zh::InEvents ev;
        while (!finish.load()) {
            ev.clear();
            if (rng() % 2 == 0) ev.paramValue(8, std::uniform_real_distribution(-30.0, 30.0)(rng));
            Audio::junk(ev, rng);
            params->flush(pl, rng() % 5 == 0 ? nullptr : &ev.list, &log->list);
            flushes.fetch_add(1);
            {
                std::lock_guard tick(host->tick);
                bool active;
                {
                    std::lock_guard lock(host->m);
                    active = host->active;
                }
                clap_id t = host->timer();
                if (active && t != CLAP_INVALID_ID) {
                    timer->on_timer(pl, t);
                    ticks.fetch_add(1);
                }
            }
            next->tick();
            // The pace of a kit's idle thread, not a wait for anything.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        ev.clear();
        last8 = 3.5;
        ev.paramValue(8, last8);
        params->flush(pl, &ev.list, &log->list);
    }
};

// State streams: reads of at most `chunk` bytes, writes accepting at most `chunk`.
struct Stream {
    std::string bytes;
    size_t pos = 0, chunk = 1;
    static int64_t read(const clap_istream* s, void* buf, uint64_t size) {
        auto* self = static_cast<Stream*>(s->ctx);
        size_t n = std::min<size_t>({size, self->chunk, self->bytes.size() - self->pos});
        std::memcpy(buf, self->bytes.data() + self->pos, n);
        self->pos += n;
        return static_cast<int64_t>(n);
    }
    static int64_t write(const clap_ostream* s, const void* buf, uint64_t size) {
        auto* self = static_cast<Stream*>(s->ctx);
        size_t n = std::min<size_t>(size, self->chunk);
        self->bytes.append(static_cast<const char*>(buf), n);
        return static_cast<int64_t>(n);
    }
};

struct Stress {
    Host host;
    Log log;
    const clap_plugin* pl = nullptr;
    Plugin* p = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    Editor ed;
    Audio audio;
    Idle idle;
    Neighbour next;
    std::mt19937 rng{3};
    int loads = 0, saves = 0, activations = 1, editors = 0;

    Stress() {
        pl = FACTORY.create_plugin(&FACTORY, &host.host, DESC.id);
        p = plugin_of(pl);
        pl->init(pl);
        params = static_cast<const clap_plugin_params*>(pl->get_extension(pl, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state*>(pl->get_extension(pl, CLAP_EXT_STATE));
        ed.pl = pl;
        ed.gui = static_cast<const clap_plugin_gui*>(pl->get_extension(pl, CLAP_EXT_GUI));
        ed.timer = static_cast<const clap_plugin_timer_support*>(
            pl->get_extension(pl, CLAP_EXT_TIMER_SUPPORT));
        ed.params = params;
        ed.host = &host;
        host.plugin = pl;
        host.params = params;
        host.flushLog = &log;
        audio.pl = pl;
        audio.log = &log;
        idle.pl = pl;
        idle.params = params;
        idle.timer = ed.timer;
        idle.host = &host;
        idle.log = &log;
        idle.next = &next;
    }
    ~Stress() { pl->destroy(pl); }

    void setActive(bool on) {
        std::lock_guard lock(host.m);
        host.active = on;
    }
    // Stops the audio thread and the idle thread's ticks, re-activates, lets both go on.
    void reactivate(double rate, uint32_t max) {
        audio.pause();
        setActive(false);
        { std::lock_guard wait(host.tick); }
        pl->deactivate(pl);
        pl->activate(pl, rate, 1, max);
        setActive(true);
        audio.resume(rate, max);
        ++activations;
    }

    // Saves in small writes and checks the editor's parameters in the text.
    void save() {
        Stream s;
        s.chunk = 1 + rng() % 9;
        clap_ostream os{&s, Stream::write};
        ASSERT_TRUE(state->save(pl, &os));
        int lines = 0;
        for (size_t pos = 0; pos < s.bytes.size(); ++lines) {
            size_t end = s.bytes.find('\n', pos);
            ASSERT_NE(end, std::string::npos);
            int id = -1;
            double v = 0;
            ASSERT_EQ(std::sscanf(s.bytes.c_str() + pos, "%d=%lf", &id, &v), 2);
            EXPECT_EQ(id, lines);
            if (id != 6 && id != 8) {
                EXPECT_EQ(v, ed.value(id)) << "id " << id;
            }
            pos = end + 1;
        }
        EXPECT_EQ(lines, 9);
        ++saves;
    }
    // Loads a state of random values, in reads of a few bytes, and checks what arrived.
    void load() {
        Stream s;
        s.chunk = 1 + rng() % 7;
        double want[9];
        for (int id = 0; id < 9; ++id) {
            clap_param_info info{};
            params->get_info(pl, static_cast<uint32_t>(id), &info);
            double v = info.min_value + (info.max_value - info.min_value) * (rng() % 1001) / 1000.0;
            if (info.flags & CLAP_PARAM_IS_STEPPED) v = std::round(v);
            want[id] = v;
            if (rng() % 8 == 0) {
                want[id] = info.default_value; // a missing line gives the default
                continue;
            }
            char line[64];
            std::snprintf(line, sizeof line, "%d=%.17g\n", id, v);
            s.bytes += line;
        }
        clap_istream is{&s, Stream::read};
        ASSERT_TRUE(state->load(pl, &is));
        for (int id = 0; id < 9; ++id) {
            if (id != 6 && id != 8) {
                EXPECT_EQ(ed.value(id), want[id]) << "id " << id;
            }
        }
        ++loads;
    }

    // A knob drag of a few motions; sometimes the editor is destroyed before the release.
    bool drag(int knob, int param) {
        if (!ed.press(knob, param)) return false;
        int moves = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < moves; ++i)
            if (!ed.drag(knob, param, static_cast<int>(rng() % 81) - 40)) return false;
        if (rng() % 6 == 0) {
            ed.destroy();
            return reopen();
        }
        return ed.release(knob, param);
    }
    bool reopen() {
        ++editors;
        return ed.create();
    }

    // One random thing a user or host does on the main thread.
    bool mainStep() {
        switch (rng() % 17) {
        case 0:
        case 1:
            return drag(1, 0); // Tilt
        case 2:
        case 3:
            return drag(2, 2); // Balance
        case 4:
            return ed.wheel(0, 1, rng() % 2 == 0); // Bass
        case 5:
            return ed.lever();
        case 6:
        case 7:
            return ed.filterButton(static_cast<int>(rng() % 3));
        case 8:
            return ed.doubleClick(2, 2);
        case 9:
            return ed.missClicks();
        case 10:
            load();
            return !::testing::Test::HasFatalFailure();
        case 11:
            save();
            return !::testing::Test::HasFatalFailure();
        case 12: {
            static const uint32_t widths[] = {700, 1000, 1400, 1600, 2100};
            uint32_t w = widths[rng() % 5];
            ed.gui->set_size(pl, w, w * 840 / 1600);
            ed.width = static_cast<int>(w);
            return true;
        }
        case 13:
            if (rng() % 2) return ed.gui->hide(pl) && ed.gui->show(pl);
            return ed.attach(); // re-parenting makes a new window
        case 14:
            ed.destroy();
            return reopen();
        case 15:
            return next.step(rng);
        default:
            if (rng() % 3 != 0) return ed.missClicks();
            static const double rates[] = {44100, 48000, 96000, 22050.5};
            static const uint32_t maxes[] = {64, 256, 512, 1};
            reactivate(rates[rng() % 4], maxes[rng() % 4]);
            return true;
        }
    }
};

TEST(ThreadStress, AudioEditorAndIdleThreadsAtOnce) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    Stress r;
    ASSERT_TRUE(r.ed.openWindow());
    r.next.window =
        XCreateSimpleWindow(r.ed.dpy, DefaultRootWindow(r.ed.dpy), 0, 0, 1400, 735, 0, 0, 0);
    XSync(r.ed.dpy, False);
    r.next.create();
    ASSERT_TRUE(r.next.open());

    // Nothing should take more than a few seconds; a deadlock ends the process here.
    std::mutex wm;
    std::condition_variable wcv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(wm);
        if (!wcv.wait_for(lock, std::chrono::seconds(240), [&] { return done; })) {
            std::fprintf(stderr, "thread stress: no end after 240 s (deadlock?)\n");
            std::abort();
        }
    });

    r.pl->activate(r.pl, 48000, 1, 256);
    r.setActive(true);
    ASSERT_TRUE(r.ed.create());
    std::thread audio([&] { r.audio.run(); });
    std::thread idle([&] { r.idle.run(); });

    const auto end = Clock::now() + std::chrono::duration<double>(seconds());
    bool ok = true;
    int steps = 0;
    while (ok && (Clock::now() < end || steps < 40)) {
        ok = r.mainStep();
        ++steps;
    }
    EXPECT_TRUE(ok) << "the editor did not handle its input, or an unnamed value changed, at "
                       "main step "
                    << steps;
    if (r.ed.gesture >= 0 && r.ed.open) {
        int knob = r.ed.gesture == 0 ? 1 : 2;
        EXPECT_TRUE(r.ed.release(knob, r.ed.gesture));
    }

    {
        std::lock_guard lock(r.audio.m);
        r.audio.finish = true;
    }
    audio.join();
    r.idle.finish.store(true);
    idle.join();
    r.params->flush(r.pl, nullptr, &r.log.list);

    std::printf("%d main steps (%d editor inputs, %d loads, %d saves, %d editors, %d "
                "activations), %ld blocks, %ld flushes, %ld idle-thread ticks, %d flush "
                "requests; the neighbour replaced %d times, its editor reopened %d times\n",
                steps, r.ed.inputs, r.loads, r.saves, r.editors, r.activations,
                r.audio.blocks.load(), r.idle.flushes.load(), r.idle.ticks.load(),
                r.host.flushRequests.load(), r.next.replaced, r.next.reopened);

    // Every editor event exactly once, in order, well formed.
    std::vector<Ev> got = r.log.copy();
    EXPECT_EQ(r.log.malformed, 0);
    EXPECT_EQ(got.size(), r.ed.expected.size());
    size_t same = 0;
    while (same < got.size() && same < r.ed.expected.size() && got[same] == r.ed.expected[same])
        ++same;
    if (same < got.size() || same < r.ed.expected.size()) {
        auto show = [](const std::vector<Ev>& v, size_t i) {
            return i < v.size() ? std::to_string(v[i].type) + " id " + std::to_string(v[i].id) +
                                      " = " + std::to_string(v[i].value)
                                : std::string("none");
        };
        ADD_FAILURE() << "first difference at event " << same << ": got " << show(got, same)
                      << ", expected " << show(r.ed.expected, same);
    }
    EXPECT_EQ(r.audio.badSamples.load(), 0) << "output samples not finite or past the bound";

    // Every value as its last write left it.
    EXPECT_EQ(r.ed.value(6), r.audio.last6);
    EXPECT_EQ(r.ed.value(8), r.idle.last8);

    // No change was lost on the way to the audio side: with the flag taken, the targets
    // are the current values; after one more block they are in any case.
    auto consistent = [&] {
        for (int ch = 0; ch < 2; ++ch) {
            const zolvane::Setting want = r.p->target(ch);
            const zolvane::Setting& got = r.p->units[ch].target;
            EXPECT_EQ(got.tilt, want.tilt);
            EXPECT_EQ(got.pivot, want.pivot);
            EXPECT_EQ(got.bal, want.bal);
            EXPECT_EQ(got.bass, want.bass);
            EXPECT_EQ(got.filter, want.filter);
            EXPECT_EQ(got.slope, want.slope);
            EXPECT_EQ(got.steps, want.steps);
            EXPECT_EQ(r.p->units[ch].core.setting.bass, want.bass);
            EXPECT_EQ(r.p->units[ch].core.setting.filter, want.filter);
            EXPECT_EQ(r.p->units[ch].core.setting.slope, want.slope);
        }
        EXPECT_EQ(r.p->outGainTarget, std::pow(10.0, r.ed.value(8) / 20));
    };
    if (!r.p->dirty.load()) consistent();
    zh::InEvents none;
    r.audio.block(none, 32, false); // the audio thread has ended: this thread takes its place
    consistent();

    r.ed.destroy();
    r.next.destroy();
    XDestroyWindow(r.ed.dpy, r.next.window);
    r.ed.closeWindow();
    {
        std::lock_guard lock(wm);
        done = true;
    }
    wcv.notify_all();
    watchdog.join();
    EXPECT_EQ(r.host.timer(), CLAP_INVALID_ID);
}

} // namespace

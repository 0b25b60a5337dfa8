// Real-time safety of the audio path: heap allocations and lock acquisitions made on the
// audio thread inside pl_process, counted by wrapping the allocator and pthread_mutex_lock in
// this binary. A block allocates nothing and takes one lock, the editor queue's, whether the
// controls rest or glide, switches change, a blown-up circuit is restored or a reset comes.
#include "host/hostlib.h"
#include "plugin/plugin.h"
#include "tests/common/process_block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <pthread.h>
#include <string>
#include <vector>

namespace probe {

thread_local bool on = false; // counting on this thread
std::atomic<long> allocs{0}, frees{0}, locks{0}, evLocks{0}, tryLocks{0};
pthread_mutex_t* evMutex = nullptr;

void alloc() {
    if (on) allocs.fetch_add(1, std::memory_order_relaxed);
}
void release() {
    if (on) frees.fetch_add(1, std::memory_order_relaxed);
}

} // namespace probe

#if !defined(__SANITIZE_THREAD__)

// The sanitizers own malloc; they report it through hooks instead.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
[[maybe_unused]] static const int hooked =
    __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { probe::alloc(); },
                                              [](const volatile void*) { probe::release(); });
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    probe::alloc();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    probe::alloc();
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    probe::alloc();
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
    probe::alloc();
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    probe::alloc();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    probe::alloc();
    void* p = __libc_memalign(a, n);
    if (!p) return 12; // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) {
    if (p) probe::release();
    __libc_free(p);
}
}
#endif

// Looked up on first use: other static constructors may lock before this file's run.
using LockFn = int (*)(pthread_mutex_t*);
static LockFn next(const char* name) {
    return reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, name));
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
    static const LockFn real = next("pthread_mutex_lock");
    if (probe::on) (m == probe::evMutex ? probe::evLocks : probe::locks).fetch_add(1);
    return real(m);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
    static const LockFn real = next("pthread_mutex_trylock");
    if (probe::on) probe::tryLocks.fetch_add(1);
    return real(m);
}

#endif

namespace {

struct Counts {
    long allocs, frees, locks, evLocks, tryLocks;
};

Counts snapshot() {
    return {probe::allocs.load(), probe::frees.load(), probe::locks.load(), probe::evLocks.load(),
            probe::tryLocks.load()};
}
Counts operator-(const Counts& a, const Counts& b) {
    return {a.allocs - b.allocs, a.frees - b.frees, a.locks - b.locks, a.evLocks - b.evLocks,
            a.tryLocks - b.tryLocks};
}
Counts operator+(const Counts& a, const Counts& b) {
    return {a.allocs + b.allocs, a.frees + b.frees, a.locks + b.locks, a.evLocks + b.evLocks,
            a.tryLocks + b.tryLocks};
}

// One activated instance and the buffers of its blocks; only pl_process itself is counted.
struct Rig {
    zh::Host host;
    zh::Instance in;
    Plugin* p = nullptr;
    double rate;
    uint32_t chIn, chOut;
    bool wide;
    std::vector<std::vector<float>> in32, out32;
    std::vector<std::vector<double>> in64, out64;
    std::vector<float*> i32, o32;
    std::vector<double*> i64, o64;
    double phase = 0, amplitude = 0.3;
    zh::InEvents events;
    zh::OutEvents out;

    Rig(double r, uint32_t max, uint32_t ci, uint32_t co, bool w)
        : rate(r), chIn(ci), chOut(co), wide(w), in32(ci), out32(co), in64(ci), out64(co) {
        zh::Module m;
        m.factory = &FACTORY;
        std::string err;
        EXPECT_TRUE(zh::create(in, m, host, "", err)) << err;
        p = plugin_of(in.plugin);
        probe::evMutex = p->evMutex.native_handle();
        zh::activate(in, rate, 1, max);
        zh::start(in);
    }
    ~Rig() { zh::destroy(in); }

    // One block of n frames; returns what the block did on this thread.
    Counts block(uint32_t n) {
        for (uint32_t c = 0; c < chIn; ++c) {
            in32[c].resize(n);
            in64[c].resize(n);
        }
        for (uint32_t c = 0; c < chOut; ++c) {
            out32[c].resize(n);
            out64[c].resize(n);
        }
        for (uint32_t i = 0; i < n; ++i) {
            phase += 2 * M_PI * 1000 / rate;
            for (uint32_t c = 0; c < chIn; ++c) {
                in64[c][i] = amplitude * std::sin(phase + c);
                in32[c][i] = static_cast<float>(in64[c][i]);
            }
        }
        i32.clear();
        i64.clear();
        o32.clear();
        o64.clear();
        for (auto& v : in32) i32.push_back(v.data());
        for (auto& v : in64) i64.push_back(v.data());
        for (auto& v : out32) o32.push_back(v.data());
        for (auto& v : out64) o64.push_back(v.data());
        clap_audio_buffer ib{wide ? nullptr : i32.data(), wide ? i64.data() : nullptr, chIn, 0, 0};
        clap_audio_buffer ob{wide ? nullptr : o32.data(), wide ? o64.data() : nullptr, chOut, 0, 0};
        const clap_process pr = block::make(n, &ib, 1, &ob, 1, &events.list, &out.list);
        const Counts before = snapshot();
        probe::on = true;
        in.plugin->process(in.plugin, &pr);
        probe::on = false;
        events.clear();
        return snapshot() - before;
    }

    // Blocks of `frames` for `seconds` of audio; the sum of what they did.
    Counts run(double seconds, uint32_t frames, long* blocks = nullptr) {
        Counts sum{};
        long count = 0;
        for (double t = 0; t < seconds; t += frames / rate, ++count) {
            sum = sum + block(frames);
        }
        if (blocks) *blocks = count;
        return sum;
    }
};

bool counting() {
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

TEST(RealTime, SteadyBlocksAllocateNothingAndTakeOnlyTheQueueLock) {
    if (!counting()) GTEST_SKIP() << "ThreadSanitizer owns the locks";
    struct Case {
        const char* name;
        double rate;
        uint32_t max, frames, chIn, chOut;
        bool wide;
        double amplitude;      // 0: silence, so the instance goes idle first
        bool repeatAutomation; // the host sends every current value in every block
    };
    const Case cases[] = {
        {"stereo", 48000, 512, 512, 2, 2, false, 0.3, false},
        {"mono in, stereo out", 44100, 256, 100, 1, 2, false, 0.3, false},
        {"stereo in, mono out", 44100, 256, 256, 2, 1, false, 0.3, false},
        {"64-bit buffers", 96000, 64, 64, 2, 2, true, 0.3, false},
        {"three output channels", 48000, 128, 1, 2, 3, false, 0.3, false},
        {"idle on silent input", 48000, 256, 256, 2, 2, false, 0.0, false},
        {"automation repeating the current values", 48000, 256, 256, 2, 2, false, 0.3, true},
        {"hot input", 48000, 256, 256, 2, 2, false, 20.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.rate, c.max, c.chIn, c.chOut, c.wide);
        rig.amplitude = c.amplitude;
        rig.run(c.amplitude == 0 ? 2.5 : 0.3, c.frames); // settle: reset path, idle
        long blocks = 0;
        Counts sum{};
        for (double t = 0; t < 1.0; t += c.frames / c.rate, ++blocks) {
            if (c.repeatAutomation)
                for (clap_id id = 0; id < 9; ++id) rig.events.paramValue(id, rig.p->params[id]);
            sum = sum + rig.block(c.frames);
        }
        EXPECT_EQ(sum.allocs, 0);
        EXPECT_EQ(sum.frees, 0);
        EXPECT_EQ(sum.evLocks, blocks);
        EXPECT_EQ(sum.locks, 0) << "locks other than the editor queue's";
        EXPECT_EQ(sum.tryLocks, 0);
        std::printf("steady %-40s %ld blocks: %ld allocations, %ld frees, %ld locks\n", c.name,
                    blocks, sum.allocs, sum.frees, sum.evLocks + sum.locks + sum.tryLocks);
    }
}

// Output gain and input level glide per sample or not at all: no rebuild, no allocation.
TEST(RealTime, LevelChangesAndFlushesAllocateNothing) {
    if (!counting()) GTEST_SKIP() << "ThreadSanitizer owns the locks";
    Rig rig(48000, 256, 2, 2, false);
    rig.run(0.3, 256);
    const double values[] = {12, -20, 24, -24};
    for (double v : values) {
        rig.events.paramValue(8, v);
        rig.events.paramValue(7, v / 3);
        Counts c = rig.run(0.2, 256);
        EXPECT_EQ(c.allocs, 0) << "output level " << v;
        EXPECT_EQ(c.frees, 0) << "output level " << v;
    }
    // A parameter flush on the audio thread, as hosts make between blocks, does no more.
    zh::InEvents ev;
    ev.paramValue(8, -6);
    const Counts before = snapshot();
    probe::on = true;
    rig.in.params->flush(rig.in.plugin, &ev.list, &rig.out.list);
    probe::on = false;
    const Counts c = snapshot() - before;
    EXPECT_EQ(c.allocs + c.frees, 0);
    EXPECT_EQ(c.evLocks, 1);
    EXPECT_EQ(c.locks + c.tryLocks, 0);
}

// Re-applies of both channel circuits so far: every compile, incremental or full.
long compiles(const Plugin* p) {
    long n = 0;
    for (const zolvane::Unit& u : p->units)
        n += static_cast<long>(u.core.comp.fullCount + u.core.comp.updateCount);
    return n;
}

// Everything that re-applies a channel circuit on the audio thread after activation: glides of
// each control, every kind of switch, a restore after a blow-up, a reset, the first blocks after
// an activation. Each compiles into storage sized at activation: no allocation, no release, and
// no lock but the editor queue's once per block. The figures go to the test output.
TEST(RealTime, ControlChangesRestoresAndResetsAllocateNothing) {
    if (!counting()) GTEST_SKIP() << "ThreadSanitizer owns the locks";
    using Set = std::vector<std::pair<clap_id, double>>;
    struct Case {
        const char* name;
        Set before;        // applied, and settled, before the change
        Set change;        // parameter events of the first counted block
        void (*act)(Rig&); // done on the audio thread before the first counted block
    };
    auto none = [](Rig&) {};
    auto blowUp = [](Rig& r) {
        for (zolvane::Unit& u : r.p->units)
            for (double& x : u.core.run.x) x = 1e12;
    };
    auto reset = [](Rig& r) { r.in.plugin->reset(r.in.plugin); };
    auto restart = [](Rig& r) {
        r.in.plugin->stop_processing(r.in.plugin);
        r.in.plugin->start_processing(r.in.plugin);
    };
    const Case cases[] = {
        {"tilt 0 -> +3 (smooth)", {{5, 1}}, {{0, 3}}, none},
        {"tilt 0 -> -3 (steps)", {}, {{0, -3}}, none},
        {"tilt +3 -> -2.5 (smooth)", {{5, 1}, {0, 3}}, {{0, -2.5}}, none},
        {"pivot 847 -> 4000 Hz", {}, {{6, 4000}}, none},
        {"pivot 847 -> 200 Hz", {}, {{6, 200}}, none},
        {"balance 0 -> +1", {}, {{2, 1}}, none},
        {"balance +1 -> -0.4", {{2, 1}}, {{2, -0.4}}, none},
        {"tilt, pivot and balance at once", {}, {{0, 2}, {6, 1500}, {2, 0.5}}, none},
        {"bass off -> lift +9 dB", {}, {{1, 6}}, none},
        {"bass lift +9 -> +3 dB", {{1, 6}}, {{1, 4}}, none},
        {"bass lift -> step -3", {{1, 6}}, {{1, 0}}, none},
        {"bass step -> step", {{1, 0}}, {{1, 2}}, none},
        {"bass step -> off", {{1, 2}}, {{1, 3}}, none},
        {"filter 0 -> 1", {}, {{3, 1}}, none},
        {"filter 1 -> 2", {{3, 1}}, {{3, 2}}, none},
        {"filter 2 -> 0", {{3, 2}}, {{3, 0}}, none},
        {"slope on, filter 1", {{3, 1}}, {{4, 1}}, none},
        {"slope off, filter 2", {{3, 2}, {4, 1}}, {{4, 0}}, none},
        {"tilt control smooth -> steps mid-glide", {{5, 1}}, {{0, 1.4}, {5, 0}}, none},
        {"a switch during a glide", {}, {{0, 3}, {1, 5}, {3, 2}}, none},
        {"blow-up and restore", {}, {}, blowUp},
        {"blow-up during a glide", {}, {{0, -3}}, blowUp},
        {"reset", {{0, 2}, {1, 5}}, {}, reset},
        {"reset with new targets", {}, {{0, -1}, {1, 1}, {6, 500}}, reset},
        {"stop and start", {{3, 1}}, {}, restart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(48000, 256, 2, 2, false);
        for (auto [id, v] : c.before) rig.events.paramValue(id, v);
        rig.run(0.3, 256);
        const long compiled = compiles(rig.p);
        const Counts before = snapshot();
        probe::on = true;
        c.act(rig);
        probe::on = false;
        const Counts acted = snapshot() - before;
        for (auto [id, v] : c.change) rig.events.paramValue(id, v);
        long blocks = 0;
        const Counts sum = acted + rig.run(0.5, 256, &blocks);
        const long reapplied = compiles(rig.p) - compiled;
        EXPECT_GT(reapplied, 0) << "nothing was re-applied";
        EXPECT_EQ(sum.allocs, 0);
        EXPECT_EQ(sum.frees, 0);
        EXPECT_EQ(sum.evLocks, blocks);
        EXPECT_EQ(sum.locks, 0) << "locks other than the editor queue's";
        EXPECT_EQ(sum.tryLocks, 0);
        std::printf("%-40s %4ld re-applies: %6ld allocations, %6ld frees (%.1f per re-apply)\n",
                    c.name, reapplied, sum.allocs, sum.frees,
                    reapplied ? double(sum.allocs) / double(reapplied) : 0.0);
        ::testing::Test::RecordProperty(std::string("allocations: ") + c.name,
                                        std::to_string(sum.allocs));
    }
}

// The first blocks after an activation take the reset that it requests; a second activation at
// another rate and block size is sized anew on the main thread.
TEST(RealTime, FirstBlocksAfterActivationAllocateNothing) {
    if (!counting()) GTEST_SKIP() << "ThreadSanitizer owns the locks";
    Rig rig(44100, 128, 2, 2, false);
    Counts first = rig.run(0.2, 128);
    EXPECT_EQ(first.allocs + first.frees, 0);
    zh::stop(rig.in);
    zh::deactivate(rig.in);
    rig.events.paramValue(1, 5);
    rig.events.paramValue(0, -2);
    rig.rate = 96000;
    zh::activate(rig.in, 96000, 1, 512);
    zh::start(rig.in);
    const long compiled = compiles(rig.p);
    Counts again = rig.run(0.3, 512);
    EXPECT_GT(compiles(rig.p), compiled);
    EXPECT_EQ(again.allocs, 0);
    EXPECT_EQ(again.frees, 0);
    EXPECT_EQ(again.locks + again.tryLocks, 0);
}

} // namespace

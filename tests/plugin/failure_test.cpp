// Calls that cannot do their work (a sample rate the model cannot run, memory that runs out)
// return false and leave the instance as it was; no exception reaches the host.
#include "shell_fixture.h"
#include "tests/support/alloc_counter.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// What a failed activation must leave alone.
struct Before {
    double rate;
    size_t buffer;
    bool active;
    explicit Before(const Shell& s)
        : rate(s.p->sampleRate), buffer(s.p->bufL.size()), active(s.p->active.load()) {}
    void expectSame(const Shell& s) const {
        EXPECT_EQ(s.p->sampleRate, rate);
        EXPECT_EQ(s.p->bufL.size(), buffer);
        EXPECT_EQ(s.p->bufR.size(), buffer);
        EXPECT_EQ(s.p->active.load(), active);
    }
};

// Kept first in the file: the level's text is the first use of the model's calibration.
TEST(OutOfMemory, TextsAndStateReturnFalse) {
    Shell s;
    const std::string line = "8=3\n0=1.25\n6=1000.5\n"; // too long to be kept in place
    const std::vector<uint8_t> state(line.begin(), line.end());
    char text[64] = "kept";
    allocs::failAbove = 0;
    const bool wrote = s.in.params->value_to_text(s.in.plugin, 7, -10, text, sizeof text);
    const bool loaded = zh::loadState(s.in, state);
    allocs::failAbove = SIZE_MAX;
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(s.value(8), 0);
    EXPECT_EQ(s.text(7, -10), "-10.0 dB (0 dBFS = 1.77 V peak inside)");
}

// A shell activated once at 2000 Hz with blocks of 64, then deactivated.
struct Used : Shell {
    Used() {
        EXPECT_TRUE(in.plugin->activate(in.plugin, 2000, 1, 64));
        in.plugin->deactivate(in.plugin);
    }
    bool activate(double rate, uint32_t maxFrames) {
        return in.plugin->activate(in.plugin, rate, 1, maxFrames);
    }
    // Largest magnitude of the output for a sine through `blocks` blocks of 256 frames;
    // infinity when a sample is not finite.
    double peak(int blocks) {
        in.plugin->start_processing(in.plugin);
        std::vector<float> x(256), l(256), r(256);
        float* ins[2] = {x.data(), x.data()};
        float* outs[2] = {l.data(), r.data()};
        clap_audio_buffer ib{ins, nullptr, 2, 0, 0}, ob{outs, nullptr, 2, 0, 0};
        clap_process pr{};
        pr.frames_count = 256;
        pr.audio_inputs = &ib;
        pr.audio_inputs_count = 1;
        pr.audio_outputs = &ob;
        pr.audio_outputs_count = 1;
        double peak = 0;
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < 256; ++i) x[i] = 0.5f * std::sin(0.05f * (b * 256 + i));
            in.plugin->process(in.plugin, &pr);
            for (int i = 0; i < 256; ++i)
                for (float v : {l[i], r[i]})
                    peak = std::isfinite(v) ? std::fmax(peak, std::fabs(v)) : INFINITY;
        }
        in.plugin->stop_processing(in.plugin);
        return peak;
    }
};

TEST(ActivateFails, OnARateTheModelCannotRun) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double above = std::nextafter(MAX_RATE, 1e9);
    const double rates[] = {nan,    INFINITY, -INFINITY, 0.0,   -0.0,
                            -48000, above,    2.1e9,     1e300, DBL_MAX};
    Used s;
    const Before before(s);
    for (double rate : rates) {
        EXPECT_FALSE(s.activate(rate, 512)) << rate;
        before.expectSame(s);
    }
}

// The highest rate accepted, the VST3 validator's highest, and the lowest that hosts use
// give finite output.
TEST(ActivateFails, NotOnTheRatesAtTheEdges) {
    for (double rate : {MAX_RATE, 1234567.8, 1.0}) {
        Used s;
        ASSERT_TRUE(s.activate(rate, 256)) << rate;
        const double peak = s.peak(8);
        EXPECT_TRUE(std::isfinite(peak)) << rate;
        EXPECT_LT(peak, 100) << rate;
    }
}

// The largest maximum block, whose buffers cannot be had.
TEST(ActivateFails, WhenTheBuffersCannotBeHad) {
    Used s;
    const Before before(s);
    allocs::failAbove = size_t(1) << 21;
    EXPECT_FALSE(s.activate(48000, MAX_BLOCK));
    allocs::failAbove = SIZE_MAX;
    before.expectSame(s);
    ASSERT_TRUE(s.activate(48000, 512));
    EXPECT_TRUE(std::isfinite(s.peak(4)));
}

// Whichever allocation of an activation fails, it returns false with the instance as it
// was; the k-th attempt fails its k-th allocation, until one has fewer and succeeds.
TEST(ActivateFails, WhicheverAllocationFails) {
    Used s;
    const Before before(s);
    long k = 1;
    for (;; ++k) {
        ASSERT_LT(k, 100000);
        allocs::count = 0;
        allocs::failAt = k;
        const bool ok = s.activate(500, 128);
        allocs::failAt = 0;
        if (ok) break;
        before.expectSame(s);
    }
    EXPECT_GT(k, 100); // the circuits' compilation allocates
    EXPECT_EQ(s.p->sampleRate, 500);
    EXPECT_TRUE(std::isfinite(s.peak(4)));
}

} // namespace

// A change of the input level, or of any other control, while a tone plays moves the output
// to the new setting's steady output: no click or burst from signals stored under the old one.
#include "shell_fixture.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t BLOCK = 512;

using Params = std::vector<std::pair<clap_id, double>>;

// Mono output of a sine of `amp` at `hz` through a fresh instance at `rate`, with the
// parameters `base` from the start and parameter `id` at `from` up to sample `at` and `to`
// from the block that starts there on.
std::vector<float> render(double rate, double hz, float amp, const Params& base, clap_id id,
                          double from, double to, size_t at, size_t total) {
    Shell s;
    EXPECT_TRUE(zh::activate(s.in, rate, 1, BLOCK));
    EXPECT_TRUE(zh::start(s.in));
    std::vector<float> in(total), out(total);
    for (size_t k = 0; k < total; ++k)
        in[k] = static_cast<float>(amp * std::sin(2 * M_PI * hz * static_cast<double>(k) / rate));
    for (size_t pos = 0; pos < total; pos += BLOCK) {
        zh::InEvents ev;
        if (pos == 0) {
            for (const auto& [p, v] : base) ev.paramValue(p, v);
            ev.paramValue(id, from);
        }
        if (pos == at) ev.paramValue(id, to);
        float* ip[1] = {in.data() + pos};
        float* op[1] = {out.data() + pos};
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(BLOCK, total - pos));
        EXPECT_EQ(zh::process(s.in, ip, 1, op, 1, n, &ev), CLAP_PROCESS_CONTINUE);
    }
    return out;
}

float peak(const std::vector<float>& v, size_t from, size_t to) {
    float p = 0;
    for (size_t k = from; k < to; ++k) p = std::max(p, std::fabs(v[k]));
    return p;
}

// The largest change from one sample to the next.
float largestStep(const std::vector<float>& v, size_t from, size_t to) {
    float p = 0;
    for (size_t k = from + 1; k < to; ++k) p = std::max(p, std::fabs(v[k] - v[k - 1]));
    return p;
}

} // namespace

// Every change between -30, -10, 0 and +10 dB, at 44.1 and 96 kHz: in the half second after
// it the peak stays within 1 dB of the larger steady peak, and from 50 ms on the output is the
// new level's steady output within -60 dB.
TEST(Level, ChangesGoStraightToTheNewSteadyOutput) {
    const double levels[] = {-30, -10, 0, 10};
    const float amp = 0.5f; // the op-amps stay inside their rails at +10 dB
    for (double rate : {44100.0, 96000.0}) {
        const size_t at = static_cast<size_t>(0.5 * rate) / BLOCK * BLOCK;
        const size_t total = at + static_cast<size_t>(0.5 * rate);
        const size_t settled = at + static_cast<size_t>(0.05 * rate);
        std::vector<std::vector<float>> steady;
        for (double level : levels)
            steady.push_back(render(rate, 100, amp, {}, 7, level, level, 0, total));
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < 4; ++j) {
                if (i == j) continue;
                const std::vector<float> y =
                    render(rate, 100, amp, {}, 7, levels[i], levels[j], at, total);
                const float before = peak(y, at / 2, at);
                const float after = peak(y, at, total);
                const float newPeak = peak(steady[j], at, total);
                const float bound = std::max(before, newPeak) * std::pow(10.0f, 1.0f / 20);
                EXPECT_LE(after, bound) << rate << " Hz: " << levels[i] << " -> " << levels[j];
                float err = 0;
                for (size_t k = settled; k < total; ++k)
                    err = std::max(err, std::fabs(y[k] - steady[j][k]));
                EXPECT_LE(err, 1e-3f * newPeak)
                    << rate << " Hz: " << levels[i] << " -> " << levels[j];
            }
    }
}

// Each control moved while a tone plays, at 44.1 and 96 kHz: tilt, pivot and balance glide,
// bass, filter and slope switch at once. In the time after the change the peak stays within
// `slackDb` of the larger steady peak and no step from one sample to the next exceeds `click`
// times the larger steady one; from `settle` on the output is the new setting's steady output
// within -60 dB of the larger steady peak.
TEST(Controls, ChangesReachTheNewSteadyOutputWithoutClickOrBurst) {
    struct Case {
        const char* name;
        Params base;
        clap_id id;
        double from, to, hz;
        double settle;  // seconds after the change
        double slackDb; // peak above the larger steady one
        double click;   // largest step over the larger steady one; 0: not bounded
    };
    // A glide moves every 64 samples, which at a low tone steps by a few times the tone's own
    // slope. A switched bass shelf overshoots while its capacitors recharge, and its
    // sub-audio tail takes up to two seconds to fall 60 dB. Switching the filter in grounds the far
    // side of a capacitor at once, which pulls the output towards zero for a few samples, inside
    // the steady output.
    const Case cases[] = {
        {"tilt warmest to brightest", {}, 0, -3, 3, 100, 0.15, 1, 4},
        {"tilt brightest to flat", {}, 0, 3, 0, 5000, 0.15, 1, 4},
        {"smooth tilt", {{5, 1}}, 0, 0, -2.5, 100, 0.15, 1, 4},
        {"pivot up at the brightest tilt", {{0, 3}}, 6, 80, 4000, 1000, 0.15, 1, 4},
        {"pivot down at the warmest tilt", {{0, -3}}, 6, 4000, 80, 1000, 0.15, 1, 4},
        {"pivot back to the natural one", {{0, 3}}, 6, 300, 847.13, 1000, 0.15, 1, 4},
        {"balance centre to full", {}, 2, 0, -1, 1000, 0.15, 1, 4},
        {"balance centre to least", {}, 2, 0, 1, 1000, 0.15, 1, 4},
        {"balance least to full", {}, 2, 1, -1, 1000, 0.15, 1, 4},
        {"bass off to lift +9 dB", {}, 1, 3, 6, 100, 0.3, 3, 3},
        {"bass off to lift +3 dB", {}, 1, 3, 4, 100, 0.5, 3, 3},
        {"bass lift +9 dB to step 300 Hz", {}, 1, 6, 0, 100, 1, 3, 3},
        {"bass off to step 300 Hz", {}, 1, 3, 0, 100, 0.5, 3, 3},
        {"bass step 300 Hz to off", {}, 1, 0, 3, 100, 2, 3, 3},
        {"filter off to 1", {}, 3, 0, 1, 100, 0.05, 1, 0},
        {"filter off to 2", {}, 3, 0, 2, 100, 0.05, 1, 0},
        {"filter off to 2, high tone", {}, 3, 0, 2, 5000, 0.05, 1, 3},
        {"filter 1 to 2", {}, 3, 1, 2, 100, 0.05, 1, 3},
        {"filter 2 to off", {}, 3, 2, 0, 100, 0.05, 1, 3},
        {"slope on with filter 1", {{3, 1}}, 4, 0, 1, 5000, 0.05, 1, 3},
        {"slope off with filter 2", {{3, 2}}, 4, 1, 0, 100, 0.05, 1, 3},
    };
    const float amp = 0.3f;
    for (double rate : {44100.0, 96000.0}) {
        const size_t at = static_cast<size_t>(0.5 * rate) / BLOCK * BLOCK;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << rate << " Hz");
            const size_t settled = at + static_cast<size_t>(c.settle * rate);
            const size_t total = settled + static_cast<size_t>(0.25 * rate);
            const std::vector<float> y =
                render(rate, c.hz, amp, c.base, c.id, c.from, c.to, at, total);
            const std::vector<float> steady =
                render(rate, c.hz, amp, c.base, c.id, c.to, c.to, 0, total);
            // Up to the change y is the old setting's steady output.
            const float larger = std::max(peak(y, at / 2, at), peak(steady, at, total));
            EXPECT_LE(peak(y, at, total), larger * std::pow(10.0f, float(c.slackDb) / 20));
            if (c.click > 0) {
                const float step =
                    std::max(largestStep(y, at / 2, at), largestStep(steady, at, total));
                EXPECT_LE(largestStep(y, at - 1, total), float(c.click) * step);
            }
            float err = 0;
            for (size_t k = settled; k < total; ++k)
                err = std::max(err, std::fabs(y[k] - steady[k]));
            EXPECT_LE(err, 1e-3f * larger);
        }
    }
}

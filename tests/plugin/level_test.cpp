// A change of the input level moves the output to the new level's steady output at once:
// no burst from signals stored at the old scale.
#include "shell_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t BLOCK = 512;

// Mono output of a 100 Hz sine of `amp` through a fresh instance at `rate`, with the level
// `from` up to sample `at` and `to` from the block that starts there on.
std::vector<float> render(double rate, float amp, double from, double to, size_t at, size_t total) {
    Shell s;
    EXPECT_TRUE(zh::activate(s.in, rate, 1, BLOCK));
    EXPECT_TRUE(zh::start(s.in));
    std::vector<float> in(total), out(total);
    for (size_t k = 0; k < total; ++k)
        in[k] = static_cast<float>(amp * std::sin(2 * M_PI * 100 * static_cast<double>(k) / rate));
    for (size_t pos = 0; pos < total; pos += BLOCK) {
        zh::InEvents ev;
        if (pos == 0) ev.paramValue(7, from);
        if (pos == at) ev.paramValue(7, to);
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
        for (double level : levels) steady.push_back(render(rate, amp, level, level, 0, total));
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < 4; ++j) {
                if (i == j) continue;
                const std::vector<float> y = render(rate, amp, levels[i], levels[j], at, total);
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

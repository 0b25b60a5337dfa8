// The built module driven through the host library the way a host uses it.
#include "module_fixture.h"
#include "tests/common/process_block.h"

#include <complex>
#include <cstring>
#include <iterator>
#include <utility>

static double gainDb(const std::vector<float>& out, const std::vector<float>& in, size_t from) {
    return 20 * std::log10(rms(out, from) / rms(in, from));
}

// The rates a host may run at, from a low one to 192 kHz.
static const double RATES[] = {22050, 44100, 48000, 96000, 192000};

// The gain of out against in at `hz`, from their correlations with the tone over [from, end).
static std::complex<double> toneGain(const std::vector<float>& out, const std::vector<float>& in,
                                     double hz, double rate, size_t from) {
    std::complex<double> o, i;
    for (size_t k = from; k < in.size(); ++k) {
        const std::complex<double> e = std::polar(1.0, -2 * M_PI * hz * double(k) / rate);
        o += double(out[k]) * e;
        i += double(in[k]) * e;
    }
    return o / i;
}

TEST(EndToEnd, DefaultSettingPassesOneKilohertzAtUnity) {
    Loaded l;
    for (double rate : RATES) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        Inst i(l);
        ASSERT_TRUE(i.on(rate, 512));
        const size_t n = size_t(rate / 2);
        Planar in = sine(2, n, 1000, rate, 0.5f);
        Planar out = i.render(in, 2, 512);
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(gainDb(out[c], in[c], n / 2), 0.0, 0.01) << c;
            // Same polarity: the output follows the input sample by sample.
            double dot = 0;
            for (size_t k = n / 2; k < n; ++k) dot += double(out[c][k]) * in[c][k];
            EXPECT_GT(dot, 0.95 * double(n - n / 2) * 0.125);
        }
    }
}

// The module compiles its circuit for the rate it is activated at: every tone below a
// fortieth of the rate, where the trapezoidal rule warps it by under 0.3 %, has the gain and
// phase it has at the highest rate within 0.01 dB and 0.1 degree.
TEST(EndToEnd, ResponseIsTheSameAtEveryRate) {
    struct Case {
        const char* name;
        std::vector<std::pair<clap_id, double>> params;
    };
    const Case cases[] = {
        {"brightest tilt", {{0, 3}}},
        {"warmest tilt", {{0, -3}}},
        {"bass lift +9 dB", {{1, 6}}},
        {"filter 2 with slope", {{3, 2}, {4, 1}}},
        {"pivot 300 Hz, brightest tilt", {{0, 3}, {6, 300}}},
    };
    const double tones[] = {100, 200, 500, 1000, 2000};
    Loaded l;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Half a second to settle, half a second of whole periods of every tone.
        auto gains = [&](double rate) {
            Inst i(l);
            EXPECT_TRUE(i.on(rate, 512));
            zh::InEvents ev;
            for (const auto& [id, v] : c.params) ev.paramValue(id, v);
            const size_t n = size_t(rate);
            Planar in(1, std::vector<float>(n));
            for (size_t k = 0; k < n; ++k) {
                double x = 0;
                for (double f : tones) x += 0.05 * std::sin(2 * M_PI * f * double(k) / rate);
                in[0][k] = float(x);
            }
            const Planar out = i.render(in, 1, 512, &ev);
            std::vector<std::complex<double>> g;
            for (double f : tones) g.push_back(toneGain(out[0], in[0], f, rate, n / 2));
            return g;
        };
        const double top = RATES[std::size(RATES) - 1];
        const std::vector<std::complex<double>> ref = gains(top);
        for (double rate : RATES) {
            if (rate == top) continue;
            const std::vector<std::complex<double>> g = gains(rate);
            for (size_t t = 0; t < std::size(tones); ++t) {
                if (!(tones[t] < rate / 40)) continue;
                SCOPED_TRACE(testing::Message() << tones[t] << " Hz at " << rate << " Hz");
                EXPECT_NEAR(20 * std::log10(std::abs(g[t] / ref[t])), 0, 0.01);
                EXPECT_NEAR(std::arg(g[t] / ref[t]) * 180 / M_PI, 0, 0.1);
            }
        }
    }
}

// Mono in, stereo out: both outputs carry the one model; stereo in, mono out: the left one.
TEST(EndToEnd, MonoAndStereoPorts) {
    Loaded l;
    Planar st = noise(2, 4096, 8, 0.4f);
    Planar mono = {st[0]};
    Inst ref(l);
    ref.ports(1, 1);
    ASSERT_TRUE(ref.on());
    Planar m = ref.render(mono, 1, 256);

    Inst up(l);
    up.ports(1, 2);
    ASSERT_TRUE(up.on());
    Planar u = up.render(mono, 2, 256);
    EXPECT_EQ(u[0], m[0]);
    EXPECT_EQ(u[1], m[0]);

    Inst down(l);
    down.ports(2, 1);
    ASSERT_TRUE(down.on());
    Planar d = down.render(st, 1, 256);
    EXPECT_EQ(d[0], m[0]);
}

TEST(EndToEnd, SixtyFourBitBuffersMatchThirtyTwo) {
    Loaded l;
    Planar in = noise(2, 1024, 12, 0.5f);
    Inst a(l), b(l);
    ASSERT_TRUE(a.on(48000, 1024));
    ASSERT_TRUE(b.on(48000, 1024));
    Planar narrow = a.render(in, 2, 1024);
    std::vector<double> d[2], o[2];
    double* dp[2];
    double* op[2];
    for (int c = 0; c < 2; ++c) {
        d[c].assign(in[c].begin(), in[c].end());
        o[c].assign(1024, 5.0);
        dp[c] = d[c].data();
        op[c] = o[c].data();
    }
    clap_audio_buffer ib{nullptr, dp, 2, 0, 0}, ob{nullptr, op, 2, 0, 0};
    zh::InEvents ev;
    zh::OutEvents out;
    const clap_process pr = block::make(1024, &ib, 1, &ob, 1, &ev.list, &out.list);
    ASSERT_EQ(b.in.plugin->process(b.in.plugin, &pr), CLAP_PROCESS_CONTINUE);
    for (int c = 0; c < 2; ++c)
        for (size_t k = 0; k < 1024; ++k) ASSERT_EQ(o[c][k], double(narrow[c][k])) << k;
}

// Without parameter changes the output does not depend on how the host cuts the blocks,
// also for blocks beyond the activation's maximum.
TEST(EndToEnd, BlockLargerThanTheMaximum) {
    Loaded l;
    Planar in = noise(2, 4096, 13, 0.5f);
    Inst a(l), b(l);
    ASSERT_TRUE(a.on(48000, 1024));
    ASSERT_TRUE(b.on(48000, 1024));
    Planar whole = a.render(in, 2, 4096);
    Planar pieces = b.render(in, 2, 64);
    EXPECT_EQ(whole, pieces);
    EXPECT_GT(rms(whole[0], 0), 0.05);
}

TEST(EndToEnd, DeactivationGivesSilence) {
    Loaded l;
    Inst i(l);
    ASSERT_TRUE(i.on());
    Planar in = sine(2, 2048, 440, 48000, 0.5f);
    EXPECT_GT(rms(i.render(in, 2, 512)[0], 0), 0.1);
    zh::deactivate(i.in);
    Planar out = i.render(in, 2, 512);
    for (const auto& ch : out)
        for (float v : ch) ASSERT_EQ(v, 0.0f);
}

TEST(EndToEnd, IdleAfterTwoSecondsOfSilenceAndBackOnSound) {
    Loaded l;
    Inst i(l);
    ASSERT_TRUE(i.on(48000, 480));
    Planar silence(2, std::vector<float>(48000 * 2 + 4800, 0.0f));
    Planar quiet = i.render(silence, 2, 480);
    // The last blocks are exact zeros: the models are no longer run.
    for (size_t k = quiet[0].size() - 960; k < quiet[0].size(); ++k) ASSERT_EQ(quiet[0][k], 0.0f);
    Planar in = sine(2, 480, 1000, 48000, 0.5f);
    Planar out = i.render(in, 2, 480);
    EXPECT_GT(rms(out[0], 0), 0.05);
}

// A value event is clamped and acts from the start of the block it arrives in.
TEST(EndToEnd, ParameterEventClampsAndTakesEffect) {
    Loaded l;
    Planar in = sine(2, 512, 1000, 48000, 0.5f);
    Inst a(l), b(l);
    ASSERT_TRUE(a.on());
    ASSERT_TRUE(b.on());
    a.render(in, 2, 512);
    b.render(in, 2, 512);
    zh::InEvents ev;
    ev.paramValue(8, 100, 400);
    Planar plain = a.render(in, 2, 512);
    Planar louder = b.render(in, 2, 512, &ev);
    EXPECT_EQ(b.value(8), 24);
    EXPECT_NE(plain[0][10], louder[0][10]);
    EXPECT_GT(std::fabs(louder[0][300]), std::fabs(plain[0][300]));
    // Later blocks keep gliding up toward +24 dB.
    Planar next = b.render(in, 2, 512);
    EXPECT_GT(rms(next[0], 0), 1.5 * rms(plain[0], 0));
}

TEST(EndToEnd, StateCarriesTheSoundToAnotherInstance) {
    Loaded l;
    Inst a(l), b(l);
    zh::InEvents ev;
    ev.paramValue(0, 2.5);
    ev.paramValue(1, 5);
    ev.paramValue(3, 2);
    ev.paramValue(4, 1);
    ev.paramValue(6, 2000);
    ev.paramValue(8, -3);
    a.in.params->flush(a.in.plugin, &ev.list, nullptr);
    std::vector<uint8_t> state;
    ASSERT_TRUE(zh::saveState(a.in, state));
    ASSERT_TRUE(zh::loadState(b.in, state, 5));
    ASSERT_TRUE(a.on());
    ASSERT_TRUE(b.on());
    Planar in = noise(2, 4096, 31, 0.5f);
    Planar oa = a.render(in, 2, 512), ob = b.render(in, 2, 512);
    EXPECT_EQ(oa, ob);
    Inst flat(l);
    ASSERT_TRUE(flat.on());
    EXPECT_NE(flat.render(in, 2, 512), oa);
}

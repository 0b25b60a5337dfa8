// Processing checks of CLAP validation suites: buffers, rates, block sizes, reset.
#include "module_fixture.h"
#include "tests/common/process_block.h"

#include <cstring>

// One block through explicit buffers: 32- or 64-bit, separate or shared (in place).
struct RawBlock {
    // Side 0 is the input and side 1 the output, one vector per channel. Both are first filled
    // with 7.0, so a sample the plugin never wrote is still 7.0.
    std::vector<std::vector<float>> f[2];
    std::vector<std::vector<double>> d[2];
    // The per-channel pointer arrays that buf's data32 or data64 point into. They are filled
    // before their data() is taken and are not resized after that.
    std::vector<float*> fp[2];
    std::vector<double*> dp[2];
    clap_audio_buffer buf[2]{};

    // Input goes into side 0 in both widths. Only the chosen width is handed over, and the other
    // pointer stays null from the value-initialised buf.
    RawBlock(const Planar& input, bool wide, bool inPlace) {
        // Takes the length from channel 0, so input needs at least one channel and every channel
        // the same length.
        size_t n = input[0].size();
        uint32_t ch = static_cast<uint32_t>(input.size());
        for (int s = 0; s < 2; ++s) {
            f[s].assign(ch, std::vector<float>(n, 7.0f));
            d[s].assign(ch, std::vector<double>(n, 7.0));
        }
        for (uint32_t c = 0; c < ch; ++c)
            for (size_t i = 0; i < n; ++i) {
                f[0][c][i] = input[c][i];
                d[0][c][i] = input[c][i];
            }
        for (int s = 0; s < 2; ++s) {
            // In place, both sides point at side 0's storage, so the plugin writes its output over
            // its input.
            int src = inPlace ? 0 : s;
            for (uint32_t c = 0; c < ch; ++c) {
                fp[s].push_back(f[src][c].data());
                dp[s].push_back(d[src][c].data());
            }
            buf[s].channel_count = ch;
            if (wide)
                buf[s].data64 = dp[s].data();
            else
                buf[s].data32 = fp[s].data();
        }
    }

    // Read side 0 for in-place runs and side 1 otherwise, in the width the block was run at.
    double out(int inPlaceSide, uint32_t c, size_t i, bool wide) const {
        return wide ? d[inPlaceSide][c][i] : f[inPlaceSide][c][i];
    }
};

// One input port and one output port, with empty event lists.
static clap_process_status run(Inst& i, RawBlock& b, uint32_t n) {
    zh::InEvents in;
    zh::OutEvents out;
    const clap_process pr = block::make(n, &b.buf[0], 1, &b.buf[1], 1, &in.list, &out.list);
    return i.in.plugin->process(i.in.plugin, &pr);
}

TEST(ConformanceAudio, RandomAudioGivesCleanOutput) {
    Loaded l;
    for (bool wide : {false, true}) {
        for (bool inPlace : {false, true}) {
            Inst i(l);
            ASSERT_TRUE(i.on(44100, 512));
            for (unsigned blk = 0; blk < 8; ++blk) {
                // Each combination gets its own seed. For example, 64-bit in-place block 3 uses 3
                // + 100 + 10 = 113.
                RawBlock b(noise(2, 512, blk + 100 * wide + 10 * inPlace), wide, inPlace);
                ASSERT_EQ(run(i, b, 512), CLAP_PROCESS_CONTINUE);
                int side = inPlace ? 0 : 1;
                for (uint32_t c = 0; c < 2; ++c)
                    for (size_t k = 0; k < 512; ++k) {
                        double v = b.out(side, c, k, wide);
                        // A value of exactly 7.0 means the plugin left that output sample
                        // unwritten.
                        ASSERT_TRUE(clean(v) && v != 7.0)
                            << wide << inPlace << " block " << blk << " at " << k;
                    }
            }
        }
    }
}

TEST(ConformanceAudio, SampleRatesFromOneKilohertzTo768) {
    Loaded l;
    // Includes the fractional rates 44100.5 and 12345.678. The noise seed is the rate truncated to
    // unsigned.
    for (double rate : {1000.0, 8000.0, 22050.0, 44100.0, 44100.5, 48000.0, 88200.0, 96000.0,
                        176400.0, 192000.0, 352800.0, 384000.0, 768000.0, 12345.678}) {
        Inst i(l);
        ASSERT_TRUE(i.on(rate, 256)) << rate;
        Planar out = i.render(noise(2, 1024, unsigned(rate), 0.5f), 2, 256);
        for (const auto& ch : out)
            for (float v : ch) ASSERT_TRUE(clean(v)) << rate;
    }
}

TEST(ConformanceAudio, BlockSizesUpToTheMaximum) {
    Loaded l;
    std::mt19937 rng(4);
    for (uint32_t max : {1u, 2u, 17u, 64u, 511u, 4096u, 16384u}) {
        Inst i(l);
        ASSERT_TRUE(i.on(48000, max));
        std::uniform_int_distribution<uint32_t> size(1, max);
        // 2·max + 200 samples cover at least two full blocks. For max 1, that is 202 calls of one
        // sample each.
        Planar in = noise(2, 2 * max + 200, max, 0.5f);
        size_t n = in[0].size(), pos = 0;
        Planar out(2, std::vector<float>(n));
        while (pos < n) {
            // Random lengths from 1 to max, cut to what remains, so the last call may be shorter.
            uint32_t len = static_cast<uint32_t>(std::min<size_t>(size(rng), n - pos));
            float* ip[2] = {in[0].data() + pos, in[1].data() + pos};
            float* op[2] = {out[0].data() + pos, out[1].data() + pos};
            ASSERT_EQ(zh::process(i.in, ip, 2, op, 2, len), CLAP_PROCESS_CONTINUE);
            pos += len;
        }
        for (const auto& ch : out)
            for (float v : ch) ASSERT_TRUE(clean(v)) << max;
    }
}

// A reset, and a deactivation with a new activation, both start from the settled state.
TEST(ConformanceAudio, ResetAndReactivationRepeatTheOutput) {
    Loaded l;
    Inst i(l);
    ASSERT_TRUE(i.on(48000, 256));
    Planar in = noise(2, 2048, 21, 0.3f);
    Planar first = i.render(in, 2, 256);
    i.in.plugin->reset(i.in.plugin);
    // A reset must repeat the first render bit for bit.
    EXPECT_EQ(i.render(in, 2, 256), first);
    zh::deactivate(i.in);
    ASSERT_TRUE(i.on(96000, 128));
    Planar other = i.render(in, 2, 128);
    for (float v : other[1]) ASSERT_TRUE(clean(v));
    zh::deactivate(i.in);
    ASSERT_TRUE(i.on(48000, 256));
    // After running at 96000 Hz with blocks of 128, reactivating at 48000 Hz with blocks of 256
    // must again match the first render, so nothing carries over across activations.
    EXPECT_EQ(i.render(in, 2, 256), first);
}

// Unknown events, a transport among them, are skipped safely; the transport pointer is null.
TEST(ConformanceAudio, UnknownEventsAndNoTransport) {
    Loaded l;
    Inst i(l);
    ASSERT_TRUE(i.on());
    zh::InEvents ev;
    clap_event_transport t{};
    // Header fields are size, time, space, type and flags, and the times rise from 0 to 3 across
    // the four events.
    t.header = {sizeof t, 0, 0, CLAP_EVENT_TRANSPORT, 0};
    t.tempo = 120;
    ev.push(&t.header);
    clap_event_note note{};
    note.header = {sizeof note, 1, 0, CLAP_EVENT_NOTE_ON, 0};
    ev.push(&note.header);
    clap_event_midi midi{};
    midi.header = {sizeof midi, 2, 0, CLAP_EVENT_MIDI, 0};
    ev.push(&midi.header);
    clap_event_param_mod mod{};
    mod.header = {sizeof mod, 3, 0, CLAP_EVENT_PARAM_MOD, 0};
    // param_id is zero-initialised, so this modulates parameter 0 by 5. The check below expects
    // value(0) to stay 0.
    mod.amount = 5;
    ev.push(&mod.header);
    Planar out = i.render(noise(2, 512, 1, 0.5f), 2, 256, &ev);
    for (float v : out[0]) ASSERT_TRUE(clean(v));
    EXPECT_EQ(i.value(0), 0);
}

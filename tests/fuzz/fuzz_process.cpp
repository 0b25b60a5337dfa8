// pl_process driven by the input: the sample rate and maximum block of the activation, then
// a run of operations, each a block (size, buffer layout, sample values, host events), a
// reset, a restart, a parameter flush or a re-activation. Every sample of the first output
// buffer comes out finite and below the blow-up bound times the largest output gain, and the
// parameter values stay inside their ranges.
#include "tests/fuzz/fuzz_common.h"

#include <cmath>
#include <vector>

namespace {

// Silenced from 100 on, then at most +24 dB of output gain.
constexpr double BOUND = 1585;
constexpr size_t FRAME_BUDGET = 4096; // frames per input, to keep each run quick

// Activation settles 50 ms of audio, so high rates cost the most: they come seldom.
double rate(uint8_t b) {
    static const double low[] = {1000, 1000.5, 2000, 4000, 8000, 11025, 16000, 22050.5};
    static const double mid[] = {44100, 48000};
    static const double high[] = {96000, 192000, 384000, 768000};
    return b < 240 ? low[b % 8] : b < 252 ? mid[b % 2] : high[b % 4];
}
const uint32_t MAXES[] = {0, 1, 16, 64, 100, 256, 512, 1024};

// Events of any type, space, id, value and time, each in storage of its full size.
struct Events {
    clap_input_events list{};
    std::vector<std::vector<uint64_t>> events;
    Events() {
        list = {this,
                [](const clap_input_events* l) {
                    return uint32_t(static_cast<const Events*>(l->ctx)->events.size());
                },
                [](const clap_input_events* l, uint32_t i) -> const clap_event_header* {
                    auto* self = static_cast<const Events*>(l->ctx);
                    if (i >= self->events.size()) return nullptr;
                    return reinterpret_cast<const clap_event_header*>(self->events[i].data());
                }};
    }
    void read(fz::Bytes& b) {
        events.clear();
        for (int k = b.u8() % 9; k > 0; --k) {
            std::vector<uint64_t> e(8, 0); // 64 bytes, room for any parameter event
            clap_event_param_value v{};
            const uint8_t type = b.u8();
            v.header.type = type < 200 ? type % 12 : b.u8();
            const uint8_t space = b.u8();
            v.header.space_id = space < 200 ? 0 : space < 230 ? 1 : 0xffff;
            v.header.size = v.header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                                    v.header.type == CLAP_EVENT_PARAM_GESTURE_END
                                ? sizeof(clap_event_param_gesture)
                                : sizeof v;
            v.header.time = b.u8() < 200 ? b.u8() : b.u32();
            v.header.flags = b.u8();
            const uint8_t id = b.u8();
            v.param_id = id < 230 ? id % 11 : b.u32();
            const uint8_t val = b.u8();
            v.value = val < 160 ? fz::special(val) : b.f64();
            v.note_id = -1;
            v.port_index = v.channel = v.key = -1;
            std::memcpy(e.data(), &v, sizeof v);
            events.push_back(std::move(e));
        }
    }
};

float sample(fz::Bytes& b, uint8_t kind, uint32_t i, uint8_t arg) {
    switch (kind % 5) {
    case 0: // a sine of any level
        return static_cast<float>(std::ldexp(std::sin(0.05 * (arg + 1) * i), arg % 24 - 12));
    case 1: // one special value throughout
        return static_cast<float>(fz::special(arg));
    case 2: // raw float bits from the input
        return b.f32();
    case 3: // impulses of a special value
        return i % (arg + 1) == 0 ? static_cast<float>(fz::special(arg / 4)) : 0.0f;
    default:
        return 0.0f;
    }
}

struct Run {
    fz::Instance in{fz::host()};
    double rate = 48000;
    uint32_t max = 256;
    size_t frames = 0;
    Events ev;
    std::vector<float> f32[2][4];
    std::vector<double> f64[2][4];

    int activations = 0;

    // Only the first activation of an input may take one of the costly high rates.
    bool activate(fz::Bytes& b) {
        const uint8_t r = b.u8();
        rate = ::rate(activations++ == 0 ? r : r % 252);
        max = MAXES[b.u8() % 8];
        if (!in.pl->activate(in.pl, rate, b.u8(), max)) return false;
        return in.pl->start_processing(in.pl);
    }

    void block(fz::Bytes& b) {
        const uint8_t sizeByte = b.u8();
        uint32_t n = sizeByte < 128 ? sizeByte : sizeByte < 250 ? sizeByte * 16u : max * 2u + 1;
        if (frames + n > FRAME_BUDGET) n = 0;
        frames += n;
        const uint8_t layout = b.u8(), shape = b.u8();
        const uint32_t inBufs = layout % 3, outBufs = (layout / 3) % 3;
        const uint32_t chIn = (shape & 3), chOut = (shape >> 2) & 3;
        const bool in64 = layout & 0x20, out64 = layout & 0x40, inPlace = layout & 0x80;
        const bool noInData = shape & 0x10, noOutData = shape & 0x20;
        const uint8_t kind = b.u8(), arg = b.u8();

        float* p32[2][4];
        double* p64[2][4];
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 4; ++c) {
                f32[s][c].assign(n, NAN);
                f64[s][c].assign(n, NAN);
            }
        for (int c = 0; c < 4; ++c)
            for (uint32_t i = 0; i < n; ++i) {
                f32[0][c][i] = sample(b, kind + c, i, arg);
                f64[0][c][i] = kind & 8 ? fz::special(arg + i) : f32[0][c][i];
            }
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 4; ++c) {
                const int src = inPlace ? 0 : s;
                p32[s][c] = f32[src][c].data();
                p64[s][c] = f64[src][c].data();
            }
        clap_audio_buffer ib[2], ob[2];
        for (int k = 0; k < 2; ++k) {
            ib[k] = {noInData || in64 ? nullptr : p32[0], noInData || !in64 ? nullptr : p64[0],
                     chIn, 0, b.u8()};
            ob[k] = {noOutData || out64 ? nullptr : p32[1], noOutData || !out64 ? nullptr : p64[1],
                     chOut, 0, b.u8()};
        }
        ev.read(b);
        clap_output_events sink{
            nullptr, [](const clap_output_events*, const clap_event_header*) { return true; }};
        clap_process pr{};
        pr.steady_time = -1;
        pr.frames_count = n;
        pr.audio_inputs = inBufs ? ib : nullptr;
        pr.audio_inputs_count = inBufs;
        pr.audio_outputs = outBufs ? ob : nullptr;
        pr.audio_outputs_count = outBufs;
        pr.in_events = layout & 0x10 ? nullptr : &ev.list;
        pr.out_events = layout & 0x08 ? nullptr : &sink;
        FZ_CHECK(in.pl->process(in.pl, &pr) == CLAP_PROCESS_CONTINUE);

        if (!outBufs || noOutData || n == 0) return;
        for (uint32_t c = 0; c < chOut; ++c)
            for (uint32_t i = 0; i < n; ++i) {
                const double v = out64 ? f64[inPlace ? 0 : 1][c][i] : f32[inPlace ? 0 : 1][c][i];
                if (!(std::fabs(v) < BOUND)) {
                    std::fprintf(stderr, "output %u sample %u of %u: %g\n", c, i, n, v);
                    FZ_CHECK(std::fabs(v) < BOUND);
                }
            }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::Bytes b{data, size};
    Run r;
    if (!r.activate(b)) return 0;
    for (int op = 0; op < 64 && !b.empty(); ++op) {
        const uint8_t k = b.u8();
        switch (k % 8) {
        case 4:
            r.in.pl->reset(r.in.pl);
            break;
        case 5:
            r.in.pl->stop_processing(r.in.pl);
            r.in.pl->start_processing(r.in.pl);
            break;
        case 6:
            r.ev.read(b);
            r.in.params->flush(r.in.pl, k & 8 ? nullptr : &r.ev.list, nullptr);
            break;
        case 7:
            r.in.pl->stop_processing(r.in.pl);
            if (r.activations < 4) {
                r.in.pl->deactivate(r.in.pl);
                r.block(b); // inactive: silence
                if (k < 128) {
                    if (!r.activate(b)) return 0;
                } else {
                    ++r.activations;
                    r.in.pl->activate(r.in.pl, r.rate, 1, r.max);
                }
            }
            r.in.pl->start_processing(r.in.pl);
            break;
        default:
            r.block(b);
        }
        r.in.checkRanges();
    }
    r.in.pl->stop_processing(r.in.pl);
    r.in.pl->deactivate(r.in.pl);
    return 0;
}

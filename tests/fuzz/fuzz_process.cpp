// pl_process driven by the input: the sample rate, maximum and minimum block of the
// activation (any double and the whole uint32 range, invalid ones included), then a run of
// operations, each a block (size, buffer layout, sample values, host events), a reset, a
// restart, a parameter flush or a re-activation. Activation succeeds exactly for the rates
// the model runs; every sample of the first output buffer comes out finite and below the
// blow-up bound times the largest output gain, and silent while the plug-in is inactive; the
// parameter values follow the host's events, a value that is not finite leaving its
// parameter alone.
#include "tests/common/process_block.h"
#include "tests/fuzz/fuzz_common.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <xmmintrin.h>

namespace {

// Silenced from 100 on, then at most +24 dB of output gain.
constexpr double BOUND = 1585;
constexpr uint32_t FRAME_BUDGET = 4096; // frames per input, to keep each run quick
constexpr double LOW_RATE = 16000.5;    // the highest rate of later activations
constexpr int MAX_EVENTS = 8;

// Activation settles 50 ms of audio, so high rates cost the most: they come seldom (the
// highest accepted, 1536 kHz, from the edge table only), and only the first activation of
// an input may take one above the low table's.
double rate(fz::Bytes& b, bool first) {
    static const double low[] = {250, 500.5, 1000, 2000, 4000, 8000, 11025, LOW_RATE};
    static const double mid[] = {44100, 48000};
    static const double high[] = {88200, 96000, 176400, 192000};
    static const double edge[] = {
        NAN,   INFINITY, -INFINITY, 0.0,      -0.0,   -48000,   std::nextafter(MAX_RATE, INFINITY),
        2.1e9, 1e300,    DBL_MAX,   4.9e-324, 1e-300, MAX_RATE, 1,
        19.99, -DBL_MIN};
    const uint8_t k = b.u8();
    double r = k < 224   ? low[k % 8]
               : k < 232 ? b.f64() // any double: mostly tiny, huge or not a number
               : k < 240 ? edge[b.u8() % 16]
               : k < 252 ? mid[k % 2]
                         : high[k % 4];
    if (!first && r > LOW_RATE && r <= MAX_RATE) r = low[k % 8];
    return r;
}

// Maximum block sizes; activation sizes the buffers for at most the largest block served.
uint32_t maxFrames(fz::Bytes& b) {
    static const uint32_t usual[] = {0, 1, 16, 64, 100, 256, 512, 1024};
    static const uint32_t edge[] = {0xFFFFFFF0, 0xFFFFFFF8, 0xFFFFFFFF, 3,
                                    4095,       4096,       2048,       0xFFFF};
    const uint8_t k = b.u8();
    if (k < 248) return usual[k % 8];
    if (k < 252) return edge[b.u8() % 8];
    return b.u32() & 0xFFFF;
}

// Events of any type, space, id, value, time and size, each stored in exactly the bytes its
// size says (never fewer than a header), so that reading past an event's end is caught.
struct Events {
    clap_input_events list{};
    std::unique_ptr<uint8_t[]> storage[MAX_EVENTS];
    uint32_t count = 0;
    Events() {
        list = {
            this,
            [](const clap_input_events* l) { return static_cast<const Events*>(l->ctx)->count; },
            [](const clap_input_events* l, uint32_t i) -> const clap_event_header* {
                auto* self = static_cast<const Events*>(l->ctx);
                if (i >= self->count) return nullptr;
                return reinterpret_cast<const clap_event_header*>(self->storage[i].get());
            }};
    }
    void read(fz::Bytes& b) {
        count = b.u8() % (MAX_EVENTS + 1);
        for (uint32_t k = 0; k < count; ++k) {
            clap_event_param_value v{};
            const uint8_t type = b.u8();
            v.header.type = type < 200 ? type % 12 : b.u8();
            const uint8_t space = b.u8();
            v.header.space_id = space < 200 ? 0 : space < 230 ? 1 : 0xffff;
            const uint32_t full = v.header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                                          v.header.type == CLAP_EVENT_PARAM_GESTURE_END
                                      ? sizeof(clap_event_param_gesture)
                                      : sizeof v;
            const uint8_t cut = b.u8();
            v.header.size =
                cut < 224 ? full
                          : static_cast<uint32_t>(sizeof v.header) + cut % (full - sizeof v.header);
            v.header.time = b.u8() < 200 ? b.u8() : b.u32();
            v.header.flags = b.u8();
            const uint8_t id = b.u8();
            v.param_id = id < 230 ? id % 11 : b.u32();
            const uint8_t val = b.u8();
            v.value = val < 160 ? fz::special(val) : b.f64();
            v.note_id = -1;
            v.port_index = v.channel = v.key = -1;
            storage[k].reset(new uint8_t[v.header.size]);
            std::memcpy(storage[k].get(), &v, v.header.size);
        }
    }
    // What the events do to the values: a finite value of a whole parameter-value event of
    // the core space for ids 0 to 8, clamped to the range; every other event does nothing.
    void applyTo(double* values) const {
        for (uint32_t k = 0; k < count; ++k) {
            clap_event_param_value v{};
            std::memcpy(&v, storage[k].get(), sizeof v.header);
            if (v.header.size >= sizeof v) std::memcpy(&v, storage[k].get(), sizeof v);
            if (v.header.size < sizeof v || v.header.space_id != CLAP_CORE_EVENT_SPACE_ID ||
                v.header.type != CLAP_EVENT_PARAM_VALUE || v.param_id >= N_PARAMS ||
                !std::isfinite(v.value))
                continue;
            values[v.param_id] = clamp_param(v.param_id, v.value);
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

// Sample memory for every block of every input, allocated once: [0] inputs, [1] outputs.
struct Audio {
    float f32[2][4][FRAME_BUDGET];
    double f64[2][4][FRAME_BUDGET];
};

struct Run {
    fz::Instance in{fz::host()};
    Audio& audio;
    double rate = 48000;
    uint32_t max = 256;
    uint32_t frames = 0;
    bool active = false;
    int activations = 0;
    Events ev;
    double expected[N_PARAMS];

    explicit Run(Audio& a) : audio(a) {
        for (uint32_t id = 0; id < N_PARAMS; ++id) expected[id] = PD[id].def;
    }

    // Succeeds exactly for a rate above 0 and at most MAX_RATE: the buffers of the sizes
    // chosen here can always be had.
    void activate(fz::Bytes& b) {
        rate = ::rate(b, activations++ == 0);
        max = maxFrames(b);
        const uint8_t m = b.u8();
        const uint32_t min = m < 250 ? m : b.u32();
        active = in.pl->activate(in.pl, rate, min, max);
        FZ_CHECK(active == (rate > 0 && rate <= MAX_RATE));
        if (active) FZ_CHECK(in.pl->start_processing(in.pl));
    }

    void deactivate() {
        if (!active) return;
        in.pl->stop_processing(in.pl);
        in.pl->deactivate(in.pl);
        active = false;
    }

    void block(fz::Bytes& b) {
        const uint8_t sizeByte = b.u8();
        uint32_t n = sizeByte < 128 ? sizeByte : sizeByte < 250 ? sizeByte * 16u : max * 2u + 1;
        if (n > FRAME_BUDGET - frames) n = 0;
        frames += n;
        const uint8_t layout = b.u8(), shape = b.u8();
        const uint32_t inBufs = layout % 3, outBufs = (layout / 3) % 3;
        const uint32_t chIn = (shape & 3), chOut = (shape >> 2) & 3;
        const bool in64 = layout & 0x20, out64 = layout & 0x40, inPlace = layout & 0x80;
        const bool noInData = shape & 0x10, noOutData = shape & 0x20;
        const uint8_t kind = b.u8(), arg = b.u8();

        for (int c = 0; c < 4; ++c)
            for (uint32_t i = 0; i < n; ++i) {
                audio.f32[0][c][i] = sample(b, kind + c, i, arg);
                audio.f64[0][c][i] = kind & 8 ? fz::special(arg + i) : audio.f32[0][c][i];
                audio.f32[1][c][i] = NAN;
                audio.f64[1][c][i] = NAN;
            }
        const int outSet = inPlace ? 0 : 1;
        float* p32[2][4];
        double* p64[2][4];
        for (int c = 0; c < 4; ++c) {
            p32[0][c] = audio.f32[0][c];
            p64[0][c] = audio.f64[0][c];
            p32[1][c] = audio.f32[outSet][c];
            p64[1][c] = audio.f64[outSet][c];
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
        const bool withEvents = !(layout & 0x10);
        const clap_process pr =
            block::make(n, inBufs ? ib : nullptr, inBufs, outBufs ? ob : nullptr, outBufs,
                        withEvents ? &ev.list : nullptr, layout & 0x08 ? nullptr : &sink);
        FZ_CHECK(in.pl->process(in.pl, &pr) == CLAP_PROCESS_CONTINUE);
        if (withEvents) {
            // A block takes its events with subnormal numbers read as zero.
            const unsigned csr = _mm_getcsr();
            _mm_setcsr(csr | 0x8040u);
            ev.applyTo(expected);
            _mm_setcsr(csr);
        }

        if (!outBufs || noOutData || n == 0) return;
        const bool silent = !active || !inBufs;
        for (uint32_t c = 0; c < chOut; ++c)
            for (uint32_t i = 0; i < n; ++i) {
                const double v = out64 ? audio.f64[outSet][c][i] : audio.f32[outSet][c][i];
                if (!(std::fabs(v) < BOUND) || (silent && v != 0)) {
                    std::fprintf(stderr, "output %u sample %u of %u: %g\n", c, i, n, v);
                    FZ_CHECK(std::fabs(v) < BOUND);
                    FZ_CHECK(!silent);
                }
            }
    }

    // A stepped parameter reads as the step it plays.
    void checkValues() const {
        for (uint32_t id = 0; id < N_PARAMS; ++id) {
            const double want =
                PD[id].names ? PD[id].min + step_of(id, expected[id]) : expected[id];
            if (in.value(id) == want) continue;
            std::fprintf(stderr, "parameter %u: %.17g, expected %.17g\n", id, in.value(id), want);
            FZ_CHECK(in.value(id) == want);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Audio* audio = new Audio;
    fz::Bytes b{data, size};
    Run r(*audio);
    r.activate(b);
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
        case 6: {
            r.ev.read(b);
            const bool withEvents = !(k & 8);
            r.in.params->flush(r.in.pl, withEvents ? &r.ev.list : nullptr, nullptr);
            if (withEvents) r.ev.applyTo(r.expected);
            break;
        }
        case 7:
            if (r.activations < 4) {
                r.deactivate();
                r.block(b); // inactive: silence
                if (k < 128) {
                    r.activate(b);
                } else {
                    // Again at the same rate, unless that is a costly one.
                    ++r.activations;
                    if (r.rate > LOW_RATE && r.rate <= MAX_RATE) r.rate = LOW_RATE;
                    r.active = r.in.pl->activate(r.in.pl, r.rate, 1, r.max);
                    FZ_CHECK(r.active == (r.rate > 0 && r.rate <= MAX_RATE));
                    if (r.active) r.in.pl->start_processing(r.in.pl);
                }
            }
            break;
        default:
            r.block(b);
        }
        r.checkValues();
    }
    r.deactivate();
    return 0;
}

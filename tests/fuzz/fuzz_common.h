// What the fuzz targets share: an instance made through the factory, a reader of the fuzz
// input, and a check that stops the run with a message.
#pragma once

#include "plugin/plugin.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fz {

// A broken promise of the plug-in: report it and stop, so libFuzzer keeps the input.
#define FZ_CHECK(cond)                                                                             \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Takes bytes off the front of the input; past its end everything reads as zero.
struct Bytes {
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t u8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
        return v;
    }
    uint64_t u64() { return u32() | uint64_t(u32()) << 32; }
    double f64() {
        uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    float f32() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};

// Numbers hosts get wrong: not-a-number, infinities, huge, subnormal, signed zero.
inline double special(uint8_t k) {
    static const double table[] = {
        0.0,       -0.0,  1.0,    -1.0,   0.5,   NAN,      -NAN,   INFINITY,
        -INFINITY, 1e300, -1e300, 3.4e38, 1e-40, 4.9e-324, 1e-310, 100.0,
        -100.0,    2.5,   6.0,    7.0,    8.0,   -3.0,     4000.0, 80.0,
        1e10,      -30.0, 10.0,   24.0,   -24.0, 847.13,   1.5,    0.49999999999999994};
    return table[k % (sizeof table / sizeof table[0])];
}

struct Instance {
    const clap_plugin* pl = nullptr;
    Plugin* p = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;

    explicit Instance(const clap_host* host) {
        pl = FACTORY.create_plugin(&FACTORY, host, DESC.id);
        FZ_CHECK(pl && pl->init(pl));
        p = plugin_of(pl);
        params = static_cast<const clap_plugin_params*>(pl->get_extension(pl, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state*>(pl->get_extension(pl, CLAP_EXT_STATE));
    }
    ~Instance() { pl->destroy(pl); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    double value(uint32_t id) const {
        double v = NAN;
        FZ_CHECK(params->get_value(pl, id, &v));
        return v;
    }
    // Every value finite and inside its range.
    void checkRanges() const {
        for (uint32_t id = 0; id < N_PARAMS; ++id) {
            const double v = value(id);
            FZ_CHECK(v >= PD[id].min && v <= PD[id].max);
        }
    }
};

// A host that offers nothing; the targets need no host service.
inline const clap_host* host() {
    static const clap_host h = {
        {1, 2, 2},
        nullptr,
        "fuzz",
        "",
        "",
        "1.0",
        [](const clap_host*, const char*) -> const void* { return nullptr; },
        [](const clap_host*) {},
        [](const clap_host*) {},
        [](const clap_host*) {}};
    return &h;
}

} // namespace fz

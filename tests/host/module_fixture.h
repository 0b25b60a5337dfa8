// The built module loaded through the host library, and instances of its plug-in.
#pragma once

#include "host/hostlib.h"
#include "tests/common/counting_host.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

// Owns the module loaded from ZV_MODULE_PATH. A failed load is only an EXPECT, so tests keep
// running with m.handle possibly null. Copying is deleted so that unload runs once.
struct Loaded {
    zh::Module m;
    Loaded() {
        std::string err;
        EXPECT_TRUE(zh::load(m, ZV_MODULE_PATH, err)) << err;
    }
    ~Loaded() {
        if (m.handle) zh::unload(m);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

using Planar = std::vector<std::vector<float>>;

// One plug-in instance with its own counting host. host is declared before in, so it is built
// first and destroyed after the instance.
struct Inst {
    zvtest::CountingHost host;
    zh::Instance in;

    explicit Inst(const Loaded& l) {
        std::string err;
        EXPECT_TRUE(zh::create(in, l.m, host, "", err)) << err;
    }
    ~Inst() { zh::destroy(in); }
    Inst(const Inst&) = delete;
    Inst& operator=(const Inst&) = delete;

    double value(clap_id id) const {
        // A failed get_value leaves NaN, which compares unequal to every value.
        double v = std::nan("");
        EXPECT_TRUE(in.params->get_value(in.plugin, id, &v));
        return v;
    }

    // Both ports mono (1) or stereo (2).
    void ports(uint32_t chIn, uint32_t chOut) {
        // The first request is for the input port (true) and the second for the output port, both
        // at index 0.
        clap_audio_port_configuration_request r[2] = {{true, 0, chIn, nullptr, nullptr},
                                                      {false, 0, chOut, nullptr, nullptr}};
        EXPECT_TRUE(in.cap->apply_configuration(in.plugin, r, 2));
    }

    bool on(double rate = 48000, uint32_t maxFrames = 1024) {
        // Because of &&, start is not tried when activate fails.
        return zh::activate(in, rate, 1, maxFrames) && zh::start(in);
    }

    // Runs `input` through in blocks of `block` frames into chOut channels; `first` goes
    // with the first block.
    Planar render(const Planar& input, uint32_t chOut, uint32_t block,
                  const zh::InEvents* first = nullptr) {
        // The length comes from channel 0, so all input channels must be at least that long.
        size_t n = input[0].size();
        Planar out(chOut, std::vector<float>(n));
        std::vector<float*> ip(input.size()), op(chOut);
        // The last block takes the remainder: with n = 100 and block = 64, blocks of 64 and 36
        // frames.
        for (size_t pos = 0; pos < n; pos += block) {
            auto len = static_cast<uint32_t>(std::min<size_t>(block, n - pos));
            for (size_t c = 0; c < input.size(); ++c)
                ip[c] = const_cast<float*>(input[c].data()) + pos;
            for (uint32_t c = 0; c < chOut; ++c) op[c] = out[c].data() + pos;
            // Events go only with the block at pos 0; later blocks get none.
            EXPECT_EQ(zh::process(in, ip.data(), static_cast<uint32_t>(ip.size()), op.data(), chOut,
                                  len, pos == 0 ? first : nullptr),
                      CLAP_PROCESS_CONTINUE);
        }
        return out;
    }
};

inline Planar sine(uint32_t channels, size_t n, double freq, double rate, float amp) {
    Planar p(channels, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i)
        for (auto& ch : p) ch[i] = static_cast<float>(amp * std::sin(2 * M_PI * freq * i / rate));
    return p;
}

inline Planar noise(uint32_t channels, size_t n, unsigned seed, float amp = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amp, amp);
    Planar p(channels, std::vector<float>(n));
    // All channels draw from one engine in turn, so they hold different noise.
    for (auto& ch : p)
        for (float& v : ch) v = d(rng);
    return p;
}

inline double rms(const std::vector<float>& v, size_t from) {
    double s = 0;
    for (size_t i = from; i < v.size(); ++i) s += double(v[i]) * v[i];
    // With from equal to v.size() this is 0 / 0, giving NaN.
    return std::sqrt(s / double(v.size() - from));
}

// Finite and never subnormal.
inline bool clean(double v) {
    // For example 1e-310 is subnormal as a double, so it is not clean.
    return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL;
}

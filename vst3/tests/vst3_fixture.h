// The bundle loaded through the VST3 test host, next to the .clap loaded through zhostlib,
// and the means to run both on the same input and parameter history.
#pragma once

#include "tests/host/module_fixture.h"
#include "vst3/host/vhost.h"

#include <cstring>
#include <map>

struct VInst {
    vh::Host h;
    VInst() {
        std::string err;
        EXPECT_TRUE(vh::load(h, ZV_VST3_BUNDLE, err)) << err;
    }
    ~VInst() { vh::unload(h); }
    VInst(const VInst&) = delete;
    VInst& operator=(const VInst&) = delete;

    double normalized(vh::sv::ParamID id) { return h.controller->getParamNormalized(id); }
};

// Parameter values as normalised VST3 values, set at the start of the block that begins at or
// after a sample position. The values are chosen so that the kit's conversion to the plain
// value (min + normalised x range) is exact.
using Schedule = std::map<size_t, std::vector<std::pair<clap_id, double>>>;

// The plain value the kit hands the plug-in for a normalised one.
inline double plain(const clap_param_info& p, double normalized) {
    return p.min_value + normalized * (p.max_value - p.min_value);
}

inline std::vector<clap_param_info> paramTable(const Inst& c) {
    std::vector<clap_param_info> t(c.in.params->count(c.in.plugin));
    for (uint32_t i = 0; i < t.size(); ++i)
        EXPECT_TRUE(c.in.params->get_info(c.in.plugin, i, &t[i]));
    return t;
}

// The changes of the schedule due at the block [pos, pos + len).
inline const std::vector<std::pair<clap_id, double>>* due(const Schedule& s, size_t pos,
                                                          size_t len) {
    auto it = s.lower_bound(pos);
    return it != s.end() && it->first < pos + len ? &it->second : nullptr;
}

// Runs stereo input in blocks of `block`: one(ip, op, len, changes due at the block's start).
template <class F>
Planar renderBlocks(const Planar& input, size_t block, const Schedule& s, F one) {
    const std::vector<std::pair<clap_id, double>> none;
    size_t n = input[0].size();
    Planar out(2, std::vector<float>(n));
    for (size_t pos = 0; pos < n; pos += block) {
        auto len = std::min(block, n - pos);
        float* ip[2] = {const_cast<float*>(input[0].data()) + pos,
                        const_cast<float*>(input[1].data()) + pos};
        float* op[2] = {out[0].data() + pos, out[1].data() + pos};
        auto* d = due(s, pos, len);
        one(ip, op, len, d ? *d : none);
    }
    return out;
}

// Stereo input through the VST3 instance (started).
inline Planar renderVst3(VInst& v, const Planar& input, size_t block, const Schedule& s = {}) {
    return renderBlocks(input, block, s, [&](float** ip, float** op, size_t len, auto& changes) {
        vh::Changes c;
        for (auto& [id, norm] : changes) c.set(id, norm);
        EXPECT_EQ(vh::process(v.h, ip, op, static_cast<int32_t>(len), &c.list),
                  Steinberg::kResultOk);
    });
}

// The same through the CLAP instance (started), with the plain values the kit would send.
inline Planar renderClap(Inst& c, const Planar& input, size_t block, const Schedule& s = {}) {
    auto table = paramTable(c);
    return renderBlocks(input, block, s, [&](float** ip, float** op, size_t len, auto& changes) {
        zh::InEvents ev;
        for (auto& [id, norm] : changes) ev.paramValue(id, plain(table[id], norm));
        EXPECT_EQ(zh::process(c.in, ip, 2, op, 2, static_cast<uint32_t>(len), &ev),
                  CLAP_PROCESS_CONTINUE);
    });
}

// The rate and block size at which an instance that went through bad calls is compared with a
// clean one.
constexpr double RATE = 48000;
constexpr int32_t BLOCK = 256;

// One block of silence through the processor, with the parameter changes given; its result.
inline Steinberg::tresult silentBlock(vh::Host& h,
                                      Steinberg::Vst::IParameterChanges* changes = nullptr) {
    std::vector<float> l(BLOCK), r(BLOCK), z(BLOCK);
    float* in[2] = {z.data(), z.data()};
    float* out[2] = {l.data(), r.data()};
    return vh::process(h, in, out, BLOCK, changes);
}

// Audio from a started instance after whatever was done to it; the reference is a clean one.
inline Planar probe(VInst& v) {
    return renderVst3(v, noise(2, 2048, 3, 0.4f), BLOCK);
}
inline Planar cleanProbe() {
    VInst v;
    EXPECT_TRUE(vh::start(v.h, RATE, BLOCK));
    return probe(v);
}

// Same float bits, sample by sample; reports the first difference.
inline ::testing::AssertionResult sameBits(const Planar& a, const Planar& b) {
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": "
                                                     << a[c][i] << " vs " << b[c][i];
    return ::testing::AssertionSuccess();
}

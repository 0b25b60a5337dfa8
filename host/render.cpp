// zhost render: a sound file through the plug-in in host-sized blocks.
#include "host/cli.h"
#include "host/commands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string plugin, input, output, loadState, saveState;
    zh::ParamSets sets;
    uint32_t block = 512;
};

const char* const USAGE = "usage: zhost render PLUGIN.clap IN.wav OUT.wav [--set ID=VALUE ...] "
                          "[--block N] [--load-state FILE] [--save-state FILE]\n";

bool parse(int argc, char** argv, Options& o) {
    std::vector<std::string> pos;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--set" && more) {
            if (!zh::addSet(argv[++i], o.sets)) return false;
        } else if (a == "--block" && more) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (*end || n < 1 || n > 1 << 20) {
                std::fprintf(stderr, "zhost: --block wants a size from 1 to 1048576\n");
                return false;
            }
            o.block = static_cast<uint32_t>(n);
        } else if (a == "--load-state" && more) {
            o.loadState = argv[++i];
        } else if (a == "--save-state" && more) {
            o.saveState = argv[++i];
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "zhost: unknown or incomplete option %s\n", a.c_str());
            return false;
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 3) return false;
    o.plugin = pos[0];
    o.input = pos[1];
    o.output = pos[2];
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// Mono or stereo, both ports alike; a plug-in without the extension keeps its own layout.
bool configurePorts(const zh::Instance& in, uint32_t channels) {
    if (!in.cap) return true;
    clap_audio_port_configuration_request req[2] = {
        {true, 0, channels, channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO, nullptr},
        {false, 0, channels, channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO, nullptr}};
    return in.cap->apply_configuration(in.plugin, req, 2);
}

} // namespace

int runRender(int argc, char** argv) {
    using zh::fail;
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    SF_INFO info{};
    SNDFILE* sf = sf_open(o.input.c_str(), SFM_READ, &info);
    if (!sf) return fail("cannot read " + o.input + ": " + sf_strerror(nullptr));
    if (info.channels < 1 || info.channels > 2) {
        sf_close(sf);
        return fail(o.input + " has " + std::to_string(info.channels) +
                    " channels; only mono and stereo are supported");
    }
    uint32_t channels = static_cast<uint32_t>(info.channels);
    std::vector<float> audio(static_cast<size_t>(info.frames) * channels);
    sf_count_t frames = sf_readf_float(sf, audio.data(), info.frames);
    sf_close(sf);
    audio.resize(static_cast<size_t>(frames) * channels);

    zh::Loaded s;
    std::string err;
    if (!zh::openPlugin(s, o.plugin, err)) return fail(err);
    zh::Instance& in = s.inst;
    if (!o.loadState.empty()) {
        std::vector<uint8_t> bytes;
        if (!readFile(o.loadState, bytes)) return fail("cannot read " + o.loadState);
        if (!zh::loadState(in, bytes)) return fail("the plug-in refused the state " + o.loadState);
    }
    uint32_t nParams = in.params ? in.params->count(in.plugin) : 0;
    for (auto& [id, value] : o.sets)
        if (id >= nParams) return fail("no parameter with id " + std::to_string(id));
    if (!configurePorts(in, channels)) return fail("the plug-in refused the channel layout");
    if (!zh::activate(in, info.samplerate, 1, o.block)) return fail("activation failed");
    if (!zh::start(in)) return fail("start of processing failed");

    zh::InEvents events;
    for (auto& [id, value] : o.sets) events.paramValue(id, value);
    std::vector<std::vector<float>> inBuf(channels, std::vector<float>(o.block));
    std::vector<std::vector<float>> outBuf(channels, std::vector<float>(o.block));
    float* inPtr[2] = {inBuf[0].data(), inBuf[channels - 1].data()};
    float* outPtr[2] = {outBuf[0].data(), outBuf[channels - 1].data()};
    std::vector<float> result(audio.size());

    bool progress = frames > 5 * static_cast<sf_count_t>(info.samplerate);
    int shown = -1;
    auto t0 = std::chrono::steady_clock::now();
    for (sf_count_t pos = 0; pos < frames; pos += o.block) {
        uint32_t n = static_cast<uint32_t>(std::min<sf_count_t>(o.block, frames - pos));
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < channels; ++c) inBuf[c][i] = audio[(pos + i) * channels + c];
        zh::process(in, inPtr, channels, outPtr, channels, n, &events);
        events.clear();
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < channels; ++c) result[(pos + i) * channels + c] = outBuf[c][i];
        int pct = static_cast<int>(100 * (pos + n) / frames);
        if (progress && pct / 10 != shown) {
            shown = pct / 10;
            std::fprintf(stderr, "\rrendering %3d %%", pct);
        }
    }
    if (progress) std::fprintf(stderr, "\n");
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    zh::stop(in);
    zh::deactivate(in);

    if (!o.saveState.empty()) {
        std::vector<uint8_t> bytes;
        if (!zh::saveState(in, bytes) || !writeFile(o.saveState, bytes))
            return fail("cannot save the state to " + o.saveState);
    }
    SF_INFO outInfo{};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = info.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* of = sf_open(o.output.c_str(), SFM_WRITE, &outInfo);
    if (!of) return fail("cannot write " + o.output + ": " + sf_strerror(nullptr));
    sf_count_t written = sf_writef_float(of, result.data(), frames);
    sf_close(of);
    if (written != frames) return fail("short write to " + o.output);

    double seconds = static_cast<double>(frames) / info.samplerate;
    std::printf("rendered %.2f s of %u-channel audio at %d Hz in blocks of %u: %.3f s\n", seconds,
                channels, info.samplerate, o.block, wall);
    if (wall > 0 && seconds > 0)
        std::printf("real-time factor %.4f (%.1f times faster than real time)\n", wall / seconds,
                    seconds / wall);
    return 0;
}

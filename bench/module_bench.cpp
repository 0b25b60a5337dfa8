// What a host pays to open the module (dlopen, entry init, factory, and back), and how many
// stereo instances of it one core runs in real time at 48 kHz in blocks of 512 frames.
#include "host/hostlib.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr double fs = 48000.0;
constexpr uint32_t blockSize = 512;
constexpr double pi = 3.14159265358979323846;
constexpr clap_id tiltId = 0, tiltModeId = 5;

void moduleLoad(benchmark::State& state) {
    for (auto _ : state) {
        zh::Module m;
        std::string err;
        if (!zh::load(m, ZV_MODULE_PATH, err)) {
            state.SkipWithError(err.c_str());
            return;
        }
        zh::unload(m);
    }
    state.SetLabel("load + unload");
}
BENCHMARK(moduleLoad)->Unit(benchmark::kMillisecond);

// One stereo instance on a 1 kHz tone. With `automated`, the tilt is in smooth mode and
// follows a 0.5 Hz sweep over its whole range, one new value per block, so it glides all
// the time. The "instances" counter is seconds of audio per second of processor time.
void stereoInstance(benchmark::State& state, bool automated) {
    zh::Module m;
    zh::Host host;
    zh::Instance in;
    std::string err;
    if (!zh::load(m, ZV_MODULE_PATH, err) || !zh::create(in, m, host, "", err) ||
        !zh::activate(in, fs, 1, blockSize) || !zh::start(in)) {
        state.SkipWithError(err.empty() ? "activation failed" : err.c_str());
        return;
    }
    std::vector<float> inL(blockSize), inR(blockSize), outL(blockSize), outR(blockSize);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    zh::InEvents events;
    if (automated) events.paramValue(tiltModeId, 1);
    std::uint64_t pos = 0;
    for (auto _ : state) {
        for (uint32_t k = 0; k < blockSize; ++k, ++pos) {
            inL[k] = static_cast<float>(0.3 * std::sin(2 * pi * 1e3 * pos / fs));
            inR[k] = static_cast<float>(0.3 * std::sin(2 * pi * 1.1e3 * pos / fs));
        }
        if (automated) events.paramValue(tiltId, 3 * std::sin(2 * pi * 0.5 * pos / fs));
        zh::process(in, inputs, 2, outputs, 2, blockSize, &events);
        events.clear();
        benchmark::DoNotOptimize(outL.data());
    }
    state.counters["instances"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize / fs, benchmark::Counter::kIsRate);
    zh::destroy(in);
    zh::unload(m);
}
BENCHMARK_CAPTURE(stereoInstance, default, false);
BENCHMARK_CAPTURE(stereoInstance, tilt_automated, true);

} // namespace

BENCHMARK_MAIN();

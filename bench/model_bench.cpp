// Cost of one channel of the tone model: zolvane::Unit::process on 512-sample blocks at
// 48 kHz, at rest, with gliding controls and driven into both clamps; and the first-use cost
// of the calibration constants.
#include "model/calibrate.h"
#include "model/unit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr double fs = 48000.0;
constexpr int blockSize = 512;
constexpr double pi = 3.14159265358979323846;

// First use of each constant, timed once; these run before anything else has asked for them.
// balC comes first because the other two need it.
template <double (*F)()> void firstUse(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(F());
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
}
BENCHMARK(firstUse<zolvane::balC>)->Name("FirstUse/balC")->Iterations(1)->UseManualTime();
BENCHMARK(firstUse<zolvane::gain0>)->Name("FirstUse/gain0")->Iterations(1)->UseManualTime();
BENCHMARK(firstUse<zolvane::pivot0>)->Name("FirstUse/pivot0")->Iterations(1)->UseManualTime();

// One build and small-signal analysis: balC costs 61 of these, pivot0 160, gain0 one.
void responseCall(benchmark::State& state) {
    zolvane::Parts p;
    zolvane::Setting s;
    for (auto _ : state) benchmark::DoNotOptimize(zolvane::response(p, s, 1000));
}
BENCHMARK(responseCall)->Name("Response/1kHz");

// Activated as the plug-in does it: fresh solver, full apply, 50 ms of silence, snapshot.
void settle(zolvane::Unit& u, zolvane::Setting target) {
    u.fs = fs;
    u.inGain = std::pow(10.0, -0.5) * 0.5 * 1.4142135623730951 / zolvane::gain0();
    if (target.bal < 0) target.bal = zolvane::balC();
    u.target = target;
    zolvane::Setting s = target;
    if (s.steps) s.tilt = std::round(s.tilt);
    s.steps = false;
    u.core.fs = fs;
    u.core.run = dk::Runner{};
    u.core.apply(s);
    double in = 0, y[3];
    for (int k = 0; k < static_cast<int>(0.05 * fs); ++k) u.core.run.step(&in, y);
    u.snap = u.core;
    u.ready = true;
}

enum class Load { rest, tiltGlide, pivotGlide, clamps };

// Keeps a glide running: once the control is close to one end, the target jumps to the other.
void keepGliding(zolvane::Unit& u, Load load) {
    const zolvane::Setting& cur = u.core.setting;
    if (load == Load::tiltGlide && std::fabs(cur.tilt - u.target.tilt) < 0.5)
        u.target.tilt = u.target.tilt > 0 ? -3 : 3;
    if (load == Load::pivotGlide && std::fabs(std::log(cur.pivot / u.target.pivot)) < 0.5)
        u.target.pivot = u.target.pivot > 500 ? 80 : 4000;
}

void unitProcess(benchmark::State& state, Load load) {
    zolvane::Unit u;
    zolvane::Setting s;
    s.steps = false;
    s.pivot = 847.13;
    if (load == Load::clamps) s.bal = 1;
    settle(u, s);
    double amp = 0.3, f = 1000;
    if (load == Load::clamps) {
        u.inGain = 30; // a full-scale sine drives the 20 V input limit
        amp = 1;
        f = 100;
    }
    if (load == Load::tiltGlide) u.target.tilt = 3;
    if (load == Load::pivotGlide) u.target.pivot = 4000;

    std::vector<float> tone(48000), buf(blockSize);
    for (std::size_t k = 0; k < tone.size(); ++k)
        tone[k] = static_cast<float>(amp * std::sin(2 * pi * f * k / fs));
    std::size_t pos = 0;
    for (auto _ : state) {
        for (int k = 0; k < blockSize; ++k) {
            buf[k] = tone[pos];
            pos = pos + 1 == tone.size() ? 0 : pos + 1;
        }
        keepGliding(u, load);
        u.process(buf.data(), blockSize);
        benchmark::DoNotOptimize(buf.data());
    }
    double samples = static_cast<double>(state.iterations()) * blockSize;
    // Printed as time per sample, and as seconds of audio per second for one channel.
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter(samples / fs, benchmark::Counter::kIsRate);
    state.counters["newton_fails"] = u.core.run.failCount;
    state.counters["compiles"] =
        static_cast<double>(u.core.comp.fullCount + u.core.comp.updateCount);
}
BENCHMARK_CAPTURE(unitProcess, default, Load::rest);
BENCHMARK_CAPTURE(unitProcess, tilt_glide, Load::tiltGlide);
BENCHMARK_CAPTURE(unitProcess, pivot_glide, Load::pivotGlide);
BENCHMARK_CAPTURE(unitProcess, both_clamps, Load::clamps);

} // namespace

BENCHMARK_MAIN();

// Cost of one channel of the tone model: zolvane::Unit::process on 512-sample blocks at
// 48 kHz, at rest, with gliding controls and driven into both clamps, with the heap
// allocations it makes; next to it a floor kernel that does only the per-sample work the
// circuit needs; and the first-use cost of the calibration constants. The ratios printed after
// the runs come from one run that alternates the floor and every channel load block by block.
#include "model/calibrate.h"
#include "model/response.h"
#include "model/unit.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/settle.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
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

enum class Load { rest, tiltGlide, balanceGlide, pivotGlide, clamps };

// Keeps a glide running: once the control is close to one end, the target jumps to the other.
void keepGliding(zolvane::Unit& u, Load load) {
    const zolvane::Setting& cur = u.core.setting;
    if (load == Load::tiltGlide && std::fabs(cur.tilt - u.target.tilt) < 0.5)
        u.target.tilt = u.target.tilt > 0 ? -3 : 3;
    if (load == Load::pivotGlide && std::fabs(std::log(cur.pivot / u.target.pivot)) < 0.5)
        u.target.pivot = u.target.pivot > 500 ? 80 : 4000;
    if (load == Load::balanceGlide && std::fabs(cur.bal - u.target.bal) < 0.1)
        u.target.bal = u.target.bal > 0.5 ? 0.1 : 1;
}

// One settled channel under a load, fed block by block from a looping tone.
struct Channel {
    zolvane::Unit u;
    Load load;
    std::vector<float> tone = std::vector<float>(48000);
    std::vector<float> buf = std::vector<float>(blockSize);
    std::size_t pos = 0;

    explicit Channel(Load l) : load(l) {
        zolvane::Setting s;
        s.steps = false;
        s.pivot = 847.13;
        if (load == Load::clamps) s.bal = 1;
        zvtest::settle(u, s, fs);
        double amp = 0.3, f = 1000;
        if (load == Load::clamps) {
            u.inGain = 30; // a full-scale sine drives the 20 V input limit
            amp = 1;
            f = 100;
        }
        if (load == Load::tiltGlide) u.target.tilt = 3;
        if (load == Load::pivotGlide) u.target.pivot = 4000;
        if (load == Load::balanceGlide) u.target.bal = 0.1;
        for (std::size_t k = 0; k < tone.size(); ++k)
            tone[k] = static_cast<float>(amp * std::sin(2 * pi * f * k / fs));
    }

    void block() {
        for (int k = 0; k < blockSize; ++k) {
            buf[k] = tone[pos];
            pos = pos + 1 == tone.size() ? 0 : pos + 1;
        }
        keepGliding(u, load);
        u.process(buf.data(), blockSize);
        benchmark::DoNotOptimize(buf.data());
    }
};

void unitProcess(benchmark::State& state, Load load) {
    Channel ch(load);
    const long allocsBefore = allocs::count.load();
    for (auto _ : state) ch.block();
    const long allocated = allocs::count.load() - allocsBefore;
    double samples = static_cast<double>(state.iterations()) * blockSize;
    state.counters["allocs_per_s"] = allocated / (samples / fs);
    // Printed as time per sample, and as seconds of audio per second for one channel.
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter(samples / fs, benchmark::Counter::kIsRate);
    state.counters["newton_fails"] = ch.u.core.run.failCount;
    state.counters["compiles"] =
        static_cast<double>(ch.u.core.comp.fullCount + ch.u.core.comp.updateCount);
}
BENCHMARK_CAPTURE(unitProcess, default, Load::rest);
BENCHMARK_CAPTURE(unitProcess, tilt_glide, Load::tiltGlide);
BENCHMARK_CAPTURE(unitProcess, balance_glide, Load::balanceGlide);
BENCHMARK_CAPTURE(unitProcess, pivot_glide, Load::pivotGlide);
BENCHMARK_CAPTURE(unitProcess, both_clamps, Load::clamps);

// The per-sample work this circuit needs and nothing more, on the matrices of the settled
// default circuit, two rows to a vector (the baseline's width): p = P [x, u] and the [x, u]
// parts of the state-port and output rows in one pass over the 16 state and input columns,
// the clamps' Newton step in their dead zone (current and slope 0, so the step lands on p),
// the two device columns, and the capacitor updates. Every row keeps the dense rows' order.
struct Floor {
    using Pair = double __attribute__((vector_size(16)));
    static constexpr int Nx = 15, Nxu = 16, Nz = 18, Nn = 2, No = 3;
    static constexpr int pairs = (Nn + Nx + No) / 2; // rows: P, then X, then Y
    Pair W[pairs][Nz] = {};
    double capG[Nx];
    double z[Nz] = {}, v[Nn] = {}, vPrev[Nn] = {}, out[2 * pairs];
    double rail = 7.5;

    void load(int row, const dk::Sys::Csr& m, int r) {
        for (int k = m.rowPtr[r]; k < m.rowPtr[r + 1]; ++k)
            W[row / 2][m.col[k]][row % 2] = m.val[k];
    }

    void step(double u) {
        z[Nx] = u;
        Pair pre[pairs];
        for (int q = 0; q < pairs; ++q) {
            Pair s0 = {}, s1 = {}, s2 = {}, s3 = {};
            for (int k = 0; k < Nxu; k += 4) {
                s0 = s0 + z[k] * W[q][k];
                s1 = s1 + z[k + 1] * W[q][k + 1];
                s2 = s2 + z[k + 2] * W[q][k + 2];
                s3 = s3 + z[k + 3] * W[q][k + 3];
            }
            pre[q] = (s0 + s2) + (s1 + s3);
        }
        for (int d = 0; d < Nn; ++d) {
            const double p = pre[0][d];
            const double pred = 2 * v[d] - vPrev[d];
            vPrev[d] = v[d];
            const bool dead = pred - rail < -0.08 && -pred - rail < -0.08;
            z[Nxu + d] = dead ? 0.0 : 20 * pred; // never outside at these levels
            v[d] = pred - (pred - p);
        }
        for (int q = 1; q < pairs; ++q) {
            const Pair acc = pre[q] + z[Nxu] * W[q][Nxu];
            const Pair sum = acc + z[Nxu + 1] * W[q][Nxu + 1];
            out[2 * q] = sum[0];
            out[2 * q + 1] = sum[1];
        }
        const double* xv = out + Nn;
        for (int j = 0; j < Nx; ++j) z[j] = -(2 * capG[j] * xv[j] + z[j]);
    }
};

// The floor kernel on the settled default circuit's matrices, and its input: a 1 kHz tone.
struct FloorRun {
    Floor f;
    std::vector<double> tone = std::vector<double>(480);
    std::size_t k = 0;

    FloorRun() {
        zolvane::Unit u;
        zolvane::Setting s;
        s.steps = false;
        zvtest::settle(u, s, fs);
        const dk::Sys& sys = u.core.run.sys;
        for (int r = 0; r < Floor::Nn; ++r) f.load(r, sys.csrP, r);
        for (int r = 0; r < Floor::Nx; ++r) f.load(Floor::Nn + r, sys.csrX, r);
        for (int r = 0; r < Floor::No; ++r) f.load(Floor::Nn + Floor::Nx + r, sys.csrY, r);
        for (int j = 0; j < Floor::Nx; ++j) f.capG[j] = sys.capG[j];
        for (std::size_t n = 0; n < tone.size(); ++n)
            tone[n] = 0.3 * std::sin(2 * pi * 1e3 * n / fs);
    }

    void block() {
        for (int n = 0; n < blockSize; ++n) {
            f.step(tone[k]);
            benchmark::DoNotOptimize(f.out);
            if (++k == tone.size()) k = 0;
        }
    }
};

constexpr const char* loadNames[] = {"default", "tilt_glide", "balance_glide", "pivot_glide",
                                     "both_clamps"};

// The floor and every channel load, one block each per round, so that a change of load on the
// machine falls on all of them alike. The unit's block times are bimodal from round to round, so
// each is reported by its median block (ns per sample), as a host sees it most of the time.
void interleaved(benchmark::State& state) {
    FloorRun floor;
    Channel channels[] = {Channel(Load::rest), Channel(Load::tiltGlide),
                          Channel(Load::balanceGlide), Channel(Load::pivotGlide),
                          Channel(Load::clamps)};
    constexpr int runs = 1 + std::size(channels);
    std::vector<double> times[runs];
    for (std::vector<double>& t : times) t.reserve(state.max_iterations);
    auto timed = [](auto& run) {
        const auto t0 = std::chrono::steady_clock::now();
        run.block();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (auto _ : state) {
        double round = 0;
        times[0].push_back(timed(floor));
        for (int c = 0; c < runs - 1; ++c) {
            times[c + 1].push_back(timed(channels[c]));
            round += times[c + 1].back();
        }
        state.SetIterationTime(round);
    }
    auto median = [](std::vector<double>& t) {
        std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
        return t[t.size() / 2] / blockSize * 1e9;
    };
    state.counters["floor_ns"] = median(times[0]);
    for (int c = 0; c < runs - 1; ++c)
        state.counters[std::string(loadNames[c]) + "_ns"] = median(times[c + 1]);
}
BENCHMARK(interleaved)->Name("interleaved")->Iterations(2000)->UseManualTime();

// Prints, after the usual table, each channel load against the floor kernel and each glide
// against the channel at rest, from the median blocks of the interleaved run.
struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> median; // ns per sample

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_name.function_name == "interleaved")
                for (const auto& [name, c] : r.counters) median[name] = c.value;
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double floor = median["floor_ns"];
        const double rest = median["default_ns"];
        if (floor <= 0 || rest <= 0) return;
        std::printf("\nmedian block per channel-sample, interleaved, against the floor kernel "
                    "(%.1f ns):\n",
                    floor);
        for (const char* load : loadNames)
            std::printf("  %-16s %6.1f ns %6.2fx\n", load, median[std::string(load) + "_ns"],
                        median[std::string(load) + "_ns"] / floor);
        std::printf("glides against the channel at rest:\n");
        for (const char* g : {"tilt_glide", "balance_glide", "pivot_glide"})
            std::printf("  %-16s %6.2fx\n", g, median[std::string(g) + "_ns"] / rest);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// Cost of one sample of a circuit of the tone model's size (15 capacitors, 2 one-port
// clamp devices in two groups, 1 input, 3 outputs), next to the linear floor: the four
// run-time matrix products of the same loaded system. One iteration is one sample.
#include "engine/compiler.h"
#include "engine/runner.h"
#include "tests/support/opamp_circuit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

struct Circuit {
    double rail = 7.5;
    dk::Net net;
    dk::Runner run;

    explicit Circuit(bool dense) {
        dkt::buildToneSized(net, run, &rail);
        run.allowDense = dense;
        dk::Compiler comp;
        run.set(comp.compile(net, fs));
        run.stepLimit = 8.0;
    }
};

// A 1 kHz sine of the given amplitude in volts; at 20 V the first op-amp clamps.
void runnerStep(benchmark::State& state, double amp, bool dense) {
    Circuit c(dense);
    std::vector<double> in(480);
    for (std::size_t k = 0; k < in.size(); ++k) in[k] = amp * std::sin(2.0 * pi * 1e3 * k / fs);
    double y[3];
    std::size_t k = 0;
    for (auto _ : state) {
        c.run.step(&in[k], y);
        benchmark::DoNotOptimize(y);
        if (++k == in.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// The products every sample makes whatever the devices do: p = P [x, u], Ann i, and the
// state-port voltages and outputs from [x, u, i].
void linearFloor(benchmark::State& state, bool dense) {
    Circuit c(dense);
    dk::Runner& r = c.run;
    for (double& v : r.internal.z) v = 0.25;
    double y[3];
    for (auto _ : state) {
        r.sys.csrP.apply(r.internal.z.data(), r.internal.p.data());
        r.sys.csrK.apply(r.i.data(), r.internal.ki.data());
        r.sys.csrX.apply(r.internal.z.data(), r.internal.xv.data());
        r.sys.csrY.apply(r.internal.z.data(), y);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(r.internal.xv.data());
        benchmark::DoNotOptimize(r.internal.p.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(runnerStep, quiet_1V, 1.0, true);
BENCHMARK_CAPTURE(runnerStep, clamped_20V, 20.0, true);
BENCHMARK_CAPTURE(runnerStep, quiet_1V_sparse, 1.0, false);
BENCHMARK_CAPTURE(linearFloor, dense, true);
BENCHMARK_CAPTURE(linearFloor, sparse, false);

} // namespace

BENCHMARK_MAIN();

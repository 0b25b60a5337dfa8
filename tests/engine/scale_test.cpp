// Scaling a running circuit's stored signals, where each of them shows: a device that
// conducts one way (a clamp, open or active) and carries its own integral, so that the
// Newton solve's start, the prediction from the last two solutions and the integrator all
// reach the output.
#include "engine/compiler.h"
#include "engine/runner.h"
#include "engine/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double fs = 48000.0;

// Conducts 2 mS one way; its integral adds a current of its own. Homogeneous: every current
// scales with the voltages, so that a power-of-two scale of the input scales every value
// exactly.
void rectifierLaw(const dk::Dev& d, const double* v, double* i, double* J) {
    const bool on = v[0] > 0;
    i[0] = (on ? 2e-3 * v[0] : 0.0) + 5e-2 * d.integ;
    J[0] = on ? 2e-3 : 0.0;
}

// Source u through 1 kohm into node "n", 1 uF and the device from "n" to ground.
dk::Runner rectifier() {
    dk::Net n;
    const std::int32_t a = n.n("n");
    n.src.push_back({a, 1e3, 0});
    n.c("n", "0", 1e-6);
    n.port.push_back({a, 0});
    n.out.push_back({a, 0});
    dk::Runner r;
    dk::Dev dev;
    dev.stateful = true;
    dev.nStops = 1;
    dev.lim[0] = 1e9; // never reached: the accumulator scales with the rest
    r.devs = {dev};
    r.fn = rectifierLaw;
    // Far below every residual but rounding's: the absolute tolerance then ends each sample's
    // solve after the same steps at every scale.
    r.tol = 1e-12;
    dk::Compiler c;
    r.set(c.compile(n, fs));
    return r;
}

// n samples of a sine of amp volts with half its amplitude as offset, from sample first.
std::vector<double> play(dk::Runner& r, double amp, int first, int n) {
    std::vector<double> out(n);
    for (int k = 0; k < n; ++k) {
        const double t = (first + k) / fs;
        const double u = amp * (0.5 + std::sin(2 * M_PI * 700 * t));
        r.step(&u, &out[k]);
    }
    return out;
}

// After a power-of-two scale of its stored signals, a runner holds and plays bit for bit
// what a runner fed the scaled input all along holds and plays.
TEST(Scale, ARunnerScaledPlaysAsIfScaledAllAlong) {
    for (double k : {0.25, 4.0}) {
        SCOPED_TRACE(k);
        dk::Runner changed = rectifier(), all = rectifier();
        play(changed, 1.0, 0, 3000);
        play(all, k, 0, 3000);
        ASSERT_NE(changed.v, all.v);
        dk::scaleStates(changed, k);
        EXPECT_EQ(changed.x, all.x);
        EXPECT_EQ(changed.v, all.v);
        EXPECT_EQ(changed.vPrev, all.vPrev);
        EXPECT_EQ(changed.devs[0].integ, all.devs[0].integ);
        EXPECT_EQ(changed.devs[0].vPrev, all.devs[0].vPrev);
        EXPECT_EQ(changed.devs[0].st[0], all.devs[0].st[0]);
        EXPECT_EQ(play(changed, k, 3000, 3000), play(all, k, 3000, 3000));
    }
}

} // namespace

#include "engine/compiler.h"
#include "engine/runner.h"
#include "tests/engine/floating_pair.h"
#include "tests/support/opamp_circuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

void zeroLaw(const dk::Dev& d, const double*, double* i, double* J) {
    for (int r = 0; r < d.nPorts; ++r) i[r] = 0.0;
    for (int k = 0; k < d.nPorts * d.nPorts; ++k) J[k] = 0.0;
}

void nanLaw(const dk::Dev&, const double*, double* i, double* J) {
    i[0] = std::numeric_limits<double>::quiet_NaN();
    J[0] = std::numeric_limits<double>::quiet_NaN();
}

// i = -(v^2 + 1) mA on a port behind 1 kohm: v = p + v^2 + 1 has no real root for p = 0.
void noRootLaw(const dk::Dev&, const double* v, double* i, double* J) {
    i[0] = -(v[0] * v[0] + 1.0) * 1e-3;
    J[0] = -2.0 * v[0] * 1e-3;
}

dk::Sys compile(const dk::Net& n) {
    dk::Compiler c;
    return c.compile(n, fs);
}

// Source u through R into node "n", a capacitor C (or inductor L) from "n" to ground, the
// output on "n"; optionally a device port on "n".
dk::Net firstOrder(bool inductor, bool port, double R = 1e3, double CL = 1e-6) {
    dk::Net n;
    const std::int32_t a = n.n("n");
    n.src.push_back({a, R, 0});
    if (inductor) {
        n.ind.push_back({{{a, 0}}, {1, 1, {CL}}});
    } else {
        n.c("n", "0", CL);
    }
    if (port) n.port.push_back({a, 0});
    n.out.push_back({a, 0});
    return n;
}

TEST(Runner, DefaultsOfAFreshRunner) {
    const dk::Runner R;
    EXPECT_EQ(R.maxIter, 12);
    EXPECT_EQ(R.globalTries, 4);
    EXPECT_EQ(R.sweeps, 6);
    EXPECT_EQ(R.tol, 1e-5);
    EXPECT_EQ(R.stepLimit, 30.0);
    EXPECT_TRUE(R.allowDense);
    EXPECT_EQ(R.luMinSize, 8);
    EXPECT_EQ(R.contraction, 0.25);
    EXPECT_FALSE(R.luPerStep || R.globalFlag || R.luAlways);
    EXPECT_EQ(R.iters + R.sweepsUsed + R.failCount, 0);
    EXPECT_EQ(R.factorCount + R.reuseCount, 0u);
    EXPECT_EQ(R.fn, nullptr);
    EXPECT_TRUE(R.devs.empty() && R.internal.groupDevs.empty() && R.x.empty() &&
                R.probeOut.empty());
}

// The runner against the bilinear transform of the same first-order circuit:
// RC: H = 1 / (1 + sRC); RL: H = sL / (R + sL); s = (2/T)(1 - 1/z)/(1 + 1/z).
TEST(Runner, FirstOrderCircuitsMatchTheBilinearTransform) {
    struct Case {
        const char* name;
        bool inductor, port;
    };
    const Case cases[] = {
        {"RC", false, false}, {"RC with an idle device", false, true}, {"RL", true, false}};
    const double R = 1e3, CL = 1e-6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dk::Runner run;
        if (c.port) {
            run.devs.push_back(dk::Dev{});
            run.fn = zeroLaw;
        }
        run.probe = c.inductor ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{0};
        run.set(compile(firstOrder(c.inductor, c.port, R, CL)));

        const double a = c.inductor ? 2.0 * CL * fs : 2.0 * R * CL * fs;
        const double b0 = c.inductor ? a / (R + a) : 1.0 / (1.0 + a);
        const double b1 = c.inductor ? -b0 : b0;
        const double a1 = c.inductor ? (R - a) / (R + a) : (1.0 - a) / (1.0 + a);

        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        double uPrev = 0.0, yPrev = 0.0, worst = 0.0, peak = 0.0, worstI = 0.0;
        for (int k = 0; k < 6000; ++k) {
            const double u = k < 3000 ? noise(rng) : std::sin(2.0 * pi * 440.0 * k / fs);
            double y;
            run.step(&u, &y);
            const double ref = b0 * u + b1 * uPrev - a1 * yPrev;
            worst = std::max(worst, std::fabs(y - ref));
            peak = std::max(peak, std::fabs(ref));
            if (!c.inductor) // the capacitor carries the resistor's current
                worstI = std::max(worstI, std::fabs(run.probeOut[0] - (u - y) / R) * R);
            uPrev = u;
            yPrev = ref;
            // Without devices phase 1 ends at once; an idle device's group at most corrects
            // the prediction in the first sweep.
            ASSERT_LE(run.sweepsUsed, c.port ? 1 : 0);
        }
        EXPECT_LE(worst, 1e-12 * peak);
        EXPECT_LE(worstI, 1e-12 * peak);
        EXPECT_EQ(run.failCount, 0);
    }
}

TEST(Runner, SlotLayoutFollowsTheGroupMap) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> groupOf;
        std::vector<std::vector<std::int32_t>> devs, ports;
    };
    // Devices: ports {0, 1}, port {2}, port {3}.
    const Case cases[] = {
        {"{0, 2}", {0, 2}, {{0, 2}, {}, {1}, {0, 1, 2}}, {{0, 1, 3}, {}, {2}, {0, 1, 2, 3}}},
        {"empty", {}, {{0, 1, 2}, {0, 1, 2}}, {{0, 1, 2, 3}, {0, 1, 2, 3}}},
        {"entries beyond the devices are ignored",
         {1, 0, 0, 7},
         {{1, 2}, {0}, {0, 1, 2}},
         {{2, 3}, {0, 1}, {0, 1, 2, 3}}},
    };
    dk::Net n;
    for (const char* node : {"a", "b", "c", "d"}) n.port.push_back({n.n(node), 0});
    n.r("a", "b", 1e3);
    n.r("c", "d", 1e3);
    n.r("b", "0", 1e3);
    n.r("d", "0", 1e3);
    const dk::Sys sys = compile(n);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dk::Runner run;
        run.devs.resize(3);
        run.devs[0] = {.port = 0, .nPorts = 2};
        run.devs[1] = {.port = 2, .nPorts = 1};
        run.devs[2] = {.port = 3, .nPorts = 1};
        run.groupOf = c.groupOf;
        run.set(sys);
        ASSERT_EQ(run.internal.groupDevs, c.devs);
        ASSERT_EQ(run.internal.groupPorts, c.ports);
        const std::size_t slots = c.devs.size();
        ASSERT_EQ(run.internal.groupBlk.size(), slots);
        ASSERT_EQ(run.luValid, std::vector<std::uint8_t>(slots, 0));
        for (std::size_t s = 0; s < slots; ++s) {
            const std::size_t L = c.ports[s].size();
            EXPECT_EQ(run.luA[s].size(), L * L);
            EXPECT_EQ(run.luPiv[s].size(), L);
            ASSERT_EQ(run.internal.groupBlk[s].size(), c.devs[s].size());
            for (std::size_t k = 0; k < c.devs[s].size(); ++k) {
                EXPECT_EQ(run.internal.groupBlk[s][k].port, run.devs[c.devs[s][k]].port);
                EXPECT_EQ(run.internal.groupBlk[s][k].nPorts, run.devs[c.devs[s][k]].nPorts);
            }
        }
        for (std::size_t s = 0; s < slots; ++s) {
            if (c.devs[s].empty()) {
                EXPECT_EQ(run.solveGroup(static_cast<int>(s)), 0.0);
            }
        }
    }
}

// Records the voltage each device evaluation sees, then applies `recorded`.
std::vector<double> seen;
dk::DevFn recorded = dkt::clampLaw;
void recordingLaw(const dk::Dev& d, const double* v, double* i, double* J) {
    seen.push_back(v[0]);
    recorded(d, v, i, J);
}

// The RC of firstOrder with a clamp of 0.5 V on its node.
struct ClampedRc {
    double rail = 0.5;
    dk::Dev dev;
    dk::Runner run;

    ClampedRc() {
        dev.param = &rail;
        run.devs = {dev};
        run.fn = dkt::clampLaw;
        run.set(compile(firstOrder(false, true)));
    }
    ClampedRc(const ClampedRc&) = delete;
    ClampedRc& operator=(const ClampedRc&) = delete;
};

TEST(Runner, SetKeepsStatesAndPortVoltagesWhenTheSizesFit) {
    ClampedRc rc;
    dk::Runner& run = rc.run;
    for (int k = 0; k < 50; ++k) {
        const double u = 2.0;
        double y;
        run.step(&u, &y);
    }
    const std::vector<double> x = run.x, v = run.v, i = run.i;
    ASSERT_GT(v[0], 0.4);

    // Another resistor value: same sizes, states and port values kept, prediction = v.
    run.set(compile(firstOrder(false, true, 2e3)));
    EXPECT_EQ(run.x, x);
    EXPECT_EQ(run.v, v);
    EXPECT_EQ(run.i, i);
    EXPECT_EQ(run.vPrev, v);
    run.fn = recordingLaw;
    seen.clear();
    const double u = 2.0;
    double y;
    run.step(&u, &y);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], v[0]);
    // Later samples extrapolate the last two solutions.
    const double v1 = run.v[0], v0 = run.vPrev[0];
    ASSERT_NE(v1, v0);
    seen.clear();
    run.step(&u, &y);
    EXPECT_EQ(seen[0], 2.0 * v1 - v0);

    // A second port: the states stay, the port values start from zero.
    dk::Net two = firstOrder(false, true, 2e3);
    two.r("n", "m", 1e3);
    two.port.push_back({two.n("m"), 0});
    run.devs.push_back(rc.dev);
    run.devs[1].port = 1;
    run.fn = dkt::clampLaw;
    run.set(compile(two));
    EXPECT_EQ(run.x.size(), x.size());
    EXPECT_EQ(run.v, std::vector<double>(2, 0.0));
    EXPECT_EQ(run.i, std::vector<double>(2, 0.0));

    // No capacitor at all: the states go.
    dk::Net none;
    none.src.push_back({none.n("n"), 1e3, 0});
    none.out.push_back({none.n("n"), 0});
    run.devs.clear();
    run.set(compile(none));
    EXPECT_TRUE(run.x.empty());
    EXPECT_EQ(run.internal.groupDevs.size(), 1u);
}

// A controlled source that cancels n1's conductance to ground leaves the pair n1, n2 floating
// and the nodal matrix singular: the compile fails and gives a system that is not ready, with its
// counts but without its matrices. Stepping it, as stepping a runner never loaded, writes zeros to
// its outputs and changes nothing.
TEST(Runner, SystemThatIsNotReadyGivesZeros) {
    dk::Net n = dkt::floatingPair(64.0);
    n.out.push_back({1, 0});
    const dk::Sys failed = compile(n);
    ASSERT_FALSE(failed.ready);

    struct Case {
        const char* name;
        bool load;
        int outputs; // written by step
    };
    const Case cases[] = {{"never loaded", false, 0}, {"failed compile", true, failed.No}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dk::Runner run;
        run.devs.push_back(dk::Dev{});
        run.fn = nanLaw;
        if (c.load) run.set(failed);
        const dk::Runner before = run;
        const double u = 1.0;
        double y[4] = {7.0, 7.0, 7.0, 7.0};
        for (int k = 0; k < 3; ++k) run.step(&u, y);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(y[k], k < c.outputs ? 0.0 : 7.0) << k;
        EXPECT_EQ(run.x, before.x);
        EXPECT_EQ(run.v, before.v);
        EXPECT_EQ(run.i, before.i);
        EXPECT_EQ(run.iters + run.sweepsUsed + run.failCount, 0);
    }
}

struct Tone {
    double rail = 7.5;
    dk::Net net;
    dk::Runner run;

    Tone() {
        dkt::buildToneSized(net, run, &rail);
        run.set(compile(net));
        run.stepLimit = 8.0;
    }
    // Runs a sine of `amp` volts at `f` Hz for n samples; returns the largest output
    // magnitudes.
    std::vector<double> sine(double amp, double f, int n, std::vector<double>* trace = nullptr) {
        std::vector<double> peak(3, 0.0);
        for (int k = 0; k < n; ++k) {
            const double u = amp * std::sin(2.0 * pi * f * k / fs);
            double y[3];
            run.step(&u, y);
            for (int j = 0; j < 3; ++j) peak[j] = std::max(peak[j], std::fabs(y[j]));
            if (trace) trace->insert(trace->end(), y, y + 3);
        }
        return peak;
    }
};

TEST(Runner, SoftClampHoldsTheOutputsAtTheRail) {
    for (double amp : {20.0, 60.0}) {
        SCOPED_TRACE(amp);
        Tone t;
        const std::vector<double> peak = t.sine(amp, 1000.0, 9600);
        EXPECT_GT(peak[1], 7.4); // driven into the clamp
        EXPECT_LT(peak[1], 7.5 + 0.1);
        EXPECT_LT(peak[2], 7.5 + 0.1);
        EXPECT_EQ(t.run.failCount, 0);
        EXPECT_EQ(t.run.maxIter, 12);
        EXPECT_EQ(t.run.stepLimit, 8.0);
    }
}

TEST(Runner, SweepCountsOfQuietAndIteratingSamples) {
    Tone t;
    double y[3];
    const double zero = 0.0;
    t.run.step(&zero, y);
    EXPECT_EQ(t.run.iters, 0);
    EXPECT_EQ(t.run.sweepsUsed, 0);

    // One clamp on an RC: a jump makes its group iterate in the first sweep, so the second
    // sweep ends phase 1.
    ClampedRc rc;
    dk::Runner& run = rc.run;
    const double u = 100.0;
    double out;
    run.step(&u, &out);
    EXPECT_GT(run.iters, 0);
    EXPECT_EQ(run.sweepsUsed, 1);
    EXPECT_EQ(run.failCount, 0);

    // With a single sweep the global slot's first try finds it converged: 1 + 0.
    run.sweeps = 1;
    const double down = -100.0;
    run.step(&down, &out);
    EXPECT_GT(run.iters, 0);
    EXPECT_EQ(run.sweepsUsed, 1);
    EXPECT_EQ(run.failCount, 0);
}

// Two clamped RC nodes coupled through a resistor, one device to a group: the device on the
// driven node, which is solved last, moves the other's port voltage with its clamp current.
struct CoupledClamps {
    double rail = 0.5;
    dk::Runner run;

    CoupledClamps() {
        dk::Net n = firstOrder(false, true);
        n.r("n", "m", 1e3);
        n.c("m", "0", 1e-6);
        n.port.push_back({n.n("m"), 0});
        dk::Dev dev;
        dev.param = &rail;
        run.devs = {dev, dev};
        run.devs[1].port = 1;
        run.groupOf = {1, 0};
        run.fn = dkt::clampLaw;
        run.set(compile(n));
    }
    CoupledClamps(const CoupledClamps&) = delete;
    CoupledClamps& operator=(const CoupledClamps&) = delete;
};

// Whenever phase 1 ends, every group is within tolerance as the runner stands, so that a sweep
// left out is one that would have found each group converged without a step. Inside the rails
// each group's step lands exactly and moves no current, and one sweep ends the phase; in the
// clamps a group's current moves the other's pz; with tiny steps groups stop at maxIter.
TEST(Runner, PhaseOneEndsWithEveryGroupWithinTolerance) {
    struct Case {
        const char* name;
        bool coupled; // CoupledClamps, else Tone
        double amp, f, stepLimit;
        int sweepsAtMost; // sweepsUsed of every sample
    };
    const Case cases[] = {{"inside the rails", false, 1.0, 1000.0, 8.0, 1},
                          {"into the clamps", false, 40.0, 700.0, 8.0, 14},
                          {"a later group moving an earlier one", true, 20.0, 300.0, 8.0, 14},
                          {"steps too short to converge", false, 20.0, 1000.0, 1e-4, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tone tone;
        CoupledClamps coupled;
        dk::Runner& R = c.coupled ? coupled.run : tone.run;
        R.stepLimit = c.stepLimit;
        int inPhase1 = 0;
        for (int k = 0; k < 2000; ++k) {
            const double u = c.amp * std::sin(2.0 * pi * c.f * k / fs);
            double y[3];
            R.step(&u, y);
            ASSERT_LE(R.sweepsUsed, c.sweepsAtMost);
            if (R.sweepsUsed >= R.sweeps) continue; // a later phase ended the sample
            ++inPhase1;
            for (std::size_t g = 0; g + 1 < R.internal.groupPorts.size(); ++g)
                for (std::int32_t P : R.internal.groupPorts[g])
                    ASSERT_LT(std::fabs(R.v[P] - R.internal.pz[P]), R.tol) << k << " port " << P;
        }
        EXPECT_GT(inPhase1, 0);
    }
}

// A law of constant current `scale` and slope 0.
void constantLaw(const dk::Dev& d, const double*, double* i, double* J) {
    i[0] = d.scale;
    J[0] = 0.0;
}

// pz = p + Ann i before the solve, to the bit: with every current zero the product is not
// summed, each row of finite entries giving +0 from currents of either sign, and a row holding
// an infinity or a value that is not a number giving what the product gives.
TEST(Runner, AnnTimesZeroCurrentsKeepsTheProductsBits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double current, entry; // of both devices; the first stored entry of Ann
    };
    const Case cases[] = {{"+0, finite", 0.0, -3.0},
                          {"-0, finite", -0.0, 2.0},
                          {"-0, infinite", -0.0, inf},
                          {"+0, not a number", 0.0, nan},
                          {"nonzero, infinite", 1e-3, inf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoupledClamps cc;
        dk::Runner& run = cc.run;
        dk::Sys sys = run.sys;
        sys.csrK.val[0] = c.entry;
        run.set(sys);
        run.fn = constantLaw;
        for (double current : {5e-4, c.current}) { // the second sample's ki overwrites the first's
            for (dk::Dev& d : run.devs) d.scale = current;
            const double u = 0.3;
            double y;
            run.step(&u, &y);
        }
        std::vector<double> ki(2);
        run.sys.csrK.apply(run.i.data(), ki.data());
        EXPECT_EQ(std::memcmp(run.internal.ki.data(), ki.data(), 2 * sizeof(double)), 0);
        for (int P = 0; P < 2; ++P) {
            const double pz = run.internal.p[P] + ki[P];
            EXPECT_EQ(std::memcmp(&run.internal.pz[P], &pz, sizeof(double)), 0) << P;
        }
    }
}

TEST(Runner, ImpossibleDeviceLawsStillGiveOutputs) {
    struct Case {
        const char* name;
        dk::DevFn law;
        bool nanOut;
        bool fails; // every sample ends unconverged
    };
    // A law that returns not-a-number makes every residual skip the norms: such a sample
    // passes as converged and its outputs carry the values for the owner to catch.
    const Case cases[] = {{"NaN", nanLaw, true, false}, {"no root", noRootLaw, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dk::Runner run;
        run.devs = {dk::Dev{}};
        run.fn = c.law;
        dk::Net net;
        net.src.push_back({net.n("n"), 1e3, 0});
        net.port.push_back({net.n("n"), 0});
        net.out.push_back({net.n("n"), 0});
        run.set(compile(net));
        run.stepLimit = 8.0;
        const int n = 200;
        for (int k = 0; k < n; ++k) {
            const double u = 0.0;
            double y = 12345.0;
            run.step(&u, &y);
            ASSERT_NE(y, 12345.0);
            ASSERT_EQ(std::isnan(y), c.nanOut);
            if (c.fails) {
                ASSERT_EQ(run.sweepsUsed, 6 + 4 + 4);
            }
        }
        EXPECT_EQ(run.failCount >= n, c.fails);
        EXPECT_EQ(run.maxIter, 12);
        EXPECT_EQ(run.stepLimit, 8.0);
    }
}

// With no sweeps and no global tries an unconverged prediction goes straight to phase 3,
// whose first evaluation is at the previous sample's solution.
TEST(Runner, RescuePhaseRestartsFromThePreviousSolution) {
    dk::Runner run;
    run.devs = {dk::Dev{}};
    run.fn = recordingLaw;
    recorded = noRootLaw;
    dk::Net net;
    net.src.push_back({net.n("n"), 1e3, 0});
    net.port.push_back({net.n("n"), 0});
    net.out.push_back({net.n("n"), 0});
    run.set(compile(net));
    run.sweeps = 0;
    run.globalTries = 0;
    const double u = 0.0;
    double y;
    for (int k = 0; k < 3; ++k) {
        const double solution = run.v[0];
        seen.clear();
        run.step(&u, &y);
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[1], solution);
        EXPECT_EQ(run.sweepsUsed, 4);
        // The line search settles at the residual's minimum v = 1/2, where the Newton matrix
        // 1 - 2v is singular: four failed solves and one unconverged sample.
        EXPECT_EQ(run.failCount, 5 * (k + 1));
    }
    recorded = dkt::clampLaw;
}

// Integrator fields of a stateful device on the RC's node: the integral of its voltage by
// the trapezoidal rule, and accumulators clamped at their limits on either side.
TEST(Runner, StatefulDevicesIntegrateTheirFirstPortVoltage) {
    for (double u : {1.0, -1.0}) {
        SCOPED_TRACE(u);
        dk::Runner run;
        dk::Dev dev;
        dev.stateful = true;
        dev.nStops = 3;
        dev.lim[0] = 0.0;
        dev.lim[1] = 1e-5;
        dev.lim[2] = 1.0;
        run.devs = {dev};
        run.fn = zeroLaw;
        run.set(compile(firstOrder(false, true)));
        EXPECT_EQ(run.devs[0].halfT, 0.5 / fs);
        double integ = 0.0, vp = 0.0;
        for (int k = 0; k < 2000; ++k) {
            double y;
            run.step(&u, &y);
            integ = integ + (vp + run.v[0]) * (0.5 / fs);
            vp = run.v[0];
        }
        const dk::Dev& d = run.devs[0];
        ASSERT_GT(integ * u, 0.01);
        EXPECT_EQ(d.integ, integ);
        EXPECT_EQ(d.vPrev, vp);
        EXPECT_EQ(d.st[0], 0.0);
        EXPECT_EQ(d.st[1], 1e-5 * u);
        EXPECT_EQ(d.st[2], integ);
    }
}

TEST(Runner, ProbeListFollowsItsLength) {
    Tone t;
    t.run.probe = {3, 0, 14};
    t.sine(1.0, 1000.0, 10);
    ASSERT_EQ(t.run.probeOut.size(), 3u);
    t.run.probe.clear();
    t.sine(1.0, 1000.0, 1);
    EXPECT_TRUE(t.run.probeOut.empty());
}

TEST(Runner, CopiesShareNothing) {
    Tone t;
    t.sine(20.0, 1000.0, 100);
    dk::Runner copy = t.run;
    EXPECT_EQ(copy.devs[0].param, &t.rail);
    const std::vector<double> x = t.run.x, v = t.run.v;
    const double u = 3.0;
    double y[3];
    copy.step(&u, y);
    copy.set(copy.sys);
    EXPECT_NE(copy.x, x);
    EXPECT_EQ(t.run.x, x);
    EXPECT_EQ(t.run.v, v);
}

// The chord path solves the same equations: its outputs stay within the tolerance of the
// full path's, with factorisations kept across samples (luAlways) or renewed per sample.
TEST(Runner, ChordPathMatchesTheFullPath) {
    struct Case {
        const char* name;
        bool always, perStep;
    };
    const Case cases[] = {{"luAlways", true, false}, {"luPerStep", false, true}};
    Tone full;
    std::vector<double> ref;
    full.sine(20.0, 1000.0, 4800, &ref);
    std::uint64_t factors[2] = {0, 0};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tone t;
        t.run.luAlways = c.always;
        t.run.luPerStep = c.perStep;
        t.run.luMinSize = 1;
        std::vector<double> out;
        t.sine(20.0, 1000.0, 4800, &out);
        double worst = 0.0;
        for (std::size_t j = 0; j < out.size(); ++j)
            worst = std::max(worst, std::fabs(out[j] - ref[j]));
        EXPECT_LT(worst, 1e-4);
        EXPECT_EQ(t.run.failCount, 0);
        EXPECT_GT(t.run.reuseCount, 0u);
        factors[k++] = t.run.factorCount;
    }
    EXPECT_GT(factors[0], 0u);
    EXPECT_LT(factors[0], factors[1]) << "persisting factorisations are renewed less often";
}

} // namespace

// The per-sample step allocates nothing: every global allocation of this binary is counted.
#include "engine/compiler.h"
#include "engine/runner.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/opamp_circuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Case {
    const char* name;
    bool luAlways, luPerStep, globalFlag;
    int globalTries; // 0 sends every unconverged sweep to the rescue phase
};

// A loaded two-op-amp circuit driven in and out of its clamps, with probes, on every solver
// path; a single sweep brings the global and rescue phases into play.
TEST(RunnerAlloc, StepAllocatesNothing) {
    const Case cases[] = {{"defaults", false, false, false, 1},
                          {"rescue", false, false, false, 0},
                          {"chord, persisting", true, false, false, 1},
                          {"chord, per step, line search", false, true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double rail = 7.5;
        dk::Net net;
        dk::Runner run;
        dkt::buildToneSized(net, run, &rail);
        dk::Compiler comp;
        run.probe = {0, 7, 14}; // before set, which sizes probeOut
        run.set(comp.compile(net, 48000.0));
        run.stepLimit = 8.0;
        run.luAlways = c.luAlways;
        run.luPerStep = c.luPerStep;
        run.luMinSize = 1;
        run.globalFlag = c.globalFlag;
        run.sweeps = 1;
        run.globalTries = c.globalTries;
        double y[3];
        const double zero = 0.0;

        const long before = allocs::count.load();
        double sum = 0.0;
        int deepest = 0;
        for (int k = 0; k < 8000; ++k) {
            const double u = 40.0 * std::sin(2.0 * pi * 700.0 * k / 48000.0);
            run.step(&u, y);
            sum += y[0] + y[1] + y[2] + run.probeOut[1];
            deepest = std::max(deepest, run.sweepsUsed);
        }
        const long made = allocs::count.load() - before;
        EXPECT_EQ(made, 0);
        EXPECT_TRUE(std::isfinite(sum));
        EXPECT_GE(deepest, c.globalTries == 0 ? 2 : 1) << "the later phases ran";

        // The counter is live: a longer probe list grows probeOut.
        run.probe.push_back(3);
        run.step(&zero, y);
        EXPECT_GT(allocs::count.load() - before, made);
    }
}

// Reloading a runner with a system of the same circuit, and copying a runner over one of the
// same circuit, fit the storage they have: whatever entries of the run-time matrices turn zero.
TEST(RunnerAlloc, ReloadAndCopyAllocateNothing) {
    double rail = 7.5;
    dk::Net net;
    dk::Runner run;
    dkt::buildToneSized(net, run, &rail);
    dk::Net sparser = net;
    sparser.cap[11].a = 0; // the output network cut off the follower: many entries zero
    dk::Compiler comp;
    const dk::Sys thin = comp.compile(sparser, 48000.0);
    const dk::Sys full = comp.compile(net, 48000.0);
    dk::Net other = net;
    other.res[4].v *= 2.0;
    const dk::Sys changed = comp.compile(other, 48000.0);
    ASSERT_LT(thin.csrX.val.size() + thin.csrY.val.size(),
              full.csrX.val.size() + full.csrY.val.size());

    run.set(thin);
    double y[3];
    const double one = 1.0;
    for (int k = 0; k < 100; ++k) run.step(&one, y);
    dk::Runner copy = run;
    copy.set(full); // a copy's first load gives it the room of a compiled system
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"reload, more entries", [&] { run.set(full); }},
        {"reload, other values", [&] { run.set(changed); }},
        {"reload, fewer entries", [&] { run.set(thin); }},
        {"copy over a runner with fewer entries", [&] { copy = run; }},
        {"reload the copy", [&] { copy.set(full); }},
        {"copy back", [&] { run = copy; }},
    };
    for (const Case& c : cases) {
        const long before = allocs::count.load();
        c.act();
        EXPECT_EQ(allocs::count.load() - before, 0) << c.name;
        for (int k = 0; k < 10; ++k) run.step(&one, y);
        EXPECT_TRUE(std::isfinite(y[0])) << c.name;
    }
}

} // namespace

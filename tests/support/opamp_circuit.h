// Test circuits with op-amps whose outputs are softly clamped at +-rail by a one-port device,
// shaped like the tone model's: an amplifier stage, an RC ladder, a follower and an output
// network, 15 capacitors, 2 devices in two groups, 1 input and 3 outputs.
#pragma once

#include "engine/net.h"
#include "engine/runner.h"

#include <cmath>
#include <string>

namespace dkt {

// Softplus knees of 2 mV at +-rail behind 1e-4 ohm; the rail is *dev.param. The current flows
// from the op-amp output into ground.
inline void clampLaw(const dk::Dev& dev, const double* v, double* i, double* J) {
    const double rail = *dev.param;
    auto knee = [](double z, double& sp, double& s) {
        if (z > 35.0) {
            sp = z;
            s = 1.0;
        } else if (z < -40.0) {
            sp = 0.0;
            s = 0.0;
        } else {
            const double e = std::exp(z);
            sp = std::log1p(e);
            s = e / (1.0 + e);
        }
    };
    double spx, sx, spy, sy;
    knee((v[0] - rail) / 0.002, spx, sx);
    knee((-v[0] - rail) / 0.002, spy, sy);
    i[0] = 20.0 * (spx - spy);
    J[0] = (sx + sy) / 1e-4;
}

// Op-amp: open-loop gain 1e5 behind 1 kohm, output port (out, ground).
inline void addOpAmp(dk::Net& n, dk::Runner& run, const std::string& plus, const std::string& minus,
                     const std::string& out, const double* rail) {
    const std::int32_t g = n.n("0"), o = n.n(out), p = n.n(plus), m = n.n(minus);
    n.vc.push_back({g, o, p, m, 1e5 / 1000.0});
    n.r(out, "0", 1000.0);
    n.port.push_back({o, 0});
    dk::Dev d;
    d.port = static_cast<std::int32_t>(n.port.size()) - 1;
    d.param = rail;
    run.groupOf.push_back(static_cast<std::int32_t>(run.devs.size()));
    run.devs.push_back(d);
}

// Writes the netlist into n and the two clamp devices, their groups and the law into run.
// Outputs: 0 the circuit output, 1 the first op-amp's output, 2 the follower's output.
inline void buildToneSized(dk::Net& n, dk::Runner& run, const double* rail) {
    n.src.push_back({n.n("s"), 600.0, 0});
    n.r("s", "a", 10e3);
    n.c("a", "0", 100e-9);
    n.r("a", "m1", 22e3);
    n.c("a", "m1", 10e-9);
    n.r("o1", "f1", 47e3);
    n.r("f1", "m1", 10e3);
    n.c("f1", "0", 22e-9);
    n.c("o1", "m1", 1e-9);
    n.r("o1", "m1", 220e3);
    addOpAmp(n, run, "0", "m1", "o1", rail);
    n.r("o1", "b1", 4.7e3);
    n.c("b1", "0", 47e-9);
    n.r("b1", "b2", 4.7e3);
    n.c("b2", "0", 22e-9);
    n.r("b2", "b3", 4.7e3);
    n.c("b3", "0", 10e-9);
    n.r("b3", "b4", 4.7e3);
    n.c("b4", "0", 4.7e-9);
    n.c("b1", "b3", 2.2e-9);
    n.c("b2", "b4", 1e-9);
    n.r("b4", "p2", 1e3);
    n.c("p2", "0", 470e-12);
    n.r("p2", "0", 1e6);
    addOpAmp(n, run, "p2", "o2", "o2", rail);
    n.c("o2", "c1", 1e-6);
    n.r("c1", "out", 1e3);
    n.r("out", "0", 10e3);
    n.c("out", "0", 1e-9);
    n.c("o2", "b2", 3.3e-9);
    n.c("c1", "0", 100e-12);
    n.out.push_back({n.n("out"), 0});
    n.out.push_back({n.n("o1"), 0});
    n.out.push_back({n.n("o2"), 0});
    run.fn = clampLaw;
}

} // namespace dkt

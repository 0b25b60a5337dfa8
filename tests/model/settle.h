// Test helper: brings a channel unit into service the way the plug-in's activation does.
#pragma once

#include "model/calibrate.h"
#include "model/unit.h"

#include <cmath>

namespace zvtest {

// Input scale of the default level (-10 dB).
inline double defaultInGain() {
    return std::pow(10.0, -10.0 / 20) * 0.5 * 1.4142135623730951 / zolvane::gain0();
}

// The setting the circuit receives for a target: balance resolved, tilt on a whole position
// in stepped mode, steps then cleared.
inline zolvane::Setting applied(zolvane::Setting s) {
    if (s.bal < 0) s.bal = zolvane::balC();
    if (s.steps) s.tilt = std::round(s.tilt);
    s.steps = false;
    return s;
}

// Fresh solver, full apply, 50 ms of silence, settled copy kept.
inline void settle(zolvane::Unit& u, const zolvane::Setting& target, double fs = 48000) {
    u.fs = fs;
    u.parts = zolvane::Parts{};
    u.inGain = defaultInGain();
    u.target = target;
    if (u.target.bal < 0) u.target.bal = zolvane::balC();
    u.core.fs = fs;
    u.core.parts = u.parts;
    u.core.run = dk::Runner{};
    u.core.apply(applied(target));
    double in = 0, y[3];
    for (int k = 0; k < static_cast<int>(0.05 * fs); ++k) u.core.run.step(&in, y);
    u.snap = u.core;
    u.ready = true;
}

} // namespace zvtest

// Test helper: brings a channel unit into service as the plug-in's activation does.
#pragma once

#include "model/calibrate.h"
#include "model/unit.h"

#include <cmath>

namespace zvtest {

// Input scale of the default level (-10 dB).
inline double defaultInGain() {
    return std::pow(10.0, -10.0 / 20) * 0.5 * 1.4142135623730951 / zolvane::gain0();
}

// Activation at the default level; a unit whose circuit fails to compile is left not ready.
inline void settle(zolvane::Unit& u, const zolvane::Setting& target, double fs = 48000) {
    u.activate(fs, target, defaultInGain());
}

} // namespace zvtest

// Test helpers: a channel unit brought into service and given new targets as the plug-in
// does it.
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

// A new target that differs from the present one as `change` makes it: bass, filter and slope
// switch at once, tilt, pivot and balance glide.
template <class Change> void aim(zolvane::Unit& u, Change change) {
    zolvane::Setting t = u.target;
    change(t);
    u.retarget(t);
}

// Component values whose output node hangs on two 1e305 ohm resistors: the nodal matrix has no
// usable pivot there, so no compile of them is ready.
inline zolvane::Parts unsolvableParts() {
    zolvane::Parts p;
    p.rHOUT = p.rOUT0 = 1e305;
    return p;
}

} // namespace zvtest

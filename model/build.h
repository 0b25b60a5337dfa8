// Netlist of the tone section for one setting; its op-amps' clamp law is model/clamp.h.
#pragma once

#include "engine/net.h"
#include "engine/runner.h"
#include "model/parts.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolvane {

// One netlist build. The devices leave `param` null: whoever loads them into a runner points
// them at a rail that lives as long as that runner.
struct Built {
    dk::Net net;
    std::vector<dk::Dev> devs;      // one clamp per op-amp: IC12, then IC19
    std::vector<std::int32_t> amps; // solver group number of each device, one group per op-amp
    double rail = 0;                // V, the value the devices are meant to read
    Parts parts;                    // the component values it was built from
    // Positions in net.res of the resistor pairs either side of the tilt and balance wipers.
    std::size_t tiltAt = 0;
    std::size_t balanceAt = 0;

    // Empties the build like a new one, keeping the storage of its netlist and lists for the
    // next build of the same circuit.
    void clear();
};

// The one form of setting the builder takes: steps cleared and a balance that is not below 0
// (one that is not a number passes, and builds as 1). model/resolve.h brings any setting into
// it; the check needs no calibration constant, so the builder stays below the calibration.
inline bool isResolved(const Setting& s) {
    return !s.steps && !(s.bal < 0);
}

// Appends the whole tone-section netlist for `s` to `b` (pass an empty Built). capScale
// multiplies the four pivot capacitors. Outputs: 0 "OUT", 1 IC12 output, 2 IC19 output. s must
// be resolved: false, appending nothing, for one with steps set or a balance below 0.
bool buildInto(Built& b, const Parts& p, const Setting& s, double capScale);

// Rewrites what the gliding controls set in `b`, a build of `p` for the setting `from`: the
// four pivot capacitors and the resistors either side of the tilt and balance wipers, those of
// a build for `to` with capScale, when that build differs in nothing else (bass, filter, slope
// and steps the same) and `to` is resolved: `b` is then what buildInto makes of p, `to` and
// capScale. Returns false, changing nothing, otherwise.
bool rebuildGlides(Built& b, const Parts& p, const Setting& from, const Setting& to,
                   double capScale);

} // namespace zolvane

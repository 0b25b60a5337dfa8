// Small-signal response of the tone section for a setting already resolved, computed afresh
// on every call.
#pragma once

#include "model/parts.h"

#include <complex>

namespace zolvane {

// V("OUT") / V(source) at f Hz of the resolved setting r (isResolved, model/build.h) with
// capScale on the four pivot capacitors, linearised about the circuit at rest: 0 V at every
// op-amp output, where each clamp enters with its law's slope (0 between the rails).
std::complex<double> linearResponse(const Parts& p, const Setting& r, double capScale, double f);

} // namespace zolvane

// Small-signal response of the tone section for any setting, computed afresh on every call.
#pragma once

#include "model/parts.h"

#include <complex>

namespace zolvane {

// V("OUT") / V(source) at f Hz with the clamps open; s is resolved here (model/resolve.h).
std::complex<double> response(const Parts& p, const Setting& s, double f);

} // namespace zolvane

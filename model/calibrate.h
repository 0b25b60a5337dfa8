// Small-signal response of the tone section, computed afresh on every call, and the
// calibration constants of the default circuit, each computed once per process on first use
// (from any thread).
#pragma once

#include "model/parts.h"

#include <complex>

namespace zolvane {

// V("OUT") / V(source) at f Hz with the clamps open; s is resolved here (model/resolve.h).
std::complex<double> response(const Parts& p, const Setting& s, double f);

// Natural tilt pivot (Hz): tilt +3 and tilt 0 have equal gain there (about 847.13).
double pivot0();
// Centre wiper fraction of the balance pot: 1 kHz gain 2.5 dB below full level (about 0.7504).
double balC();
// 1 kHz gain magnitude of the default circuit at the default setting (about 0.1261).
double gain0();

} // namespace zolvane

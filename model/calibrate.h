// Small-signal response of the tone section and the calibration constants of the default
// circuit, each computed once per process on first use (from any thread).
#pragma once

#include "model/parts.h"

#include <complex>

namespace zolvane {

// V("OUT") / V(source) at f Hz with the clamps open.
std::complex<double> response(const Parts& p, const Setting& s, double f);

// Natural tilt pivot (Hz): tilt +3 and tilt 0 have equal gain there (about 847.13).
double pivot0();
// Scale of the four pivot capacitors for s: pivot0() / s.pivot for a pivot above 0, else 1.
double pivotCapScale(const Setting& s);
// The same circuit in the form a channel circuit is applied with: a balance below 0 becomes the
// calibrated centre balC(), and a stepped tilt its nearest whole position (halves away from
// zero), with steps then cleared.
Setting resolved(Setting s);
// Centre wiper fraction of the balance pot: 1 kHz gain 2.5 dB below full level (about 0.7504).
double balC();
// 1 kHz gain magnitude of the default circuit at the default setting (about 0.1261).
double gain0();

} // namespace zolvane

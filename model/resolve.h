// Brings a setting into the one form in which it reaches the builder and a channel circuit
// (isResolved, model/build.h).
#pragma once

#include "model/parts.h"

namespace zolvane {

// s in that form: a balance below 0 becomes the calibrated centre balC(), and a stepped tilt
// its nearest whole position (halves away from zero), with steps then cleared.
Setting resolved(Setting s);

// Scale of the four pivot capacitors for s: pivot0() / s.pivot for a pivot above 0, else 1.
double pivotCapScale(const Setting& s);

} // namespace zolvane

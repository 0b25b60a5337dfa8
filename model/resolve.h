// The one form in which a setting reaches the builder and a channel circuit.
#pragma once

#include "model/parts.h"

namespace zolvane {

// s in that form: a balance below 0 becomes the calibrated centre balC(), and a stepped tilt
// its nearest whole position (halves away from zero), with steps then cleared.
Setting resolved(Setting s);

// Whether s is in that form: steps cleared and a balance that is not below 0 (one that is not
// a number passes, and builds as 1).
inline bool isResolved(const Setting& s) {
    return !s.steps && !(s.bal < 0);
}

// Scale of the four pivot capacitors for s: pivot0() / s.pivot for a pivot above 0, else 1.
double pivotCapScale(const Setting& s);

} // namespace zolvane

/*
 * Resolves settings for the builder and scales the pivot capacitors by the calibrated natural
 * pivot over the requested one.
 */
#include "model/resolve.h"

#include "model/calibrate.h"

#include <cmath>

namespace zolvane {

Setting resolved(Setting s) {
    if (s.bal < 0) s.bal = balC();
    if (s.steps) s.tilt = std::round(s.tilt);
    s.steps = false;
    return s;
}

double pivotCapScale(const Setting& s) {
    return s.pivot > 0 ? pivot0() / s.pivot : 1.0;
}

} // namespace zolvane

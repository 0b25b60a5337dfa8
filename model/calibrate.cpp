#include "model/calibrate.h"

#include "model/linear.h"

#include <cmath>

namespace zolvane {

namespace {

// The default setting with this tilt, resolved by hand: resolving reads these constants
// (model/resolve.cpp), so they never call it.
Setting centred(double tilt) {
    Setting s;
    s.tilt = tilt;
    s.bal = balC();
    s.steps = false;
    return s;
}

// Geometric bisection for the frequency where tilt +3 and tilt 0 meet.
double findPivot() {
    Parts p;
    Setting a = centred(3);
    Setting b = centred(0);
    double lo = 300, hi = 3000;
    for (int k = 0; k < 80; ++k) {
        double fm = std::sqrt(lo * hi);
        double ga = std::abs(linearResponse(p, a, 1, fm));
        double gb = std::abs(linearResponse(p, b, 1, fm));
        if (ga / gb - 1 < 0)
            lo = fm;
        else
            hi = fm;
    }
    return std::sqrt(lo * hi);
}

// Bisection for the wiper fraction 2.5 dB below full level at 1 kHz.
double findCentre() {
    Parts p;
    Setting s;
    s.bal = 1;
    s.steps = false;
    double ref = std::abs(linearResponse(p, s, 1, 1000));
    double lo = 0.5, hi = 1;
    for (int k = 0; k < 60; ++k) {
        double mid = (lo + hi) * 0.5;
        s.bal = mid;
        double att = 20 * std::log10(ref / std::abs(linearResponse(p, s, 1, 1000)));
        if (att > 2.5)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace

double pivot0() {
    static const double p = findPivot();
    return p;
}

double balC() {
    static const double c = findCentre();
    return c;
}

double gain0() {
    static const double g = std::abs(linearResponse(Parts{}, centred(0), 1, 1000));
    return g;
}

} // namespace zolvane

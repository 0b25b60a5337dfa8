#include "model/calibrate.h"

#include "engine/ac.h"
#include "model/build.h"

#include <cmath>
#include <utility>
#include <vector>

namespace zolvane {

std::complex<double> response(const Parts& p, const Setting& s, double f) {
    Built built;
    buildInto(built, p, s, pivotCapScale(s));
    std::vector<std::vector<double>> devG;
    std::vector<std::pair<std::int32_t, std::int32_t>> devPorts;
    for (const dk::Dev& d : built.devs) {
        devG.push_back({0.0}); // the clamps draw nothing between the rails
        devPorts.emplace_back(d.port, d.nPorts);
    }
    const dk::Net::Out& out = built.net.out[0];
    return dk::acResponse(built.net, devG, devPorts, f, 0, out.p, out.n);
}

namespace {

Setting centred(double tilt) {
    Setting s;
    s.tilt = tilt;
    s.pivot = -1;
    s.bal = -1;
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
        double ga = std::abs(response(p, a, fm));
        double gb = std::abs(response(p, b, fm));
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
    double ref = std::abs(response(p, s, 1000));
    double lo = 0.5, hi = 1;
    for (int k = 0; k < 60; ++k) {
        double mid = (lo + hi) * 0.5;
        s.bal = mid;
        double att = 20 * std::log10(ref / std::abs(response(p, s, 1000)));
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

double pivotCapScale(const Setting& s) {
    return s.pivot > 0 ? pivot0() / s.pivot : 1.0;
}

Setting resolved(Setting s) {
    if (s.bal < 0) s.bal = balC();
    if (s.steps) s.tilt = std::round(s.tilt);
    s.steps = false;
    return s;
}

double balC() {
    static const double c = findCentre();
    return c;
}

double gain0() {
    static const double g = std::abs(response(Parts{}, Setting{}, 1000));
    return g;
}

} // namespace zolvane

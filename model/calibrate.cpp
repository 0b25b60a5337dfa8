#include "model/calibrate.h"

#include "engine/ac.h"
#include "model/build.h"
#include "model/clamp.h"
#include "model/resolve.h"

#include <cmath>
#include <utility>
#include <vector>

namespace zolvane {

namespace {

// V("OUT") / V(source) at f Hz of a resolved setting r, linearised about the circuit at rest:
// 0 V at every op-amp output, where each clamp enters with its law's slope (0 between the rails).
std::complex<double> openResponse(const Parts& p, const Setting& r, double capScale, double f) {
    Built built;
    buildInto(built, p, r, capScale);
    std::vector<std::vector<double>> devG;
    std::vector<std::pair<std::int32_t, std::int32_t>> devPorts;
    for (const dk::Dev& d : built.devs) {
        dk::Dev atRail = d;
        atRail.param = &built.rail;
        const double v = 0.0;
        double i, g;
        devFn(atRail, &v, &i, &g);
        devG.push_back({g});
        devPorts.emplace_back(d.port, d.nPorts);
    }
    const dk::Net::Out& out = built.net.out[0];
    return dk::acResponse(built.net, devG, devPorts, f, 0, out.p, out.n);
}

// The searches hand openResponse settings resolved by hand: a constant's first computation
// never resolves a setting, which could come back to the constant itself.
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
        double ga = std::abs(openResponse(p, a, 1, fm));
        double gb = std::abs(openResponse(p, b, 1, fm));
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
    double ref = std::abs(openResponse(p, s, 1, 1000));
    double lo = 0.5, hi = 1;
    for (int k = 0; k < 60; ++k) {
        double mid = (lo + hi) * 0.5;
        s.bal = mid;
        double att = 20 * std::log10(ref / std::abs(openResponse(p, s, 1, 1000)));
        if (att > 2.5)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace

std::complex<double> response(const Parts& p, const Setting& s, double f) {
    return openResponse(p, resolved(s), pivotCapScale(s), f);
}

double pivot0() {
    static const double p = findPivot();
    return p;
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

#include "model/build.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace zolvane {

namespace {

// Resistance from "P1" to the tilt wiper of a resolved setting: the chain's taps are the
// positions, +TILT_MAX at the first, -TILT_MAX at the last, fractions interpolated between
// neighbouring taps.
double wiperFromP1(const Parts& p, const Setting& r) {
    constexpr int n = std::extent_v<decltype(Parts::tiltR)>;
    double t[n];
    t[0] = p.tiltR[0];
    for (int k = 1; k < n; ++k) t[k] = t[k - 1] + p.tiltR[k];
    const double J = r.tilt;
    if (!(J < TILT_MAX)) return t[0];
    if (!(J > -TILT_MAX)) return t[TILT_TAPS - 1];
    double d = TILT_MAX - J;
    double a = std::min(std::floor(d), TILT_TAPS - 2.0);
    int ia = static_cast<int>(a);
    return t[ia] + (t[ia + 1] - t[ia]) * (d - a);
}

double tiltTotal(const Parts& p) {
    double T = 0;
    for (double r : p.tiltR) T += r;
    return T;
}

// Of a resolved setting: 1 or more, and a balance that is not a number, act as 1.
double wiperFraction(const Setting& r) {
    return r.bal >= 0 && r.bal < 1 ? r.bal : 1;
}

// The four pivot capacitors that capScale multiplies, in the order buildInto appends them as
// capacitors 3 to 6 (so also the solver's capacitor states 3 to 6).
constexpr double Parts::*pivotCaps[] = {&Parts::cAa1, &Parts::cAa2, &Parts::cb1Cb, &Parts::cb2Cb};
constexpr std::size_t firstPivotCap = 3;

// Whether buildInto reads the same from both settings but for the gliding controls.
bool sameButGlides(const Setting& a, const Setting& b) {
    return a.bass == b.bass && a.filter == b.filter && a.slope == b.slope && a.steps == b.steps;
}

// The resistors either side of the tilt wiper, P1-W and W-P3, for a resolved setting.
void tiltPair(const Parts& p, const Setting& s, double* r) {
    const double M = wiperFromP1(p, s);
    r[0] = std::max(1.0, M);
    r[1] = std::max(1.0, tiltTotal(p) - M);
}

// The resistors either side of the balance wiper, E-F and F-0, for a resolved setting.
void balancePair(const Parts& p, const Setting& s, double* r) {
    const double x = wiperFraction(s);
    r[0] = std::max(1.0, (1 - x) * p.balPot);
    r[1] = std::max(1.0, x * p.balPot);
}

} // namespace

void Built::clear() {
    net.clear();
    devs.clear();
    amps.clear();
    rail = 0;
    parts = Parts{};
    tiltAt = balanceAt = 0;
}

bool rebuildGlides(Built& b, const Parts& p, const Setting& from, const Setting& to,
                   double capScale) {
    const bool built = !b.devs.empty() && std::memcmp(&b.parts, &p, sizeof p) == 0;
    if (!built || !sameButGlides(from, to) || !isResolved(to)) return false;
    for (std::size_t k = 0; k < std::size(pivotCaps); ++k)
        b.net.cap[firstPivotCap + k].v = p.*pivotCaps[k] * capScale;
    double r[2];
    tiltPair(p, to, r);
    b.net.res[b.tiltAt].v = r[0];
    b.net.res[b.tiltAt + 1].v = r[1];
    balancePair(p, to, r);
    b.net.res[b.balanceAt].v = r[0];
    b.net.res[b.balanceAt + 1].v = r[1];
    return true;
}

bool buildInto(Built& b, const Parts& p, const Setting& s, double capScale) {
    if (!isResolved(s)) return false;
    dk::Net& n = b.net;
    b.rail = p.rail;
    b.parts = p;

    // Op-amp: transconductance opGain/opRout into the output behind opRout, clamped by a
    // device port on the output; each op-amp is its own solver group.
    auto addOpAmp = [&](const char* plus, const char* minus, const char* output) {
        dk::Net::VC vc;
        vc.a = n.n("0");
        vc.b = n.n(output);
        vc.c = n.n(plus);
        vc.d = n.n(minus);
        vc.g = p.opGain / p.opRout;
        n.vc.push_back(vc);
        n.r(output, "0", p.opRout);
        dk::Net::Port port;
        port.a = n.n(output);
        port.b = n.n("0");
        n.port.push_back(port);
        dk::Dev d{};
        d.kind = 0;
        d.port = static_cast<std::int32_t>(n.port.size() - 1);
        d.nPorts = 1;
        d.param = nullptr;
        d.scale = 1.0;
        b.devs.push_back(d);
        b.amps.push_back(static_cast<std::int32_t>(b.amps.size()));
    };

    dk::Net::Src src;
    src.node = n.n("in");
    src.R = p.rSrc;
    src.input = 0;
    n.src.push_back(src);

    // Input and the inverting tilt/bass stage around IC12.
    n.c("in", "A", p.cInA);
    n.r("A", "0", p.rA0);
    n.r("A", "N", p.rAN);
    n.r("N", "O", p.rNO);
    n.c("O", "Cb", p.cOCb);
    n.c("W", "N", p.cWN);
    addOpAmp("0", "N", "O");
    n.c("A", "a1", p.cAa1 * capScale);
    n.r("a1", "P1", p.ra1P1);
    n.c("A", "a2", p.cAa2 * capScale);
    n.r("a2", "P1", p.ra2P1);
    n.r("A", "P3", p.rAP3);
    n.r("P3", "b1", p.rP3b1);
    n.c("b1", "Cb", p.cb1Cb * capScale);
    n.r("P3", "b2", p.rP3b2);
    n.c("b2", "Cb", p.cb2Cb * capScale);
    n.r("Cb", "P1", p.rCbP1);
    double pair[2];
    tiltPair(p, s, pair);
    b.tiltAt = n.res.size();
    n.r("P1", "W", pair[0]);
    n.r("W", "P3", pair[1]);
    n.r("A", "D", p.rAD);
    n.c("A", "D", p.cAD);
    if (s.bass < 0) {
        n.r("D", "0", p.bassStep[std::max(s.bass + BASS_STEPS, 0)]);
    } else {
        if (s.bass > 0) n.r("Cb", "0", p.bassLift[std::min(s.bass - 1, BASS_LIFTS - 1)]);
        n.r("D", "0", p.rOff);
    }

    // Balance pot.
    n.c("O", "E", p.cOE);
    balancePair(p, s, pair);
    b.balanceAt = n.res.size();
    n.r("E", "F", pair[0]);
    n.r("F", "0", pair[1]);

    // Filter network, switches S1..S4, and the IC19 follower.
    bool f2 = s.filter == 2;
    bool anyFilter = s.filter != 0;
    auto sw = [&](bool closed) { return closed ? p.rOn : p.rOff; };
    n.r("F", "X", p.rFX);
    n.r("F", "M", sw(!f2));
    n.r("M", "X", p.rMX);
    n.r("M", "Y", p.rMY);
    n.r("F", "Y", p.rFY);
    n.c("X", "Y", p.cXY);
    n.c("X", "K", p.cXK);
    n.r("K", "Y", p.rKY);
    n.r("K", "Y", sw(anyFilter));
    n.r("X", "Z", p.rXZ);
    n.r("Y", "Z", p.rYZ);
    n.c("Z", "L", p.cZL);
    n.r("L", "0", p.rL0);
    n.r("L", "0", sw(anyFilter));
    n.c("Z", "0", p.cZ0);
    addOpAmp("Z", "Nf", "Of");
    n.r("Of", "Nf", p.rOfNf);
    n.c("Of", "Nf", p.cOfNf);
    n.c("Of", "G", p.cOfG);
    n.r("G", "Y", sw(!anyFilter || s.slope));

    // Output divider and the three outputs.
    n.r("G", "H", p.rGH);
    n.r("H", "OUT", p.rHOUT);
    n.r("OUT", "0", p.rOUT0);
    for (const char* node : {"OUT", "O", "Of"}) {
        dk::Net::Out o;
        o.p = n.n(node);
        o.n = n.n("0");
        n.out.push_back(o);
    }
    return true;
}

} // namespace zolvane

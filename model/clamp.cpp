#include "model/clamp.h"

#include <cmath>

namespace zolvane {

namespace {

// Softplus ln(1 + e^z) and its slope, cut off where exp would overflow or underflow.
void softplus(double z, double& sp, double& s) {
    if (z > 35) {
        sp = z;
        s = 1;
    } else if (z < -40) {
        sp = 0;
        s = 0;
    } else {
        double e = std::exp(z);
        sp = std::log1p(e);
        s = e / (1 + e);
    }
}

// Outside the dead zone. Out of line, so that the dead zone needs no frame for exp and log1p;
// with the law's own arguments, so that reaching it moves none of them.
[[gnu::noipa]] void live(const dk::Dev& d, const double* v, double* i, double* J) {
    double r = *d.param;
    double x = (v[0] - r) / 0.002;
    double y = (-v[0] - r) / 0.002;
    double spx, sx, spy, sy;
    softplus(x, spx, sx);
    softplus(y, spy, sy);
    i[0] = 20 * (spx - spy);
    J[0] = (sx + sy) / 1e-4;
}

} // namespace

// Port current flows from the op-amp output to ground: 20 = knee 0.002 V / 1e-4 ohm.
void devFn(const dk::Dev& d, const double* v, double* i, double* J) {
    double r = *d.param;
    // Dead zone, decided before any division: a numerator below -0.0801 puts its quotient by
    // 0.002 below -40 however it rounds, where both knees give exactly 0 and slope 0. The
    // second numerator -v - r is -(v + r) to the bit, so it is tested as v + r > 0.0801.
    if (v[0] - r < -0.0801 && v[0] + r > 0.0801) {
        i[0] = 0.0;
        J[0] = 0.0;
        return;
    }
    live(d, v, i, J);
}

} // namespace zolvane

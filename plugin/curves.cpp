// Response curves for the editor's plot, from the model's small-signal analysis.
#include "model/calibrate.h"
#include "model/response.h"
#include "plugin/plugin.h"

#include <algorithm>
#include <cmath>
#include <complex>

// Fills now and flat with CURVE_POINTS dB levels each: now for channel 0's target, flat for a
// setting with everything off except the same balance.
void curves(Plugin* p, std::vector<double>& now, std::vector<double>& flat) {
    zolvane::Setting a = p->target(0);
    zolvane::Setting b;
    b.tilt = 0;
    b.pivot = 0;
    b.bal = a.bal;
    b.bass = 0;
    b.filter = 0;
    b.slope = false;
    b.steps = true;
    const zolvane::Parts parts;
    now.resize(CURVE_POINTS);
    flat.resize(CURVE_POINTS);
    for (int i = 0; i < CURVE_POINTS; ++i) {
        // Geometric spacing: i = 0 gives CURVE_LO_HZ and i = CURVE_POINTS - 1 gives CURVE_HI_HZ.
        double f = CURVE_LO_HZ * std::pow(CURVE_HI_HZ / CURVE_LO_HZ, i / double(CURVE_POINTS - 1));
        double g0 = zolvane::gain0();
        // The 1e-12 floor caps a null at -240 dB instead of taking log10 of zero.
        now[i] = 20 * std::log10(std::max(std::abs(zolvane::response(parts, a, f)) / g0, 1e-12));
        flat[i] = 20 * std::log10(std::max(std::abs(zolvane::response(parts, b, f)) / g0, 1e-12));
    }
}

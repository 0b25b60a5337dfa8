// The setting a channel's model gets from the parameter values, with the balance law that
// gives each channel its own balance-pot position.
#pragma once

#include "model/parts.h"
#include "product/controls.h"

#include <cmath>

// The parameters a channel's setting is made of, in id order; the others (the level and the
// output level) leave it, and so the response curves, unchanged.
inline constexpr ParamId SETTING_PARAMS[] = {P_TILT,  P_BASS,      P_BALANCE, P_FILTER,
                                             P_SLOPE, P_TILT_MODE, P_PIVOT};

// 10 to the power -65/20: the balance's lowest wiper fraction, 65 dB below the centre's,
// which the far side of the balance reaches.
inline constexpr double BALANCE_FLOOR = 0.0005623413251903491;

// The wiper fraction of a channel's balance pot at b (-1 away from the channel .. +1 towards
// it, beyond clamped; no number counts as +1), c the fraction at the centre position.
inline double balance_wiper(double b, double c) {
    if (!(b < 1))
        b = 1;
    else if (!(b > -1))
        b = -1;
    if (b >= 0) return c * std::pow(1 / c, b);
    return std::fmax(c * (1 + b) * (1 + b), c * BALANCE_FLOOR);
}

// The setting of channel ch (0 left, 1 right) from the parameter values p, c the balance
// pot's centre fraction (zolvane::balC()). Reads only the SETTING_PARAMS.
inline zolvane::Setting setting_of(const double (&p)[N_PARAMS], int ch, double c) {
    zolvane::Setting s;
    s.tilt = p[P_TILT];
    s.pivot = p[P_PIVOT];
    s.bass = step_of(P_BASS, p[P_BASS]) - BASS_OFF;
    s.filter = step_of(P_FILTER, p[P_FILTER]);
    s.slope = step_of(P_SLOPE, p[P_SLOPE]) == 1;
    s.steps = step_of(P_TILT_MODE, p[P_TILT_MODE]) == 0;
    s.bal = balance_wiper(ch == 1 ? p[P_BALANCE] : -p[P_BALANCE], c);
    return s;
}

// Dials and pointers: every knob moves on a dial from 0 to 10 by its parameter's dial law
// (product/controls.h), and its pointer shows the dial, or on the two switch knobs the position,
// as an angle in degrees (0 up, clockwise). The control mapping, the drawing and the panel
// picture generator all take these laws from here.
#pragma once

#include <cmath>

#include "product/controls.h"

namespace zlgui {

// The dial of value v of parameter d by its law; 0 for a parameter without a knob.
inline double dialOfValue(const ParamDesc& d, double v) {
    switch (d.dial) {
    case Dial::LINEAR:
        return (v - d.min) / (d.max - d.min) * 10;
    case Dial::REVERSED:
        return (d.max - v) / (d.max - d.min) * 10;
    case Dial::LOG:
        return std::log(v / d.min) * 10 / std::log(d.max / d.min);
    default:
        return 0;
    }
}

// The value of parameter d at dial 0 to 10, the inverse of dialOfValue; 0 without a knob.
inline double valueOfDial(const ParamDesc& d, double dial) {
    switch (d.dial) {
    case Dial::LINEAR:
        return d.min + (d.max - d.min) * (dial / 10);
    case Dial::REVERSED:
        return d.max - (d.max - d.min) * (dial / 10);
    case Dial::LOG:
        return d.min * std::pow(d.max / d.min, dial / 10);
    default:
        return 0;
    }
}

// The pointer of a knob at dial d: 300 degrees of travel, -150 at 0 to +150 at 10.
inline double dialAngle(double d) {
    return 30 * d - 150;
}

// The pointer of a switch knob with `positions` positions at position k (0 to positions - 1,
// fractions between): 270 degrees of travel, -135 at the first to +135 at the last.
inline double positionAngle(double k, int32_t positions) {
    return 270.0 / (positions - 1) * k - 135;
}

} // namespace zlgui

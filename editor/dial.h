// Dials and pointers: every knob moves on a dial from 0 to 10, and its pointer shows the dial,
// or on the two switch knobs the position, as an angle in degrees (0 up, clockwise). The control
// mapping, the drawing and the panel picture generator all take these laws from here.
#pragma once

#include <cmath>

namespace zlgui {

// ln 50: the pivot dial spans 80 Hz to 4000 Hz, a factor of 50.
inline constexpr double LN50 = 3.912023005428146;

// The pivot dial of a frequency in Hz: 80 Hz at 0, 4000 Hz at 10, logarithmic.
inline double pivotDial(double hz) {
    return std::log(hz / 80) * 10 / LN50;
}

// The pointer of a knob at dial d: 300 degrees of travel, -150 at 0 to +150 at 10.
inline double dialAngle(double d) {
    return 30 * d - 150;
}

// The pointer of a seven-position switch knob at position k (0 to 6, fractions between):
// 45 degrees apart, -135 at 0 to +135 at 6.
inline double positionAngle(double k) {
    return 45 * k - 135;
}

} // namespace zlgui

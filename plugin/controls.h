// The nine parameters as the shell and the editor both see them: their ids, the natural pivot,
// the law that turns a switch parameter's value into a position, and the bass position names.
#pragma once

#include <cmath>
#include <cstdint>

// The row of the parameter table, the CLAP parameter id and the index of the value.
enum ParamId : int32_t {
    P_TILT,      // tilt position, +3 brighter .. -3 warmer
    P_BASS,      // bass switch: 0..2 the steps, 3 off, 4..6 the lifts
    P_BALANCE,   // -1 left .. +1 right
    P_FILTER,    // 0 off, 1 Filter 1, 2 Filter 2
    P_SLOPE,     // 12 dB/oct slope switch
    P_TILT_MODE, // 0 steps, 1 smooth
    P_PIVOT,     // tilt pivot, Hz
    P_LEVEL,     // dB of a full-scale sample against the rated output
    P_OUTPUT,    // output level, dB
    N_PARAMS
};

// Hz: the circuit's natural tilt pivot zolvane::pivot0() to two decimals, the pivot
// parameter's default, to which the editor's pivot knob snaps.
inline constexpr double NATURAL_PIVOT = 847.13;

// The position of a switch parameter with `count` positions over lo..hi, the way a VST3 host
// shows the step: floor of the normalised value times count, at most the last position. Whole
// values select themselves; unrounded ones (a wrapper's automation) the step shown.
inline int32_t switch_position(double v, double lo, double hi, int32_t count) {
    const double k = std::floor((v - lo) / (hi - lo) * count);
    if (!(k > 0)) return 0;
    return k >= count - 1 ? count - 1 : static_cast<int32_t>(k);
}

// The bass positions 0 to 6: the value names given to the host, and the short names of the
// editor's status line.
inline constexpr const char* N_BASS[7] = {"Step 300 Hz", "Step 170 Hz", "Step 100 Hz", "0 dB (off)",
                                          "Lift +3 dB",  "Lift +6 dB",  "Lift +9 dB"};
namespace zlgui {
inline constexpr const char* BASSN[7] = {"step 300 Hz", "step 170 Hz", "step 100 Hz", "0 dB",
                                         "lift +3 dB",  "lift +6 dB",  "lift +9 dB"};
} // namespace zlgui

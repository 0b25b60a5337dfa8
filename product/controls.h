// The nine parameters as the shell and the editor see them: one table row per parameter with
// its range, default, positions, value names and dial law, the bass and filter positions, the
// level's reference, and the frequencies of the editor's response curves. The positions are
// checked against the model's counts.
#pragma once

#include "model/parts.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

// The row of the parameter table, the CLAP parameter id and the index of the value.
enum ParamId : int32_t {
    P_TILT,      // tilt position, +3 brighter .. -3 warmer
    P_BASS,      // bass switch: the steps, off, the lifts (BASS_POSITIONS)
    P_BALANCE,   // -1 left .. +1 right
    P_FILTER,    // 0 off, 1 Filter 1, 2 Filter 2
    P_SLOPE,     // 12 dB/oct slope switch
    P_TILT_MODE, // 0 steps, 1 smooth
    P_PIVOT,     // tilt pivot, Hz
    P_LEVEL,     // dB of a full-scale sample against the rated output
    P_OUTPUT,    // output level, dB
    N_PARAMS
};

// V rms, the rated output: the level's reference. At 0 dB a full-scale sample is its peak.
inline constexpr double RATED_OUTPUT_V = 0.5;

// Hz: the circuit's natural tilt pivot zolvane::pivot0() to two decimals, the pivot
// parameter's default, to which the editor's pivot knob snaps.
inline constexpr double NATURAL_PIVOT = 847.13;

// How the editor's knob of a parameter runs over its range on a dial from 0 to 10.
enum class Dial : int32_t {
    NONE,     // no knob
    LINEAR,   // min at 0, max at 10
    REVERSED, // max at 0, min at 10
    LOG,      // min at 0, max at 10, equal ratios per dial step
};

// One row of the parameter table; the row index is the CLAP parameter id.
struct ParamDesc {
    const char* name;
    double min;
    double max;
    double def;
    const char* const* names; // value names of an enumerated parameter, or null
    int32_t count;            // number of value names
    Dial dial;
};

// One position of the bass switch: the value name given to the host, the short name of the
// editor's status line and the mark on the panel's scale.
struct BassPosition {
    const char* name;
    const char* shortName;
    const char* scale;
};

// The bass switch from left to right: the steps (model bass -BASS_OFF .. -1, Parts::bassStep
// in order), off, the lifts (model bass +1 .., Parts::bassLift in order).
inline constexpr BassPosition BASS_POSITIONS[] = {
    {"Step 300 Hz", "step 300 Hz", "300"}, {"Step 170 Hz", "step 170 Hz", "170"},
    {"Step 100 Hz", "step 100 Hz", "100"}, {"0 dB (off)", "0 dB", "0"},
    {"Lift +3 dB", "lift +3 dB", "3"},     {"Lift +6 dB", "lift +6 dB", "6"},
    {"Lift +9 dB", "lift +9 dB", "9"},
};
inline constexpr int32_t BASS_COUNT = static_cast<int32_t>(std::size(BASS_POSITIONS));
// The off position, the default, after the model's steps; the model's bass setting is the
// position minus BASS_OFF.
inline constexpr int32_t BASS_OFF = zolvane::BASS_STEPS;
static_assert(BASS_COUNT == zolvane::BASS_STEPS + 1 + zolvane::BASS_LIFTS,
              "a bass position for each of the model's steps and lifts, and off");

// One position of the filter switch: the value name given to the host and the short name of
// the editor's status line.
struct FilterPosition {
    const char* name;
    const char* shortName;
};

// The filter switch: off, Filter 1, Filter 2 (the model's filter setting is the position).
inline constexpr FilterPosition FILTER_POSITIONS[] = {
    {"Off", "no filter"}, {"Filter 1", "filter 1"}, {"Filter 2", "filter 2"}};

namespace controls {

// One column of a table of positions.
template <std::size_t N> struct Column { const char* at[N]; };

template <typename Row, std::size_t N>
constexpr Column<N> column(const Row (&rows)[N], const char* Row::*field) {
    Column<N> c{};
    for (std::size_t k = 0; k < N; ++k) c.at[k] = rows[k].*field;
    return c;
}

// The value names of the bass and filter positions, in the order of their tables.
inline constexpr auto BASS_NAMES = column(BASS_POSITIONS, &BassPosition::name);
inline constexpr auto FILTER_NAMES = column(FILTER_POSITIONS, &FilterPosition::name);

// A switch parameter: its positions 0 .. N - 1 are its value names.
template <std::size_t N>
constexpr ParamDesc switchRow(const char* name, const char* const (&names)[N], double def,
                              Dial dial = Dial::NONE) {
    return {name, 0, N - 1.0, def, names, static_cast<int32_t>(N), dial};
}

inline constexpr const char* ONOFF_NAMES[] = {"Off", "On"};
inline constexpr const char* MODE_NAMES[] = {"Steps (original, 7 positions)",
                                             "Smooth (continuous)"};

} // namespace controls

inline constexpr ParamDesc PD[N_PARAMS] = {
    {"Tilt (+ brighter, - warmer)", -3, 3, 0, nullptr, 0, Dial::REVERSED},
    controls::switchRow("Bass", controls::BASS_NAMES.at, BASS_OFF, Dial::LINEAR),
    {"Balance (- left, + right)", -1, 1, 0, nullptr, 0, Dial::LINEAR},
    controls::switchRow("Filter", controls::FILTER_NAMES.at, 0),
    controls::switchRow("Filter slope 12 dB/oct", controls::ONOFF_NAMES, 0),
    controls::switchRow("Tilt control", controls::MODE_NAMES, 0),
    {"Tilt pivot (Hz)", 80, 4000, NATURAL_PIVOT, nullptr, 0, Dial::LOG},
    {"Level: 0 dBFS (dB re rated output)", -30, 10, -10, nullptr, 0, Dial::LINEAR},
    {"Output level (dB)", -24, 24, 0, nullptr, 0, Dial::LINEAR},
};

// The whole values of a parameter's range, its positions when it steps: the value names of a
// switch, the tilt's seven in its steps mode.
constexpr int32_t whole_positions(const ParamDesc& d) {
    return static_cast<int32_t>(d.max - d.min) + 1;
}

namespace controls {

constexpr bool switchesNameEveryPosition() {
    for (const ParamDesc& d : PD)
        if (d.count > 0 && whole_positions(d) != d.count) return false;
    return true;
}
static_assert(switchesNameEveryPosition(), "a switch's range runs over its value names");
static_assert(PD[P_TILT].min == -zolvane::TILT_MAX && PD[P_TILT].max == zolvane::TILT_MAX,
              "the tilt runs over the model's taps");

} // namespace controls

// The position of a switch parameter with `count` positions over lo..hi, the way a VST3 host
// shows the step: floor of the normalised value times count, at most the last position. Whole
// values select themselves; unrounded ones (a wrapper's automation) the step shown.
inline int32_t switch_position(double v, double lo, double hi, int32_t count) {
    const double k = std::floor((v - lo) / (hi - lo) * count);
    if (!(k > 0)) return 0;
    return k >= count - 1 ? count - 1 : static_cast<int32_t>(k);
}

// The value name an enumerated parameter's value selects, as the plug-in plays it.
inline int32_t step_of(uint32_t id, double v) {
    const ParamDesc& d = PD[id];
    return switch_position(v, d.min, d.max, d.count);
}

// The editor's response curves: CURVE_POINTS points from CURVE_LO_HZ to CURVE_HI_HZ at equal
// steps of log frequency, so point i lies the fraction i / (CURVE_POINTS - 1) along a log axis
// over that span.
inline constexpr int CURVE_POINTS = 160;
inline constexpr double CURVE_LO_HZ = 20, CURVE_HI_HZ = 20000;

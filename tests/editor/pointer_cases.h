#pragma once
// Pointer input and what it must do, driven twice: by the editor's pump test against a fake
// shell, and by the plug-in's input test through the host's X events and the real shell.
#include <cmath>

namespace pointer {

// A place in panel units, or in lower-area units when `lower` is set.
struct Spot {
    double u, v;
    bool lower;
};

inline constexpr Spot BASS{380, 132, false}, TILT{580, 132, false}, BALANCE{770, 132, false},
    PIVOT{1250, 132, false}, LEVER{1400, 132, false}, F1{920, 160, false}, F2{1000, 160, false},
    SLOPE{1080, 160, false}, LEVEL{760, 62, true}, OUTPUT{1120, 62, true}, EMPTY{150, 215, false},
    NAME_BLOCK{100, 200, false};

// The filter buttons by their index for the editor's click: 0 F1, 1 F2, 2 SLOPE.
inline constexpr Spot BUTTONS[] = {F1, F2, SLOPE};

struct Knob {
    const char* name;
    Spot at;
    int id, param;
};

inline constexpr Knob KNOBS[] = {
    {"bass", BASS, 0, 1},   {"tilt", TILT, 1, 0},    {"balance", BALANCE, 2, 2},
    {"pivot", PIVOT, 3, 6}, {"level", LEVEL, 50, 7}, {"output", OUTPUT, 51, 8},
};

// One wheel turn (button 4 up, 5 down) on a knob whose parameter is at `start`.
struct Wheel {
    const char* name;
    Spot at;
    unsigned button;
    bool smooth;
    int param;
    double start, after;
};

inline const Wheel WHEEL[] = {
    {"tilt steps: one position warmer", TILT, 4, false, 0, 0, -1},
    {"tilt steps down: brighter", TILT, 5, false, 0, 0, 1},
    {"tilt smooth: 0.2 of the dial", TILT, 4, true, 0, 0, -0.12},
    {"bass up one position", BASS, 4, false, 1, 3, 4},
    {"bass down one position", BASS, 5, false, 1, 3, 2},
    {"balance", BALANCE, 4, false, 2, 0, 0.04},
    {"pivot up: a factor of 50^0.02", PIVOT, 4, false, 6, 1000, 1000 * std::pow(50.0, 0.02)},
    {"pivot down from the natural one", PIVOT, 5, false, 6, 847.13,
     80 * std::pow(50.0, (6.032243490918245 - 0.2) / 10)},
    {"level: 0.8 dB to a whole dB", LEVEL, 4, false, 7, -10, -9},
    {"output up: 0.96 dB to a half dB", OUTPUT, 4, false, 8, 0, 1},
    {"output down", OUTPUT, 5, false, 8, 0, -1},
};

// Two button-1 presses on a knob `gapMs` apart, each released; below 0.35 s the second resets
// the parameter to its default (`after`), otherwise it starts a second drag.
struct DoubleClick {
    const char* name;
    Knob knob;
    double start;
    unsigned long gapMs;
    double after;
};

inline constexpr DoubleClick DOUBLE_CLICK[] = {
    {"bass", KNOBS[0], 6, 340, 3},
    {"bass, 360 ms apart: two drags", KNOBS[0], 5, 360, 5},
    {"tilt", KNOBS[1], -2, 340, 0},
    {"tilt, 100 ms apart", KNOBS[1], -2, 100, 0},
    {"balance", KNOBS[2], 0.5, 340, 0},
    {"balance, 360 ms apart: two drags", KNOBS[2], 0.5, 360, 0.5},
    {"pivot", KNOBS[3], 2000, 340, 847.13},
    {"level", KNOBS[4], 4, 340, -10},
    {"output", KNOBS[5], -6.5, 340, 0},
};

// A press and release that changes nothing and draws no frame.
struct Idle {
    const char* name;
    Spot at;
    unsigned button;
};

inline constexpr Idle IDLE[] = {
    {"button 1 outside every control", EMPTY, 1},
    {"button 1 on the name block", NAME_BLOCK, 1},
    {"wheel over F1", F1, 4},
    {"wheel over F2", F2, 4},
    {"wheel over the lever", LEVER, 5},
    {"middle button on a knob", TILT, 2},
    {"right button on a knob", TILT, 3},
    {"right button on a button", F1, 3},
    {"button 6 on a knob", BASS, 6},
    {"button 6 on another knob", TILT, 6},
    {"button 7 on a knob", TILT, 7},
    {"button 7 on the lever", LEVER, 7},
};

// A click on the steps/smooth lever: leaving smooth mode puts the tilt on a whole position
// first, halves away from zero.
struct Lever {
    const char* name;
    Spot at;
    double tilt, mode, tiltAfter, modeAfter;
};

inline constexpr Lever LEVER_CLICK[] = {
    {"steps to smooth keeps the tilt", LEVER, 2, 0, 2, 1},
    {"smooth to steps lands on a whole position", LEVER, 1.4, 1, 1, 0},
    {"halves away from zero", LEVER, -2.5, 1, -3, 0},
    {"18 units below the lever's centre", {1400, 150, false}, 1, 0, 1, 1},
};

// A click on filter button `button` (an index into BUTTONS; others are no button).
struct FilterClick {
    double filter, slope;
    int button;
    double filterAfter, slopeAfter;
};

inline constexpr FilterClick FILTER_CLICK[] = {
    {0, 0, 0, 1, 0},   {0, 0, 1, 2, 0},   {0, 1, 2, 0, 1}, // SLOPE alone does nothing
    {1, 0, 0, 0, 0},   {1, 1, 0, 0, 0},   {1, 1, 1, 2, 1},  {1, 0, 2, 1, 1},
    {1, 1, 2, 1, 0},   {2, 1, 0, 1, 1},   {2, 1, 1, 0, 0},  {2, 0, 2, 2, 1},
    {2, 1, 2, 2, 0},   {1.6, 1, 1, 0, 0}, // unrounded automation counts as filter 2
    {0.4, 0, 0, 1, 0}, {0, 0, 3, 0, 0},   {1, 1, -1, 1, 1},
};

// One step of pointer travel without a drag, and whether the tick after it draws.
struct HoverStep {
    enum Kind { MOTION, LEAVE, EXPOSE } kind;
    Spot at;
    bool draws;
    int hover;
};

inline constexpr HoverStep HOVER[] = {
    {HoverStep::MOTION, TILT, true, 1},
    {HoverStep::MOTION, {590, 140, false}, false, 1}, // still the same knob
    {HoverStep::MOTION, F1, true, 40},
    {HoverStep::MOTION, {1400, 120, false}, true, 30},
    {HoverStep::LEAVE, {}, true, -1},
    {HoverStep::LEAVE, {}, false, -1}, // nothing under the pointer already
    {HoverStep::EXPOSE, {}, true, -1},
};

} // namespace pointer

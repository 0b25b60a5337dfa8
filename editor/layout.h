#pragma once
// Geometry of the editor in one place: the hit tests, the overlays and the
// panel picture generator all read these tables, never their own copies.
//
// Panel units are the pixels of the 1600 x 240 front-panel picture, w / 1600
// window pixels each, origin at the window's top-left corner. Lower-area units
// are 1200 across the window, w / 1200 pixels each, origin at pixel row
// 240 w / 1600. Everything scales with the window width alone.
#include <cstdint>

namespace zlgui {

struct KnobPos {
    double cx, cy, r; // centre and cap radius, panel units
};

struct BtnPos {
    double cx, cy, w, h; // rectangle centred on (cx, cy), panel units
};

} // namespace zlgui

// Panel knobs, item ids 0 to 3: Bass, Tilt, Balance, Tilt pivot.
inline constexpr zlgui::KnobPos ZLKNOB[4] = {
    {380, 132, 30}, {580, 132, 30}, {770, 132, 30}, {1250, 132, 30}};

// Filter buttons, item ids 40 to 42: F1, F2, SLOPE.
inline constexpr zlgui::BtnPos ZLBTN[3] = {
    {920, 160, 52, 30}, {1000, 160, 52, 30}, {1080, 160, 52, 30}};

namespace zlgui {

// Item ids: 0..3 the panel knobs (ZLKNOB rows), then these.
inline constexpr int32_t ITEM_LEVER = 30;
inline constexpr int32_t ITEM_F1 = 40; // F2 is 41, SLOPE 42 (ZLBTN rows)
inline constexpr int32_t ITEM_LEVEL = 50;
inline constexpr int32_t ITEM_OUTPUT = 51;

// Parameter of the panel knobs 0 to 3.
inline constexpr int32_t KPARAM[4] = {1, 0, 2, 6};

// Short names of the bass positions 0 to 6 for the status line.
inline constexpr const char* BASSN[7] = {"step 300 Hz", "step 170 Hz", "step 100 Hz", "0 dB",
                                         "lift +3 dB",  "lift +6 dB",  "lift +9 dB"};

// Steps/smooth lever, panel units.
inline constexpr double LEVER_X = 1400, LEVER_Y = 132;
// Filter LEDs sit on the button columns at this height, panel units.
inline constexpr double LED_Y = 112;
// Small knobs LEVEL and OUTPUT, lower-area units.
inline constexpr double SMALL_Y = 62, LEVEL_X = 760, OUTPUT_X = 1120;

// Hit areas, larger than the drawn shapes so the controls are easy to catch.
inline constexpr double HIT_KNOB_R2 = 39.0 * 39.0;  // panel knobs, panel units squared
inline constexpr double HIT_SMALL_R2 = 32.0 * 32.0; // small knobs, lower-area units squared
inline constexpr double HIT_BTN_HW = 29, HIT_BTN_HH = 18;
inline constexpr double HIT_LEVER_R = 40; // strictly inside

// Panel and lower-area units for a window w pixels wide.
inline double panelUnit(double w) {
    return w / 1600.0;
}
inline double lowerUnit(double w) {
    return w / 1200.0;
}
// Pixel row where the lower area begins.
inline double lowerTop(double w) {
    return 240.0 * panelUnit(w);
}

} // namespace zlgui

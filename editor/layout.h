#pragma once
// Geometry that the editor's parts share: the hit tests, the drawing, the shell's size
// answers and the panel picture generator read these tables and sizes, and the dial and
// pointer laws in editor/dial.h, never their own copies.
//
// Panel units are the pixels of the PANEL_W x PANEL_H front-panel picture, w / PANEL_W
// window pixels each, origin at the window's top-left corner. Lower-area units are LOWER_W
// across the window, w / LOWER_W pixels each, origin at pixel row PANEL_H w / PANEL_W.
// Everything scales with the window width alone.
#include "editor/size.h"
#include "product/controls.h"

#include <cstdint>
#include <iterator>

namespace zlgui {

struct KnobPos {
    double cx, cy, r; // centre and cap radius, panel units
};

struct BtnPos {
    double cx, cy, w, h; // rectangle centred on (cx, cy), panel units
};

// The panel knobs, rows of ZLKNOB and KPARAM; a knob's item id is its row.
enum Knob : int32_t { KNOB_BASS, KNOB_TILT, KNOB_BALANCE, KNOB_PIVOT, N_KNOBS };
// The filter buttons, rows of ZLBTN; a button's item id is ITEM_F1 plus its row.
enum Button : int32_t { BTN_F1, BTN_F2, BTN_SLOPE, N_BTNS };

} // namespace zlgui

// Panel knobs in the order of zlgui::Knob.
inline constexpr zlgui::KnobPos ZLKNOB[] = {
    {380, 132, 30}, {580, 132, 30}, {770, 132, 30}, {1250, 132, 30}};
static_assert(std::size(ZLKNOB) == zlgui::N_KNOBS, "a place for each knob");

// Filter buttons in the order of zlgui::Button.
inline constexpr zlgui::BtnPos ZLBTN[] = {
    {920, 160, 52, 30}, {1000, 160, 52, 30}, {1080, 160, 52, 30}};
static_assert(std::size(ZLBTN) == zlgui::N_BTNS, "a place for each button");

namespace zlgui {

// Item ids: the panel knobs' rows, then these.
inline constexpr int32_t ITEM_LEVER = 30;
inline constexpr int32_t ITEM_F1 = 40; // the first of the buttons' N_BTNS ids
inline constexpr int32_t ITEM_LEVEL = 50;
inline constexpr int32_t ITEM_OUTPUT = 51;
static_assert(N_KNOBS <= ITEM_LEVER && ITEM_F1 + N_BTNS <= ITEM_LEVEL, "item ids stay apart");

// Parameter of each panel knob.
inline constexpr int32_t KPARAM[] = {P_BASS, P_TILT, P_BALANCE, P_PIVOT};
static_assert(std::size(KPARAM) == N_KNOBS, "a parameter for each knob");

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

// The front-panel picture in panel units (its pixels), and the lower area's width in its units.
inline constexpr double PANEL_W = 1600, PANEL_H = 240, LOWER_W = 1200;
static_assert(DESIGN_W == PANEL_W, "at the design size the panel picture is drawn 1:1");

// The lower area's height in its units: what the design size leaves below the panel, 450.
inline constexpr double LOWER_H = (DESIGN_H - PANEL_H * DESIGN_W / PANEL_W) * LOWER_W / DESIGN_W;
// The lower bar takes the lower area's top third; the plot below it the rest.
inline constexpr double BAR_H = LOWER_H / 3, PLOT_H = LOWER_H - BAR_H;
// The plot's grid in the plot's frame (lower-area units, origin at the plot's top-left corner),
// inside margins for the title above, the dB labels on the left and the Hz labels below.
inline constexpr double GRID_X0 = 58, GRID_X1 = LOWER_W - 18, GRID_Y0 = 36, GRID_Y1 = PLOT_H - 40;
inline constexpr double GRID_W = GRID_X1 - GRID_X0, GRID_H = GRID_Y1 - GRID_Y0;

// Panel and lower-area units for a window w pixels wide.
inline double panelUnit(double w) {
    return w / PANEL_W;
}
inline double lowerUnit(double w) {
    return w / LOWER_W;
}
// Pixel row where the lower area begins.
inline double lowerTop(double w) {
    return PANEL_H * panelUnit(w);
}

} // namespace zlgui

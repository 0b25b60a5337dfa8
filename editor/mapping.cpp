// Control mapping: hit tests, the dial laws of the six knobs and the logic of
// the three filter buttons.
#include <cmath>

#include "editor/dial.h"
#include "editor/gui.h"

namespace zlgui {

namespace {

// Dial values of 10 or more, and NaN, become 10; 0 or less become 0.
double clampDial(double d) {
    // Written as !(d < 10) so that NaN, which fails every comparison, ends at 10.
    if (!(d < 10)) return 10;
    if (d <= 0) return 0;
    return d;
}

} // namespace

Gui::~Gui() {
    if (panel) cairo_surface_destroy(panel);
    if (panelCache) cairo_surface_destroy(panelCache);
}

int32_t Gui::hitKnob(double x, double y) const {
    const double s = panelUnit(w);
    // Window pixels become panel units; at w = 800 the scale is 0.5, so pixel (190, 66) becomes
    // (380, 132), the bass knob's centre.
    const double u = x / s, v = y / s;
    for (int32_t i = 0; i < N_KNOBS; ++i) {
        const double du = u - ZLKNOB[i].cx, dv = v - ZLKNOB[i].cy;
        // The first knob in table order whose hit circle holds the point wins; a point on the
        // circle's edge counts.
        if (du * du + dv * dv <= HIT_KNOB_R2) return i;
    }
    const double s2 = lowerUnit(w);
    // The small knobs are tested in lower-area units measured from lowerTop, and both sit on row
    // SMALL_Y.
    const double p = x / s2, q = (y - lowerTop(w)) / s2;
    const double dq = q - SMALL_Y;
    if ((p - LEVEL_X) * (p - LEVEL_X) + dq * dq <= HIT_SMALL_R2) return ITEM_LEVEL;
    if ((p - OUTPUT_X) * (p - OUTPUT_X) + dq * dq <= HIT_SMALL_R2) return ITEM_OUTPUT;
    return -1;
}

int32_t Gui::hitBtn(double x, double y) const {
    const double s = panelUnit(w);
    const double u = x / s, v = y / s;
    for (int32_t i = 0; i < N_BTNS; ++i) {
        if (std::fabs(u - ZLBTN[i].cx) <= HIT_BTN_HW) {
            // Inside the column but off the button (on the LED, say) is no button.
            if (std::fabs(v - ZLBTN[i].cy) <= HIT_BTN_HH) return ITEM_F1 + i;
            // The first column containing u decides; no later button is tried, and the lever test
            // still runs.
            break;
        }
    }
    const double du = u - LEVER_X, dv = v - LEVER_Y;
    if (du * du + dv * dv < HIT_LEVER_R * HIT_LEVER_R) return ITEM_LEVER;
    return -1;
}

int32_t knobParam(int32_t k) {
    if (k >= 0 && k < N_KNOBS) return KPARAM[k];
    if (k == ITEM_LEVEL) return P_LEVEL;
    if (k == ITEM_OUTPUT) return P_OUTPUT;
    return -1;
}

double dialOf(int32_t k, double v) {
    const int32_t p = knobParam(k);
    return p < 0 ? 0 : dialOfValue(PD[p], v);
}

double valueFor(int32_t k, double d, bool smooth) {
    const int32_t p = knobParam(k);
    // Ids that are not knobs yield 0.
    if (p < 0) return 0;
    const double v = valueOfDial(PD[p], clampDial(d));
    switch (p) {
    case P_TILT:
        return smooth ? std::round(100 * v) / 100 : std::round(v);
    case P_BALANCE: {
        const double b = std::round(v * 100) / 100;
        // Rounds to hundredths, and anything within 0.03 of centre snaps to 0; for example, 0.02
        // becomes 0.
        return std::fabs(b) < 0.03 ? 0.0 : b;
    }
    case P_PIVOT:
        // Snaps to NATURAL_PIVOT when v is within about 2 % of it in ratio.
        return std::fabs(std::log(v / NATURAL_PIVOT)) < 0.02 ? NATURAL_PIVOT : v;
    case P_OUTPUT:
        // Half-step rounding: 3.3 gives round(6.6) = 7, which becomes 3.5.
        return std::round(2 * v) * 0.5;
    default: // bass positions, whole dB of the level
        return std::round(v);
    }
}

double wheelStep(int32_t k, bool smooth) {
    const int32_t p = knobParam(k);
    const bool whole = p == P_BASS || (p == P_TILT && !smooth);
    // A whole-step knob moves one position per click; 11 positions give 10 / 10 = 1.0 dial. PD is
    // indexed only when whole is true.
    return whole ? 10.0 / (whole_positions(PD[p]) - 1) : 0.2;
}

double Gui::knobVal(int32_t k) const {
    const int32_t p = knobParam(k);
    return p < 0 ? 0 : dialOf(k, getParam(p));
}

void Gui::setKnob(int32_t k, double dial) {
    const int32_t p = knobParam(k);
    if (p < 0) return;
    setParam(p, valueFor(k, dial, p == P_TILT && smooth()));
}

bool Gui::smooth() const {
    return step_of(P_TILT_MODE, getParam(P_TILT_MODE)) == 1;
}

void Gui::clickBtn(int32_t b) {
    if (b < 0 || b >= N_BTNS) return;
    const int f = step_of(P_FILTER, getParam(P_FILTER));
    // With the filter off, F1 or F2 selects filter b + 1, and SLOPE does nothing.
    if (f == 0) {
        if (b != BTN_SLOPE) setParam(P_FILTER, b + 1);
        return;
    }
    if (b == BTN_SLOPE) {
        // Toggles the slope between steps 0 and 1.
        setParam(P_SLOPE, step_of(P_SLOPE, getParam(P_SLOPE)) == 1 ? 0 : 1);
    } else if (b + 1 == f) {
        // The lit button switches the filter off, and its slope with it.
        setParam(P_FILTER, 0);
        setParam(P_SLOPE, 0);
    } else {
        // Moves to the other filter and leaves the slope as it is.
        setParam(P_FILTER, b + 1);
    }
}

} // namespace zlgui

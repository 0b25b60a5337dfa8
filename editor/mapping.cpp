// Control mapping: hit tests, the dial laws of the six knobs and the logic of
// the three filter buttons.
#include <cmath>

#include "editor/dial.h"
#include "editor/gui.h"

namespace zlgui {

namespace {

// Dial values of 10 or more, and NaN, become 10; 0 or less become 0.
double clampDial(double d) {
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
    const double u = x / s, v = y / s;
    for (int32_t i = 0; i < 4; ++i) {
        const double du = u - ZLKNOB[i].cx, dv = v - ZLKNOB[i].cy;
        if (du * du + dv * dv <= HIT_KNOB_R2) return i;
    }
    const double s2 = lowerUnit(w);
    const double p = x / s2, q = (y - lowerTop(w)) / s2;
    const double dq = q - SMALL_Y;
    if ((p - LEVEL_X) * (p - LEVEL_X) + dq * dq <= HIT_SMALL_R2) return ITEM_LEVEL;
    if ((p - OUTPUT_X) * (p - OUTPUT_X) + dq * dq <= HIT_SMALL_R2) return ITEM_OUTPUT;
    return -1;
}

int32_t Gui::hitBtn(double x, double y) const {
    const double s = panelUnit(w);
    const double u = x / s, v = y / s;
    for (int32_t i = 0; i < 3; ++i) {
        if (std::fabs(u - ZLBTN[i].cx) <= HIT_BTN_HW) {
            // Inside the column but off the button (on the LED, say) is no button.
            if (std::fabs(v - ZLBTN[i].cy) <= HIT_BTN_HH) return ITEM_F1 + i;
            break;
        }
    }
    const double du = u - LEVER_X, dv = v - LEVER_Y;
    if (du * du + dv * dv < HIT_LEVER_R * HIT_LEVER_R) return ITEM_LEVER;
    return -1;
}

int32_t knobParam(int32_t k) {
    if (k >= 0 && k < 4) return KPARAM[k];
    if (k == ITEM_LEVEL) return P_LEVEL;
    if (k == ITEM_OUTPUT) return P_OUTPUT;
    return -1;
}

double dialOf(int32_t k, double v) {
    switch (k) {
    case 0:
        return v / 6 * 10;
    case 1:
        return (3 - v) / 6 * 10;
    case 2:
        return (v + 1) * 5;
    case 3:
        return pivotDial(v);
    case ITEM_LEVEL:
        return (v + 30) / 40 * 10;
    case ITEM_OUTPUT:
        return (v + 24) / 48 * 10;
    default:
        return 0;
    }
}

double valueFor(int32_t k, double d, bool smooth) {
    d = clampDial(d);
    switch (k) {
    case 0:
        return std::round(6 * (d / 10));
    case 1: {
        const double t = 3 - 6 * (d / 10);
        return smooth ? std::round(100 * t) / 100 : std::round(t);
    }
    case 2: {
        const double b = std::round((d / 5 - 1) * 100) / 100;
        return std::fabs(b) < 0.03 ? 0.0 : b;
    }
    case 3: {
        const double f = 80 * std::pow(50.0, d / 10);
        return std::fabs(std::log(f / NATURAL_PIVOT)) < 0.02 ? NATURAL_PIVOT : f;
    }
    case ITEM_LEVEL:
        return std::round(40 * (d / 10) - 30);
    case ITEM_OUTPUT:
        return std::round(2 * (48 * (d / 10) - 24)) * 0.5;
    default:
        return 0;
    }
}

double Gui::knobVal(int32_t k) const {
    const int32_t p = knobParam(k);
    return p < 0 ? 0 : dialOf(k, getParam(p));
}

void Gui::setKnob(int32_t k, double dial) {
    const int32_t p = knobParam(k);
    if (p < 0) return;
    setParam(p, valueFor(k, dial, k == 1 && smooth()));
}

bool Gui::smooth() const {
    return switchPosition(getParam(P_TILT_MODE), 2) == 1;
}

void Gui::clickBtn(int32_t b) {
    if (b < 0 || b > 2) return;
    const int f = switchPosition(getParam(P_FILTER), 3);
    if (f == 0) {
        if (b < 2) setParam(P_FILTER, b + 1);
        return;
    }
    if (b == 2) {
        setParam(P_SLOPE, switchPosition(getParam(P_SLOPE), 2) == 1 ? 0 : 1);
    } else if (b + 1 == f) {
        // The lit button switches the filter off, and its slope with it.
        setParam(P_FILTER, 0);
        setParam(P_SLOPE, 0);
    } else {
        setParam(P_FILTER, b + 1);
    }
}

} // namespace zlgui

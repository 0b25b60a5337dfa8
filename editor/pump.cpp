// The editor's work for one timer tick: drain the X events of the instance's
// own connection, act on the pointer input, take the meters and redraw only
// when something visible may have changed.
#include <X11/Xlib.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>

#include "editor/gui.h"

namespace zlgui {

namespace {

constexpr double DOUBLE_CLICK_S = 0.35;

bool onPress(Gui& g, const XButtonEvent& e) {
    const double x = e.x, y = e.y;
    if (e.button == 4 || e.button == 5) {
        const int32_t k = g.hitKnob(x, y);
        if (k < 0) return false;
        const double step = wheelStep(k, g.smooth());
        g.setKnob(k, g.knobVal(k) + (e.button == 4 ? step : -step));
        return true;
    }
    if (e.button != 1) return false;

    const int32_t k = g.hitKnob(x, y);
    if (k >= 0) {
        const double t = e.time / 1000.0;
        if (k == g.lastClickKnob && t - g.lastClickT < DOUBLE_CLICK_S) {
            // Back to the default; setParam wraps the reset in a gesture of its own.
            const int32_t p = knobParam(k);
            g.setParam(p, PD[p].def);
        } else {
            g.active = k;
            g.dragY = y;
            g.dragVal = g.knobVal(k);
            if (g.gesture) g.gesture(knobParam(k), true);
        }
        g.lastClickT = t;
        g.lastClickKnob = k;
        return true;
    }

    const int32_t i = g.hitBtn(x, y);
    if (i == ITEM_LEVER) {
        const bool smooth = g.smooth();
        // Leaving smooth mode lands the tilt on a whole position first.
        if (smooth) g.setParam(P_TILT, std::round(g.getParam(P_TILT)));
        g.setParam(P_TILT_MODE, smooth ? 0 : 1);
        return true;
    }
    if (i >= ITEM_F1 && i <= ITEM_F1 + 2) {
        g.clickBtn(i - ITEM_F1);
        return true;
    }
    return false;
}

bool onRelease(Gui& g, const XButtonEvent& e) {
    if (e.button != 1 || g.active == -1) return false;
    if (g.gesture) g.gesture(knobParam(g.active), false);
    g.active = -1;
    return true;
}

bool onMotion(Gui& g, const XMotionEvent& e) {
    const double x = e.x, y = e.y;
    if (g.active == -1) {
        int32_t h = g.hitKnob(x, y);
        if (h == -1) h = g.hitBtn(x, y);
        if (h == g.hover) return false;
        g.hover = h;
        return true;
    }
    // 250 panel units or 200 lower-area units of travel cover the dial.
    const double sens = g.active < ITEM_LEVEL ? 0.04 / panelUnit(g.w) : 0.05 / lowerUnit(g.w);
    g.setKnob(g.active, g.dragVal + (g.dragY - y) * sens);
    return true;
}

bool dispatch(Gui& g, const XEvent& ev) {
    switch (ev.type) {
    case ButtonPress:
        return onPress(g, ev.xbutton);
    case ButtonRelease:
        return onRelease(g, ev.xbutton);
    case MotionNotify:
        return onMotion(g, ev.xmotion);
    case LeaveNotify:
        if (g.hover == -1) return false;
        g.hover = -1;
        return true;
    case Expose:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string redrawSignature(const Gui& g) {
    char buf[512];
    size_t n = 0;
    for (int32_t i = 0; i < N_PARAMS; ++i) {
        const double v = g.getParam(i);
        if (n > 510) continue;
        const int r = std::snprintf(buf + n, sizeof buf - n, "%.4g|", v);
        if (r > 0) n += static_cast<size_t>(r);
        if (n > 511) n = 511;
    }
    if (n <= 510) {
        const int r = std::snprintf(buf + n, sizeof buf - n, "%d|%d|%d|%.0f|%.0f", g.active,
                                    g.hover, g.w, 50 * g.meter[0], 50 * g.meter[1]);
        if (r > 0) n += static_cast<size_t>(r);
        if (n > 511) n = 511;
    }
    std::string sig(buf, n);
    if (g.statusText) sig += g.statusText();
    return sig;
}

void Gui::pump() {
    if (!dpy) return;
    bool changed = false;
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (win == 0) continue;
        if (ev.type == DestroyNotify) {
            // The host destroyed our parent: the window is gone already.
            if (ev.xdestroywindow.window == win) {
                if (surface) cairo_surface_destroy(surface);
                surface = nullptr;
                win = 0;
            }
            continue;
        }
        if (ev.xany.window != win) continue;
        if (dispatch(*this, ev)) changed = true;
    }
    if (win == 0) return;
    if (readMeters) readMeters(meter);
    std::string sig = redrawSignature(*this);
    if (changed || sig != drawSig) {
        drawSig = std::move(sig);
        if (surface) presentFrame(*this);
    }
}

} // namespace zlgui

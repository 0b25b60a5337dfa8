#pragma once
// The editor object: one open editor's window, surfaces, callbacks into the
// shell, shown data and pointer state. It never touches the instance record;
// everything it reads or writes goes through the six callbacks.
//
// Every operation runs with the owning instance's guiMutex held, inside the
// X error trap.
#include <cairo.h>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/layout.h"

// Xlib's own declaration, so that this header does not pull in Xlib's macros.
typedef struct _XDisplay Display;

namespace zlgui {

struct Gui {
    Display* dpy = nullptr;             // the instance's connection, not owned
    unsigned long win = 0;              // the editor's child window; 0 when none
    unsigned long parent = 0;           // the host's parent window handle
    cairo_surface_t* surface = nullptr; // Xlib surface of win, owned
    cairo_surface_t* panel = nullptr;   // decoded panel picture, RGB24 PANEL_W x PANEL_H, owned
    int32_t w = 0;                      // window width, pixels
    int32_t h = 0;                      // window height, pixels (not used for scaling)

    std::function<double(int32_t)> getParam;
    std::function<void(int32_t, double)> setParam; // clamps, ignores no-ops, queues for host
    std::function<std::string()> statusText;
    std::function<void(int32_t, bool)> gesture; // (param, begin)
    std::function<void(std::vector<double>& now, std::vector<double>& flat)> fetchCurves;
    std::function<void(double* out)> readMeters; // writes out[0], out[1]

    std::vector<double> curveNow;          // dB at the CURVE_POINTS once fetched
    std::vector<double> curveFlat;         // flat reference, dB
    std::string curveSig;                  // setting parameters the curves were fetched for
    double meter[2] = {0, 0};              // held drive levels, fractions of the rail: IC12, IC19
    int32_t active = -1;                   // knob being dragged, -1 when none
    double dragY = 0;                      // pointer y (pixels) when the drag began
    double dragVal = 0;                    // dial value when the drag began
    int32_t hover = -1;                    // item under the pointer, -1 when none
    double lastClickT = 0;                 // seconds, last button-1 press on a knob
    int32_t lastClickKnob = -2;            // knob of that press; -2 before any
    cairo_surface_t* panelCache = nullptr; // panel picture scaled by panelCacheScale, owned
    double panelCacheScale = 0;
    std::string drawSig; // redraw signature of the last frame the pump drew

    Gui() = default;
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;
    // Frees panel and panelCache. The window surface, the window and the
    // connection are the deleter's business (see dropWindow).
    ~Gui();

    // Item id of the knob (a panel knob, ITEM_LEVEL, ITEM_OUTPUT) under window pixel (x, y), or -1.
    int32_t hitKnob(double x, double y) const;
    // ITEM_F1 plus the row for the filter buttons, ITEM_LEVER for the lever, or -1.
    int32_t hitBtn(double x, double y) const;
    // Dial position 0..10 of knob k from its parameter's current value.
    double knobVal(int32_t k) const;
    // Clamps the dial to 0..10, applies the knob's steps and snaps, writes the parameter.
    void setKnob(int32_t k, double dial);
    // Tilt control in smooth (continuous) mode.
    bool smooth() const;
    // A click on filter button b (a zlgui::Button).
    void clickBtn(int32_t b);

    // One timer tick: drain X events, act on them, take the meters, redraw if needed.
    void pump();
    // Draws one complete frame; user space must start as the window's pixel space.
    void drawTo(cairo_t* cr);
};

// Parameter id that knob k (a panel knob, ITEM_LEVEL, ITEM_OUTPUT) sets, or -1 for any other id.
int32_t knobParam(int32_t k);
// Dial law of knob k: dial position for parameter value v.
double dialOf(int32_t k, double v);
// Dial law of knob k: parameter value for dial d (clamped to 0..10 first), with the knob's
// steps and snaps.
double valueFor(int32_t k, double d, bool smooth);
// The dial travel of one wheel click on knob k: one position on a stepping knob.
double wheelStep(int32_t k, bool smooth);

// The Xlib surface of window g.win at g.w x g.h.
cairo_surface_t* windowSurface(const Gui& g);

// Gives g.surface the size g.w x g.h, a drawable size (editor/size.h).
void resizeSurface(Gui& g);

// Draws one frame into an image and paints it onto g.surface, then flushes the
// surface and the connection. Nothing is drawn while g.surface is in error.
void presentFrame(Gui& g);

// Destroys the window surface, the panel cache and the window (XDestroyWindow
// on g.dpy), clearing each field. The caller holds the mutex and the trap.
void dropWindow(Gui& g);

// Decodes a JPEG held in memory into an RGB24 image surface; null on failure.
cairo_surface_t* decodePanel(const unsigned char* data, size_t size);

// The redraw signature the pump compares between ticks.
std::string redrawSignature(const Gui& g);

} // namespace zlgui

namespace kmw {

// One small knob of the lower area with its label and value text; norm 0..1, its dial / 10.
void smallKnobV(cairo_t* cr, double cx, double cy, double norm, const char* label,
                const char* value, bool highlight);

} // namespace kmw

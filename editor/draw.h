#pragma once
// Drawing helpers shared by the panel, lower-bar and plot code. Colours are
// 8-bit RGB; text positions are baseline points aligned on the ink extents.
#include <cairo.h>
#include <cmath>
#include <string>
#include <vector>

#include "editor/dial.h"
#include "editor/gui.h"
#include "editor/shapes.h"

namespace zlgui {

// The parameter values one frame is drawn from, read once at its start.
struct Frame {
    double p[N_PARAMS];
};

// Gold of every hover and drag highlight on the panel, and the label grey.
inline constexpr int GOLD[3] = {208, 154, 16};
inline constexpr int LABEL_GREY[3] = {154, 158, 166};

void setRgb(cairo_t* cr, int r, int g, int b, double alpha = 1);
inline void setRgb(cairo_t* cr, const int (&c)[3]) {
    setRgb(cr, c[0], c[1], c[2]);
}
void setFont(cairo_t* cr, bool bold, double size);

// Ink left edge at x, ink right edge at x, ink middle at x.
void textLeft(cairo_t* cr, double x, double y, const char* text);
void textRight(cairo_t* cr, double x, double y, const char* text);
void textCentre(cairo_t* cr, double x, double y, const char* text);

// A fresh circle path (no line from a previous current point).
void circle(cairo_t* cr, double cx, double cy, double r);

// x to the nearest integer, halves away from zero.
inline double nearest(double x) {
    return std::round(x);
}

// Pointer angle in degrees (0 up, clockwise) of panel knob i.
double pointerAngle(const Frame& f, int i);
// Texts of the lower bar.
std::string meterText(double v);
std::string statusLine(const Frame& f);
std::string pivotText(double hz);
// Values of the LEVEL and OUTPUT knobs, in dB.
std::string levelText(double db);
std::string outputText(double db);
// The parameters of a channel's setting (SETTING_PARAMS) as the curves were fetched for them.
std::string curveSignature(const Frame& f);

// dB axis of the plot: lo..hi with grid lines every step dB.
struct PlotRange {
    double lo, hi, step;
};
PlotRange plotRange(const std::vector<double>& now, const std::vector<double>& flat);

// The frequency-response plot, in the lower area's frame; fetches the curves
// first when a parameter of the setting changed.
void drawPlot(Gui& g, const Frame& f, cairo_t* cr);

} // namespace zlgui

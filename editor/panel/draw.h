#pragma once
// Drawing pieces of the front-panel picture: print and hardware, in panel
// pixels, on a Cairo context.
#include <cairo.h>

#include "editor/dial.h"
#include "editor/layout.h"
#include "editor/shapes.h"

namespace panel {

using zlgui::PI;
using zlgui::roundRect;

struct Rgb {
    double r, g, b; // 0..255
};

constexpr Rgb INK{30, 29, 26};  // near-black print
constexpr Rgb MID{95, 91, 80};  // mid-grey small print
constexpr Rgb DARK{62, 60, 54}; // dark grey print

void rgb(cairo_t* cr, Rgb c, double a = 1);
void stop(cairo_pattern_t* p, double at, Rgb c, double a = 1);
// Fills the current path with p and releases p.
void fillWith(cairo_t* cr, cairo_pattern_t* p);

// ---- Type ("Sans", toy text API): the ink is centred on x, y is the baseline ----

void font(cairo_t* cr, double size, bool bold);
// Font size at which capitals stand cap pixels tall.
double sizeForCaps(cairo_t* cr, double cap, bool bold);
// Letter-spaced ASCII text; engraved adds a faint light line under the print.
void text(cairo_t* cr, const char* s, double x, double y, Rgb c, double track = 0,
          bool engraved = false);
// Proportional text, UTF-8 allowed.
void label(cairo_t* cr, const char* s, double x, double y, Rgb c);
// Text whose ink box is centred on (x, y).
void labelMid(cairo_t* cr, const char* s, double x, double y, Rgb c);

// ---- Hardware ----

// Slotted screw head, slot horizontal.
void screw(cairo_t* cr, double cx, double cy);
// Knob cap without pointer, with its shadow.
void knobCap(cairo_t* cr, const zlgui::KnobPos& k);
// Scale tick from radius 35 to 40 at deg (0 up, clockwise) and an optional label outside it.
void scaleMark(cairo_t* cr, const zlgui::KnobPos& k, double deg, const char* lab, Rgb c = INK,
               double width = 1.8);
// Unlit LED in its bezel.
void led(cairo_t* cr, double cx, double cy);
// Raised button filling the rectangle b.
void button(cairo_t* cr, const zlgui::BtnPos& b);

} // namespace panel

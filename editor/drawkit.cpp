// Colour, text and shape primitives of the editor's drawing.
#include "editor/draw.h"

namespace zlgui {

namespace {

// Measures the ink box of text in the context's current font face and size, so setFont must come
// before any of the text helpers.
cairo_text_extents_t inkOf(cairo_t* cr, const char* text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    return e;
}

void showAt(cairo_t* cr, double x, double y, const char* text) {
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
    cairo_new_path(cr); // show_text leaves a current point behind
}

} // namespace

// Scales 0..255 channels to Cairo's 0..1 range; for example, 128 becomes about 0.502.
void setRgb(cairo_t* cr, int r, int g, int b, double alpha) {
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, alpha);
}

void setFont(cairo_t* cr, bool bold, double size) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

void textLeft(cairo_t* cr, double x, double y, const char* text) {
    const cairo_text_extents_t e = inkOf(cr, text);
    // Subtracting x_bearing puts the ink's left edge at x, not the glyph origin.
    showAt(cr, x - e.x_bearing, y, text);
}

void textRight(cairo_t* cr, double x, double y, const char* text) {
    const cairo_text_extents_t e = inkOf(cr, text);
    // The ink's right edge lands on x: with width 40 and bearing 2 at x = 100, the origin is 58
    // and the ink spans 60..100.
    showAt(cr, x - e.width - e.x_bearing, y, text);
}

void textCentre(cairo_t* cr, double x, double y, const char* text) {
    const cairo_text_extents_t e = inkOf(cr, text);
    // Centres the ink, not the advance, on x.
    showAt(cr, x - e.width / 2 - e.x_bearing, y, text);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
    // Starting a fresh path keeps the arc from being joined by a line to any earlier current
    // point.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * PI);
}

} // namespace zlgui

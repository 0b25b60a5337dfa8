// Print on the panel: colours, shapes and letter-spaced type.
#include <cmath>

#include "editor/panel/draw.h"

namespace panel {

void rgb(cairo_t* cr, Rgb c, double a) {
    cairo_set_source_rgba(cr, c.r / 255, c.g / 255, c.b / 255, a);
}

void stop(cairo_pattern_t* p, double at, Rgb c, double a) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r / 255, c.g / 255, c.b / 255, a);
}

void fillWith(cairo_t* cr, cairo_pattern_t* p) {
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void font(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

namespace {

// Ink of a letter-spaced run: left edge and width, relative to the pen.
struct Ink {
    double left = 0, width = 0;
};

// Calls f(one, extents, pen) for each character of s, set one at a time from
// `pen` on with `track` added after every advance.
template <class F> void eachChar(cairo_t* cr, const char* s, double pen, double track, F f) {
    char one[2] = {0, 0};
    for (const char* p = s; *p; ++p) {
        one[0] = *p;
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        f(one, e, pen);
        pen += e.x_advance + track;
    }
}

Ink measure(cairo_t* cr, const char* s, double track) {
    Ink ink;
    double right = 0;
    bool first = true;
    eachChar(cr, s, 0, track, [&](const char*, const cairo_text_extents_t& e, double pen) {
        if (e.width > 0) {
            if (first) ink.left = pen + e.x_bearing;
            right = pen + e.x_bearing + e.width;
            first = false;
        }
    });
    ink.width = right - ink.left;
    return ink;
}

} // namespace

// A faint light line under dark print makes it read as engraved into the metal.
void text(cairo_t* cr, const char* s, double x, double y, Rgb c, double track, bool engraved) {
    const Ink ink = measure(cr, s, track);
    const double pen = x - ink.left - ink.width / 2;
    for (int pass = engraved ? 0 : 1; pass < 2; ++pass) {
        eachChar(cr, s, pen, track, [&](const char* one, const cairo_text_extents_t&, double px) {
            if (pass == 0)
                rgb(cr, {236, 234, 226}, 0.55);
            else
                rgb(cr, c);
            cairo_move_to(cr, px, y + (pass == 0 ? 0.8 : 0));
            cairo_show_text(cr, one);
        });
    }
}

void label(cairo_t* cr, const char* s, double x, double y, Rgb c) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    rgb(cr, c);
    cairo_move_to(cr, x - e.x_bearing - e.width / 2, y);
    cairo_show_text(cr, s);
}

void labelMid(cairo_t* cr, const char* s, double x, double y, Rgb c) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    rgb(cr, c);
    cairo_move_to(cr, x - e.x_bearing - e.width / 2, y - e.y_bearing - e.height / 2);
    cairo_show_text(cr, s);
}

double sizeForCaps(cairo_t* cr, double cap, bool bold) {
    font(cr, 100, bold);
    cairo_text_extents_t e;
    cairo_text_extents(cr, "H", &e);
    return 100 * cap / e.height;
}

} // namespace panel

// The angle constant and the path shapes that the editor's drawing and the panel picture
// generator share.
#pragma once

#include <cairo.h>

namespace zlgui {

inline constexpr double PI = 3.14159265358979323846;

// One closed sub-path of four quarter arcs, clockwise from the top right.
inline void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
    cairo_arc(cr, x + r, y + r, r, PI, 3 * PI / 2);
    cairo_close_path(cr);
}

} // namespace zlgui

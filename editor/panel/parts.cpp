// Hardware on the panel: screws, knob caps, scale marks, LEDs and buttons.
#include <cmath>

#include "editor/panel/draw.h"

namespace panel {

void screw(cairo_t* cr, double cx, double cy) {
    cairo_pattern_t* sink = cairo_pattern_create_radial(cx, cy + 0.8, 5.5, cx, cy + 0.8, 9);
    stop(sink, 0, {0, 0, 0}, 0.35);
    stop(sink, 1, {0, 0, 0}, 0);
    cairo_arc(cr, cx, cy + 0.8, 9, 0, 2 * PI);
    fillWith(cr, sink);

    cairo_pattern_t* head = cairo_pattern_create_radial(cx - 2.5, cy - 2.5, 0.5, cx, cy, 6.8);
    stop(head, 0, {132, 128, 119});
    stop(head, 0.55, {82, 79, 72});
    stop(head, 1, {46, 44, 40});
    cairo_arc(cr, cx, cy, 6.5, 0, 2 * PI);
    fillWith(cr, head);

    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 1.8);
    rgb(cr, {24, 23, 21});
    cairo_move_to(cr, cx - 5.2, cy);
    cairo_line_to(cr, cx + 5.2, cy);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.7);
    rgb(cr, {150, 146, 136}, 0.6);
    cairo_move_to(cr, cx - 4.6, cy + 1.3);
    cairo_line_to(cr, cx + 4.6, cy + 1.3);
    cairo_stroke(cr);
}

// Knob cap without pointer: dark warm grey, lit from above, with a soft shadow.
void knobCap(cairo_t* cr, const zlgui::KnobPos& k) {
    const double cx = k.cx, cy = k.cy, r = k.r;
    cairo_pattern_t* shadow = cairo_pattern_create_radial(cx, cy + 4, r * 0.8, cx, cy + 4, r + 8);
    stop(shadow, 0, {0, 0, 0}, 0.42);
    stop(shadow, 0.5, {0, 0, 0}, 0.16);
    stop(shadow, 1, {0, 0, 0}, 0);
    cairo_arc(cr, cx, cy + 4, r + 8, 0, 2 * PI);
    fillWith(cr, shadow);

    cairo_pattern_t* body = cairo_pattern_create_linear(cx, cy - r, cx, cy + r);
    stop(body, 0, {84, 80, 71});
    stop(body, 0.5, {64, 61, 54});
    stop(body, 1, {36, 34, 30});
    cairo_arc(cr, cx, cy, r, 0, 2 * PI);
    fillWith(cr, body);

    cairo_pattern_t* sheen = cairo_pattern_create_radial(cx - 7, cy - 17, 0, cx - 7, cy - 17, 16);
    stop(sheen, 0, {255, 250, 236}, 0.16);
    stop(sheen, 1, {255, 250, 236}, 0);
    cairo_arc(cr, cx, cy, r, 0, 2 * PI);
    fillWith(cr, sheen);

    // Machined step near the edge: dark above, light below (a dished top).
    cairo_set_line_width(cr, 1);
    cairo_pattern_t* step = cairo_pattern_create_linear(cx, cy - r, cx, cy + r);
    stop(step, 0, {20, 19, 17}, 0.5);
    stop(step, 1, {140, 134, 120}, 0.35);
    cairo_arc(cr, cx, cy, r - 4, 0, 2 * PI);
    cairo_set_source(cr, step);
    cairo_stroke(cr);
    cairo_pattern_destroy(step);

    cairo_set_line_width(cr, 1.4);
    cairo_pattern_t* rim = cairo_pattern_create_linear(cx, cy - r, cx, cy + r);
    stop(rim, 0, {168, 162, 148}, 0.8);
    stop(rim, 0.5, {90, 86, 77}, 0.4);
    stop(rim, 1, {14, 13, 12}, 0.9);
    cairo_arc(cr, cx, cy, r - 0.7, 0, 2 * PI);
    cairo_set_source(cr, rim);
    cairo_stroke(cr);
    cairo_pattern_destroy(rim);
}

// One scale mark at the given angle (degrees, 0 up, clockwise), with an optional label.
void scaleMark(cairo_t* cr, const zlgui::KnobPos& k, double deg, const char* lab, Rgb c,
               double width) {
    const double a = deg * PI / 180, sx = std::sin(a), sy = -std::cos(a);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, width);
    rgb(cr, c);
    cairo_move_to(cr, k.cx + 35 * sx, k.cy + 35 * sy);
    cairo_line_to(cr, k.cx + 40 * sx, k.cy + 40 * sy);
    cairo_stroke(cr);
    if (!lab) return;
    // The label's middle sits about 50 out; wide labels move out a little so
    // that every one keeps the same gap to its tick.
    cairo_text_extents_t e;
    cairo_text_extents(cr, lab, &e);
    const double out = 44.5 + std::fabs(sx) * e.width / 2 + std::fabs(sy) * e.height / 2;
    labelMid(cr, lab, k.cx + out * sx, k.cy + out * sy, INK);
}

void led(cairo_t* cr, double cx, double cy) {
    cairo_pattern_t* bezel = cairo_pattern_create_linear(cx, cy - 8, cx, cy + 8);
    stop(bezel, 0, {70, 67, 60});
    stop(bezel, 1, {210, 206, 196});
    cairo_arc(cr, cx, cy, 8, 0, 2 * PI);
    fillWith(cr, bezel);
    rgb(cr, {38, 30, 26});
    cairo_arc(cr, cx, cy, 7, 0, 2 * PI);
    cairo_fill(cr);

    cairo_pattern_t* lens = cairo_pattern_create_radial(cx - 1.5, cy - 1.5, 0, cx, cy, 6.2);
    stop(lens, 0, {118, 54, 40});
    stop(lens, 0.35, {89, 37, 26});
    stop(lens, 1, {54, 22, 15});
    cairo_arc(cr, cx, cy, 6, 0, 2 * PI);
    fillWith(cr, lens);
    rgb(cr, {255, 236, 224}, 0.38);
    cairo_arc(cr, cx - 2.3, cy - 2.4, 1.3, 0, 2 * PI);
    cairo_fill(cr);
}

// Raised button: dark rim (the same rectangle the pressed look fills), a face
// standing above it with a lit upper edge, and a soft shadow below.
void button(cairo_t* cr, const zlgui::BtnPos& b) {
    const double x0 = b.cx - b.w / 2, y0 = b.cy - b.h / 2;
    for (int i = 0; i < 5; ++i) {
        roundRect(cr, x0 - i + 1, y0 + 2 - i + 2, b.w + 2 * i - 2, b.h + 2 * i - 2, 4 + i);
        rgb(cr, {0, 0, 0}, 0.07);
        cairo_fill(cr);
    }
    roundRect(cr, x0, y0, b.w, b.h, 4);
    rgb(cr, {42, 39, 36});
    cairo_fill(cr);

    cairo_pattern_t* face = cairo_pattern_create_linear(0, y0 + 1.5, 0, y0 + b.h - 3.5);
    stop(face, 0, {108, 104, 95});
    stop(face, 0.5, {92, 88, 80});
    stop(face, 1, {82, 78, 71});
    roundRect(cr, x0 + 2, y0 + 1.5, b.w - 4, b.h - 5, 3);
    fillWith(cr, face);

    cairo_set_line_width(cr, 1);
    rgb(cr, {168, 163, 150}, 0.75);
    cairo_move_to(cr, x0 + 5, y0 + 2);
    cairo_line_to(cr, x0 + b.w - 5, y0 + 2);
    cairo_stroke(cr);
}

} // namespace panel

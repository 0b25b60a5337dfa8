// One frame of the editor: background, the cached panel picture, the overlays
// on it (buttons, LEDs, lever, pointers, highlights) and the lower bar. The
// plot, the frame's last step, is in plot.cpp.
#include <cmath>
#include <cstdio>

#include "editor/draw.h"
#include "product/cnum.h"
#include "product/texts.h"
#include "product/version.h"

namespace zlgui {

namespace {

double rad(double deg) {
    return deg * PI / 180;
}

// Sets the colour and fills the current path, which cairo_fill then clears.
void fillRgb(cairo_t* cr, int r, int g, int b) {
    setRgb(cr, r, g, b);
    cairo_fill(cr);
}

void strokeGold(cairo_t* cr, double width) {
    setRgb(cr, GOLD);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Resamples the picture only when the scale changed; other frames copy it 1:1.
void drawPanel(Gui& g, cairo_t* cr, double s) {
    // The cache is sized in device pixels, rounded up so a fractional edge is kept: 800.4 becomes
    // 801. Without a picture it stays as created.
    if (!g.panelCache || g.panelCacheScale != s) {
        if (g.panelCache) cairo_surface_destroy(g.panelCache);
        const int cw = static_cast<int>(std::ceil(PANEL_W * s));
        const int ch = static_cast<int>(std::ceil(PANEL_H * s));
        g.panelCache = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cw, ch);
        cairo_t* c = cairo_create(g.panelCache);
        cairo_scale(c, s, s);
        if (g.panel) {
            cairo_set_source_surface(c, g.panel, 0, 0);
            cairo_rectangle(c, 0, 0, PANEL_W, PANEL_H);
            cairo_fill(c);
        }
        cairo_destroy(c);
        g.panelCacheScale = s;
    }
    // drawTo calls this before any cairo_scale, so the cache is copied pixel for pixel at the
    // origin.
    cairo_set_source_surface(cr, g.panelCache, 0, 0);
    cairo_rectangle(cr, 0, 0, PANEL_W * s, PANEL_H * s);
    cairo_fill(cr);
}

void drawButtons(const Gui& g, const Frame& f, cairo_t* cr) {
    const int shown = step_of(P_FILTER, f.p[P_FILTER]);
    // Filter step 1 lights the first button and step 2 the second; the third needs slope step 1
    // with some filter selected, as ' + slope' in the status line does.
    const bool lit[N_BTNS] = {shown == 1, shown == 2,
                              shown >= 1 && step_of(P_SLOPE, f.p[P_SLOPE]) == 1};
    for (int i = 0; i < N_BTNS; ++i) {
        const BtnPos& b = ZLBTN[i];
        const double x0 = b.cx - b.w / 2, y0 = b.cy - b.h / 2;
        // A lit button looks pressed: a dark rounded body, then a lighter face inset 3 units at
        // each side, 5 at the top and 2 at the bottom.
        if (lit[i]) {
            roundRect(cr, x0, y0, b.w, b.h, 4);
            fillRgb(cr, 42, 39, 36);
            roundRect(cr, x0 + 3, y0 + 5, b.w - 6, b.h - 7, 3);
            fillRgb(cr, 92, 88, 80);
        }
        if (g.hover == ITEM_F1 + i) {
            roundRect(cr, x0 - 4, y0 - 4, b.w + 8, b.h + 8, 6);
            strokeGold(cr, 2);
        }
        // Drawn after the hover outline so the LED lies on top; its glow fades from 0.55 alpha at
        // radius 2 to none at 16.
        if (lit[i]) {
            circle(cr, b.cx, LED_Y, 5);
            fillRgb(cr, 255, 74, 46);
            cairo_pattern_t* glow = cairo_pattern_create_radial(b.cx, LED_Y, 2, b.cx, LED_Y, 16);
            cairo_pattern_add_color_stop_rgba(glow, 0, 1.0, 0.3, 0.18, 0.55);
            cairo_pattern_add_color_stop_rgba(glow, 1, 1.0, 0.3, 0.18, 0);
            circle(cr, b.cx, LED_Y, 16);
            cairo_set_source(cr, glow);
            cairo_fill(cr);
            cairo_pattern_destroy(glow);
        }
    }
}

void drawLever(const Gui& g, const Frame& f, cairo_t* cr) {
    // Cairo's y grows downward, so tilt mode step 1 puts the lever tip 30 units down and any other
    // step 30 up.
    const double tip = step_of(P_TILT_MODE, f.p[P_TILT_MODE]) == 1 ? LEVER_Y + 30 : LEVER_Y - 30;
    circle(cr, LEVER_X, LEVER_Y, 13);
    fillRgb(cr, 58, 54, 48);
    cairo_move_to(cr, LEVER_X, LEVER_Y);
    cairo_line_to(cr, LEVER_X, tip);
    cairo_set_line_width(cr, 9);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setRgb(cr, 216, 214, 207);
    cairo_stroke(cr);
    // The context is shared by the later overlays, so the round cap is set back to butt here.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    circle(cr, LEVER_X, tip, 7);
    fillRgb(cr, 244, 243, 239);
    if (g.hover == ITEM_LEVER) {
        circle(cr, LEVER_X, LEVER_Y, HIT_LEVER_R);
        strokeGold(cr, 2.5);
    }
}

void drawPointers(const Gui& g, const Frame& f, cairo_t* cr) {
    for (int i = 0; i < N_KNOBS; ++i) {
        const KnobPos& k = ZLKNOB[i];
        // The save and restore scope the translate, rotate and round cap to this knob, so the
        // highlight below is in plain panel units.
        cairo_save(cr);
        cairo_translate(cr, k.cx, k.cy);
        cairo_rotate(cr, rad(pointerAngle(f, i)));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // A wide faint stroke under a narrow opaque one along the same line, from 0.2 to 0.82 of
        // the radius, gives the pointer a soft edge.
        const double widths[2] = {6, 4}, alphas[2] = {0.28, 1};
        for (int pass = 0; pass < 2; ++pass) {
            cairo_move_to(cr, 0, -0.2 * k.r);
            cairo_line_to(cr, 0, -0.82 * k.r);
            cairo_set_line_width(cr, widths[pass]);
            setRgb(cr, 239, 233, 218, alphas[pass]);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
        // The knob index is compared directly with the active and hover ids.
        if (g.active == i || g.hover == i) {
            circle(cr, k.cx, k.cy, 1.12 * k.r);
            strokeGold(cr, 3);
        }
    }
}

void drawMeters(const Gui& g, cairo_t* cr) {
    const double rows[2] = {66, 96};
    const char* labels[2] = {"IC12 tilt / bass", "IC19 filter"};
    for (int i = 0; i < 2; ++i) {
        const double y = rows[i], v = g.meter[i];
        setFont(cr, false, 12);
        setRgb(cr, LABEL_GREY);
        textLeft(cr, 30, y + 13, labels[i]);
        cairo_rectangle(cr, 160, y, 300, 16);
        fillRgb(cr, 35, 38, 43);
        // The bar stops at full width and is empty for zero, negative or NaN levels; 0.75 fills
        // 225 of 300 units.
        const double len = v > 0 ? std::fmin(v, 1.0) : 0.0;
        cairo_rectangle(cr, 160, y, 300 * len, 16);
        // The colour goes by the level, not the clamped length: up to 0.5 green, below 1 amber,
        // from 1 red.
        if (v <= 0.5) {
            fillRgb(cr, 92, 196, 106);
        } else if (v < 1) {
            fillRgb(cr, 242, 193, 78);
        } else {
            fillRgb(cr, 255, 80, 64);
        }
        setRgb(cr, 207, 209, 214);
        textLeft(cr, 472, y + 13, meterText(v).c_str());
    }
}

void drawLowerBar(Gui& g, const Frame& f, cairo_t* cr) {
    // Coordinates here are the lower area's own, set up by drawTo's translate and scale; the
    // 1-unit band at the top is the divider.
    cairo_rectangle(cr, 0, 0, LOWER_W, BAR_H);
    fillRgb(cr, 25, 27, 31);
    cairo_rectangle(cr, 0, 0, LOWER_W, 1);
    fillRgb(cr, 42, 45, 51);

    setFont(cr, false, 12);
    setRgb(cr, 108, 112, 121);
    textLeft(cr, 16, 20, (std::string("PLUGIN VERSION ") + PLUGIN_VERSION).c_str());
    // statusText is optional; when unset the right-hand text is left out.
    if (g.statusText) {
        const std::string status = g.statusText();
        setRgb(cr, 141, 145, 154);
        textRight(cr, LOWER_W - 16, 20, status.c_str());
    }

    setFont(cr, true, 13);
    setRgb(cr, 220, 222, 226);
    textLeft(cr, 30, 52, "DRIVE");
    drawMeters(g, cr);

    setFont(cr, false, 12);
    setRgb(cr, 220, 222, 226);
    textLeft(cr, 30, 136, statusLine(f).c_str());
    setRgb(cr, LABEL_GREY);
    textLeft(cr, 520, 136, pivotText(f.p[P_PIVOT]).c_str());

    // dialOf gives 0 to 10, passed on as 0 to 1; smallKnobV multiplies back by 10, so dial 5 draws
    // a pointer straight up.
    const double p7 = f.p[P_LEVEL], p8 = f.p[P_OUTPUT];
    kmw::smallKnobV(cr, LEVEL_X, SMALL_Y, dialOf(ITEM_LEVEL, p7) / 10, "LEVEL (0 dBFS)",
                    levelText(p7).c_str(), g.active == ITEM_LEVEL || g.hover == ITEM_LEVEL);
    kmw::smallKnobV(cr, OUTPUT_X, SMALL_Y, dialOf(ITEM_OUTPUT, p8) / 10, "OUTPUT",
                    outputText(p8).c_str(), g.active == ITEM_OUTPUT || g.hover == ITEM_OUTPUT);
}

} // namespace

double pointerAngle(const Frame& f, int i) {
    switch (i) {
    case KNOB_BASS:
        return positionAngle(step_of(P_BASS, f.p[P_BASS]), PD[P_BASS].count);
    case KNOB_TILT: {
        // In smooth mode the pointer follows the raw tilt; in stepped mode it snaps to the nearest
        // whole value.
        const double t =
            step_of(P_TILT_MODE, f.p[P_TILT_MODE]) == 1 ? f.p[P_TILT] : nearest(f.p[P_TILT]);
        // Subtracting from max reverses the travel: the highest tilt sits at the first position,
        // -135 degrees.
        return positionAngle(PD[P_TILT].max - t, whole_positions(PD[P_TILT]));
    }
    case KNOB_BALANCE:
        return dialAngle(dialOf(KNOB_BALANCE, f.p[P_BALANCE]));
    case KNOB_PIVOT:
        return dialAngle(dialOf(KNOB_PIVOT, f.p[P_PIVOT]));
    default:
        return 0;
    }
}

std::string meterText(double v) {
    // Levels below 0.001, and NaN, which fails every comparison, show a placeholder instead of a
    // number.
    if (!(v >= 0.001)) return "\xE2\x80\x93";
    char buf[16];
    // The shown percentage is capped at 120: 0.456 prints 46 % and 2.0 prints 120 %.
    std::snprintf(buf, sizeof buf, "%.0f %%", 100 * std::fmin(v, 1.2));
    return buf;
}

std::string statusLine(const Frame& f) {
    // Each text function sets the C numeric locale itself, so its decimal point is a dot whatever
    // the host's locale.
    CNumeric cnum;
    const int bass = step_of(P_BASS, f.p[P_BASS]);
    const bool smooth = step_of(P_TILT_MODE, f.p[P_TILT_MODE]) == 1;
    char tilt[120];
    // Smooth mode shows two decimals, stepped mode the rounded whole value: 1.237 gives +1.24 or
    // +1.
    if (smooth)
        signed_text(tilt, sizeof tilt, "%+.2f", f.p[P_TILT]);
    else
        signed_text(tilt, sizeof tilt, "%+.0f", nearest(f.p[P_TILT]));
    const int filter = step_of(P_FILTER, f.p[P_FILTER]);
    char buf[120];
    std::snprintf(buf, sizeof buf, "BASS %s \xC2\xB7 TILT %s \xC2\xB7 %s%s",
                  BASS_POSITIONS[bass].shortName, tilt, FILTER_POSITIONS[filter].shortName,
                  filter >= 1 && step_of(P_SLOPE, f.p[P_SLOPE]) == 1 ? " + slope" : "");
    return buf;
}

std::string levelText(double db) {
    CNumeric cnum;
    char format[40], buf[60];
    // The rated voltage goes in through %g here, while %% keeps a %+.0f for signed_text to fill
    // with db.
    std::snprintf(format, sizeof format, "%%+.0f dB re %g V", RATED_OUTPUT_V);
    signed_text(buf, sizeof buf, format, db);
    return buf;
}

std::string outputText(double db) {
    CNumeric cnum;
    char buf[40];
    signed_text(buf, sizeof buf, "%+.1f dB", db);
    return buf;
}

std::string pivotText(double hz) {
    CNumeric cnum;
    char buf[60];
    pivot_text(buf, sizeof buf, "pivot ", hz);
    return buf;
}

void Gui::drawTo(cairo_t* cr) {
    CNumeric cnum;
    Frame f;
    // Parameters are read once, so every part of the frame draws from one consistent set.
    for (int i = 0; i < N_PARAMS; ++i) f.p[i] = getParam(i);
    const double s = panelUnit(w);

    cairo_set_source_rgb(cr, 10 / 255.0, 10 / 255.0, 10 / 255.0);
    cairo_paint(cr);
    // The panel goes down before the scale below; the overlays then use panel units, scaled by s.
    drawPanel(*this, cr, s);

    cairo_save(cr);
    cairo_scale(cr, s, s);
    drawButtons(*this, f, cr);
    drawLever(*this, f, cr);
    drawPointers(*this, f, cr);
    cairo_restore(cr);

    cairo_save(cr);
    // The lower bar and the plot share one frame, origin at lowerTop and scaled by lowerUnit,
    // restored afterwards.
    cairo_translate(cr, 0, lowerTop(w));
    const double s2 = lowerUnit(w);
    cairo_scale(cr, s2, s2);
    drawLowerBar(*this, f, cr);
    drawPlot(*this, f, cr);
    cairo_restore(cr);
}

} // namespace zlgui

namespace kmw {

// Draws a knob at position norm 0 to 1 on the panel dials' 300-degree travel, with its label and
// value centred below.
void smallKnobV(cairo_t* cr, double cx, double cy, double norm, const char* label,
                const char* value, bool highlight) {
    using namespace zlgui;
    circle(cr, cx, cy, 22);
    setRgb(cr, 12, 12, 12);
    // fill_preserve keeps the disc's path so the same circle is stroked as the rim.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    setRgb(cr, 69, 71, 76);
    cairo_stroke(cr);

    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, dialAngle(10 * norm) * PI / 180);
    cairo_move_to(cr, 0, -6);
    cairo_line_to(cr, 0, -19);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    setRgb(cr, 242, 242, 238);
    cairo_stroke(cr);
    cairo_restore(cr);

    if (highlight) {
        circle(cr, cx, cy, 28);
        cairo_set_line_width(cr, 3);
        setRgb(cr, 255, 211, 77);
        cairo_stroke(cr);
    }
    setFont(cr, true, 13);
    setRgb(cr, 220, 222, 226);
    textCentre(cr, cx, cy + 42, label);
    setFont(cr, false, 12);
    setRgb(cr, 207, 209, 214);
    textCentre(cr, cx, cy + 59, value);
}

} // namespace kmw

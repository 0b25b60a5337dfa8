// Frequency-response plot: the current setting against a flat reference with
// the filters off, 20 Hz to 20 kHz on a log axis, dB range following the
// curves. Drawn in lower-area units, below the lower bar.
#include <cmath>
#include <cstdio>

#include "editor/draw.h"
#include "product/setting.h"

namespace zlgui {

namespace {

// The frequency axis runs over the curves' span, so that the curve points lie at equal steps
// across the grid.
double xOf(double hz) {
    // Maps frequency to x on a log scale: CURVE_LO_HZ lands on GRID_X0, CURVE_HI_HZ on GRID_X0 +
    // GRID_W, and their geometric mean halfway between.
    return GRID_X0 + GRID_W * std::log(hz / CURVE_LO_HZ) / std::log(CURVE_HI_HZ / CURVE_LO_HZ);
}

double yOf(const PlotRange& r, double db) {
    // Higher dB is higher on screen: r.lo sits on GRID_Y1 and r.hi on GRID_Y1 - GRID_H; with the
    // default -25..15, 0 dB lies 25/40 of GRID_H above the bottom.
    return GRID_Y1 - (db - r.lo) * GRID_H / (r.hi - r.lo);
}

// Infinite values are left out like NaNs: they would make the range, and
// so the number of grid lines, unbounded.
void widen(const std::vector<double>& curve, double& mn, double& mx) {
    // Widens mn and mx in place, so several curves can share one range; a curve with no finite
    // value leaves them as they were.
    for (double v : curve) {
        if (!std::isfinite(v)) continue;
        if (v < mn) mn = v;
        if (v > mx) mx = v;
    }
}

void vline(cairo_t* cr, double x) {
    cairo_move_to(cr, x, GRID_Y0);
    cairo_line_to(cr, x, GRID_Y1);
    cairo_stroke(cr);
}

void drawGrid(cairo_t* cr, const PlotRange& r) {
    cairo_set_line_width(cr, 1);
    setRgb(cr, 35, 38, 43);
    // Minor lines at 1 to 9 times each decade; the break ends only the current decade.
    for (double decade : {10.0, 100.0, 1000.0, 10000.0}) {
        for (int m = 1; m <= 9; ++m) {
            const double hz = m * decade;
            if (hz < CURVE_LO_HZ) continue;
            if (hz > CURVE_HI_HZ) break;
            vline(cr, xOf(hz));
        }
    }

    setFont(cr, false, 12);
    // The range ends and the step are whole numbers, so v stays exact, the 1e-9 margin still
    // admits r.hi, and the comparison with 0 picks out the brighter zero line.
    for (double v = r.lo; v <= r.hi + 1e-9; v += r.step) {
        const double y = yOf(r, v);
        if (v == 0) {
            setRgb(cr, 90, 94, 102);
        } else {
            setRgb(cr, 42, 45, 51);
        }
        cairo_move_to(cr, GRID_X0, y);
        cairo_line_to(cr, GRID_X1, y);
        cairo_stroke(cr);
        char label[16];
        if (v == 0) {
            // Zero is written bare so it does not read "+0"; other values carry their sign, as in
            // "+10" or "-5".
            std::snprintf(label, sizeof label, "0");
        } else {
            std::snprintf(label, sizeof label, "%+.0f", v);
        }
        setRgb(cr, LABEL_GREY);
        textRight(cr, 50, y + 4, label);
    }

    struct Major {
        double hz;
        const char* label;
    };
    const Major majors[] = {{20, "20"},     {50, "50"},    {100, "100"}, {200, "200"},
                            {500, "500"},   {1000, "1k"},  {2000, "2k"}, {5000, "5k"},
                            {10000, "10k"}, {20000, "20k"}};
    for (const Major& m : majors) {
        setRgb(cr, 58, 62, 70);
        vline(cr, xOf(m.hz));
        setRgb(cr, LABEL_GREY);
        textCentre(cr, xOf(m.hz), GRID_Y1 + 17, m.label);
    }

    setRgb(cr, LABEL_GREY);
    textCentre(cr, (GRID_X0 + GRID_X1) / 2, GRID_Y1 + 34, "Hz");
    cairo_save(cr);
    cairo_translate(cr, 18, (GRID_Y0 + GRID_Y1) / 2);
    // The axis title is turned a quarter turn, to read upwards, around a point 18 units from the
    // left at the grid's mid-height.
    cairo_rotate(cr, -PI / 2);
    textCentre(cr, 0, 4, "dB");
    cairo_restore(cr);
}

void curvePath(cairo_t* cr, const PlotRange& r, const std::vector<double>& curve) {
    cairo_new_path(cr);
    for (size_t i = 0; i < curve.size(); ++i) {
        double y = yOf(r, curve[i]);
        // A NaN is pinned to the top edge, and every value is clamped into the grid, so infinite
        // or out-of-range dB still draws a bounded line.
        if (std::isnan(y)) y = GRID_Y0;
        y = std::fmin(std::fmax(y, GRID_Y0), GRID_Y1);
        // Points are spaced evenly by index, the last one at GRID_X0 + GRID_W when i is
        // CURVE_POINTS - 1.
        const double x = GRID_X0 + GRID_W * static_cast<double>(i) / (CURVE_POINTS - 1);
        if (i == 0) {
            cairo_move_to(cr, x, y);
        } else {
            cairo_line_to(cr, x, y);
        }
    }
}

const double DASH[2] = {8, 6};

void drawCurves(const Gui& g, cairo_t* cr, const PlotRange& r) {
    // The flat reference goes first, so the current curve lies on top of it.
    if (!g.curveFlat.empty()) {
        setRgb(cr, 141, 145, 154);
        cairo_set_line_width(cr, 2);
        cairo_set_dash(cr, DASH, 2, 0);
        curvePath(cr, r, g.curveFlat);
        cairo_stroke(cr);
        // Clears the dash, so later strokes are solid.
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    if (!g.curveNow.empty()) {
        setRgb(cr, 77, 163, 255);
        cairo_set_line_width(cr, 3);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        curvePath(cr, r, g.curveNow);
        cairo_stroke(cr);
    }
}

void drawLegend(cairo_t* cr) {
    const char* flat = "flat, filters off";
    const char* now = "current setting";
    setFont(cr, false, 12);
    cairo_text_extents_t ef, en;
    cairo_text_extents(cr, flat, &ef);
    cairo_text_extents(cr, now, &en);
    // The legend is laid out from the right: the flat label ends at GRID_X1, and the current entry
    // sits a further 44 + its advance + 40 to the left.
    const double X = GRID_X1 - ef.x_advance;
    const double x0 = X - 44 - en.x_advance - 40;

    cairo_move_to(cr, x0, 18);
    cairo_line_to(cr, x0 + 30, 18);
    cairo_set_line_width(cr, 3);
    setRgb(cr, 77, 163, 255);
    cairo_stroke(cr);
    setRgb(cr, 200, 204, 212);
    textLeft(cr, x0 + 38, 22, now);

    cairo_move_to(cr, X - 38, 18);
    cairo_line_to(cr, X - 8, 18);
    cairo_set_line_width(cr, 2);
    setRgb(cr, 141, 145, 154);
    cairo_set_dash(cr, DASH, 2, 0);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    setRgb(cr, 200, 204, 212);
    textLeft(cr, X, 22, flat);
}

} // namespace

PlotRange plotRange(const std::vector<double>& now, const std::vector<double>& flat) {
    PlotRange r{-25, 15, 5};
    if (!now.empty()) {
        double mn = 1e9, mx = -1e9;
        widen(now, mn, mx);
        widen(flat, mn, mx);
        // Example: mn -31.2 gives floor(-34.2 / 5) * 5 = -35; mx 8 gives ceil(11 / 5) * 5 = 15,
        // the minimum. A curve with no finite value keeps -25..15.
        r.lo = std::fmin(std::floor((mn - 3) / 5) * 5, -25);
        r.hi = std::fmax(std::ceil((mx + 3) / 5) * 5, 15);
    }
    // A span above 60 dB, such as -45..20, gets 10 dB steps.
    r.step = r.hi - r.lo > 60 ? 10 : 5;
    return r;
}

std::string curveSignature(const Frame& f) {
    char buf[400];
    size_t n = 0;
    for (ParamId i : SETTING_PARAMS) { // the curves are drawn from the left channel's setting
        const int r = std::snprintf(buf + n, sizeof buf - n, "%.4g|", f.p[i]);
        if (r > 0) n += static_cast<size_t>(r);
        // snprintf returns the untruncated length, so n is held inside the buffer; once it is
        // full, later values add nothing.
        if (n >= sizeof buf) n = sizeof buf - 1;
    }
    return std::string(buf, n);
}

void drawPlot(Gui& g, const Frame& f, cairo_t* cr) {
    std::string sig = curveSignature(f);
    // Curves are fetched again only when a left-channel setting value changes, not on every frame.
    if (g.fetchCurves && sig != g.curveSig) {
        g.fetchCurves(g.curveNow, g.curveFlat);
        g.curveSig = std::move(sig);
    }

    cairo_save(cr);
    // Shifts the plot below the bar; the save and restore undo this for the caller.
    cairo_translate(cr, 0, BAR_H);
    cairo_rectangle(cr, 0, 0, LOWER_W, PLOT_H);
    setRgb(cr, 20, 22, 26);
    cairo_fill(cr);

    setFont(cr, true, 13);
    setRgb(cr, 200, 204, 212);
    textLeft(cr, GRID_X0, 22, "FREQUENCY RESPONSE  (small signal, left channel)");

    const PlotRange r = plotRange(g.curveNow, g.curveFlat);
    drawGrid(cr, r);
    drawCurves(g, cr, r);
    drawLegend(cr);
    cairo_restore(cr);
}

} // namespace zlgui

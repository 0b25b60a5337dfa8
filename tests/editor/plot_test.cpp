// The response plot: its dB range, the curve fetch by signature, and the
// colours of the curves, the legend and the grid.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "editor/draw.h"
#include "tests/editor/canvas.h"

namespace {

using canvas::Canvas;
using canvas::near;
using canvas::Rgb;

constexpr Rgb PLOT_BG = {20, 22, 26}, NOW = {77, 163, 255}, FLAT = {141, 145, 154};

std::vector<double> curve(double rest, double first) {
    std::vector<double> c(160, rest);
    c[0] = first;
    return c;
}

TEST(Plot, RangeFollowsTheCurvesButNeverShrinksBelowTheDefault) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> now, flat;
        double lo, hi, step;
    };
    const Case cases[] = {
        {{}, curve(0, -80), -25, 15, 5}, // nothing fetched: the flat curve alone counts for nothing
        {curve(12, -22), curve(0, 0), -25, 15, 5},
        {curve(12, 16), curve(-22, -22), -25, 20, 5},
        {curve(12, -40), curve(0, 0), -45, 15, 5}, // span 60 keeps the 5 dB step
        {curve(11, -50), curve(0, 0), -55, 15, 10},
        {curve(0, 0), curve(12.5, -41), -45, 20, 10}, // the reference widens it too
        {curve(nan, nan), curve(0, 0), -25, 15, 5},
        {curve(0, inf), curve(-inf, 0), -25, 15, 5}, // infinities would never end the grid
    };
    for (const Case& c : cases) {
        const zlgui::PlotRange r = zlgui::plotRange(c.now, c.flat);
        EXPECT_EQ(r.lo, c.lo);
        EXPECT_EQ(r.hi, c.hi);
        EXPECT_EQ(r.step, c.step);
    }
}

TEST(Plot, CurvesAreFetchedOnlyWhenParametersZeroToSixChange) {
    Canvas c(1400, 735);
    struct Step {
        int param;
        double value;
        int fetches;
    };
    const Step steps[] = {
        {-1, 0, 1},                 // first frame fetches
        {-1, 0, 1},                 // same values: no fetch
        {6, 847.14, 1},             // "%.4g" still 847.1
        {6, 850, 2},    {7, -3, 2}, // level
        {8, 6, 2},                  // output
        {0, 0.5, 3},    {3, 1, 4},  {5, 1, 5},
    };
    for (const Step& s : steps) {
        if (s.param >= 0) c.shell.params[s.param] = s.value;
        c.draw();
        EXPECT_EQ(c.shell.fetches, s.fetches) << s.param << " " << s.value;
    }
    EXPECT_EQ(c.g.curveSig, "0.5|3|0|1|0|1|850|");
}

TEST(Plot, WithoutTheFetchCallbackTheGridAndLegendStillDraw) {
    Canvas c(2400, 1260);
    c.g.fetchCurves = nullptr;
    c.draw();
    EXPECT_TRUE(c.g.curveNow.empty());
    EXPECT_TRUE(c.g.curveSig.empty());
    // The legend's line for the current curve, at plot y 18, is drawn anyway.
    bool legend = false;
    for (int x = 700; x < 1182 && !legend; ++x) legend = near(c.lowerAt(x, 168), NOW, 0);
    EXPECT_TRUE(legend);
    // 0 dB of -25..15 lies at plot y 120.
    EXPECT_TRUE(near(c.lowerAt(647, 150 + 120), {90, 94, 102}, 1));
}

TEST(Plot, CurrentAndFlatCurvesInTheirColours) {
    Canvas c(1400, 735);
    c.shell.now = curve(5, 5);      // y(5) = 92 in -25..15
    c.shell.flat = curve(-12, -12); // y(-12) = 187.2, off the grid lines
    c.draw();
    EXPECT_TRUE(near(c.lowerAt(700, 150 + 92), NOW, 0));
    EXPECT_TRUE(near(c.lowerAt(62, 150 + 187.2), FLAT, 1));    // first dash, 58 to 66
    EXPECT_TRUE(near(c.lowerAt(69, 150 + 187.2), PLOT_BG, 1)); // its gap
}

TEST(Plot, WideRangeUsesTenDecibelLinesWithoutAZeroLine) {
    Canvas c(2400, 1260);
    c.shell.now = curve(-30, -50);
    c.shell.flat = curve(-30, -30);
    c.draw(); // -55..15: lines at -55, -45, ..., 5, 15
    const auto y = [](double db) { return 150 + 260 - (db + 55) * 224 / 70; };
    EXPECT_TRUE(near(c.lowerAt(647, y(0)), PLOT_BG, 1));
    EXPECT_TRUE(near(c.lowerAt(647, y(-5)), {42, 45, 51}, 1));
    EXPECT_TRUE(near(c.lowerAt(647, y(5)), {42, 45, 51}, 1));
    EXPECT_TRUE(near(c.lowerAt(647, y(-30)), NOW, 0));
}

} // namespace

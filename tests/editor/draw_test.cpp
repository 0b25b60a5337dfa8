// Frames drawn with drawTo: pixel probes at the default size and at a size
// that breaks the aspect rule, plus the texts and pointer angles they show.
#include <gtest/gtest.h>

#include "editor/draw.h"
#include "tests/common/comma_locale.h"
#include "tests/editor/canvas.h"

namespace {

using canvas::Canvas;
using canvas::near;
using canvas::Rgb;

// Colours the probes compare against: BACKGROUND fills what lies outside the aspect-sized area,
// BAR is the lower area, TRACK an empty meter track, GOLD the hover ring, LIT_FACE a lit button
// face and POINTER the Tilt pointer.
constexpr Rgb BACKGROUND = {10, 10, 10}, BAR = {25, 27, 31}, TRACK = {35, 38, 43};
constexpr Rgb GOLD = {208, 154, 16}, LIT_FACE = {92, 88, 80}, POINTER = {239, 233, 218};

// Copies the shell's nine parameters, in order, into a Frame, so the text and angle functions can
// be checked without drawing a canvas.
zlgui::Frame frameOf(const fake::Shell& s) {
    zlgui::Frame f;
    for (int i = 0; i < 9; ++i) f.p[i] = s.params[i];
    return f;
}

// The 1600 by 840 aspect gives 1000 * 840 / 1600 = 525 rows at width 1000. So of 700 rows the
// panel takes 0..150 (240 * 0.625), the plot area ends at 525, and everything below it shows the
// bare background.
TEST(Frame, AspectFreeSizeShowsPanelLowerAreaAndBackgroundBelow) {
    Canvas c(1000, 700);
    c.draw();
    EXPECT_TRUE(near(c.at(100, 148), canvas::FACE)); // panel rows 0..150
    EXPECT_TRUE(near(c.at(100, 153), BAR));          // lower area from row 150
    EXPECT_TRUE(near(c.at(500, 524), {20, 22, 26})); // plot background to row 525
    EXPECT_TRUE(near(c.at(500, 526), BACKGROUND, 0));
    EXPECT_TRUE(near(c.at(0, 699), BACKGROUND, 0));
    EXPECT_TRUE(near(c.at(999, 600), BACKGROUND, 0));
}

// With false as the third argument the frame has no panel picture, so the panel strip stays black
// while the lower area is drawn as usual.
TEST(Frame, PanelStripIsBlackWithoutAPicture) {
    Canvas c(1400, 735, false);
    c.draw();
    EXPECT_TRUE(near(c.panelAt(200, 200), {0, 0, 0}, 0));
    EXPECT_TRUE(near(c.lowerAt(600, 2), BAR));
}

// At width 1400 the cache scale is 1400 / 1600 = 0.875, giving a 1400 by 210 surface (240 *
// 0.875). A new height keeps the very same surface, while width 1000 rebuilds it at 0.625, 1000 by
// 150.
TEST(Frame, PanelCacheFollowsTheWidthNotTheHeight) {
    Canvas c(1400, 735);
    c.draw();
    ASSERT_NE(c.g.panelCache, nullptr);
    EXPECT_EQ(c.g.panelCacheScale, 1400 / 1600.0);
    EXPECT_EQ(cairo_image_surface_get_width(c.g.panelCache), 1400);
    EXPECT_EQ(cairo_image_surface_get_height(c.g.panelCache), 210);
    cairo_surface_t* before = c.g.panelCache;
    c.g.h = 500;
    c.draw();
    // Comparing the pointer shows that no new surface was made for a height change alone.
    EXPECT_EQ(c.g.panelCache, before);
    c.g.w = 1000;
    c.draw();
    EXPECT_EQ(c.g.panelCacheScale, 0.625);
    EXPECT_EQ(cairo_image_surface_get_width(c.g.panelCache), 1000);
    EXPECT_EQ(cairo_image_surface_get_height(c.g.panelCache), 150);
}

// F1 lights for a filter value of 1 and F2 for 1.6 or 2. SLOPE lights only when a filter is on, so
// slope 1 with filter 0 leaves all three dark.
TEST(Frame, FilterButtonsAndLedsLightAsTheParametersSay) {
    struct Case {
        double filter, slope;
        bool f1, f2, slopeLit;
    };
    const Case cases[] = {
        {0, 0, false, false, false},
        {1, 0, true, false, false},
        {1, 1, true, false, true},
        {1.6, 0, false, true, false},
        {2, 1, false, true, true},
        {0, 1, false, false, false}, // slope set, but no filter: SLOPE stays dark
    };
    for (const Case& k : cases) {
        Canvas c(1400, 735);
        c.shell.params[3] = k.filter;
        c.shell.params[4] = k.slope;
        c.draw();
        // Index order 0, 1, 2 is F1, F2, SLOPE. A lit button shows both the red LED at panel row
        // 112 and the lit face at its centre; a dark one shows the plain face colour at both
        // places.
        const bool lit[3] = {k.f1, k.f2, k.slopeLit};
        for (int i = 0; i < 3; ++i) {
            const Rgb led = c.panelAt(ZLBTN[i].cx, 112);
            const Rgb face = c.panelAt(ZLBTN[i].cx, ZLBTN[i].cy);
            if (lit[i]) {
                EXPECT_TRUE(near(led, {255, 75, 46}, 3)) << k.filter << " button " << i;
                EXPECT_TRUE(near(face, LIT_FACE)) << k.filter << " button " << i;
            } else {
                EXPECT_TRUE(near(led, canvas::FACE)) << k.filter << " button " << i;
                EXPECT_TRUE(near(face, canvas::FACE)) << k.filter << " button " << i;
            }
        }
    }
}

// The whole bar takes one colour from the level: at 0.4 and 0.5 it is green and stops short of x
// 320, at 0.75 it is amber and reaches past it, and from 1.0 it is red. A level of 2.0 gives the
// same probes as 1.0.
TEST(Frame, MeterBarsTakeTheirColourAndLengthFromTheLevel) {
    struct Case {
        double level;
        Rgb at200, at320;
    };
    const Rgb green = {92, 196, 106}, amber = {242, 193, 78}, red = {255, 80, 64};
    const Case cases[] = {
        {0, TRACK, TRACK},    {0.4, green, TRACK}, {0.5, green, TRACK},
        {0.75, amber, amber}, {1.0, red, red},     {2.0, red, red},
    };
    for (const Case& k : cases) {
        Canvas c(1400, 735);
        c.g.meter[0] = c.g.meter[1] = k.level;
        c.draw();
        // Rows 66 and 96 are the two meters, each probed 8 units lower inside its bar; both meter
        // values are set alike.
        for (double row : {66.0, 96.0}) {
            EXPECT_TRUE(near(c.lowerAt(200, row + 8), k.at200)) << k.level << " row " << row;
            EXPECT_TRUE(near(c.lowerAt(320, row + 8), k.at320)) << k.level << " row " << row;
        }
        EXPECT_TRUE(near(c.lowerAt(464, 74), BAR)) << "the bar never runs past its track";
    }
}

// Each mode is probed both where its tip must be and where the other mode puts it, so a tip drawn
// in both places fails: steps near panel row 102, smooth near 162.
TEST(Frame, LeverTipMovesWithTheTiltMode) {
    for (bool smooth : {false, true}) {
        Canvas c(1400, 735);
        c.shell.params[5] = smooth;
        c.draw();
        const Rgb tip = {244, 243, 239};
        EXPECT_TRUE(near(c.panelAt(1400, smooth ? 162 : 102), tip)) << smooth;
        EXPECT_TRUE(near(c.panelAt(1400, smooth ? 100 : 164), canvas::FACE)) << smooth;
    }
}

// Hover and active take the control ids used by the hit tests: 1 Tilt, 30 the lever, 40 F1, 50
// LEVEL, with -1 for none. The Tilt ring is probed 33.6 units above its centre at 580, 132.
TEST(Frame, HighlightsFollowHoverAndDrag) {
    Canvas c(1400, 735);
    c.draw();
    EXPECT_TRUE(near(c.panelAt(580, 132 - 33.6), canvas::FACE));
    EXPECT_TRUE(near(c.panelAt(1400, 92), canvas::FACE));
    EXPECT_TRUE(near(c.lowerAt(760, 34), BAR));

    c.g.hover = 1;
    c.draw();
    EXPECT_TRUE(near(c.panelAt(580, 132 - 33.6), GOLD));
    // Moving the hover to the lever must also clear the Tilt ring, which the next probe checks.
    c.g.hover = 30;
    c.draw();
    EXPECT_TRUE(near(c.panelAt(1400, 92), GOLD));
    EXPECT_TRUE(near(c.panelAt(580, 132 - 33.6), canvas::FACE));
    c.g.hover = 40;
    c.draw();
    // F1's highlight is probed 19 units above its centre at panel y 160.
    EXPECT_TRUE(near(c.panelAt(920, 160 - 19), GOLD));
    c.g.hover = -1;
    // A dragged LEVEL knob is probed 28 units above its centre at lower-area y 62, and it shows a
    // brighter yellow than the gold hover ring.
    c.g.active = 50;
    c.draw();
    EXPECT_TRUE(near(c.lowerAt(760, 34), {255, 211, 77}));
}

TEST(Frame, TiltPointerPointsUpAtZeroAndTurnsAwayAtFullBright) {
    Canvas c(1400, 735);
    c.draw();
    // At tilt 0 the pointer reaches panel y 115, 17 units above the centre at 132.
    EXPECT_TRUE(near(c.panelAt(580, 115), POINTER));
    c.shell.params[0] = 3; // -135 degrees: down to the left
    c.draw();
    EXPECT_TRUE(near(c.panelAt(580, 115), canvas::FACE));
    // Twelve units along each axis is about 17 (12 * 1.414) along the diagonal, the same reach as
    // at zero, turned 135 degrees to the lower left.
    EXPECT_TRUE(near(c.panelAt(580 - 12, 132 + 12), POINTER));
}

TEST(Texts, PointerAnglesFollowTheTable) {
    struct Case {
        int knob, param;
        double value;
        bool smooth;
        double angle;
    };
    const Case cases[] = {
        {0, 1, 0, false, -135},   {0, 1, 3, false, 0},          {0, 1, 6, false, 135},
        {0, 1, 5.5, false, 135},  {0, 1, 2.5, false, -45},      {1, 0, 3, false, -135},
        {1, 0, -3, false, 135},   {1, 0, 1.4, false, -45},      {1, 0, 1.4, true, -63},
        {2, 2, -1, false, -150},  {2, 2, 1, false, 150},        {3, 6, 80, false, -150},
        {3, 6, 4000, false, 150}, {3, 6, 847.13, false, 30.97},
    };
    for (const Case& c : cases) {
        fake::Shell s;
        s.params[5] = c.smooth;
        s.params[c.param] = c.value;
        EXPECT_NEAR(zlgui::pointerAngle(frameOf(s), c.knob), c.angle, 0.005)
            << c.knob << " " << c.value;
    }
}

// A smooth value of 0.5 or more shows the tilt with two decimals; below that it shows as a whole
// signed number, so 1.4 reads +1 in steps and +1.40 when smooth. A small negative tilt reads +0 or
// +0.00, and "+ slope" appears only with a filter on.
TEST(Texts, StatusLineSpellsOutTheSetting) {
    struct Case {
        double bass, tilt, smooth, filter, slope;
        const char* text;
    };
    const Case cases[] = {
        {3, 0, 0, 0, 0, "BASS 0 dB \xC2\xB7 TILT +0 \xC2\xB7 no filter"},
        {0, 1.5, 1, 2, 1, "BASS step 300 Hz \xC2\xB7 TILT +1.50 \xC2\xB7 filter 2 + slope"},
        {3, 0, 0, 0, 1, "BASS 0 dB \xC2\xB7 TILT +0 \xC2\xB7 no filter"},
        {3, 1.4, 0, 1, 0, "BASS 0 dB \xC2\xB7 TILT +1 \xC2\xB7 filter 1"},
        {3, 1.4, 1, 1, 1, "BASS 0 dB \xC2\xB7 TILT +1.40 \xC2\xB7 filter 1 + slope"},
        {5.5, -2, 0, 1.6, 0, "BASS lift +9 dB \xC2\xB7 TILT -2 \xC2\xB7 filter 2"},
        {1, -0.3, 0, 0, 0, "BASS step 170 Hz \xC2\xB7 TILT +0 \xC2\xB7 no filter"},
        {-1, -3, 1, 0.4, 1, "BASS step 300 Hz \xC2\xB7 TILT -3.00 \xC2\xB7 no filter"},
        {9, 0, 0, 0, 0, "BASS lift +9 dB \xC2\xB7 TILT +0 \xC2\xB7 no filter"},
        {3, -0.001, 1, 0, 0, "BASS 0 dB \xC2\xB7 TILT +0.00 \xC2\xB7 no filter"},
        // Unrounded switch values show the step the plug-in plays.
        {2.5, 0, 0.5, 0.5, 0.5, "BASS step 100 Hz \xC2\xB7 TILT +0.00 \xC2\xB7 no filter"},
        {2.6, 0, 0.49, 1.5, 0.5, "BASS 0 dB \xC2\xB7 TILT +0 \xC2\xB7 filter 2 + slope"},
        {0.85, 0, 0, 0.67, 0.49, "BASS step 300 Hz \xC2\xB7 TILT +0 \xC2\xB7 filter 1"},
    };
    for (const Case& c : cases) {
        fake::Shell s;
        s.params[1] = c.bass;
        s.params[0] = c.tilt;
        s.params[5] = c.smooth;
        s.params[3] = c.filter;
        s.params[4] = c.slope;
        EXPECT_EQ(zlgui::statusLine(frameOf(s)), c.text);
    }
}

TEST(Texts, MeterAndPivotTexts) {
    struct Meter {
        double v;
        const char* text;
    };
    const Meter meters[] = {{0, "\xE2\x80\x93"}, {0.0009, "\xE2\x80\x93"}, {0.001, "0 %"},
                            {0.5, "50 %"},       {0.75, "75 %"},           {1.1, "110 %"},
                            {2.0, "120 %"}};
    // Levels under 0.001 all give the same placeholder text, and from 0.001 on a whole percentage.
    // A level of 1.1 still reads 110 %, but 2.0 reads 120 %, so the text stops at 120.
    for (const Meter& m : meters) EXPECT_EQ(zlgui::meterText(m.v), m.text) << m.v;

    struct Pivot {
        double hz;
        const char* text;
    };
    // From 999.5 Hz on the hertz would read 1000: kilohertz, as the host's text.
    const Pivot pivots[] = {{847.13, "pivot 847 Hz"},  {999.49, "pivot 999 Hz"},
                            {999.5, "pivot 1.00 kHz"}, {999.6, "pivot 1.00 kHz"},
                            {1000, "pivot 1.00 kHz"},  {4000, "pivot 4.00 kHz"},
                            {80, "pivot 80 Hz"}};
    for (const Pivot& p : pivots) EXPECT_EQ(zlgui::pivotText(p.hz), p.text) << p.hz;

    // A value that shows as zero reads "+0", never "-0".
    struct Knob {
        // A plain function pointer lets levelText and outputText share one table of cases.
        std::string (*text)(double);
        double db;
        const char* shown;
    };
    // levelText rounds to whole decibels, with -0.5 still reading +0 and -0.6 reading -1.
    // outputText keeps one decimal, so -0.04 reads +0.0 and -0.06 reads -0.1.
    const Knob knobs[] = {
        {zlgui::levelText, -10, "-10 dB re 0.5 V"}, {zlgui::levelText, -0.4, "+0 dB re 0.5 V"},
        {zlgui::levelText, -0.0, "+0 dB re 0.5 V"}, {zlgui::levelText, -0.5, "+0 dB re 0.5 V"},
        {zlgui::levelText, -0.6, "-1 dB re 0.5 V"}, {zlgui::levelText, 10, "+10 dB re 0.5 V"},
        {zlgui::outputText, 0, "+0.0 dB"},          {zlgui::outputText, -0.04, "+0.0 dB"},
        {zlgui::outputText, -0.06, "-0.1 dB"},      {zlgui::outputText, -24, "-24.0 dB"}};
    for (const Knob& k : knobs) EXPECT_EQ(k.text(k.db), k.shown) << k.db;
}

// Inside a host that set a comma locale the editor's numbers keep their point.
TEST(Texts, KeepThePointUnderACommaLocale) {
    comma::Scope locale;
    // ok reports whether a comma locale could be set; without one the checks below would only
    // repeat the others, so the test is skipped.
    if (!locale.ok) GTEST_SKIP() << "no comma locale";
    fake::Shell s;
    s.params[5] = 1;
    s.params[0] = 1.5;
    // Each of the three texts carries a decimal point, so a comma in any of them would show the
    // locale reaching the formatting.
    EXPECT_EQ(zlgui::statusLine(frameOf(s)), "BASS 0 dB \xC2\xB7 TILT +1.50 \xC2\xB7 no filter");
    EXPECT_EQ(zlgui::pivotText(1200), "pivot 1.20 kHz");
    EXPECT_EQ(zlgui::outputText(-1.5), "-1.5 dB");
}

// LEVEL spans -30..10 with default -10, and OUTPUT spans -24..24 with default 0. Both defaults sit
// in the middle of their ranges, so both pointers start straight up, 12 lower-area units above
// their centres at y 62.
TEST(Frame, SmallKnobsPointStraightUpAtTheirDefaults) {
    Canvas c(1400, 735);
    c.draw();
    const Rgb pointer = {242, 242, 238};
    EXPECT_TRUE(near(c.lowerAt(760, 62 - 12), pointer));
    EXPECT_TRUE(near(c.lowerAt(1120, 62 - 12), pointer));
    c.shell.params[7] = -30; // -150 degrees
    c.shell.params[8] = 24;  // +150 degrees
    c.draw();
    // Once LEVEL has turned, the old tip place no longer shows the pointer colour.
    EXPECT_TRUE(near(c.lowerAt(760, 62 - 12), {12, 12, 12}));
    // At -150 degrees a reach of 12 moves 12 * sin 150 = 6 sideways and 12 * cos 150 = -10.4
    // vertically, so the tip sits 6 left of and 10.4 below the centre; +150 mirrors it to the
    // right.
    EXPECT_TRUE(near(c.lowerAt(760 - 6, 62 + 10.4), pointer));
    EXPECT_TRUE(near(c.lowerAt(1120 + 6, 62 + 10.4), pointer));
}

} // namespace

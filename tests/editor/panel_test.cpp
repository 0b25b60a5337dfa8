// The embedded front-panel picture: its format, and that what the editor's
// overlays cover really is where the layout tables put it.
#include <cstdlib>
#include <gtest/gtest.h>
#include <stb_image.h>

#include "editor/layout.h"
#include "editor/panel/panel_jpg.h"

namespace {

// First start-of-frame marker of the JPEG stream, or 0 when none.
int firstFrameMarker(const unsigned char* p, unsigned int n) {
    // The walk starts past the two-byte start-of-image marker, which the test checks on its own.
    unsigned int i = 2; // after SOI
    // Each step needs the 0xFF marker byte, its code and two length bytes inside the buffer; any
    // other byte, or a short buffer, ends the walk with 0.
    while (i + 4 <= n && p[i] == 0xFF) {
        const int m = p[i + 1];
        // Codes 0xC0 to 0xCF are JPEG frame headers, except 0xC4, 0xC8 and 0xCC, which share that
        // range for other segments.
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof) return m;
        if (m == 0xDA) return 0; // scan data before any frame header
        // The big-endian segment length counts its own two bytes but not the marker, hence the
        // extra 2.
        i += 2 + (p[i + 2] << 8 | p[i + 3]);
    }
    return 0;
}

TEST(PanelPicture, IsA1600x240BaselineJpegWithThreeComponents) {
    ASSERT_GT(ZLPANEL_JPG_LEN, 4u);
    EXPECT_EQ(ZLPANEL_JPG[0], 0xFF);
    EXPECT_EQ(ZLPANEL_JPG[1], 0xD8);
    // 0xC0 is the baseline frame header, so a progressive or otherwise coded picture fails here
    // even if it decodes.
    EXPECT_EQ(firstFrameMarker(ZLPANEL_JPG, ZLPANEL_JPG_LEN), 0xC0);
    int w = 0, h = 0, comp = 0;
    ASSERT_TRUE(stbi_info_from_memory(ZLPANEL_JPG, int(ZLPANEL_JPG_LEN), &w, &h, &comp));
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(comp, 3);
}

TEST(PanelPicture, OverlayPlacesShowTheirParts) {
    int w = 0, h = 0, comp = 0;
    // Asking for three channels fixes the pixel stride at 3, whatever comp reports.
    unsigned char* px = stbi_load_from_memory(ZLPANEL_JPG, int(ZLPANEL_JPG_LEN), &w, &h, &comp, 3);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, 1600);
    ASSERT_EQ(h, 240);

    struct Case {
        const char* what;
        double x, y;
        int r, g, b;
    };
    const Case cases[] = {
        {"frame left", 2, 120, 90, 86, 77},
        {"frame top", 800, 1, 90, 86, 77},
        {"face in the lever field", zlgui::LEVER_X, zlgui::LEVER_Y, 184, 180, 169},
        {"face above the name", 150, 45, 184, 180, 169},
        {"Bass cap", ZLKNOB[0].cx, ZLKNOB[0].cy, 64, 61, 54},
        {"Tilt cap", ZLKNOB[1].cx, ZLKNOB[1].cy, 64, 61, 54},
        {"Balance cap", ZLKNOB[2].cx, ZLKNOB[2].cy, 64, 61, 54},
        {"pivot cap", ZLKNOB[3].cx, ZLKNOB[3].cy, 64, 61, 54},
        {"F1 LED", ZLBTN[0].cx, zlgui::LED_Y, 89, 37, 26},
        {"F2 LED", ZLBTN[1].cx, zlgui::LED_Y, 89, 37, 26},
        {"SLOPE LED", ZLBTN[2].cx, zlgui::LED_Y, 89, 37, 26},
        {"F1 button face", ZLBTN[0].cx, ZLBTN[0].cy, 92, 88, 80},
        {"SLOPE button face", ZLBTN[2].cx, ZLBTN[2].cy, 92, 88, 80},
        {"gold rule", 1150, 120, 150, 118, 58},
    };
    for (const Case& c : cases) {
        // Pixels are row-major at three bytes each, and the coordinates are truncated to whole
        // pixels.
        const unsigned char* p = px + (int(c.y) * w + int(c.x)) * 3;
        const int want[3] = {c.r, c.g, c.b};
        // A tolerance of 12 per channel absorbs the JPEG's lossy colour error.
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::abs(p[k] - want[k]), 12)
                << c.what << " at (" << c.x << ", " << c.y << ") component " << k;
    }
    stbi_image_free(px);
}

} // namespace

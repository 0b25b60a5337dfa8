// Draws the front-panel picture, PANEL_W x PANEL_H, and writes it as a baseline JPEG.
// Knob, button, LED and lever positions come from the editor's layout tables,
// so the picture always lies under the overlays the editor draws on it.
//
//   make_panel OUT.jpg
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <stb_image_write.h>
#include <vector>

#include "editor/panel/draw.h"

namespace panel {

constexpr int W = static_cast<int>(zlgui::PANEL_W), H = static_cast<int>(zlgui::PANEL_H);
constexpr int FRAME = 4;

constexpr Rgb FRAME_C{90, 86, 77};
constexpr Rgb FACE_C{184, 180, 169};
constexpr Rgb GOLD_TICK{198, 146, 20};
constexpr Rgb GOLD_RULE{150, 118, 58};

// A small deterministic generator, so the picture is the same on every run.
struct Noise {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    double next() { // uniform in [-1, 1)
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return double(s >> 11) / double(1ull << 52) - 1.0;
    }
};

// ---- Face and frame, written as pixels ----

// Brushed metal: vertical grain from per-column streaks that drift slowly
// down the panel, a few longer scratches, a faint sheen and a grain of dither.
void paintFace(cairo_surface_t* img) {
    Noise n;
    std::vector<double> top(W), bottom(W), lift(W * H, 0.0);
    for (int x = 0; x < W; ++x) {
        top[x] = 1.5 * n.next();
        bottom[x] = 1.5 * n.next();
    }
    for (int k = 0; k < 900; ++k) {
        const int x = int((n.next() + 1) * 0.5 * W) % W;
        const int y0 = int((n.next() + 1) * 0.5 * H) % H;
        const int len = 30 + int((n.next() + 1) * 80);
        const double amp = 1.6 * n.next();
        for (int y = y0; y < y0 + len && y < H; ++y) lift[y * W + x] += amp;
    }
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        const double t = double(y) / (H - 1);
        for (int x = 0; x < W; ++x) {
            const bool frame = x < FRAME || y < FRAME || x >= W - FRAME || y >= H - FRAME;
            double r = FRAME_C.r, g = FRAME_C.g, b = FRAME_C.b;
            if (!frame) {
                const double u = double(x) / (W - 1);
                const double sheen = 2.5 * std::cos((u - 0.35) * 2.2 * PI) * 0.5 + 2.0 * (0.5 - t);
                const double v =
                    top[x] * (1 - t) + bottom[x] * t + lift[y * W + x] + sheen + 0.5 * n.next();
                r = FACE_C.r + v;
                g = FACE_C.g + v;
                b = FACE_C.b + v * 0.95;
            } else if (x == 0 || y == 0 || x == W - 1 || y == H - 1) {
                r -= 14, g -= 14, b -= 13; // outer edge of the frame
            }
            auto q = [](double c) {
                return uint32_t(std::lround(std::fmin(255, std::fmax(0, c))));
            };
            row[x] = 0xFF000000u | q(r) << 16 | q(g) << 8 | q(b);
        }
    }
    cairo_surface_mark_dirty(img);
}

// Bevel where the face plate meets the frame: lit from above.
void drawBevel(cairo_t* cr) {
    const double in = FRAME + 0.5;
    cairo_set_line_width(cr, 1);
    rgb(cr, {214, 211, 201}, 0.8);
    cairo_move_to(cr, in, H - in);
    cairo_line_to(cr, in, in);
    cairo_line_to(cr, W - in, in);
    cairo_stroke(cr);
    rgb(cr, {128, 124, 114}, 0.7);
    cairo_move_to(cr, W - in, in);
    cairo_line_to(cr, W - in, H - in);
    cairo_line_to(cr, in, H - in);
    cairo_stroke(cr);
}

// ---- Engraved lines ----

void hRule(cairo_t* cr, double y) {
    cairo_set_line_width(cr, 1);
    rgb(cr, {146, 142, 132});
    cairo_move_to(cr, FRAME + 1, y + 0.5);
    cairo_line_to(cr, W - FRAME - 1, y + 0.5);
    cairo_stroke(cr);
    rgb(cr, {206, 203, 193}, 0.9);
    cairo_move_to(cr, FRAME + 1, y + 1.5);
    cairo_line_to(cr, W - FRAME - 1, y + 1.5);
    cairo_stroke(cr);
}

// A vertical rule covering pixel columns x - 1 .. x + 1 of width 3, or x - 1 .. x of width 2.
void vRule(cairo_t* cr, double x, double y0, double y1, double width, Rgb c, Rgb lit, Rgb shade) {
    const double left = x - 1;
    rgb(cr, c);
    cairo_rectangle(cr, left, y0, width, y1 - y0);
    cairo_fill(cr);
    rgb(cr, lit, 0.7);
    cairo_rectangle(cr, left - 1, y0, 1, y1 - y0);
    cairo_fill(cr);
    rgb(cr, shade, 0.7);
    cairo_rectangle(cr, left + width, y0, 1, y1 - y0);
    cairo_fill(cr);
}

// ---- The panel ----

void drawPanel(cairo_t* cr) {
    drawBevel(cr);
    hRule(cr, 30);
    hRule(cr, 209);
    for (double x : {16.0, W - 16.0})
        for (double y : {16.0, H - 16.0}) screw(cr, x, y);

    // Name block.
    font(cr, sizeForCaps(cr, 20, true), true);
    text(cr, "ZOLVANE 34", 150, 95, {24, 23, 21}, 1.5, true);
    font(cr, 10.5, false);
    label(cr, "tone section \u00b7 tilt", 150, 120, MID);
    label(cr, "circuit model after the", 150, 141, MID);
    label(cr, "Quad 34 preamplifier", 150, 157, MID);
    label(cr, "own design", 150, 185.5, MID);
    vRule(cr, 268, 44, 195, 2, {74, 71, 64}, {150, 146, 136}, {214, 211, 201});

    // Headings over their controls.
    font(cr, sizeForCaps(cr, 9, true), true);
    const struct {
        const char* s;
        double x;
    } heads[] = {
        {"BASS", ZLKNOB[zlgui::KNOB_BASS].cx},        {"TILT", ZLKNOB[zlgui::KNOB_TILT].cx},
        {"BALANCE", ZLKNOB[zlgui::KNOB_BALANCE].cx},  {"FILTER", ZLBTN[zlgui::BTN_F2].cx},
        {"TILT PIVOT", ZLKNOB[zlgui::KNOB_PIVOT].cx}, {"TILT", zlgui::LEVER_X}};
    for (const auto& h : heads) text(cr, h.s, h.x, 60, INK, 1.4, true);

    // Knob scales, then caps over their shadows.
    font(cr, 10.5, true);
    for (int32_t i = 0; i < BASS_COUNT; ++i)
        scaleMark(cr, ZLKNOB[zlgui::KNOB_BASS], zlgui::positionAngle(i, BASS_COUNT),
                  BASS_POSITIONS[i].scale);
    // The tilt's positions are marked with their size, the sign left to the captions.
    const ParamDesc& tilt = PD[P_TILT];
    const int32_t tiltPositions = whole_positions(tilt);
    for (int32_t i = 0; i < tiltPositions; ++i) {
        char mark[16];
        std::snprintf(mark, sizeof mark, "%.0f", std::fabs(tilt.max - i));
        scaleMark(cr, ZLKNOB[zlgui::KNOB_TILT], zlgui::positionAngle(i, tiltPositions), mark);
    }
    const zlgui::KnobPos& balance = ZLKNOB[zlgui::KNOB_BALANCE];
    for (int i = 0; i < 11; ++i) scaleMark(cr, balance, zlgui::dialAngle(i), nullptr);
    scaleMark(cr, balance, zlgui::dialAngle(0), "L");
    scaleMark(cr, balance, zlgui::dialAngle(10), "R");
    const ParamDesc& pivot = PD[P_PIVOT];
    const auto pivotDeg = [&](double hz) {
        return zlgui::dialAngle(zlgui::dialOfValue(pivot, hz));
    };
    for (double hz : {pivot.min, 200.0, 500.0, 1000.0, 2000.0, pivot.max}) {
        char mark[16];
        if (hz < 1000)
            std::snprintf(mark, sizeof mark, "%.0f", hz);
        else
            std::snprintf(mark, sizeof mark, "%.0fk", hz / 1000);
        scaleMark(cr, ZLKNOB[zlgui::KNOB_PIVOT], pivotDeg(hz), mark);
    }
    scaleMark(cr, ZLKNOB[zlgui::KNOB_PIVOT], pivotDeg(NATURAL_PIVOT), nullptr, GOLD_TICK, 2.4);
    for (const auto& k : ZLKNOB) knobCap(cr, k);

    // Captions along the bottom.
    font(cr, 10, false);
    const struct {
        const char* s;
        double x;
    } caps[] = {{"STEP Hz", 330},
                {"LIFT dB", 430},
                {"bright", 527},
                {"warm", 632},
                {"6 dB/oct \u00b7 SLOPE 12 dB/oct", 960},
                {"Hz \u00b7 gold = original", ZLKNOB[zlgui::KNOB_PIVOT].cx}};
    for (const auto& c : caps) label(cr, c.s, c.x, 205, MID);

    // Filter group.
    const char* names[zlgui::N_BTNS] = {"F1", "F2", "SLOPE"};
    for (int i = 0; i < zlgui::N_BTNS; ++i) {
        font(cr, sizeForCaps(cr, 9, true), true);
        text(cr, names[i], ZLBTN[i].cx, 89, INK, 1.0, true);
        led(cr, ZLBTN[i].cx, zlgui::LED_Y);
        button(cr, ZLBTN[i]);
    }
    vRule(cr, 1150, 43, 196, 3, GOLD_RULE, {186, 152, 84}, {214, 211, 201});

    // Lever field: only its two positions; the editor draws the lever.
    font(cr, 10.5, false);
    labelMid(cr, "steps", zlgui::LEVER_X, 85, MID);
    labelMid(cr, "smooth", zlgui::LEVER_X, 185, MID);

    // Stereo note.
    font(cr, sizeForCaps(cr, 8, true), true);
    text(cr, "STEREO", 1520, 115, DARK, 1.4, true);
    font(cr, 9.5, false);
    label(cr, "one control set", 1520, 134, MID);
    label(cr, "for both channels", 1520, 145, MID);
}

bool writeJpeg(cairo_surface_t* img, const char* path) {
    cairo_surface_flush(img);
    const unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    std::vector<unsigned char> rgb(size_t(W) * H * 3);
    for (int y = 0; y < H; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < W; ++x) {
            unsigned char* o = &rgb[(size_t(y) * W + x) * 3];
            o[0] = (row[x] >> 16) & 0xFF;
            o[1] = (row[x] >> 8) & 0xFF;
            o[2] = row[x] & 0xFF;
        }
    }
    // Above 90 stb keeps full-resolution chroma: crisp red LEDs and gold ticks.
    return stbi_write_jpg(path, W, H, 3, rgb.data(), 92) != 0;
}

} // namespace panel

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.jpg\n", argv[0]);
        return 2;
    }
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, panel::W, panel::H);
    panel::paintFace(img);
    cairo_t* cr = cairo_create(img);
    panel::drawPanel(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    const bool written = ok && panel::writeJpeg(img, argv[1]);
    cairo_surface_destroy(img);
    // Release the font caches, so that a leak checker sees a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    if (!written) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

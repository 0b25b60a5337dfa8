/*
 * Gives tests a zlgui::Gui that draws into an in-memory RGB24 cairo image instead of a window,
 * bound to a fake shell, so they can render frames and read back pixel colours. A Canvas sets the
 * gui's size and surface, optionally adds a flat panel picture, draws through presentFrame, and
 * probes pixels in panel or lower-area units.
 */
#pragma once
// An editor object drawing into an RGB24 image instead of a window, with a
// plain stand-in for the panel picture and pixel probes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "editor/gui.h"
#include "tests/editor/fake_shell.h"
#include "tests/editor/font_reset.h"

namespace canvas {

struct Rgb {
    int r, g, b;
};

inline constexpr Rgb FACE = {184, 180, 169}; // the stand-in panel's colour

// The panel picture is 1600 by 240, the width panelAt divides by.
inline cairo_surface_t* plainPanel(Rgb c = FACE) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1600, 240);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

struct Canvas {
    zlgui::Gui g;
    fake::Shell shell;

    Canvas(int w, int h, bool withPanel = true) {
        shell.bind(g);
        g.w = w;
        g.h = h;
        g.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        if (withPanel) g.panel = plainPanel();
    }
    ~Canvas() {
        if (g.surface) cairo_surface_destroy(g.surface);
    }

    void draw() { zlgui::presentFrame(g); }

    Rgb at(double x, double y) const {
        // Flushing first makes pending drawing reach the bytes read below.
        cairo_surface_flush(g.surface);
        const unsigned char* data = cairo_image_surface_get_data(g.surface);
        const int stride = cairo_image_surface_get_stride(g.surface);
        uint32_t px;
        // An RGB24 pixel is one native-endian 32-bit word holding red, green and blue in bits
        // 16..23, 8..15 and 0..7. Coordinates are truncated.
        std::memcpy(&px, data + static_cast<int>(y) * stride + 4 * static_cast<int>(x), 4);
        return {int(px >> 16 & 255), int(px >> 8 & 255), int(px & 255)};
    }
    // Pixel under panel point (u, v) and lower-area point (p, q).
    Rgb panelAt(double u, double v) const { return at(u * g.w / 1600.0, v * g.w / 1600.0); }
    // The lower area starts below the panel's 240 units scaled by w/1600, and its own units scale
    // by w/1200: with w = 800, lower point (600, 10) is pixel (400, 126).
    Rgb lowerAt(double p, double q) const {
        return at(p * g.w / 1200.0, 240.0 * g.w / 1600.0 + q * g.w / 1200.0);
    }
};

// Passes when each channel differs by at most tol.
inline ::testing::AssertionResult near(Rgb got, Rgb want, int tol = 2) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol &&
        std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << ") want (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}

} // namespace canvas

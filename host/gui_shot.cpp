/*
 * Captures an X window as a PNG. It reads the window's pixels with XGetImage, rebuilds each one in
 * cairo's RGB24 layout from the image's channel masks, and streams the encoded PNG through
 * writeAll into an OutputFile.
 */
#include "host/gui_shot.h"

#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>

namespace {

// Bits of one colour channel under mask, scaled to 0..255.
uint32_t channel(unsigned long pixel, unsigned long mask) {
    // A zero mask gives 0. Otherwise the mask is shifted down to its lowest set bit. For a mask of
    // 0xF800, shift is 11 and mask becomes 0x1F; a value of 31 maps to 255 and 16 maps to 131.
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask & 1)) mask >>= 1, ++shift;
    const unsigned long v = (pixel >> shift) & mask;
    return static_cast<uint32_t>(v * 255 / mask);
}

cairo_status_t toOutput(void* out, const unsigned char* data, unsigned int n) {
    return zh::writeAll(*static_cast<zh::OutputFile*>(out), data, n) ? CAIRO_STATUS_SUCCESS
                                                                     : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

bool saveWindowPng(Display* dpy, Window win, zh::OutputFile& out, std::string& err) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, win, &attrs)) {
        err = "cannot read the window's attributes";
        return false;
    }
    XImage* img = XGetImage(dpy, win, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!img) {
        err = "cannot capture the window";
        return false;
    }
    cairo_surface_t* png =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, attrs.width, attrs.height);
    // The surface is flushed before its data is written directly and marked dirty afterwards, as
    // cairo requires.
    cairo_surface_flush(png);
    unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    for (int y = 0; y < attrs.height; ++y) {
        // Rows are addressed by stride, which may be more than width * 4 bytes.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < attrs.width; ++x) {
            const unsigned long px = XGetPixel(img, x, y);
            // RGB24 keeps red in bits 16 to 23 of each 32-bit pixel and ignores the top byte.
            row[x] = 0xFF000000u | channel(px, img->red_mask) << 16 |
                     channel(px, img->green_mask) << 8 | channel(px, img->blue_mask);
        }
    }
    cairo_surface_mark_dirty(png);
    XDestroyImage(img);
    const cairo_status_t st = cairo_surface_write_to_png_stream(png, toOutput, &out);
    // The surface is released before the status is checked, so no path leaks it.
    cairo_surface_destroy(png);
    if (st != CAIRO_STATUS_SUCCESS) {
        err = zh::writeFailure(out, cairo_status_to_string(st));
        return false;
    }
    return true;
}

// The editor's window surface: made, sized, painted and dropped.
//
// A frame is drawn in client memory and reaches the connection as one finished
// image. Text drawn on an Xlib surface makes Cairo 1.16 attach a glyph record
// per font to the connection, each holding a reference to Cairo's record of the
// display; closing the display (or finishing its device) frees the glyph records
// without giving those references back, so every instance's connection would
// leave its display record behind.
//
// Cairo sends an image to an Xlib surface through a shared-memory copy of the
// window, cut from a pool eight times its size. A pool made for a copy of 32 MB
// or more has blocks larger than a page; when its address is not aligned to them
// it never counts as empty again, and stays attached, with every page a large
// window touched, for the connection's life. Frames that large go to the window
// with XPutImage.
#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "editor/gui.h"

namespace zlgui {

namespace {

// The smallest frame, in bytes, whose copy would be cut from a pool that Cairo 1.16 never
// gives back.
constexpr size_t KEPT_POOL_FRAME = size_t(1) << 25;

// Whether the window surface's visual holds pixels as an RGB24 image does: 24-bit TrueColor,
// red, green and blue in bits 16-23, 8-15 and 0-7, as on nearly every X server.
bool takesImagePixels(cairo_surface_t* surface) {
    const Visual* v = cairo_xlib_surface_get_visual(surface);
    return v && v->c_class == TrueColor && cairo_xlib_surface_get_depth(surface) == 24 &&
           v->red_mask == 0xff0000 && v->green_mask == 0xff00 && v->blue_mask == 0xff;
}

// Sends a large RGB24 image of the window's size straight to the window; false for a frame
// Cairo sends, or a window whose visual wants the pixels converted.
bool putLargeImage(const Gui& g, cairo_surface_t* image) {
    const int stride = cairo_image_surface_get_stride(image);
    if (size_t(stride) * size_t(g.h) < KEPT_POOL_FRAME) return false;
    if (!g.dpy || !takesImagePixels(g.surface)) return false;
    const uint32_t one = 1;
    const int order = *reinterpret_cast<const unsigned char*>(&one) ? LSBFirst : MSBFirst;
    XImage x{};
    x.width = g.w;
    x.height = g.h;
    x.format = ZPixmap;
    x.data = reinterpret_cast<char*>(cairo_image_surface_get_data(image));
    x.byte_order = order;
    x.bitmap_unit = 32;
    x.bitmap_bit_order = order;
    x.bitmap_pad = 32;
    x.depth = 24;
    x.bytes_per_line = stride;
    x.bits_per_pixel = 32;
    x.red_mask = 0xff0000;
    x.green_mask = 0xff00;
    x.blue_mask = 0xff;
    if (!XInitImage(&x)) return false;
    XPutImage(g.dpy, g.win, DefaultGC(g.dpy, DefaultScreen(g.dpy)), &x, 0, 0, 0, 0, g.w, g.h);
    return true;
}

} // namespace

cairo_surface_t* windowSurface(const Gui& g) {
    return cairo_xlib_surface_create(g.dpy, g.win, DefaultVisual(g.dpy, DefaultScreen(g.dpy)), g.w,
                                     g.h);
}

void resizeSurface(Gui& g) {
    if (g.surface) cairo_xlib_surface_set_size(g.surface, g.w, g.h);
}

void presentFrame(Gui& g) {
    if (!g.surface || cairo_surface_status(g.surface) != CAIRO_STATUS_SUCCESS) return;
    using Surface = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;
    using Context = std::unique_ptr<cairo_t, void (*)(cairo_t*)>;
    Surface frame(cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.w, g.h), cairo_surface_destroy);
    if (cairo_surface_status(frame.get()) != CAIRO_STATUS_SUCCESS) return;
    {
        // A callback may throw from inside drawTo; the context goes either way.
        Context cr(cairo_create(frame.get()), cairo_destroy);
        // Text keeps the display's font settings (hinting, antialiasing), as on the window.
        std::unique_ptr<cairo_font_options_t, void (*)(cairo_font_options_t*)> options(
            cairo_font_options_create(), cairo_font_options_destroy);
        cairo_surface_get_font_options(g.surface, options.get());
        cairo_set_font_options(cr.get(), options.get());
        g.drawTo(cr.get());
    }
    cairo_surface_flush(frame.get());
    if (!putLargeImage(g, frame.get())) {
        Context cr(cairo_create(g.surface), cairo_destroy);
        cairo_set_source_surface(cr.get(), frame.get(), 0, 0);
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr.get());
        cr.reset();
        cairo_surface_flush(g.surface);
    }
    if (g.dpy) XFlush(g.dpy);
}

void dropWindow(Gui& g) {
    if (g.surface) cairo_surface_destroy(g.surface);
    g.surface = nullptr;
    if (g.panelCache) cairo_surface_destroy(g.panelCache);
    g.panelCache = nullptr;
    if (g.win && g.dpy) XDestroyWindow(g.dpy, g.win);
    g.win = 0;
}

} // namespace zlgui

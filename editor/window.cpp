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
// or more has blocks larger than a page and starts on one; attached at an
// address off their boundary (three times in four at 8192 x 8192), it loses its
// first bytes, never counts as empty again, and stays attached, with every page
// a large window touched, for the connection's life. Frames that large go to the
// window with XPutImage, in the pixels of the window's visual.
#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "editor/gui.h"

namespace zlgui {

namespace {

// The smallest frame, in bytes, whose copy could be cut from a pool that Cairo 1.16 never
// gives back; a window of fewer bits a pixel has a smaller copy, sent the same way.
constexpr size_t KEPT_POOL_FRAME = size_t(1) << 25;

// Where a window pixel holds one 8-bit channel of a frame pixel: the channel's bit in the
// frame, the low bits cut off, as Cairo's conversion cuts them, and its bit in the window.
struct Channel {
    int from = 0, cut = 0, to = 0;
};

// The channel under mask, a run of 1 to 8 bits; false for a mask of another form.
bool channelOf(unsigned long mask, int from, Channel& c) {
    if (mask == 0) return false;
    const int to = __builtin_ctzl(mask), bits = __builtin_popcountl(mask);
    if (bits > 8 || (mask >> to) != (1ul << bits) - 1) return false;
    c = {from, 8 - bits, to};
    return true;
}

// How the window's visual holds a pixel; bitsPerPixel 0 for a visual Cairo converts to.
struct WindowPixels {
    int depth = 0, bitsPerPixel = 0;
    Channel red, green, blue;
    uint32_t opaque = 0; // bits of the depth outside the colour masks: alpha, set in full
};

int bitsPerPixel(Display* dpy, int depth) {
    int n = 0, bpp = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(dpy, &n);
    for (int i = 0; i < n; ++i)
        if (formats[i].depth == depth) bpp = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bpp;
}

WindowPixels windowPixels(const Gui& g) {
    WindowPixels px;
    const Visual* v = cairo_xlib_surface_get_visual(g.surface);
    px.depth = cairo_xlib_surface_get_depth(g.surface);
    if (!v || v->c_class != TrueColor) return px;
    if (!channelOf(v->red_mask, 16, px.red) || !channelOf(v->green_mask, 8, px.green) ||
        !channelOf(v->blue_mask, 0, px.blue))
        return px;
    const int bpp = bitsPerPixel(g.dpy, px.depth);
    if (bpp != 16 && bpp != 32) return px;
    px.bitsPerPixel = bpp;
    const uint32_t depthBits = px.depth == 32 ? ~0u : (1u << px.depth) - 1;
    px.opaque = depthBits & ~uint32_t(v->red_mask | v->green_mask | v->blue_mask);
    return px;
}

uint32_t place(uint32_t frame, const Channel& c) {
    return (frame >> c.from & 0xffu) >> c.cut << c.to;
}

// Whether a frame pixel, as it is, is the window's pixel.
bool sameAsFrame(const WindowPixels& px) {
    const auto kept = [](const Channel& c) { return c.cut == 0 && c.to == c.from; };
    return px.bitsPerPixel == 32 && kept(px.red) && kept(px.green) && kept(px.blue) &&
           px.opaque == 0;
}

// Turns the frame's rows, in place, into the window's pixels, each row where it was.
void toWindowPixels(unsigned char* data, int w, int h, size_t stride, const WindowPixels& px) {
    const size_t size = size_t(px.bitsPerPixel / 8);
    for (int y = 0; y < h; ++y) {
        unsigned char* row = data + size_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            uint32_t in;
            std::memcpy(&in, row + 4 * size_t(x), 4);
            const uint32_t out =
                place(in, px.red) | place(in, px.green) | place(in, px.blue) | px.opaque;
            if (size == 4) {
                std::memcpy(row + 4 * size_t(x), &out, 4);
            } else {
                const uint16_t out16 = uint16_t(out);
                std::memcpy(row + 2 * size_t(x), &out16, 2);
            }
        }
    }
}

// Sends a large RGB24 image of the window's size straight to the window, converted to the
// window's pixels; false for a frame Cairo sends, or a visual only Cairo converts to.
bool putLargeImage(const Gui& g, cairo_surface_t* image) {
    const int stride = cairo_image_surface_get_stride(image);
    if (size_t(stride) * size_t(g.h) < KEPT_POOL_FRAME || !g.dpy) return false;
    const WindowPixels px = windowPixels(g);
    if (px.bitsPerPixel == 0) return false;
    const uint32_t one = 1;
    const int order = *reinterpret_cast<const unsigned char*>(&one) ? LSBFirst : MSBFirst;
    const Visual* v = cairo_xlib_surface_get_visual(g.surface);
    XImage x{};
    x.width = g.w;
    x.height = g.h;
    x.format = ZPixmap;
    x.data = reinterpret_cast<char*>(cairo_image_surface_get_data(image));
    x.byte_order = order;
    x.bitmap_unit = 32;
    x.bitmap_bit_order = order;
    x.bitmap_pad = 32;
    x.depth = px.depth;
    x.bytes_per_line = stride;
    x.bits_per_pixel = px.bitsPerPixel;
    x.red_mask = v->red_mask;
    x.green_mask = v->green_mask;
    x.blue_mask = v->blue_mask;
    if (!XInitImage(&x)) return false;
    if (!sameAsFrame(px))
        toWindowPixels(cairo_image_surface_get_data(image), g.w, g.h, size_t(stride), px);
    // A GC of the window's depth, which need not be the screen's.
    GC gc = XCreateGC(g.dpy, g.win, 0, nullptr);
    XPutImage(g.dpy, g.win, gc, &x, 0, 0, 0, 0, g.w, g.h);
    XFreeGC(g.dpy, gc);
    return true;
}

} // namespace

cairo_surface_t* windowSurface(const Gui& g) {
    // The window has its parent's visual, which need not be the screen's default one.
    XWindowAttributes attrs;
    Visual* visual = XGetWindowAttributes(g.dpy, g.win, &attrs)
                         ? attrs.visual
                         : DefaultVisual(g.dpy, DefaultScreen(g.dpy));
    return cairo_xlib_surface_create(g.dpy, g.win, visual, g.w, g.h);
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

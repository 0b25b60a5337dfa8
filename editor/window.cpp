// The editor's window surface: made, sized, painted and dropped.
//
// A frame is drawn in client memory and reaches the connection as one finished
// image. Text drawn on an Xlib surface makes Cairo 1.16 attach a glyph record
// per font to the connection, each holding a reference to Cairo's record of the
// display; closing the display (or finishing its device) frees the glyph records
// without giving those references back, so every instance's connection would
// leave its display record behind.
#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <memory>

#include "editor/gui.h"

namespace zlgui {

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
    Context cr(cairo_create(g.surface), cairo_destroy);
    cairo_set_source_surface(cr.get(), frame.get(), 0, 0);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    cr.reset();
    cairo_surface_flush(g.surface);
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

// The editor window's pixels, read back from the server, are the frame the editor draws, as
// Cairo converts it to the window's pixels: under a parent of the screen's default visual and
// of a 32-bit visual with alpha, on displays of 24 and 16 bits, at a normal size and at one
// whose frame is 32 MB or more, which skips Cairo's shared memory.
#include "tests/gui/editor_host.h"
#include "tests/gui/own_display.h"

#include <cairo-xlib.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using Surface = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

// A mapped top-level window of a 32-bit TrueColor visual, drawn into a copy of its own as the
// host's other windows are; 0 when the display offers no such visual.
Window argbParent(Display* dpy, unsigned w, unsigned h) {
    XVisualInfo vi;
    if (!XMatchVisualInfo(dpy, DefaultScreen(dpy), 32, TrueColor, &vi)) return 0;
    XSetWindowAttributes a{};
    // Freed with the host's connection: the editor's window takes its parent's colormap.
    a.colormap = XCreateColormap(dpy, DefaultRootWindow(dpy), vi.visual, AllocNone);
    const Window win = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, 32, InputOutput,
                                     vi.visual, CWColormap | CWBorderPixel | CWBackPixel, &a);
    // Read back past the screen's edges from that copy: the test's Xvfb has the extension.
    XCompositeRedirectWindow(dpy, win, CompositeRedirectAutomatic);
    XMapWindow(dpy, win);
    XSync(dpy, False);
    return win;
}

// The frame the editor draws now, in client memory as presentFrame draws it, converted by
// Cairo to the image format of a window of the given depth.
Surface frameAsWindowPixels(EditorHost& h, int depth) {
    const zlgui::Gui& g = *h.editor();
    Surface frame(cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.w, g.h), cairo_surface_destroy);
    {
        kmx::Guard trap;
        std::lock_guard lock(h.p->guiMutex);
        cairo_t* cr = cairo_create(frame.get());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_surface_get_font_options(g.surface, options);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        h.editor()->drawTo(cr);
        cairo_destroy(cr);
    }
    const cairo_format_t format = depth == 16   ? CAIRO_FORMAT_RGB16_565
                                  : depth == 32 ? CAIRO_FORMAT_ARGB32
                                                : CAIRO_FORMAT_RGB24;
    Surface converted(cairo_image_surface_create(format, g.w, g.h), cairo_surface_destroy);
    cairo_t* cr = cairo_create(converted.get());
    cairo_set_source_surface(cr, frame.get(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(converted.get());
    return converted;
}

struct Case {
    const char* screen; // of the test's own display
    bool argb;          // the parent's visual: 32 bits with alpha, or the screen's default
    unsigned w, h;
};

TEST(Pixels, TheWindowHoldsTheFrameInItsVisualsPixels) {
    // 4096 x 2160 takes a frame of 35 MB.
    const Case cases[] = {
        {"1920x1200x24", false, 1000, 525}, {"1920x1200x24", false, 4096, 2160},
        {"1920x1200x24", true, 1000, 525},  {"1920x1200x24", true, 4096, 2160},
        {"1920x1200x16", false, 1000, 525}, {"1920x1200x16", false, 4096, 2160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.screen << (c.argb ? ", ARGB parent, " : ", ") << c.w << " x " << c.h);
        const OwnDisplay display(c.screen);
        ASSERT_FALSE(display.name.empty());
        EditorHost h;
        if (!c.argb) {
            h.open(c.w, c.h);
        } else {
            ASSERT_TRUE(createEditor(h.in));
            ASSERT_TRUE(h.gui().set_size(h.in.plugin, c.w, c.h));
            h.parent = argbParent(h.dpy, c.w, c.h);
            ASSERT_NE(h.parent, 0u) << "the display offers no 32-bit TrueColor visual";
            const clap_window win = x11(h.parent);
            ASSERT_TRUE(h.gui().set_parent(h.in.plugin, &win));
            ASSERT_TRUE(h.gui().show(h.in.plugin));
            h.tick(2);
        }
        XWindowAttributes attrs;
        ASSERT_TRUE(XGetWindowAttributes(h.dpy, h.child(), &attrs));
        ASSERT_EQ(attrs.depth, c.argb ? 32 : DefaultDepth(h.dpy, DefaultScreen(h.dpy)));
        const Surface want = frameAsWindowPixels(h, attrs.depth);
        XImage* got = XGetImage(h.dpy, h.child(), 0, 0, c.w, c.h, AllPlanes, ZPixmap);
        ASSERT_NE(got, nullptr);
        const unsigned char* data = cairo_image_surface_get_data(want.get());
        const int stride = cairo_image_surface_get_stride(want.get());
        const unsigned long bits = attrs.depth == 32 ? ~0ul : (1ul << attrs.depth) - 1;
        long wrong = 0;
        for (unsigned y = 0; y < c.h; ++y) {
            for (unsigned x = 0; x < c.w; ++x) {
                unsigned long px;
                if (attrs.depth == 16) {
                    uint16_t v;
                    std::memcpy(&v, data + size_t(y) * stride + 2 * x, 2);
                    px = v;
                } else {
                    uint32_t v;
                    std::memcpy(&v, data + size_t(y) * stride + 4 * x, 4);
                    px = v;
                }
                const unsigned long window = XGetPixel(got, int(x), int(y)) & bits;
                if (window != (px & bits) && wrong++ == 0)
                    ADD_FAILURE() << "first of the pixels that differ: (" << x << ", " << y
                                  << "), window " << std::hex << window << ", frame "
                                  << (px & bits);
            }
        }
        XDestroyImage(got);
        EXPECT_EQ(wrong, 0) << "of " << c.w * c.h << " pixels";
        EXPECT_EQ(hostErrorCount, 0);
    }
}

} // namespace

// clap.gui: one editor per instance, an X11 child window of the host's window.
//
// Every call that changes the editor object, the X connection or the stored
// size follows one bracket: enter the X error trap, lock guiMutex, work,
// synchronise the connection (on every return), unlock, leave the trap. Host
// calls (timers, flush requests) are made with none of our locks held.
#include "plugin/gui_ext.h"
#include "editor/gui.h"
#include "editor/panel/panel_jpg.h"
#include "editor/size.h"
#include "editor/xtrap.h"

#include <X11/Xlib.h>
#include <malloc.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

using zlgui::DESIGN_H;
using zlgui::DESIGN_W;
using zlgui::MAX_W;
using zlgui::MIN_W;
// Button press and release, leave window, pointer motion, exposure, structure notify.
constexpr long EVENT_MASK = 0x2806c;

bool is_x11(const char* api, bool floating) {
    return api && !std::strcmp(api, CLAP_WINDOW_API_X11) && !floating;
}

void sync(Plugin* p) {
    if (p->display) XSync(p->display, False);
}

// Synchronises the connection, when open, on every return of the scope it is made in.
struct SyncOnReturn {
    Plugin* p;
    ~SyncOnReturn() { sync(p); }
};

const clap_host_timer_support* host_timers(const Plugin* p) {
    return static_cast<const clap_host_timer_support*>(host_ext(p, CLAP_EXT_TIMER_SUPPORT));
}

// Window surface, panel cache, window, then the object. Caller holds the mutex and the trap.
void delete_editor(Plugin* p) {
    if (!p->gui) return;
    zlgui::dropWindow(*p->gui);
    delete p->gui;
    p->gui = nullptr;
}

// One frame outside the pump. A callback that throws (a failed allocation in
// the curves) costs this frame only; it must not unwind into the host.
void present(zlgui::Gui& g) {
    try {
        zlgui::presentFrame(g);
    } catch (...) {
    }
}

// [main-thread]
bool g_supported(const clap_plugin*, const char* api, bool is_floating) {
    return is_x11(api, is_floating);
}

// [main-thread]
bool g_preferred(const clap_plugin*, const char** api, bool* is_floating) {
    if (api) *api = CLAP_WINDOW_API_X11;
    if (is_floating) *is_floating = false;
    return true;
}

// [main-thread]
bool g_create(const clap_plugin* plugin, const char* api, bool is_floating) {
    Plugin* p = plugin_of(plugin);
    kmx::Guard trap;
    if (!is_x11(api, is_floating)) return false;
    {
        Lock lock(p->guiMutex);
        const SyncOnReturn synced{p}; // before the unlock
        if (!p->display) {
            kmx::Guard nested;
            Display* d = XOpenDisplay(nullptr);
            if (!d) return false;
            try {
                std::lock_guard reg(kmx::reg().mutex);
                kmx::reg().displays.insert(d);
            } catch (...) {
                XCloseDisplay(d);
                return false;
            }
            p->display = d;
        }
        if (!p->gui) {
            try {
                auto g = std::make_unique<zlgui::Gui>();
                install_callbacks(p, *g);
                p->gui = g.release();
            } catch (...) {
                return false;
            }
        }
        p->guiHeight = DESIGN_H * p->guiWidth / DESIGN_W;
    }
    const clap_host_timer_support* t = host_timers(p);
    if (t && t->register_timer && p->timerId == CLAP_INVALID_ID)
        t->register_timer(p->host, EDITOR_TICK_MS, &p->timerId);
    return true;
}

// [main-thread]
void g_destroy(const clap_plugin* plugin) {
    Plugin* p = plugin_of(plugin);
    kmx::Guard trap;
    bool ended = false;
    {
        std::lock_guard lock(p->evMutex);
        const int32_t open = p->gestureParam;
        if (open >= 0 && open < N_PARAMS) {
            p->gestureParam = -1;
            try {
                p->guiEvents.push_back({open, 0.0, 2});
                ended = true;
            } catch (...) {
                // Out of memory: the host misses the gesture's end, the editor goes all the same.
            }
        }
    }
    if (ended) request_flush(p);
    unregister_timer(p);
    Lock lock(p->guiMutex);
    delete_editor(p);
    sync(p); // the connection stays open and registered for the next editor
}

// [main-thread]
bool g_set_scale(const clap_plugin*, double) {
    return false;
}

// [main-thread] Reads the stored size without the mutex; set_size writes it on this thread.
bool g_get_size(const clap_plugin* plugin, uint32_t* width, uint32_t* height) {
    const Plugin* p = plugin_of(plugin);
    if (width) *width = static_cast<uint32_t>(std::lround(p->guiWidth));
    if (height) *height = static_cast<uint32_t>(std::lround(p->guiHeight));
    return true;
}

// [main-thread]
bool g_can_resize(const clap_plugin*) {
    return true;
}

// [main-thread]
bool g_resize_hints(const clap_plugin*, clap_gui_resize_hints* hints) {
    if (hints) *hints = {true, true, true, uint32_t(DESIGN_W), uint32_t(DESIGN_H)};
    return true;
}

// [main-thread] The width decides; the height follows the design aspect.
bool g_adjust_size(const clap_plugin*, uint32_t* width, uint32_t* height) {
    if (!width || !height) return true;
    uint32_t w = *width;
    if (w >= MAX_W) w = MAX_W;
    if (w <= MIN_W) w = MIN_W;
    *width = w;
    *height = static_cast<uint32_t>(std::lround(w * DESIGN_H / DESIGN_W));
    return true;
}

// [main-thread] Stored as given, a host may size the window against the aspect, unless the
// editor cannot draw it: then refused, and the size stays.
bool g_set_size(const clap_plugin* plugin, uint32_t width, uint32_t height) {
    if (!zlgui::drawable(width, height)) return false;
    Plugin* p = plugin_of(plugin);
    kmx::Guard trap;
    Lock lock(p->guiMutex);
    p->guiWidth = width;
    p->guiHeight = height;
    zlgui::Gui* g = p->gui;
    if (g && g->win) {
        const bool shrinks = int64_t(width) * height < int64_t(g->w) * g->h;
        g->w = static_cast<int32_t>(width);
        g->h = static_cast<int32_t>(height);
        if (g->surface) {
            XResizeWindow(g->dpy, g->win, width, height);
            zlgui::resizeSurface(*g);
            present(*g);
            // The larger size's frames, freed, can stay in malloc's arenas, whose thresholds
            // grow with the blocks they have given back.
            if (shrinks) malloc_trim(0);
        }
    }
    sync(p);
    return true;
}

// [main-thread]
bool g_set_parent(const clap_plugin* plugin, const clap_window* window) {
    Plugin* p = plugin_of(plugin);
    kmx::Guard trap;
    Lock lock(p->guiMutex);
    const SyncOnReturn synced{p};
    zlgui::Gui* g = p->gui;
    if (!g) return false;
    if (g->win) zlgui::dropWindow(*g); // re-parenting; the decoded picture stays
    if (!p->display) return false;

    Display* d = p->display;
    g->w = static_cast<int32_t>(std::lround(p->guiWidth));
    g->h = static_cast<int32_t>(std::lround(p->guiHeight));
    g->dpy = d;
    g->parent = window ? window->x11 : 0;
    const int screen = DefaultScreen(d);
    const Window parent = g->parent ? g->parent : RootWindow(d, screen);

    XSetWindowAttributes attrs{};
    attrs.background_pixmap = None;
    attrs.event_mask = EVENT_MASK;
    g->win = XCreateWindow(d, parent, 0, 0, g->w, g->h, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWBackPixmap | CWEventMask, &attrs);
    g->surface = zlgui::windowSurface(*g);
    if (!g->panel) g->panel = zlgui::decodePanel(ZLPANEL_JPG, ZLPANEL_JPG_LEN);
    return true;
}

// [main-thread]
bool g_set_transient(const clap_plugin*, const clap_window*) {
    return false;
}

// [main-thread]
void g_suggest_title(const clap_plugin*, const char*) {}

// [main-thread]
bool g_show(const clap_plugin* plugin) {
    Plugin* p = plugin_of(plugin);
    kmx::Guard trap;
    Lock lock(p->guiMutex);
    const SyncOnReturn synced{p};
    zlgui::Gui* g = p->gui;
    if (!g) return false;
    if (g->win && g->surface) {
        XMapWindow(g->dpy, g->win);
        XFlush(g->dpy);
        present(*g);
    }
    return true;
}

// [main-thread]
bool g_hide(const clap_plugin* plugin) {
    Plugin* p = plugin_of(plugin);
    kmx::Guard trap;
    Lock lock(p->guiMutex);
    const SyncOnReturn synced{p};
    zlgui::Gui* g = p->gui;
    if (!g) return false;
    if (g->win) {
        XUnmapWindow(g->dpy, g->win);
        XFlush(g->dpy);
    }
    return true;
}

} // namespace

const clap_plugin_gui EXT_GUI = {
    g_supported,  g_preferred,     g_create,        g_destroy,     g_set_scale,
    g_get_size,   g_can_resize,    g_resize_hints,  g_adjust_size, g_set_size,
    g_set_parent, g_set_transient, g_suggest_title, g_show,        g_hide,
};

void unregister_timer(Plugin* p) {
    const clap_host_timer_support* t = host_timers(p);
    if (t && t->unregister_timer && p->timerId != CLAP_INVALID_ID) {
        t->unregister_timer(p->host, p->timerId);
        p->timerId = CLAP_INVALID_ID;
    }
}

void request_flush(const Plugin* p) {
    auto* params = static_cast<const clap_host_params*>(host_ext(p, CLAP_EXT_PARAMS));
    if (params && params->request_flush) params->request_flush(p->host);
}

// The editor's part of the instance's destruction; the host timer is already gone.
void gui_teardown(Plugin* p) {
    kmx::Guard trap;
    Lock lock(p->guiMutex);
    delete_editor(p);
    if (Display* d = p->display) {
        kmx::Guard nested;
        // Errors still pending on the connection must arrive while it is registered.
        XSync(d, False);
        {
            std::lock_guard reg(kmx::reg().mutex);
            kmx::reg().displays.erase(d);
        }
        XCloseDisplay(d);
        p->display = nullptr;
    }
}

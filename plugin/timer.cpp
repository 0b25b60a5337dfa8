// clap.timer-support: the editor's tick (EDITOR_TICK_MS) that refreshes the status line and
// pumps the editor.
#include "editor/gui.h"
#include "editor/xtrap.h"
#include "plugin/gui_ext.h"
#include "product/cnum.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Space, U+00B7 MIDDLE DOT, space.
constexpr char SEP[] = " \xc2\xb7 ";
// The load figure alone is republished on every REPUBLISH_TICKS-th tick, so the redraw
// signature does not change on every tick while only the load jitters.
constexpr int32_t REPUBLISH_TICKS = 15;

void update_status(Plugin* p) {
    char buf[160];
    CNumeric cnum;
    std::snprintf(buf, sizeof buf, "CPU %.1f %% of one core \xc2\xb7 %.0f Hz%s",
                  p->cpuLoad.load() * 100, p->sampleRate,
                  p->idle.load() ? " \xc2\xb7 idle (silent input)" : "");
    const char* sep = std::strstr(buf, SEP);
    const std::string tail = sep ? std::string(sep) : std::string();
    if (++p->statusTicks >= REPUBLISH_TICKS || tail != p->statusTail || p->statusText.empty()) {
        p->statusTicks = 0;
        p->statusTail = tail;
        p->statusText = buf;
    }
}

// [main-thread] Under a VST3 wrapper without a host run loop this may be its idle thread.
void on_timer(const clap_plugin* plugin, clap_id) {
    Plugin* p = plugin_of(plugin);
    kmx::Guard trap;
    std::unique_lock lock(p->guiMutex, std::try_to_lock);
    if (!lock.owns_lock()) return; // a gui call is busy: skip this tick
    if (!p->gui) return;
    try {
        update_status(p);
        p->gui->pump();
    } catch (...) {
        // The next tick starts afresh.
    }
    // Errors caused by the pump and its frame arrive while the trap is still in place.
    if (p->display) XSync(p->display, False);
}

} // namespace

const clap_plugin_timer_support EXT_TIMER = {on_timer};

// The editor's queued parameter events, handed to the host in a block or a flush.
#include "plugin/clap/param_event.h"
#include "plugin/plugin.h"

#include <cstring>

void emit_gui(Plugin* p, const clap_output_events* out) {
    std::lock_guard<std::mutex> lock(p->evMutex);
    if (p->guiEvents.empty()) return;
    if (!out) {
        p->guiEvents.clear();
        return;
    }
    while (!p->guiEvents.empty()) {
        Plugin::GuiEv e = p->guiEvents.front();
        p->guiEvents.pop_front();
        // A refused event is lost: the host has had its chance.
        if (e.kind == 0) {
            const clap_event_param_value ev =
                param_value_event(static_cast<clap_id>(e.param), e.value);
            out->try_push(out, &ev.header);
        } else {
            clap_event_param_gesture ev;
            std::memset(&ev, 0, sizeof ev);
            uint16_t type =
                e.kind == 1 ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
            ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
            ev.param_id = static_cast<clap_id>(e.param);
            out->try_push(out, &ev.header);
        }
    }
}

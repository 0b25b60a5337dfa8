// The six callbacks through which the editor reads and changes the instance.
// They run inside the editor's pump or frame, with guiMutex held by the caller.
#include "editor/gui.h"
#include "plugin/gui_ext.h"

#include <cmath>

namespace {

void set_param(Plugin* p, int32_t id, double value) {
    if (id < 0 || id >= N_PARAMS || !std::isfinite(value)) return;
    const double v = clamp_param(static_cast<uint32_t>(id), value);
    if (v == p->params[id].load()) return;
    p->params[id].exchange(v);
    p->dirty.exchange(true);
    {
        std::lock_guard lock(p->evMutex);
        if (p->gestureParam == id) {
            p->guiEvents.push_back({id, v, 0});
        } else {
            // A change outside a gesture of its own goes out wrapped in one;
            // a gesture open on another parameter stays open.
            p->guiEvents.push_back({id, 0.0, 1});
            p->guiEvents.push_back({id, v, 0});
            p->guiEvents.push_back({id, 0.0, 2});
        }
    }
    request_flush(p);
}

void gesture(Plugin* p, int32_t id, bool begin) {
    if (id < 0 || id >= N_PARAMS) return;
    {
        std::lock_guard lock(p->evMutex);
        const int32_t open = p->gestureParam;
        if (begin) {
            // A repeated begin ends the open gesture and opens it anew.
            if (open >= 0) p->guiEvents.push_back({open, 0.0, 2});
            p->gestureParam = id;
            p->guiEvents.push_back({id, 0.0, 1});
        } else {
            if (id != open) return;
            p->gestureParam = -1;
            p->guiEvents.push_back({id, 0.0, 2});
        }
    }
    request_flush(p);
}

// Takes each level the audio thread raised and holds it with a decay of 0.85 per tick.
void read_meters(Plugin* p, double* out) {
    for (int k = 0; k < 2; ++k) {
        const double peak = p->meters[k].exchange(0.0);
        const double decayed = 0.85 * p->meterShown[k];
        p->meterShown[k] = decayed > peak ? decayed : peak;
        out[k] = p->meterShown[k];
    }
}

} // namespace

void install_callbacks(Plugin* p, zlgui::Gui& g) {
    g.getParam = [p](int32_t id) { return id >= 0 && id < N_PARAMS ? p->params[id].load() : 0.0; };
    g.setParam = [p](int32_t id, double v) { set_param(p, id, v); };
    g.statusText = [p] { return p->statusText; };
    g.gesture = [p](int32_t id, bool begin) { gesture(p, id, begin); };
    g.fetchCurves = [p](std::vector<double>& now, std::vector<double>& flat) {
        curves(p, now, flat);
    };
    g.readMeters = [p](double* out) { read_meters(p, out); };
}

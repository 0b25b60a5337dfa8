// The instance record of the plug-in and what the shell's files share.
#pragma once

#include "editor/size.h"
#include "model/parts.h"
#include "model/unit.h"
#include "plugin/clap/clap.h"
#include "product/controls.h"
#include "product/limits.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zlgui {
struct Gui;
}
struct _XDisplay;

// One instance. The host sees only `plugin`, whose plugin_data points back here.
struct Plugin {
    // One editor event waiting for the host.
    struct GuiEv {
        int32_t param;
        double value; // 0 in gesture events
        int32_t kind; // 0 value, 1 gesture begin, 2 gesture end
    };

    std::atomic<int32_t> chIn{2}; // channels announced for the input port
    std::atomic<int32_t> chOut{2};
    clap_plugin plugin{};
    const clap_host* host = nullptr;
    double sampleRate = 48000;
    zolvane::Unit units[2]; // 0 left, 1 right
    std::atomic<double> params[N_PARAMS]{};
    std::atomic<bool> dirty{true};
    std::atomic<bool> resetRequested{true};
    std::atomic<bool> active{false};
    std::atomic<double> cpuLoad{0.0};
    std::vector<float> bufL;
    std::vector<float> bufR;
    double outGainTarget = 1.0;
    double outGainCurrent = -1.0; // negative: the next block starts at the target
    int64_t silentSamples = 0;
    std::atomic<bool> idle{false};
    std::atomic<double> meters[2]{}; // drive peaks over the rail: 0 IC12, 1 IC19
    double meterShown[2] = {0, 0};
    zlgui::Gui* gui = nullptr;
    _XDisplay* display = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::mutex evMutex;
    std::recursive_mutex guiMutex;
    std::deque<GuiEv> guiEvents; // guarded by evMutex
    int32_t gestureParam = -1;   // guarded by evMutex
    double guiWidth = zlgui::DEFAULT_W;
    double guiHeight = 0;
    std::string statusTail;
    std::string statusText;
    int32_t statusTicks = 0;

    // The setting of channel ch (0 left, 1 right) from parameters 0 to 6.
    zolvane::Setting target(int ch) const;
};

inline Plugin* plugin_of(const clap_plugin* p) {
    return static_cast<Plugin*>(p->plugin_data);
}

// Volts at the source for a full-scale sample at the level parameter's dB.
double input_scale(double levelDb);

// First against the maximum, then against the minimum. Every writer leaves a value that
// is not finite out before: it would become an extreme.
double clamp_param(uint32_t id, double v);

// The host's extension of that id, looked up now (never cached), or null.
const void* host_ext(const Plugin* p, const char* id);

// Takes the host's parameter-value events of a list (null allowed) into the values.
void apply_events(Plugin* p, const clap_input_events* in);

// Moves the editor's queued events into the host's list; a null list drops them.
void emit_gui(Plugin* p, const clap_output_events* out);

// The response of the left channel's setting and of its flat reference at the curve points
// (product/controls.h), in dB.
void curves(Plugin* p, std::vector<double>& now, std::vector<double>& flat);

// Removes the editor's host timer when one is registered (plugin/gui_ext.cpp).
void unregister_timer(Plugin* p);

// The editor's part of pl_destroy: editor object, window and X connection (plugin/gui_ext.cpp).
void gui_teardown(Plugin* p);

// The module's one exported symbol.
extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry;
extern const clap_plugin_factory FACTORY;
extern const clap_plugin_descriptor DESC;
extern const clap_plugin_gui EXT_GUI;             // plugin/gui_ext.cpp
extern const clap_plugin_timer_support EXT_TIMER; // plugin/timer.cpp
extern const clap_plugin_latency EXT_LATENCY;
extern const clap_plugin_params EXT_PARAMS;
extern const clap_plugin_audio_ports EXT_PORTS;
extern const clap_plugin_configurable_audio_ports EXT_CAP;
extern const clap_plugin_state EXT_STATE;

// A small CLAP host: loads a module with dlopen and drives its plug-in through the C ABI
// alone, as a real host does. Used by the zhost program and by the end-to-end tests.
#pragma once

#include "plugin/clap/clap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zh {

// A loaded module whose entry has been initialised.
struct Module {
    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    std::string path;
};

// dlopen(RTLD_NOW | RTLD_LOCAL) of the file at path (a path, also without a slash), look up
// clap_entry, init it, fetch the plug-in factory.
// On failure returns false with a message in err and leaves nothing loaded.
bool load(Module& m, const std::string& path, std::string& err);
// Entry deinit and dlclose.
void unload(Module& m);

// The host record given to plug-ins, with the services they may ask for: timers
// ("clap.timer-support"), "clap.params" (whose requests it has no use for) and the main-thread
// callback.
struct Host {
    struct Timer {
        clap_id id;
        uint32_t periodMs;
    };

    clap_host host{};
    std::vector<Timer> timers;
    clap_id nextTimerId = 1;
    bool callbackRequested = false;

    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

// One plug-in instance and the extension tables it offers (null where it offers none).
struct Instance {
    Host* host = nullptr;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_audio_ports* ports = nullptr;
    const clap_plugin_configurable_audio_ports* cap = nullptr;
    const clap_plugin_latency* latency = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timer = nullptr;
    bool active = false;
    bool processing = false;
};

// Creates the plug-in with the given id (the factory's first descriptor when empty), inits
// it and looks up its extensions.
bool create(Instance& in, const Module& m, Host& h, const std::string& id, std::string& err);
// Stops, deactivates and destroys as needed.
void destroy(Instance& in);

bool activate(Instance& in, double rate, uint32_t minFrames, uint32_t maxFrames);
void deactivate(Instance& in);
bool start(Instance& in);
void stop(Instance& in);

// Runs the plug-in's main-thread callback if it asked for one, and fires every timer once.
void idle(Instance& in);

// An input event list; events are copied and handed out in push order.
struct InEvents {
    clap_input_events list{};
    std::vector<std::vector<uint64_t>> events;

    InEvents();
    InEvents(const InEvents&) = delete;
    InEvents& operator=(const InEvents&) = delete;
    void push(const clap_event_header* e);
    void paramValue(clap_id id, double value, uint32_t time = 0);
    void clear() { events.clear(); }
};

// An output event list that keeps copies of what the plug-in pushes.
struct OutEvents {
    clap_output_events list{};
    std::vector<std::vector<uint64_t>> events;
    bool refuse = false; // refuse every event (try_push gives false)
    int pushes = 0;

    OutEvents();
    OutEvents(const OutEvents&) = delete;
    OutEvents& operator=(const OutEvents&) = delete;
    const clap_event_header* at(size_t i) const {
        return reinterpret_cast<const clap_event_header*>(events[i].data());
    }
    void clear() { events.clear(); }
};

// One process call on the given channel data (n frames each). Either event list may be null.
clap_process_status process(Instance& in, float* const* inputs, uint32_t chIn,
                            float* const* outputs, uint32_t chOut, uint32_t n,
                            const InEvents* ev = nullptr, OutEvents* out = nullptr);

// State through the streams; maxPerCall bounds the bytes of each read or write call.
bool saveState(const Instance& in, std::vector<uint8_t>& bytes, size_t maxPerCall = SIZE_MAX);
bool loadState(const Instance& in, const std::vector<uint8_t>& bytes, size_t maxPerCall = SIZE_MAX);

// The value text of a parameter, empty when the plug-in gives none.
std::string valueText(const Instance& in, clap_id id, double value);

} // namespace zh

// A host for several threads at once: its timer list, flush counter and the one log of
// every event the plug-in pushes are safe to use from any thread.
#pragma once

#include "plugin/clap/clap.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace stress {

// One event as the host received it.
struct Ev {
    uint16_t type; // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
    clap_id id;
    double value; // 0 for gestures
    bool operator==(const Ev& o) const { return type == o.type && id == o.id && value == o.value; }
};

// Every event the plug-in pushes, from the audio thread's blocks and from flushes on any
// thread, in push order. The plug-in drains its queue under one mutex, so this order is the
// order in which its editor queued them.
struct Log {
    clap_output_events list{};
    std::mutex m;
    std::vector<Ev> events;
    int malformed = 0; // pushed events whose layout is not the one the host expects

    Log() { list = {this, push}; }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    std::vector<Ev> copy() {
        std::lock_guard lock(m);
        return events;
    }

    static bool push(const clap_output_events* l, const clap_event_header* h) {
        auto* self = static_cast<Log*>(l->ctx);
        std::lock_guard lock(self->m);
        bool ok = h && h->time == 0 && h->space_id == CLAP_CORE_EVENT_SPACE_ID && h->flags == 0;
        if (ok && h->type == CLAP_EVENT_PARAM_VALUE && h->size == sizeof(clap_event_param_value)) {
            auto* e = reinterpret_cast<const clap_event_param_value*>(h);
            ok = !e->cookie && e->note_id == -1 && e->port_index == -1 && e->channel == -1 &&
                 e->key == -1;
            self->events.push_back({h->type, e->param_id, e->value});
        } else if (ok &&
                   (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                    h->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                   h->size == sizeof(clap_event_param_gesture)) {
            auto* e = reinterpret_cast<const clap_event_param_gesture*>(h);
            self->events.push_back({h->type, e->param_id, 0.0});
        } else {
            ok = false;
        }
        if (!ok) ++self->malformed;
        return true;
    }
};

struct Host {
    clap_host host{};
    std::mutex m; // guards timers and active
    std::vector<clap_id> timers;
    clap_id nextTimer = 1;
    bool active = false; // the kit's idle thread ticks timers only while this holds
    std::mutex tick;     // held by the idle thread for each of its timer ticks
    std::atomic<int> flushRequests{0};
    // Set, every other flush request is answered at once with a flush into this log, as a
    // host may do from inside request_flush.
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    Log* flushLog = nullptr;

    Host() {
        host = {{1, 2, 2}, this, "stress", "kestrimon", "", "1.0", get_extension, nop, nop, nop};
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The registered timer, or CLAP_INVALID_ID.
    clap_id timer() {
        std::lock_guard lock(m);
        return timers.empty() ? CLAP_INVALID_ID : timers.front();
    }

    static Host* of(const clap_host* h) { return static_cast<Host*>(h->host_data); }
    static void nop(const clap_host*) {}
    static bool reg(const clap_host* h, uint32_t, clap_id* id) {
        Host* self = of(h);
        std::lock_guard lock(self->m);
        *id = self->nextTimer++;
        self->timers.push_back(*id);
        return true;
    }
    static bool unreg(const clap_host* h, clap_id id) {
        Host* self = of(h);
        std::lock_guard lock(self->m);
        for (size_t i = 0; i < self->timers.size(); ++i) {
            if (self->timers[i] != id) continue;
            self->timers.erase(self->timers.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        return false;
    }
    static void rescan(const clap_host*, clap_param_rescan_flags) {}
    static void clear(const clap_host*, clap_id, clap_param_clear_flags) {}
    static void flush(const clap_host* h) { of(h)->flushRequests.fetch_add(1); }
    static const void* get_extension(const clap_host*, const char* id) {
        static const clap_host_timer_support timers = {reg, unreg};
        static const clap_host_params params = {rescan, clear, flush};
        if (!id) return nullptr;
        if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &timers;
        if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &params;
        return nullptr;
    }
};

} // namespace stress

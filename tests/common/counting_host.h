// The host library's host with every call the plug-in makes into it counted, and the two
// extensions it offers switchable: what the tests check a plug-in against.
#pragma once

#include "host/hostlib.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zvtest {

struct CountingHost : zh::Host {
    bool offerTimers = true; // "clap.timer-support"
    bool offerParams = true; // "clap.params"
    int flushRequests = 0;
    int rescans = 0;
    uint32_t rescanFlags = 0; // every flag of every rescan
    int restartRequests = 0;
    int processRequests = 0;
    std::vector<std::string> asked; // every extension id the plug-in looked up
    // The host library's own lookup, which serves the timers.
    const void* (*served)(const clap_host*, const char*) = nullptr;

    CountingHost();
};

namespace counting {

inline CountingHost* of(const clap_host* h) {
    return static_cast<CountingHost*>(static_cast<zh::Host*>(h->host_data));
}

inline void rescan(const clap_host* h, clap_param_rescan_flags flags) {
    ++of(h)->rescans;
    of(h)->rescanFlags |= flags;
}

inline void clear(const clap_host*, clap_id, clap_param_clear_flags) {}

inline void requestFlush(const clap_host* h) {
    ++of(h)->flushRequests;
}

inline const clap_host_params PARAMS = {rescan, clear, requestFlush};

inline const void* getExtension(const clap_host* h, const char* id) {
    CountingHost* self = of(h);
    if (!id) return nullptr;
    self->asked.emplace_back(id);
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return self->offerParams ? &PARAMS : nullptr;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) && !self->offerTimers) return nullptr;
    return self->served(h, id);
}

} // namespace counting

inline CountingHost::CountingHost() {
    served = host.get_extension;
    host.get_extension = counting::getExtension;
    host.request_restart = [](const clap_host* h) { ++counting::of(h)->restartRequests; };
    host.request_process = [](const clap_host* h) { ++counting::of(h)->processRequests; };
}

} // namespace zvtest

// The parameter-value event that both sides of the ABI write: the editor's changes on their way
// to the host, and the host's automation on its way to the plug-in.
#pragma once

#include "plugin/clap/events.h"

#include <cstring>

// A value event for the parameter id at sample offset `time`, for every note, port, channel and
// key, with no cookie; every byte not set is zero.
inline clap_event_param_value param_value_event(clap_id id, double value, uint32_t time = 0) {
    clap_event_param_value ev;
    std::memset(&ev, 0, sizeof ev);
    ev.header = {sizeof ev, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    ev.param_id = id;
    ev.cookie = nullptr;
    ev.note_id = -1;
    ev.port_index = -1;
    ev.channel = -1;
    ev.key = -1;
    ev.value = value;
    return ev;
}

// One input and one output port, each mono or stereo, and no latency.
#include "plugin/plugin.h"

#include <cstdio>
#include <cstring>

// clap.audio-ports //

// [main-thread]
static uint32_t ap_count(const clap_plugin*, bool) {
    // The direction flag is ignored: each direction has exactly one port.
    return 1;
}

// [main-thread]
static bool ap_get(const clap_plugin* plugin, uint32_t index, bool is_input,
                   clap_audio_port_info* info) {
    if (index != 0 || !info) return false;
    Plugin* p = plugin_of(plugin);
    // The count is whatever cap_apply last stored, 2 until the host configures the port; 1 reports
    // a mono port, any other count stereo.
    int32_t channels = is_input ? p->chIn.load() : p->chOut.load();
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    std::snprintf(info->name, sizeof info->name, "%s", is_input ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = static_cast<uint32_t>(channels);
    info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports EXT_PORTS = {ap_count, ap_get};

// clap.configurable-audio-ports //

static bool acceptable(const clap_audio_port_configuration_request* requests, uint32_t count) {
    // An empty list is acceptable, so cap_apply with count 0 changes nothing and still succeeds.
    if (count == 0) return true;
    if (!requests) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const clap_audio_port_configuration_request& r = requests[i];
        // One bad request rejects the whole list: only port 0, with 1 or 2 channels, passes.
        if (r.port_index != 0 || (r.channel_count != 1 && r.channel_count != 2)) return false;
        const char* type = r.channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        // A null port type is accepted; a given one must match the count, so 2 channels with the
        // mono type fail.
        if (r.port_type && std::strcmp(r.port_type, type) != 0) return false;
    }
    return true;
}

// [main-thread]
static bool cap_can(const clap_plugin*, const clap_audio_port_configuration_request* requests,
                    uint32_t count) {
    return acceptable(requests, count);
}

// [main-thread, inactive]
static bool cap_apply(const clap_plugin* plugin,
                      const clap_audio_port_configuration_request* requests, uint32_t count) {
    // The whole list is checked before anything is stored, so a rejected list leaves both counts
    // as they were; later requests for the same direction overwrite earlier ones.
    if (!acceptable(requests, count)) return false;
    Plugin* p = plugin_of(plugin);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t channels = static_cast<int32_t>(requests[i].channel_count);
        if (requests[i].is_input)
            p->chIn.exchange(channels);
        else
            p->chOut.exchange(channels);
    }
    return true;
}

const clap_plugin_configurable_audio_ports EXT_CAP = {cap_can, cap_apply};

// clap.latency //

// [main-thread]
static uint32_t g_latency(const clap_plugin*) {
    return 0;
}

const clap_plugin_latency EXT_LATENCY = {g_latency};

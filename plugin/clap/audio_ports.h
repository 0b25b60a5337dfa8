// Audio ports, their configuration by the host, and the latency report.
#pragma once

#include "plugin/clap/plugin.h"

// Extension id strings compared with strcmp when the host asks for an extension; the module
// answers the configurable-ports id and its compat id with the same table.
static constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
static constexpr char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS[] = "clap.configurable-audio-ports/1";
static constexpr char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT[] =
    "clap.configurable-audio-ports.draft1";
static constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

static constexpr char CLAP_PORT_MONO[] = "mono";
static constexpr char CLAP_PORT_STEREO[] = "stereo";

// Bit flags for clap_audio_port_info.flags, one bit each, combined with bitwise or.
enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

// Filled by the plug-in for each port the host asks about; in_place_pair names the paired port's
// id, or CLAP_INVALID_ID for none.
typedef struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                        clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

enum {
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1 << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1 << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1 << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1 << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1 << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1 << 5,
};

typedef struct clap_host_audio_ports {
    bool(CLAP_ABI* is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);
    void(CLAP_ABI* rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;

typedef struct clap_audio_port_configuration_request {
    bool is_input;
    uint32_t port_index;
    uint32_t channel_count;
    const char* port_type; // null: any type for the channel count
    const void* port_details;
} clap_audio_port_configuration_request_t;

// The host passes request_count requests, one per port to change; can_apply only answers whether
// the set would be accepted.
typedef struct clap_plugin_configurable_audio_ports {
    bool(CLAP_ABI* can_apply_configuration)(
        const clap_plugin_t* plugin, const struct clap_audio_port_configuration_request* requests,
        uint32_t request_count);
    bool(CLAP_ABI* apply_configuration)(
        const clap_plugin_t* plugin, const struct clap_audio_port_configuration_request* requests,
        uint32_t request_count);
} clap_plugin_configurable_audio_ports_t;

// get reports the plug-in's latency in samples.
typedef struct clap_plugin_latency {
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency {
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_latency_t;

// The layout checks for x86-64: id (4 bytes) plus name (256 bytes) puts flags at 260,
// channel_count at 264, the pointer aligned up to 272, in_place_pair at 280, padded to 288.
static_assert(sizeof(clap_audio_port_info_t) == 288);
static_assert(offsetof(clap_audio_port_info_t, flags) == 260);
static_assert(offsetof(clap_audio_port_info_t, port_type) == 272);
static_assert(offsetof(clap_audio_port_info_t, in_place_pair) == 280);
// The bool takes byte 0 and port_index is aligned to 4, channel_count sits at 8, the pointer is
// aligned to 16 and port_details to 24, for a size of 32.
static_assert(sizeof(clap_audio_port_configuration_request_t) == 32);
static_assert(offsetof(clap_audio_port_configuration_request_t, port_index) == 4);
static_assert(offsetof(clap_audio_port_configuration_request_t, port_type) == 16);
static_assert(sizeof(clap_plugin_audio_ports_t) == 16);
static_assert(sizeof(clap_plugin_configurable_audio_ports_t) == 16);
static_assert(sizeof(clap_plugin_latency_t) == 8);

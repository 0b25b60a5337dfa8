// Descriptor, plug-in and host records, and the process call with its audio buffers.
#pragma once

#include "plugin/clap/events.h"
#include "plugin/clap/version.h"

typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // ends with a null pointer
} clap_plugin_descriptor_t;

// Channel arrays of one port; either array may be null.
typedef struct clap_audio_buffer {
    float** data32;
    double** data64;
    uint32_t channel_count;
    // Latency of this port, in samples.
    uint32_t latency;
    // One bit per channel, set when that channel's samples are all one constant value.
    uint64_t constant_mask;
} clap_audio_buffer_t;

// Values a process call returns in its clap_process_status.
enum {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};
typedef int32_t clap_process_status;

// One call's work: frames_count frames in the port arrays, plus the event queues to read and write
// in that call.
typedef struct clap_process {
    int64_t steady_time; // -1 when not available
    uint32_t frames_count;
    const clap_event_transport_t* transport; // null when free-running
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

typedef struct clap_host {
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(CLAP_ABI* get_extension)(const struct clap_host* host, const char* extension_id);
    void(CLAP_ABI* request_restart)(const struct clap_host* host);
    void(CLAP_ABI* request_process)(const struct clap_host* host);
    void(CLAP_ABI* request_callback)(const struct clap_host* host);
} clap_host_t;

// plugin_data carries the instance's own object; create in entry.cpp stores the Plugin there.
typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    bool(CLAP_ABI* init)(const struct clap_plugin* plugin);
    void(CLAP_ABI* destroy)(const struct clap_plugin* plugin);
    bool(CLAP_ABI* activate)(const struct clap_plugin* plugin, double sample_rate,
                             uint32_t min_frames_count, uint32_t max_frames_count);
    void(CLAP_ABI* deactivate)(const struct clap_plugin* plugin);
    bool(CLAP_ABI* start_processing)(const struct clap_plugin* plugin);
    void(CLAP_ABI* stop_processing)(const struct clap_plugin* plugin);
    void(CLAP_ABI* reset)(const struct clap_plugin* plugin);
    clap_process_status(CLAP_ABI* process)(const struct clap_plugin* plugin,
                                           const clap_process_t* process);
    const void*(CLAP_ABI* get_extension)(const struct clap_plugin* plugin, const char* id);
    void(CLAP_ABI* on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

// The 12-byte version pads to 16, so id sits at 16, and nine pointers end at 88 with features at
// 80.
static_assert(sizeof(clap_plugin_descriptor_t) == 88);
static_assert(offsetof(clap_plugin_descriptor_t, id) == 16);
static_assert(offsetof(clap_plugin_descriptor_t, features) == 80);
// Two channel-array pointers fill 16 bytes, then channel_count at 16, latency at 20 and the 64-bit
// mask at 24, for 32 in all.
static_assert(sizeof(clap_audio_buffer_t) == 32 && offsetof(clap_audio_buffer_t, latency) == 20);
// steady_time and frames_count fill 12 bytes, padded to 16 for transport; the two counts share
// bytes 40 to 47, so in_events lands at 48.
static_assert(sizeof(clap_process_t) == 64);
static_assert(offsetof(clap_process_t, transport) == 16);
static_assert(offsetof(clap_process_t, audio_inputs_count) == 40);
static_assert(offsetof(clap_process_t, in_events) == 48);
static_assert(sizeof(clap_host_t) == 88 && offsetof(clap_host_t, get_extension) == 56);
// Twelve 8-byte fields: desc and plugin_data, then ten function pointers, with process the eighth
// field at 72.
static_assert(sizeof(clap_plugin_t) == 96 && offsetof(clap_plugin_t, process) == 72);

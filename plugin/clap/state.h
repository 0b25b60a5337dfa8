// The state extension and the byte streams it reads and writes.
#pragma once

#include "plugin/clap/plugin.h"

static constexpr char CLAP_EXT_STATE[] = "clap.state";

// read returns the bytes read, 0 at the end, a negative number on error.
typedef struct clap_istream {
    void* ctx;
    int64_t(CLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

// write returns the bytes written (possibly fewer than offered) or a negative number.
typedef struct clap_ostream {
    void* ctx;
    int64_t(CLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

typedef struct clap_plugin_state {
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
    void(CLAP_ABI* mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

static_assert(sizeof(clap_istream_t) == 16 && sizeof(clap_ostream_t) == 16);
static_assert(sizeof(clap_plugin_state_t) == 16 && sizeof(clap_host_state_t) == 8);

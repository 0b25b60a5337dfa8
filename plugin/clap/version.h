// The CLAP version triple carried by the entry, the descriptor and the host.
#pragma once

#include "plugin/clap/abi.h"

typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

static_assert(sizeof(clap_version_t) == 12 && alignof(clap_version_t) == 4);

// The entry's version, and the one the plug-in's descriptor and zhost's host record carry: two
// versions, kept apart.
inline constexpr clap_version_t CLAP_ENTRY_VERSION = {1, 2, 10};
inline constexpr clap_version_t CLAP_RECORD_VERSION = {1, 2, 2};

// Hosts accept plug-ins of any 1.x version.
constexpr bool clap_version_is_compatible(clap_version_t v) {
    return v.major >= 1;
}

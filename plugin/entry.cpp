// The module's entry, its factory with the one descriptor, and each instance's life.
#include "plugin/shell.h"
#include "product/version.h"

#include <cairo.h>
#include <dlfcn.h>

#include <cstring>
#include <new>

static const char* const FEATURES[] = {"audio-effect", "equalizer", "stereo", nullptr};

const clap_plugin_descriptor DESC = {
    CLAP_RECORD_VERSION,
    "com.kestrimon.zolvane34tilt",
    "Zolvane 34 Tilt (after Quad 34)",
    "kestrimon",
    "",
    "",
    "",
    PLUGIN_VERSION,
    "Tone section of the Quad 34 preamplifier simulated from the schematic: TILT (7 positions, "
    "+/-3 dB, or smooth), BASS step 300/170/100 Hz and lift +3/+6/+9 dB, BALANCE, filters F1/F2 "
    "with SLOPE; model: tilt pivot 80 Hz - 4 kHz",
    FEATURES,
};

const void* host_ext(const Plugin* p, const char* id) {
    const clap_host* h = p->host;
    return h && h->get_extension ? h->get_extension(h, id) : nullptr;
}

// clap.plugin //

// [main-thread]
static bool pl_init(const clap_plugin*) {
    return true;
}

// [main-thread]
static void pl_destroy(const clap_plugin* plugin) {
    Plugin* p = plugin_of(plugin);
    unregister_timer(p);
    gui_teardown(p);
    delete p;
}

// [main-thread]
static const void* pl_ext(const clap_plugin*, const char* id) {
    if (!id) return nullptr;
    if (!std::strcmp(id, CLAP_EXT_GUI)) return &EXT_GUI;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &EXT_TIMER;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &EXT_LATENCY;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &EXT_PARAMS;
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &EXT_PORTS;
    if (!std::strcmp(id, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS)) return &EXT_CAP;
    if (!std::strcmp(id, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT)) return &EXT_CAP;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &EXT_STATE;
    return nullptr;
}

// [main-thread]
static void pl_main(const clap_plugin*) {}

// clap.plugin-factory //

// [thread-safe]
static uint32_t fac_count(const clap_plugin_factory*) {
    return 1;
}

// [thread-safe]
static const clap_plugin_descriptor* fac_desc(const clap_plugin_factory*, uint32_t index) {
    return index == 0 ? &DESC : nullptr;
}

// [thread-safe]
static const clap_plugin* create(const clap_plugin_factory*, const clap_host* host,
                                 const char* plugin_id) {
    if (!plugin_id || std::strcmp(plugin_id, DESC.id) != 0) return nullptr;
    Plugin* p = nullptr;
    try {
        p = new Plugin;
    } catch (...) {
        return nullptr;
    }
    p->host = host;
    for (int id = 0; id < N_PARAMS; ++id) p->params[id].exchange(PD[id].def);
    p->plugin = {&DESC,    p,       pl_init,  pl_destroy, pl_activate, pl_deactivate,
                 pl_start, pl_stop, pl_reset, pl_process, pl_ext,      pl_main};
    return &p->plugin;
}

const clap_plugin_factory FACTORY = {fac_count, fac_desc, create};

// clap.entry //

// The module's load pulls in the editor's libraries when the host has not loaded them: then
// pixman (under cairo) allocates at its start-up what it never frees, and cairo and
// fontconfig keep caches that an unload would strand, so every load and unload by a host
// would lose them again. Once loaded they stay, whatever the module does.
static bool zolvane_entry_init(const char*) {
    Dl_info info;
    if (dladdr(reinterpret_cast<const void*>(&cairo_create), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return true;
}

static void zolvane_entry_deinit() {}

static const void* zolvane_entry_factory(const char* factory_id) {
    return factory_id && !std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) ? &FACTORY : nullptr;
}

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry = {
    CLAP_ENTRY_VERSION, zolvane_entry_init, zolvane_entry_deinit, zolvane_entry_factory};

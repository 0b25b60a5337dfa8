// zhost info: what a module's plug-in describes and offers.
#include "host/commands.h"
#include "host/hostlib.h"

#include <cstdio>

// The extension ids runInfo asks each plug-in for by name; an id is printed only when
// get_extension returns non-null for it, so an extension missing from this list is never reported,
// even if the plug-in offers it.
static const char* const KNOWN_EXTENSIONS[] = {
    CLAP_EXT_GUI,
    CLAP_EXT_TIMER_SUPPORT,
    CLAP_EXT_LATENCY,
    CLAP_EXT_PARAMS,
    CLAP_EXT_AUDIO_PORTS,
    CLAP_EXT_CONFIGURABLE_AUDIO_PORTS,
    CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT,
    CLAP_EXT_STATE,
    "clap.note-ports",
    "clap.tail",
    "clap.render",
    "clap.voice-info",
    "clap.preset-load",
    "clap.audio-ports-config",
};

// Gives "(null)" for a null string, since printf's %s is not defined on a null pointer.
static const char* str(const char* s) {
    return s ? s : "(null)";
}

static void printDescriptor(const clap_plugin_descriptor* d) {
    std::printf("plug-in %s\n", str(d->id));
    std::printf("  name         %s\n", str(d->name));
    std::printf("  vendor       %s\n", str(d->vendor));
    std::printf("  version      %s\n", str(d->version));
    std::printf("  clap version %u.%u.%u\n", d->clap_version.major, d->clap_version.minor,
                d->clap_version.revision);
    std::printf("  url          %s\n", str(d->url));
    std::printf("  manual url   %s\n", str(d->manual_url));
    std::printf("  support url  %s\n", str(d->support_url));
    std::printf("  description  %s\n", str(d->description));
    std::printf("  features    ");
    // features is a null-terminated array walked to its null entry; a null features pointer prints
    // an empty list.
    for (const char* const* f = d->features; f && *f; ++f) std::printf(" %s", *f);
    std::printf("\n");
}

// Plug-ins without the params extension print nothing at all, not even a zero count.
static void printParams(const zh::Instance& in) {
    if (!in.params) return;
    uint32_t n = in.params->count(in.plugin);
    std::printf("parameters: %u\n", n);
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info info{};
        // An index the plug-in refuses is skipped, so the printed lines can be fewer than the
        // count.
        if (!in.params->get_info(in.plugin, i, &info)) continue;
        double value = 0;
        // If get_value fails, value stays 0 and is printed as 0.
        in.params->get_value(in.plugin, info.id, &value);
        std::printf("  %u  %s  [%s]\n", info.id, info.name, info.module);
        std::printf("      range %g .. %g (%s .. %s), default %g (%s), value %s, flags 0x%x\n",
                    info.min_value, info.max_value,
                    zh::valueText(in, info.id, info.min_value).c_str(),
                    zh::valueText(in, info.id, info.max_value).c_str(), info.default_value,
                    zh::valueText(in, info.id, info.default_value).c_str(),
                    zh::valueText(in, info.id, value).c_str(), info.flags);
    }
}

static void printPorts(const zh::Instance& in) {
    if (!in.ports) return;
    // Inputs first, then outputs; i is the index within one direction, while info.id is the
    // plug-in's own port id.
    for (bool input : {true, false}) {
        uint32_t n = in.ports->count(in.plugin, input);
        for (uint32_t i = 0; i < n; ++i) {
            clap_audio_port_info info{};
            if (!in.ports->get(in.plugin, i, input, &info)) continue;
            std::printf("%s port %u: id %u \"%s\", %u channels, type %s, flags 0x%x\n",
                        input ? "input" : "output", i, info.id, info.name, info.channel_count,
                        str(info.port_type), info.flags);
        }
    }
}

const char* const INFO_USAGE = "zhost info PLUGIN.clap\n";

int runInfo(int argc, char** argv) {
    // argc includes the subcommand name, so exactly one path is taken. Exit codes are 2 for usage,
    // 1 for a failed load or any plug-in that fails to create.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s", INFO_USAGE);
        return 2;
    }
    zh::Module m;
    std::string err;
    if (!zh::load(m, argv[1], err)) {
        std::fprintf(stderr, "zhost: %s\n", err.c_str());
        return 1;
    }
    uint32_t count = m.factory->get_plugin_count(m.factory);
    std::printf("module %s: entry CLAP %u.%u.%u, %u plug-in(s)\n", argv[1],
                m.entry->clap_version.major, m.entry->clap_version.minor,
                m.entry->clap_version.revision, count);
    int rc = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const clap_plugin_descriptor* d = m.factory->get_plugin_descriptor(m.factory, k);
        // A null descriptor is skipped and leaves rc unchanged.
        if (!d) continue;
        printDescriptor(d);
        // A fresh Host per plug-in, so timers or callback requests from one plug-in do not carry
        // into the next.
        zh::Host host;
        zh::Instance in;
        // A null descriptor id is passed as the text "(null)", which create then looks up as an
        // id.
        if (!zh::create(in, m, host, str(d->id), err)) {
            std::fprintf(stderr, "zhost: %s\n", err.c_str());
            rc = 1;
            continue;
        }
        printParams(in);
        printPorts(in);
        if (in.latency) std::printf("latency: %u samples\n", in.latency->get(in.plugin));
        std::printf("extensions:");
        for (const char* id : KNOWN_EXTENSIONS)
            if (in.plugin->get_extension(in.plugin, id)) std::printf(" %s", id);
        std::printf("\n");
        zh::destroy(in);
    }
    // Unloaded only after every instance has been destroyed.
    zh::unload(m);
    return rc;
}

// The saved state: one "id=value" text line per parameter.
#include "plugin/plugin.h"
#include "product/cnum.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

enum { READ_CHUNK = 256 };

// Stores the values of one state text; ids it does not name take their defaults. A text
// without one line that names an id by its digits and gives it a finite number is no state
// of this plug-in (another's, random bytes): it returns false and changes nothing.
static bool load_text(Plugin* p, const std::string& text) {
    double values[N_PARAMS];
    bool seen[N_PARAMS] = {};
    bool anyValid = false;
    // An editor's UTF-8 byte-order mark would make the first key read as id 0.
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const char* key = line.c_str();
        char* keyEnd = nullptr;
        // Range-checked as read, so that no id wraps onto a parameter.
        const long id = std::strtol(key, &keyEnd, 10);
        if (id < 0 || id >= N_PARAMS) continue;
        const char* num = key + eq + 1;
        char* numEnd = nullptr;
        const double v = std::strtod(num, &numEnd);
        if (!(std::fabs(v) <= DBL_MAX)) continue;
        values[id] = clamp_param(static_cast<uint32_t>(id), v);
        seen[id] = true;
        if (keyEnd != key && numEnd != num) anyValid = true;
    }
    if (!anyValid) return false;
    for (int id = 0; id < N_PARAMS; ++id)
        p->params[id].exchange(seen[id] ? values[id] : PD[id].def);
    return true;
}

// clap.state //

// [main-thread]
static bool st_save(const clap_plugin* plugin, const clap_ostream* stream) {
    if (!stream) return false;
    Plugin* p = plugin_of(plugin);
    char buf[1024];
    size_t len = 0;
    {
        CNumeric cnum;
        for (int id = 0; id < N_PARAMS; ++id) {
            int k =
                std::snprintf(buf + len, sizeof buf - len, "%d=%.17g\n", id, p->params[id].load());
            if (k > 0) len += static_cast<size_t>(k);
            if (len >= sizeof buf) len = sizeof buf - 1;
        }
    }
    size_t done = 0;
    while (done < len) {
        int64_t w = stream->write(stream, buf + done, len - done);
        if (w <= 0) return false;
        done += static_cast<uint64_t>(w) < len - done ? static_cast<size_t>(w) : len - done;
    }
    return true;
}

// [main-thread]
static bool st_load(const clap_plugin* plugin, const clap_istream* stream) {
    if (!stream) return false;
    Plugin* p = plugin_of(plugin);
    try {
        std::string text;
        char chunk[READ_CHUNK];
        for (;;) {
            int64_t r = stream->read(stream, chunk, sizeof chunk);
            // A failed read or an empty stream is no state: loading it would reset everything.
            if (r < 0) return false;
            if (r == 0) break;
            text.append(chunk, static_cast<uint64_t>(r) < sizeof chunk ? static_cast<size_t>(r)
                                                                       : sizeof chunk);
            if (text.size() > MAX_STATE) return false;
        }
        CNumeric cnum;
        if (!load_text(p, text)) return false;
    } catch (...) {
        return false; // out of memory before any value was stored
    }
    p->dirty.exchange(true);
    // Every value may have changed; a host (a wrapper's edit controller above all) that
    // keeps its own copy of them reads them again.
    auto* hp = static_cast<const clap_host_params*>(host_ext(p, CLAP_EXT_PARAMS));
    if (hp && hp->rescan) hp->rescan(p->host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

const clap_plugin_state EXT_STATE = {st_save, st_load};

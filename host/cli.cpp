/*
 * Shared command-line checks and plug-in setup for zhost. parseCount and parseNumber accept text
 * only when from_chars consumes all of it. addSet splits an ID=VALUE argument, and setsNameParams
 * looks each id up in the plug-in's parameter list. Loaded pairs a module with its instance, so
 * its destructor destroys the instance before unloading the module.
 */
#include "host/cli.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zh {

namespace {

// Decimal digits only: no sign, no space, no base prefix, nothing past the type's range.
template <class T> bool parseDigits(const char* first, const char* last, T& n) {
    // The leading-digit test rejects empty text, signs and spaces. ptr == last rejects trailing
    // text, and an out-of-range value fails through ec.
    if (first == last || *first < '0' || *first > '9') return false;
    auto r = std::from_chars(first, last, n);
    return r.ec == std::errc() && r.ptr == last;
}

bool hasParam(const Instance& in, clap_id id) {
    // A plug-in without the params extension counts as having no parameters, so no id is found.
    uint32_t n = in.params ? in.params->count(in.plugin) : 0;
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info info{};
        if (in.params->get_info(in.plugin, i, &info) && info.id == id) return true;
    }
    return false;
}

bool parseSet(const char* arg, std::pair<clap_id, double>& out) {
    const char* eq = std::strchr(arg, '=');
    // The id is the text before the first '='. "12=0.5" gives 12 and 0.5, while "=1" fails because
    // the id is empty.
    if (!eq || !parseDigits(arg, eq, out.first)) return false;
    return parseNumber(eq + 1, out.second);
}

} // namespace

bool parseCount(const char* text, uint64_t min, uint64_t max, uint64_t& n) {
    return parseDigits(text, text + std::strlen(text), n) && n >= min && n <= max;
}

bool parseNumber(const char* text, double& value) {
    const char* first = text;
    const char* last = text + std::strlen(text);
    // from_chars does not take '+', so the sign is removed here and applied afterwards. The
    // digit-or-point test that follows rules out "inf", "nan", spaces and a second sign, and "-.5"
    // gives -0.5.
    const bool negative = *first == '-';
    if (*first == '+' || *first == '-') ++first;
    if (*first != '.' && (*first < '0' || *first > '9')) return false;
    auto r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(value)) return false;
    if (negative) value = -value;
    return true;
}

bool addSet(const char* arg, ParamSets& sets) {
    std::pair<clap_id, double> s;
    if (!parseSet(arg, s)) {
        std::fprintf(stderr, "zhost: --set wants ID=VALUE in decimals, got %s\n", arg);
        return false;
    }
    sets.push_back(s);
    return true;
}

bool setsNameParams(const Instance& in, const ParamSets& sets) {
    for (auto& [id, value] : sets) {
        if (!hasParam(in, id)) {
            std::fprintf(stderr,
                         "zhost: --set wants the id of a parameter of the plug-in, got %u\n", id);
            return false;
        }
    }
    return true;
}

int fail(const std::string& msg) {
    std::fprintf(stderr, "zhost: %s\n", msg.c_str());
    return 1;
}

Loaded::~Loaded() {
    // destroy does nothing when no plug-in was made, and unload runs only for a module that
    // loaded.
    destroy(inst);
    if (module.handle) unload(module);
}

bool openPlugin(Loaded& l, const std::string& path, std::string& err) {
    // An empty id selects the factory's first plug-in.
    return load(l.module, path, err) && create(l.inst, l.module, l.host, "", err);
}

} // namespace zh

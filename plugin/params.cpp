// The parameters for the host: the channel settings and input scale they give, their texts,
// and the host's parameter events.
#include "model/calibrate.h"
#include "plugin/plugin.h"
#include "product/cnum.h"
#include "product/setting.h"
#include "product/texts.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

double clamp_param(uint32_t id, double v) {
    const ParamDesc& d = PD[id];
    double c = v < d.max ? v : d.max;
    return c > d.min ? c : d.min;
}

zolvane::Setting Plugin::target(int ch) const {
    double v[N_PARAMS] = {};
    for (ParamId id : SETTING_PARAMS) v[id] = params[id].load();
    return setting_of(v, ch, zolvane::balC());
}

double input_scale(double levelDb) {
    return std::pow(10.0, levelDb / 20) * RATED_OUTPUT_V * 1.4142135623730951 / zolvane::gain0();
}

void apply_events(Plugin* p, const clap_input_events* in) {
    if (!in) return;
    uint32_t n = in->size(in);
    for (uint32_t i = 0; i < n; ++i) {
        const clap_event_header* h = in->get(in, i);
        // The size comes first: nothing of an event is read beyond what it says it holds.
        if (!h || h->size < sizeof *h || h->space_id != CLAP_CORE_EVENT_SPACE_ID ||
            h->type != CLAP_EVENT_PARAM_VALUE || h->size < sizeof(clap_event_param_value))
            continue;
        auto* ev = reinterpret_cast<const clap_event_param_value*>(h);
        // A value that is no number would otherwise clamp to an extreme: +24 dB for a NaN.
        if (ev->param_id >= N_PARAMS || !std::isfinite(ev->value)) continue;
        p->params[ev->param_id].exchange(clamp_param(ev->param_id, ev->value));
        p->dirty.exchange(true);
    }
}

// clap.params //

// [main-thread]
static uint32_t par_count(const clap_plugin*) {
    return N_PARAMS;
}

// [main-thread]
static bool par_info(const clap_plugin*, uint32_t index, clap_param_info* info) {
    if (index >= N_PARAMS || !info) return false;
    const ParamDesc& d = PD[index];
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->flags = d.names ? CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_ENUM
                          : CLAP_PARAM_IS_AUTOMATABLE;
    info->cookie = nullptr;
    std::snprintf(info->name, sizeof info->name, "%s", d.name);
    std::snprintf(info->module, sizeof info->module, "%s", "Zolvane 34");
    info->min_value = d.min;
    info->max_value = d.max;
    info->default_value = d.def;
    return true;
}

// [main-thread]
static bool par_value(const clap_plugin* plugin, uint32_t id, double* out) {
    if (id >= N_PARAMS || !out) return false;
    const double v = plugin_of(plugin)->params[id].load();
    // A stepped value left between steps by automation reads as the step it plays, so a
    // host that maps it back by truncation shows that step too.
    *out = PD[id].names ? PD[id].min + step_of(id, v) : v;
    return true;
}

// [main-thread]
static bool par_v2t(const clap_plugin*, uint32_t id, double value, char* out, uint32_t capacity) {
    if (id >= N_PARAMS || (!out && capacity > 0)) return false;
    const ParamDesc& d = PD[id];
    CNumeric cnum;
    if (d.names) {
        std::snprintf(out, capacity, "%s", d.names[step_of(id, value)]);
    } else if (id == P_OUTPUT) {
        char db[512];
        signed_text(db, sizeof db, "%+.1f", value);
        std::snprintf(out, capacity, "%s dB", db);
    } else if (id == P_LEVEL) {
        // The voltage belongs to the level as shown, so that the text reads back to itself.
        char db[512];
        signed_text(db, sizeof db, "%+.1f", value);
        double volts;
        try {
            // The first use computes the calibration, which allocates.
            volts = input_scale(std::strtod(db, nullptr));
        } catch (...) {
            return false;
        }
        std::snprintf(out, capacity, "%s dB (0 dBFS = %.2f V peak inside)", db, volts);
    } else if (id == P_PIVOT) {
        pivot_text(out, capacity, "", value);
    } else if (id == P_BALANCE) {
        if (std::fabs(value) < 0.005)
            std::snprintf(out, capacity, "center");
        else
            std::snprintf(out, capacity, "%+.2f", value);
    } else {
        // A value that shows as whole with two decimals is written as the whole number.
        char two[512];
        std::snprintf(two, sizeof two, "%+.2f", value);
        size_t len = std::strlen(two);
        bool whole = value == std::round(value) || (len > 3 && !std::strcmp(two + len - 3, ".00"));
        // Adding zero turns a negative zero into +0: -0.001 reads "+0", not "-0".
        if (whole)
            std::snprintf(out, capacity, "%+.0f", std::round(value) + 0.0);
        else
            std::snprintf(out, capacity, "%s", two);
    }
    return true;
}

// An ASCII letter or digit, whatever locale the host set.
static bool word_char(char c) {
    const char lower = static_cast<char>(c | 0x20);
    return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'z');
}

// The first of the names that the text begins with as a whole word, or -1.
static int32_t label_index(const char* const* names, int32_t count, const char* text) {
    for (int32_t k = 0; k < count; ++k) {
        const size_t len = std::strlen(names[k]);
        if (std::strncmp(text, names[k], len) == 0 && !word_char(text[len])) return k;
    }
    return -1;
}

// [main-thread]
static bool par_t2v(const clap_plugin*, uint32_t id, const char* text, double* out) {
    if (id >= N_PARAMS || !text || !out) return false;
    CNumeric cnum;
    const ParamDesc& d = PD[id];
    if (d.names) {
        const int32_t k = label_index(d.names, d.count, text);
        if (k >= 0) {
            *out = k;
            return true;
        }
    }
    // The balance's own text for its middle.
    static const char* const CENTER[] = {"center"};
    if (id == P_BALANCE && label_index(CENTER, 1, text) == 0) {
        *out = 0;
        return true;
    }
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // No number, or one that is not finite, is no value; neither is a value name's text
    // with anything but blanks after its number.
    if (end == text || !std::isfinite(v)) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (d.names && *end) return false;
    // The pivot's own kilohertz text reads back in hertz.
    if (id == P_PIVOT && std::strncmp(end, "kHz", 3) == 0) v *= 1000;
    *out = v;
    return true;
}

// [main-thread, or audio-thread while processing]
static void par_flush(const clap_plugin* plugin, const clap_input_events* in,
                      const clap_output_events* out) {
    Plugin* p = plugin_of(plugin);
    apply_events(p, in);
    emit_gui(p, out);
}

const clap_plugin_params EXT_PARAMS = {par_count, par_info, par_value, par_v2t, par_t2v, par_flush};

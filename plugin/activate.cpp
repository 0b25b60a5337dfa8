// The bringing of the channel models into service, and the processing state's flags.
#include "plugin/shell.h"

#include <vector>

// [main-thread] False for a rate that is not a number above 0 and at most MAX_RATE, and when
// memory runs out or a channel's circuit does not compile: the rate, buffers and flags stay as
// they were, and a channel model cut short is marked not ready (the next activation rebuilds
// both).
bool pl_activate(const clap_plugin* plugin, double sample_rate, uint32_t, uint32_t max_frames) {
    if (!(sample_rate > 0 && sample_rate <= MAX_RATE)) return false;
    Plugin* p = plugin_of(plugin);
    try {
        // What may fail is got before anything of the instance changes.
        const zolvane::Setting targets[2] = {p->target(0), p->target(1)};
        const double gain = input_scale(p->params[P_LEVEL].load());
        const uint32_t size = (max_frames < MAX_BLOCK ? max_frames : MAX_BLOCK) + 16u;
        std::vector<float> bufL(size, 0.0f), bufR(size, 0.0f);
        bool ready = true;
        try {
            for (int ch = 0; ch < 2 && ready; ++ch)
                ready = p->units[ch].activate(sample_rate, targets[ch], gain);
        } catch (...) {
            ready = false;
        }
        if (!ready) {
            // A channel cut short is never run: both wait for the next activation.
            p->units[0].ready = p->units[1].ready = false;
            return false;
        }
        p->sampleRate = sample_rate;
        p->bufL.swap(bufL);
        p->bufR.swap(bufR);
    } catch (...) {
        return false;
    }
    p->resetRequested.exchange(true);
    p->active.exchange(true);
    return true;
}

// [main-thread]
void pl_deactivate(const clap_plugin* plugin) {
    plugin_of(plugin)->active.exchange(false);
}

// [audio-thread]
bool pl_start(const clap_plugin* plugin) {
    plugin_of(plugin)->resetRequested.exchange(true);
    return true;
}

// [audio-thread]
void pl_stop(const clap_plugin*) {}

// [audio-thread]
void pl_reset(const clap_plugin* plugin) {
    plugin_of(plugin)->resetRequested.exchange(true);
}

// Channel targets from the parameters, and the bringing of the models into service.
#include "engine/runner.h"
#include "model/calibrate.h"
#include "plugin/shell.h"

#include <cmath>
#include <vector>

zolvane::Setting Plugin::target(int ch) const {
    zolvane::Setting s;
    s.tilt = params[0].load();
    s.pivot = params[6].load();
    s.bass = step_of(1, params[1].load()) - 3;
    s.filter = step_of(3, params[3].load());
    s.slope = step_of(4, params[4].load()) == 1;
    s.steps = step_of(5, params[5].load()) == 0;
    double p2 = params[2].load();
    double b = ch == 1 ? p2 : -p2;
    if (!(b < 1))
        b = 1;
    else if (!(b > -1))
        b = -1;
    double c = zolvane::balC();
    if (b >= 0)
        s.bal = c * std::pow(1 / c, b);
    else
        s.bal = std::fmax(c * (1 + b) * (1 + b), c * 0.0005623413251903491);
    return s;
}

double input_scale(double levelDb) {
    return std::pow(10.0, levelDb / 20) * 0.5 * 1.4142135623730951 / zolvane::gain0();
}

void set_unit_target(zolvane::Unit& u, const zolvane::Setting& t) {
    u.target = t;
    if (u.target.bal < 0) u.target.bal = zolvane::balC();
}

void apply_full(zolvane::Unit& u) {
    zolvane::Setting s = u.target;
    if (s.bal < 0) s.bal = zolvane::balC();
    if (s.steps) s.tilt = std::round(s.tilt);
    s.steps = false;
    u.core.apply(s);
}

// The highest sample rate accepted: twice the highest that audio hosts run at, above the
// 1234567.8 Hz that the VST3 SDK's validator activates at. The model gives finite output far
// beyond it; the bound keeps activation's warm-up (0.05 x rate solver steps per channel,
// 76800 here) and the recovery hold-off (0.1 x rate samples) small.
constexpr double MAX_RATE = 1536000;

// Builds, settles and keeps the settled copy of one channel for the rate.
static void bring_up(zolvane::Unit& u, const zolvane::Setting& target, double rate, double gain) {
    u.fs = rate;
    u.parts = zolvane::Parts();
    u.inGain = gain;
    set_unit_target(u, target);
    u.core.fs = u.fs;
    u.core.parts = u.parts;
    // A fresh solver: the circuit compiles and settles from zero state.
    u.core.run = dk::Runner();
    apply_full(u);
    const double zero = 0.0;
    double out[3];
    int warmup = static_cast<int>(0.05 * u.fs);
    for (int i = 0; i < warmup; ++i) u.core.run.step(&zero, out);
    u.snap = u.core;
    u.ready = true;
}

// [main-thread] False for a rate that is not a number above 0 and at most MAX_RATE, and when
// memory runs out: the rate, buffers, targets and flags stay as they were, and a channel model
// cut short is marked not ready (the next activation rebuilds both).
bool pl_activate(const clap_plugin* plugin, double sample_rate, uint32_t, uint32_t max_frames) {
    if (!(sample_rate > 0 && sample_rate <= MAX_RATE)) return false;
    Plugin* p = plugin_of(plugin);
    try {
        // What may fail is got before anything of the instance changes.
        const zolvane::Setting targets[2] = {p->target(0), p->target(1)};
        const double gain = input_scale(p->params[7].load());
        const uint32_t size = (max_frames < MAX_BLOCK ? max_frames : MAX_BLOCK) + 16u;
        std::vector<float> bufL(size, 0.0f), bufR(size, 0.0f);
        for (int ch = 0; ch < 2; ++ch) {
            try {
                bring_up(p->units[ch], targets[ch], sample_rate, gain);
            } catch (...) {
                // A channel cut short is never run: both wait for the next activation.
                p->units[0].ready = p->units[1].ready = false;
                throw;
            }
        }
        p->sampleRate = sample_rate;
        p->targets[0] = targets[0];
        p->targets[1] = targets[1];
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

// The audio block: parameter changes, reset, the channel models, gains, meters and idle.
#include "model/calibrate.h"
#include "plugin/shell.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// Flush-to-zero and denormals-are-zero for the block; the saved register comes back on exit.
struct DenormalGuard {
#if defined(__SSE__)
    unsigned saved = _mm_getcsr();
    DenormalGuard() {
        _mm_setcsr(saved | 0x8040u);
    }
    ~DenormalGuard() {
        _mm_setcsr(saved);
    }
#endif
};

} // namespace

// The channel of an output buffer that carries the signal: null where the host left it out.
static float* out32(const clap_audio_buffer& o, uint32_t c) {
    return o.data32 ? o.data32[c] : nullptr;
}
static double* out64(const clap_audio_buffer& o, uint32_t c) {
    return o.data32 || !o.data64 ? nullptr : o.data64[c];
}

// Zeroes the first n frames of every channel of one output buffer.
static void zeroBuffer(const clap_audio_buffer& o, uint32_t n) {
    for (uint32_t c = 0; c < o.channel_count; ++c) {
        if (float* d = out32(o, c)) std::memset(d, 0, sizeof(float) * n);
        if (double* d = out64(o, c)) std::memset(d, 0, sizeof(double) * n);
    }
}

static void zeroOut(const clap_process* pr) {
    // A block of no frames may come with no sample memory at all.
    if (!pr->audio_outputs || pr->frames_count == 0) return;
    for (uint32_t b = 0; b < pr->audio_outputs_count; ++b)
        zeroBuffer(pr->audio_outputs[b], pr->frames_count);
}

// Copies the first input buffer into the scratch buffers; returns its peak.
static float readInput(Plugin* p, const clap_audio_buffer& in, uint32_t n) {
    float* L = p->bufL.data();
    float* R = p->bufR.data();
    bool two = in.channel_count > 1;
    // A null channel pointer reads as silence.
    if (in.channel_count > 0 && in.data32) {
        const float* a = in.data32[0];
        const float* b = two ? in.data32[1] : a;
        for (uint32_t i = 0; i < n; ++i) {
            L[i] = a ? a[i] : 0.0f;
            R[i] = b ? b[i] : 0.0f;
        }
    } else if (in.channel_count > 0 && in.data64) {
        const double* a = in.data64[0];
        const double* b = two ? in.data64[1] : a;
        for (uint32_t i = 0; i < n; ++i) {
            L[i] = a ? static_cast<float>(a[i]) : 0.0f;
            R[i] = b ? static_cast<float>(b[i]) : 0.0f;
        }
    } else {
        std::memset(L, 0, sizeof(float) * n);
        std::memset(R, 0, sizeof(float) * n);
    }
    float peak = 0;
    for (uint32_t i = 0; i < n; ++i) {
        float a = std::fabs(L[i]), b = std::fabs(R[i]);
        if (a > peak) peak = a;
        if (b > peak) peak = b;
    }
    return peak;
}

// Runs the models and raises the meters and the load figure.
static void runModels(Plugin* p, uint32_t n, bool stereo) {
    auto t0 = std::chrono::steady_clock::now();
    int count = static_cast<int>(n);
    p->units[0].process(p->bufL.data(), count);
    if (stereo) p->units[1].process(p->bufR.data(), count);
    double mA = 0, mB = 0;
    for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
        zolvane::Unit& u = p->units[ch];
        double a = u.peakA / u.parts.rail, b = u.peakB / u.parts.rail;
        u.peakA = 0;
        u.peakB = 0;
        if (a > mA) mA = a;
        if (b > mB) mB = b;
    }
    if (mA > p->meters[0].load()) p->meters[0].exchange(mA);
    if (mB > p->meters[1].load()) p->meters[1].exchange(mB);
    auto t1 = std::chrono::steady_clock::now();
    double ns =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    double load = (ns / 1e9) / (n / p->sampleRate);
    p->cpuLoad.exchange(0.9 * p->cpuLoad.load() + 0.1 * load);
}

// Glides the output gain over the block; returns the output peak.
static double applyGain(Plugin* p, uint32_t n, bool stereo) {
    double g = p->outGainCurrent;
    if (g < 0) g = p->outGainTarget;
    double target = p->outGainTarget;
    double k = 1 - std::exp(-1 / (0.02 * p->sampleRate));
    float* L = p->bufL.data();
    float* R = p->bufR.data();
    double peak = 0;
    for (uint32_t i = 0; i < n; ++i) {
        g = g + (target - g) * k;
        L[i] = static_cast<float>(L[i] * g);
        double a = std::fabs(L[i]);
        if (a > peak) peak = a;
        if (stereo) {
            R[i] = static_cast<float>(R[i] * g);
            double b = std::fabs(R[i]);
            if (b > peak) peak = b;
        }
    }
    p->outGainCurrent = g;
    return peak;
}

static void writeOutput(Plugin* p, const clap_audio_buffer& o, uint32_t n, bool stereo) {
    for (uint32_t c = 0; c < o.channel_count; ++c) {
        const float* src = stereo && c == 1 ? p->bufR.data() : p->bufL.data();
        if (float* d = out32(o, c)) std::memcpy(d, src, sizeof(float) * n);
        if (double* d = out64(o, c))
            for (uint32_t i = 0; i < n; ++i) d[i] = src[i];
    }
}

// The output gain target from the parameters; the silence count starts again.
static void retarget_output(Plugin* p) {
    p->outGainTarget = std::pow(10.0, p->params[P_OUTPUT].load() / 20);
    p->silentSamples = 0;
}

// Grows the scratch buffers to n frames; false for a block too large to serve. Activation sizes
// them for the frames the host announced, so this allocates, on the audio thread, only for a
// host that passes more.
static bool fit_scratch(Plugin* p, uint32_t n) {
    if (n > MAX_BLOCK) return false;
    if (p->bufL.size() >= n) return true;
    try {
        p->bufL.assign(n + 16u, 0.0f);
        p->bufR.assign(n + 16u, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

static clap_process_status block(Plugin* p, const clap_process* pr) {
    apply_events(p, pr->in_events);
    emit_gui(p, pr->out_events);
    if (!p->active.load() || pr->audio_inputs_count == 0 || !pr->audio_inputs ||
        pr->audio_outputs_count == 0 || !pr->audio_outputs) {
        zeroOut(pr);
        return CLAP_PROCESS_CONTINUE;
    }
    uint32_t n = pr->frames_count;
    if (n == 0) return CLAP_PROCESS_CONTINUE;
    if (!fit_scratch(p, n)) {
        zeroOut(pr);
        return CLAP_PROCESS_ERROR;
    }
    const clap_audio_buffer& in = pr->audio_inputs[0];
    const clap_audio_buffer& out = pr->audio_outputs[0];
    bool stereo = in.channel_count > 1 && out.channel_count > 1;

    if (p->dirty.exchange(false)) {
        retarget_output(p);
        const double gain = input_scale(p->params[P_LEVEL].load());
        for (int ch = 0; ch < 2; ++ch) {
            p->units[ch].retarget(p->target(ch));
            p->units[ch].setInGain(gain);
        }
    }
    if (p->resetRequested.exchange(false)) {
        retarget_output(p);
        const double gain = input_scale(p->params[P_LEVEL].load());
        for (int ch = 0; ch < 2; ++ch) p->units[ch].reset(p->target(ch), gain);
        p->outGainCurrent = -1.0;
        p->idle.exchange(false);
    }

    float inPeak = readInput(p, in, n);
    if (p->idle.load() && inPeak >= 1e-6f) {
        p->idle.exchange(false);
        p->silentSamples = 0;
    }
    if (p->idle.load()) {
        zeroBuffer(out, n);
        return CLAP_PROCESS_CONTINUE;
    }
    runModels(p, n, stereo);
    double outPeak = applyGain(p, n, stereo);
    writeOutput(p, out, n, stereo);
    if (inPeak < 1e-6f && outPeak < 3e-5)
        p->silentSamples += n;
    else
        p->silentSamples = 0;
    if (p->silentSamples >= static_cast<int64_t>(2 * p->sampleRate) && !p->idle.load()) {
        p->idle.exchange(true);
        p->cpuLoad.exchange(0.0);
    }
    return CLAP_PROCESS_CONTINUE;
}

// [audio-thread]
clap_process_status pl_process(const clap_plugin* plugin, const clap_process* process) {
    DenormalGuard ftz;
    try {
        return block(plugin_of(plugin), process);
    } catch (...) {
        zeroOut(process);
    }
    return CLAP_PROCESS_CONTINUE;
}

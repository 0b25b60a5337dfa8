// zhost sweep: writes a logarithmic sine sweep, the demo and test signal of the run script.
// It is computed and written block by block, so that memory does not grow with its length.
#include "host/cli.h"
#include "host/commands.h"
#include "host/output_file.h"
#include "host/wav_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sweep {
    double seconds = 5, rate = 48000, f0 = 20, f1 = 20000, amp = 0.5;
    int channels = 2;
    long frames = 0;
    double k = 0;    // ln(f1 / f0)
    double fade = 0; // frames of the fade in and out
};

Sweep shape(double seconds, double rate, int channels) {
    Sweep s;
    s.seconds = seconds;
    s.rate = rate;
    s.channels = channels;
    s.f1 = std::fmin(s.f1, 0.45 * rate);
    s.frames = static_cast<long>(seconds * rate);
    s.k = std::log(s.f1 / s.f0);
    s.fade = std::fmin(0.01 * rate, s.frames / 4.0);
    return s;
}

float sample(const Sweep& s, long i) {
    double t = i / s.rate;
    // Phase of an exponential sweep: 2 pi f0 T / ln(f1/f0) (e^(t ln(f1/f0) / T) - 1).
    double ph = 2 * M_PI * s.f0 * s.seconds / s.k * (std::exp(t * s.k / s.seconds) - 1);
    double env = std::fmin(1.0, std::fmin(i / s.fade, (s.frames - 1 - i) / s.fade));
    return static_cast<float>(s.amp * env * std::sin(ph));
}

constexpr long BLOCK = 4096;

// Frames from first on, interleaved, into block.
void fill(const Sweep& s, long first, long n, std::vector<float>& block) {
    for (long i = 0; i < n; ++i) {
        float v = sample(s, first + i);
        for (int c = 0; c < s.channels; ++c) block[static_cast<size_t>(i * s.channels + c)] = v;
    }
}

} // namespace

int runSweep(int argc, char** argv) {
    double seconds = 5, rate = 48000;
    int channels = 2;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--seconds" && more)
            seconds = std::atof(argv[++i]);
        else if (a == "--rate" && more)
            rate = std::atof(argv[++i]);
        else if (a == "--channels" && more)
            channels = std::atoi(argv[++i]);
        else if (path.empty() && a.rfind("--", 0) != 0)
            path = a;
        else
            path.clear(), i = argc;
    }
    if (path.empty() || !(seconds > 0 && seconds <= 3600) || !(rate >= 1000 && rate <= 768000) ||
        channels < 1 || channels > 2) {
        std::fprintf(stderr, "usage: zhost sweep OUT.wav [--seconds S] [--rate HZ] "
                             "[--channels 1|2]\n");
        return 2;
    }
    const Sweep s = shape(seconds, rate, channels);

    zh::OutputFile out;
    std::string err;
    if (!zh::openOutput(out, path, err)) return zh::fail(err);
    // The sizes in a WAV header count up to 4 GB, the header included.
    const uint64_t bytes = static_cast<uint64_t>(s.frames) * static_cast<uint64_t>(channels) * 4;
    const bool rf64 = bytes > UINT32_MAX - 4096;
    zh::SoundFile dst{zh::openWavOutput(out, static_cast<int>(rate), channels, rf64)};
    if (!dst.sf) return zh::fail(zh::writeFailure(out, sf_strerror(nullptr)));
    std::vector<float> block(static_cast<size_t>(BLOCK * channels));
    for (long first = 0; first < s.frames; first += BLOCK) {
        const long n = std::min(BLOCK, s.frames - first);
        fill(s, first, n, block);
        if (sf_writef_float(dst.sf, block.data(), n) != n)
            return zh::fail(zh::writeFailure(out, sf_strerror(dst.sf)));
    }
    if (!dst.close())
        return zh::fail(zh::writeFailure(out, "libsndfile failed to finish the file"));
    if (!zh::commitOutput(out, err)) return zh::fail(err);
    std::printf("wrote %s: %.2f s sweep %.0f Hz to %.0f Hz at %.0f Hz, %d channel(s)\n",
                path.c_str(), seconds, s.f0, s.f1, rate, channels);
    return 0;
}

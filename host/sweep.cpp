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

long framesOf(double seconds, double rate) {
    return static_cast<long>(seconds * rate);
}

Sweep shape(double seconds, double rate, int channels) {
    Sweep s;
    s.seconds = seconds;
    s.rate = rate;
    s.channels = channels;
    s.f1 = std::fmin(s.f1, 0.45 * rate);
    s.frames = framesOf(seconds, rate);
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

struct Options {
    double seconds = 5, rate = 48000;
    int channels = 2;
    std::string path;
    const char* secondsText = nullptr; // as given
};

// As strict as render's: a number that is not whole text is refused, naming its option.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        uint64_t channels = 0;
        if (a == "--seconds" && more) {
            o.secondsText = argv[++i];
            if (!zh::parseNumber(o.secondsText, o.seconds) ||
                !(o.seconds > 0 && o.seconds <= 3600)) {
                std::fprintf(stderr, "zhost: --seconds wants a length above 0 up to 3600, got %s\n",
                             argv[i]);
                return false;
            }
        } else if (a == "--rate" && more) {
            // Whole: a file's header holds its rate in whole hertz.
            if (!zh::parseNumber(argv[++i], o.rate) || !(o.rate >= 1000 && o.rate <= 768000) ||
                o.rate != std::floor(o.rate)) {
                std::fprintf(stderr,
                             "zhost: --rate wants a whole rate from 1000 to 768000, got %s\n",
                             argv[i]);
                return false;
            }
        } else if (a == "--channels" && more) {
            if (!zh::parseCount(argv[++i], 1, 2, channels)) {
                std::fprintf(stderr, "zhost: --channels wants 1 or 2, got %s\n", argv[i]);
                return false;
            }
            o.channels = static_cast<int>(channels);
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "zhost: unknown or incomplete option %s\n", a.c_str());
            return false;
        } else if (o.path.empty()) {
            o.path = a;
        } else {
            return false;
        }
    }
    // A file of no frames is no sweep, and no input a render takes.
    if (o.secondsText && framesOf(o.seconds, o.rate) < 1) {
        std::fprintf(stderr, "zhost: --seconds wants at least one frame, 1/%.0f s, got %s\n",
                     o.rate, o.secondsText);
        return false;
    }
    return !o.path.empty();
}

} // namespace

const char* const SWEEP_USAGE = "zhost sweep OUT.wav [--seconds S] [--rate HZ] [--channels 1|2]\n";

int runSweep(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: %s", SWEEP_USAGE);
        return 2;
    }
    const double seconds = o.seconds, rate = o.rate;
    const int channels = o.channels;
    const std::string& path = o.path;
    const Sweep s = shape(seconds, rate, channels);

    zh::OutputFile out;
    std::string err;
    if (!zh::openOutput(out, path, err)) return zh::fail(err);
    zh::WavWriter dst;
    if (!zh::openWav(dst, out, static_cast<int>(rate), channels, static_cast<uint64_t>(s.frames),
                     err))
        return zh::fail(err);
    std::vector<float> block(static_cast<size_t>(BLOCK * channels));
    for (long first = 0; first < s.frames; first += BLOCK) {
        const long n = std::min(BLOCK, s.frames - first);
        fill(s, first, n, block);
        if (!zh::writeFrames(dst, block.data(), n))
            return zh::fail(zh::writeFailure(out, sf_strerror(dst.file.sf)));
    }
    if (!zh::closeWav(dst))
        return zh::fail(zh::writeFailure(out, "libsndfile failed to finish the file"));
    if (!zh::commitOutput(out, err)) return zh::fail(err);
    // Standard output that carries the file carries nothing else.
    std::fprintf(out.isStdout ? stderr : stdout,
                 "wrote %s: %.2f s sweep %.0f Hz to %.0f Hz at %.0f Hz, %d channel(s)\n",
                 path.c_str(), seconds, s.f0, s.f1, rate, channels);
    return 0;
}

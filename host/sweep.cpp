// zhost sweep: writes a logarithmic sine sweep, the demo and test signal of the run script.
#include "host/commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
#include <string>
#include <vector>

int runSweep(int argc, char** argv) {
    double seconds = 5, rate = 48000, f0 = 20, f1 = 20000, amp = 0.5;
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
    f1 = std::fmin(f1, 0.45 * rate);
    auto n = static_cast<long>(seconds * rate);
    // Phase of an exponential sweep: 2 pi f0 T / ln(f1/f0) (e^(t ln(f1/f0) / T) - 1).
    double k = std::log(f1 / f0);
    double fade = std::fmin(0.01 * rate, n / 4.0);
    std::vector<float> data(static_cast<size_t>(n) * channels);
    for (long i = 0; i < n; ++i) {
        double t = i / rate;
        double ph = 2 * M_PI * f0 * seconds / k * (std::exp(t * k / seconds) - 1);
        double env = std::fmin(1.0, std::fmin(i / fade, (n - 1 - i) / fade));
        float v = static_cast<float>(amp * env * std::sin(ph));
        for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i) * channels + c] = v;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf) {
        std::fprintf(stderr, "zhost: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    sf_count_t w = sf_writef_float(sf, data.data(), n);
    sf_close(sf);
    if (w != n) {
        std::fprintf(stderr, "zhost: short write to %s\n", path.c_str());
        return 1;
    }
    std::printf("wrote %s: %.2f s sweep %.0f Hz to %.0f Hz at %.0f Hz, %d channel(s)\n",
                path.c_str(), seconds, f0, f1, rate, channels);
    return 0;
}

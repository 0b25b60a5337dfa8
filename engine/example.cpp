// Compiles an RC low-pass (1 kHz corner) and prints its small-signal response.
#include "engine/ac.h"
#include "engine/compiler.h"
#include "engine/net.h"

#include <cmath>
#include <cstdio>

int main() {
    const double R = 1000.0;
    const double C = 1.0 / (6.283185307179586 * 1000.0 * R);

    // Source of 1 kohm output resistance into a capacitor to ground.
    dk::Net net;
    const std::int32_t out = net.n("out");
    net.src.push_back({out, R, 0});
    net.c("out", "0", C);
    net.out.push_back({out, 0});

    dk::Compiler compiler;
    const dk::Sys sys = compiler.compile(net, 48000.0);
    std::printf("RC low-pass, R = %.0f ohm, C = %.4g F, compiled at 48 kHz: %s\n", R, C,
                sys.ready ? "ready" : "failed");
    std::printf("%10s %10s %10s\n", "Hz", "dB", "degrees");
    const double freqs[] = {20.0, 100.0, 500.0, 1000.0, 2000.0, 10000.0, 20000.0};
    for (double f : freqs) {
        const std::complex<double> h = dk::acResponse(net, {}, {}, f, 0, out, 0);
        std::printf("%10.0f %10.3f %10.2f\n", f, 20.0 * std::log10(std::abs(h)),
                    std::arg(h) * 180.0 / 3.141592653589793);
    }
    return sys.ready ? 0 : 1;
}

/*
 * Checks dk::acResponse, the complex transfer from one source input to the voltage between two
 * nodes at one frequency, against closed-form circuit results. Each source adds a conductance 1/R
 * at its node and is driven with unit voltage only when its input is the one asked for. That makes
 * dividers, RC and RL filters, a coupled pair and a transconductance stage all solvable by hand.
 * The edge cases pin exact zeros for absent inputs, equal or ground outputs and an empty net. They
 * also show that device port conductances passed beside the net act like the matching resistors or
 * controlled sources.
 */
#include "engine/ac.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using C = std::complex<double>;
// 2 pi, written to double precision.
const double twoPi = 6.283185307179586;

// Passes empty device-conductance and port lists, so only the net's own elements count. outN
// defaults to ground and input defaults to 0.
C response(const dk::Net& net, double f, std::int32_t outP, std::int32_t outN = 0,
           std::int32_t input = 0) {
    return dk::acResponse(net, {}, {}, f, input, outP, outN);
}

// The tolerance scales with |want|, so a zero target passes only on an exact match.
void expectClose(C got, C want, double rel, const std::string& where) {
    EXPECT_LE(std::abs(got - want), rel * std::abs(want)) << where << ": " << got << " vs " << want;
}

TEST(AcResponse, ResistorDividerIsRealAndExact) {
    struct Case {
        double R, Rs;
    };
    const Case cases[] = {
        {1000.0, 1000.0}, {3000.0, 1000.0}, {47e3, 600.0}, {1.0, 1e6}, {1e6, 0.1}};
    // Each case gives R / (R + Rs); for example, 3000 over 4000 gives 0.75. With no reactive
    // element, the imaginary part is exactly 0 at every frequency tried.
    for (const Case& c : cases) {
        dk::Net net;
        const std::int32_t n = net.n("in");
        net.src.push_back({n, c.Rs, 0});
        net.r("in", "0", c.R);
        for (double f : {0.0, 1000.0}) {
            const C h = response(net, f, n);
            EXPECT_EQ(h.imag(), 0.0);
            EXPECT_NEAR(h.real(), c.R / (c.R + c.Rs), 4e-16) << c.R << " " << c.Rs;
        }
    }
    dk::Net equal;
    equal.src.push_back({equal.n("in"), 1000.0, 0});
    equal.r("in", "0", 1000.0);
    // Passing 1 directly relies on "in", the first node named, getting index 1. Two equal halves
    // give exactly 0.5.
    EXPECT_EQ(response(equal, 50.0, 1), C(0.5, 0.0));
}

TEST(AcResponse, RcLowPassOverTheAudioBand) {
    const double R = 4700.0, Cap = 22e-9;
    dk::Net net;
    const std::int32_t in = net.n("in");
    net.src.push_back({in, R, 0});
    net.c("in", "0", Cap);
    for (double f = 10.0; f <= 20000.0; f *= 1.25) {
        // 1 / (1 + j w R C): the source resistance feeding the capacitor alone.
        const C want = 1.0 / C(1.0, twoPi * f * R * Cap);
        expectClose(response(net, f, in), want, 1e-12, "f = " + std::to_string(f));
    }
    // -3.0103 dB at the corner.
    const double corner = 1.0 / (twoPi * R * Cap);
    // With R = 4.7 kohm and C = 22 nF, the corner is near 1539 Hz, where |H| = 1/sqrt 2.
    EXPECT_NEAR(20 * std::log10(std::abs(response(net, corner, in))), -3.0103, 1e-4);
}

TEST(AcResponse, InductorAddsMinusJOverOmegaL) {
    const double Rs = 1000.0, L = 0.05;
    dk::Net net;
    const std::int32_t in = net.n("in");
    net.src.push_back({in, Rs, 0});
    dk::Net::Ind coil;
    coil.ports = {{in, 0}};
    // A 1 x 1 inductance matrix of 0.05 H on the port from in to ground.
    coil.L = {1, 1, {L}};
    net.ind.push_back(coil);
    for (double f : {10.0, 318.3, 3183.0, 20000.0}) {
        const double w = twoPi * f;
        // Node "in" sees 1/Rs in parallel with 1/(j w L). At 3183 Hz, w L is about 1000 ohm = Rs,
        // so |H| is about 1/sqrt 2. At 318.3 Hz, w L is about 100 ohm.
        const C want = (1.0 / Rs) / C(1.0 / Rs, -1.0 / (w * L));
        expectClose(response(net, f, in), want, 1e-12, "f = " + std::to_string(f));
    }
}

TEST(AcResponse, CoupledInductorsMatchTheirNodalSolution) {
    const double Rs = 50.0, RL = 200.0, L1 = 0.01, L2 = 0.04, M = 0.018;
    dk::Net net;
    const std::int32_t p = net.n("p"), s = net.n("s");
    net.src.push_back({p, Rs, 0});
    net.r("s", "0", RL);
    dk::Net::Ind xf;
    xf.ports = {{p, 0}, {s, 0}};
    // Row-major [L1 M; M L2] over the primary port (p, ground) and the secondary port (s, ground).
    xf.L = {2, 2, {L1, M, M, L2}};
    net.ind.push_back(xf);
    for (double f : {20.0, 1000.0, 15000.0}) {
        const C jw(0.0, twoPi * f);
        const C det = jw * jw * (L1 * L2 - M * M);
        // The admittance matrix is the inverse of j w L, for example y11 = L2 / (j w (L1 L2 -
        // M^2)). It is written over (j w)^2 so that the numerator carries j w.
        const C y11 = jw * L2 / det, y12 = -jw * M / det, y22 = jw * L1 / det;
        // [1/Rs + y11, y12; y12, 1/RL + y22] v = [1/Rs, 0]
        const C a = 1.0 / Rs + y11, d = 1.0 / RL + y22;
        // Cramer's rule for the second unknown of the 2 x 2 system above, with only the first
        // right-hand entry non-zero.
        const C vs = -y12 * (1.0 / Rs) / (a * d - y12 * y12);
        expectClose(response(net, f, s), vs, 1e-12, "f = " + std::to_string(f));
    }
}

TEST(AcResponse, ControlledSourceInverts) {
    const double g = 0.01, RL = 2200.0;
    dk::Net net;
    const std::int32_t in = net.n("in"), out = net.n("out");
    net.src.push_back({in, 100.0, 0}); // unloaded: v(in) is the source voltage
    // 0.01 S times v(in) flows from out to ground, so out = -g RL = -22 for the unit input.
    net.vc.push_back({out, 0, in, 0, g});
    net.r("out", "0", RL);
    expectClose(response(net, 1000.0, out), C(-g * RL, 0.0), 1e-15, "gain stage");
}

TEST(AcResponse, EdgeCases) {
    // in -- 1k -- mid -- 10n -- top; mid has 2k to ground; a second source on input 1.
    dk::Net net;
    const std::int32_t in = net.n("in");
    net.src.push_back({in, 1000.0, 0});
    net.r("in", "mid", 1000.0);
    net.r("mid", "0", 2000.0);
    net.c("mid", "top", 10e-9);
    const std::int32_t mid = net.n("mid"), top = net.n("top");
    // The aux source sits on input 1 only, so for input 0 it is just 500 ohm from aux to ground.
    net.src.push_back({net.n("aux"), 500.0, 1});
    net.port.push_back({mid, 0});
    net.port.push_back({top, mid});
    const C base = response(net, 1000.0, mid);
    EXPECT_GT(std::abs(base), 0.1);

    EXPECT_EQ(response(net, 1000.0, mid, 0, 2), C(0.0, 0.0)); // no source on input 2
    // A node against itself, ground against ground, and an empty net all give exactly zero.
    EXPECT_EQ(response(net, 1000.0, mid, mid), C(0.0, 0.0));
    EXPECT_EQ(response(net, 1000.0, 0, 0), C(0.0, 0.0));
    EXPECT_EQ(response(dk::Net{}, 1000.0, 0), C(0.0, 0.0));
    // "top" hangs on a capacitor only: at 0 Hz it gets the 1e-12 diagonal and no voltage.
    EXPECT_EQ(response(net, 0.0, top), C(0.0, 0.0));
    // At 0 Hz the capacitor is open, so mid is the divider 2k / (1k + 1k + 2k) = 0.5, with the
    // source's own 1k counted.
    EXPECT_NEAR(response(net, 0.0, mid).real(), 0.5, 1e-15);

    // Current sources take no part.
    dk::Net withCurrent = net;
    withCurrent.isrc.push_back({0, mid, 0, 1.0});
    EXPECT_EQ(response(withCurrent, 1000.0, mid), base);

    // Zero conductances and devices without ports change nothing.
    EXPECT_EQ(dk::acResponse(net, {{0.0, 0.0, 0.0, 0.0}}, {{0, 2}}, 1000.0, 0, mid, 0), base);
    // Port entries that give no ports stamp nothing, even with empty matrices.
    EXPECT_EQ(dk::acResponse(net, {{}, {}}, {{0, 0}, {1, -1}}, 1000.0, 0, mid, 0), base);

    // A port conductance acts like a resistor across its port.
    dk::Net loaded = net;
    // 500 ohm from mid to ground is the same load as the 1/500 S conductance on port 0 (mid,
    // ground) below.
    loaded.r("mid", "0", 500.0);
    expectClose(dk::acResponse(net, {{1.0 / 500.0}}, {{0, 1}}, 1000.0, 0, mid, 0),
                response(loaded, 1000.0, mid), 1e-14, "port conductance");
    // The off-diagonal of a two-port device: port 1's current follows port 0's voltage like a
    // controlled source.
    dk::Net controlled = net;
    controlled.vc.push_back({top, mid, mid, 0, 0.003});
    expectClose(dk::acResponse(net, {{0.0, 0.0, 0.003, 0.0}}, {{0, 2}}, 1000.0, 0, top, 0),
                response(controlled, 1000.0, top), 1e-14, "two-port device");
}

TEST(AcResponse, TwoSourcesOnOneInputAreBothDriven) {
    const double R1 = 1000.0, R2 = 3000.0, RL = 2000.0;
    dk::Net net;
    const std::int32_t n = net.n("n");
    net.src.push_back({n, R1, 0});
    net.src.push_back({n, R2, 0});
    net.r("n", "0", RL);
    // Both Norton conductances feed n in parallel: (1/1000 + 1/3000) / (1/1000 + 1/3000 + 1/2000)
    // is about 0.727.
    const double want = (1 / R1 + 1 / R2) / (1 / R1 + 1 / R2 + 1 / RL);
    EXPECT_NEAR(response(net, 100.0, n).real(), want, 1e-15);
    net.src[1].input = 1; // silent: just R2 to ground
    // 1/1000 over the same sum gives about 0.545.
    EXPECT_NEAR(response(net, 100.0, n).real(), (1 / R1) / (1 / R1 + 1 / R2 + 1 / RL), 1e-15);
}

} // namespace

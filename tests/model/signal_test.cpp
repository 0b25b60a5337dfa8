// The time-domain circuit against its small-signal analysis, and its behaviour past the rails.
#include "model/calibrate.h"
#include "model/response.h"
#include "model/unit.h"
#include "tests/support/settle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using zolvane::Setting;
using zolvane::Unit;

namespace {

const double freqs[] = {50, 200, 1000, 3000, 10000};
const int nFreq = 5;

// The rates hosts run at, down to a low one where 10 kHz lies close to Nyquist.
const double rates[] = {22050, 44100, 48000, 96000, 192000};

// Least-squares fit of sin and cos at each test frequency plus a quadratic trend (which
// absorbs the slow tails of the 100 uF couplings) to y over the samples from n0.
std::vector<std::complex<double>> fitTones(const std::vector<float>& y, int n0, double fs) {
    const int m = 2 * nFreq + 3;
    std::vector<double> A(m * m, 0.0), b(m, 0.0), row(m);
    const int n1 = static_cast<int>(y.size());
    for (int n = n0; n < n1; ++n) {
        for (int f = 0; f < nFreq; ++f) {
            double w = 2 * M_PI * freqs[f] / fs;
            row[2 * f] = std::sin(w * n);
            row[2 * f + 1] = std::cos(w * n);
        }
        double t = 2.0 * (n - n0) / (n1 - n0) - 1;
        row[2 * nFreq] = 1;
        row[2 * nFreq + 1] = t;
        row[2 * nFreq + 2] = t * t;
        for (int i = 0; i < m; ++i) {
            b[i] += row[i] * y[n];
            for (int j = 0; j < m; ++j) A[i * m + j] += row[i] * row[j];
        }
    }
    for (int k = 0; k < m; ++k) { // the normal matrix is positive definite: no pivoting
        for (int i = k + 1; i < m; ++i) {
            double q = A[i * m + k] / A[k * m + k];
            for (int j = k; j < m; ++j) A[i * m + j] -= q * A[k * m + j];
            b[i] -= q * b[k];
        }
    }
    std::vector<double> x(m);
    for (int i = m - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < m; ++j) s -= A[i * m + j] * x[j];
        x[i] = s / A[i * m + i];
    }
    // a sin + b cos = Im((b + j a) e^{jwn}): the phasor relative to an input sine is a + j b.
    std::vector<std::complex<double>> tones(nFreq);
    for (int f = 0; f < nFreq; ++f) tones[f] = {x[2 * f], x[2 * f + 1]};
    return tones;
}

// The trapezoidal rule maps digital frequency f onto this analog one.
double prewarp(double f, double fs) {
    return fs / M_PI * std::tan(M_PI * f / fs);
}

Setting make(double tilt, bool steps, int bass, int filter, bool slope, double pivot, double bal) {
    Setting s;
    s.tilt = tilt;
    s.steps = steps;
    s.bass = bass;
    s.filter = filter;
    s.slope = slope;
    s.pivot = pivot;
    s.bal = bal;
    return s;
}

} // namespace

// A linear circuit under the trapezoidal rule reproduces the analog response exactly at the
// pre-warped frequency, so every tone must come out as zolvane::response predicts, at every
// rate. A tone below a fortieth of the rate is warped by less than 0.3 %, so it must also
// match the analog response at its own frequency: the same at every rate.
TEST(Signal, SmallSignalMatchesResponse) {
    struct Case {
        const char* name;
        Setting s;
    };
    const double c = zolvane::balC();
    const Case cases[] = {
        {"flat", make(0, true, 0, 0, false, 0, c)},
        {"tilt -3", make(-3, true, 0, 0, false, 0, c)},
        {"tilt +3", make(3, true, 0, 0, false, 0, c)},
        {"tilt 2.4 stepped", make(2.4, true, 0, 0, false, 0, c)},
        {"tilt 1.5 smooth", make(1.5, false, 0, 0, false, 0, c)},
        {"tilt -0.7 smooth", make(-0.7, false, 0, 0, false, 0, c)},
        {"bass -3", make(0, true, -3, 0, false, 0, c)},
        {"bass -2", make(0, true, -2, 0, false, 0, c)},
        {"bass -1", make(0, true, -1, 0, false, 0, c)},
        {"bass +1", make(0, true, 1, 0, false, 0, c)},
        {"bass +2", make(0, true, 2, 0, false, 0, c)},
        {"bass +3", make(0, true, 3, 0, false, 0, c)},
        {"filter 1", make(0, true, 0, 1, false, 0, c)},
        {"filter 1 slope", make(0, true, 0, 1, true, 0, c)},
        {"filter 2", make(0, true, 0, 2, false, 0, c)},
        {"filter 2 slope", make(0, true, 0, 2, true, 0, c)},
        {"pivot 300 tilt +3", make(3, true, 0, 0, false, 300, c)},
        {"pivot 3000 tilt -2", make(-2, true, 0, 0, false, 3000, c)},
        {"balance left", make(0, true, 0, 0, false, 0, 0.3)},
        {"balance right", make(0, true, 0, 0, false, 0, 1)},
        {"mixed", make(-1.3, false, 2, 1, true, 1500, 0.9)},
    };
    const float amp = 0.04f;
    for (double fs : rates) {
        // A quarter second to settle, a quarter to fit.
        const int warm = static_cast<int>(fs / 4), meas = warm;
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << " at " << fs << " Hz");
            Unit u;
            zvtest::settle(u, k.s, fs);
            std::vector<float> buf(warm + meas);
            for (int n = 0; n < warm + meas; ++n) {
                double x = 0;
                for (double f : freqs) x += amp * std::sin(2 * M_PI * f / fs * n);
                buf[n] = static_cast<float>(x);
            }
            u.process(buf.data(), warm + meas);
            auto tones = fitTones(buf, warm, fs);
            for (int f = 0; f < nFreq; ++f) {
                SCOPED_TRACE(testing::Message() << "tone " << freqs[f] << " Hz");
                // The unit inverts back the stage's polarity and divides by the flat gain.
                auto expected = [&](double analogF) {
                    return -zolvane::response(u.parts, u.core.setting, analogF) / zolvane::gain0();
                };
                const std::complex<double> got = tones[f] / double(amp);
                const std::complex<double> want = expected(prewarp(freqs[f], fs));
                EXPECT_NEAR(20 * std::log10(std::abs(got / want)), 0, 0.01);
                EXPECT_NEAR(std::arg(got / want) * 180 / M_PI, 0, 0.05);
                if (freqs[f] < fs / 40) {
                    const std::complex<double> analog = expected(freqs[f]);
                    EXPECT_NEAR(20 * std::log10(std::abs(got / analog)), 0, 0.01);
                    EXPECT_NEAR(std::arg(got / analog) * 180 / M_PI, 0, 0.1);
                }
            }
            EXPECT_EQ(u.core.run.failCount, 0);
            EXPECT_LT(u.peakA, 7); // stayed linear
        }
    }
}

TEST(Signal, FlatSettingPassesOneKilohertzAtUnity) {
    for (double fs : rates) {
        SCOPED_TRACE(testing::Message() << fs << " Hz");
        Unit u;
        zvtest::settle(u, Setting{}, fs);
        const int n = static_cast<int>(fs / 2);
        std::vector<float> buf(n);
        for (int k = 0; k < n; ++k)
            buf[k] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * k / fs));
        u.process(buf.data(), n);
        auto tones = fitTones(buf, n / 2, fs);
        std::complex<double> g = tones[2] / 0.5;
        EXPECT_NEAR(20 * std::log10(std::abs(g)), 0, 0.01);
        EXPECT_GT(g.real(), 0.99); // polarity restored
        EXPECT_LT(std::abs(tones[0]) + std::abs(tones[4]), 1e-5);
    }
}

// Driven far past the rails, both op-amps sit at their clamps; the solver keeps converging
// and the output stays finite.
TEST(Signal, LargeSignalsHeldAtTheRails) {
    struct Case {
        const char* name;
        Setting s;
        double f;
    };
    const Case cases[] = {
        {"flat", make(0, true, 0, 0, false, 0, 1), 100},
        {"bass +3 filter 1 slope", make(0, true, 3, 1, true, 0, 1), 100},
        {"bass +3 filter 2 slope", make(0, true, 3, 2, true, 0, 1), 100},
        {"tilt -3", make(-3, true, 0, 0, false, 0, 1), 60},
        {"tilt +3", make(3, true, 0, 0, false, 0, 1), 10000},
        {"bass -3 tilt -3", make(-3, true, -3, 0, false, 0, 1), 3000},
    };
    for (double fs : rates)
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << fs << " Hz");
            Unit u;
            zvtest::settle(u, k.s, fs);
            u.inGain = 30; // a full-scale sample drives the 20 V input limit
            const int n = static_cast<int>(fs / 2);
            std::vector<float> buf(n);
            for (int j = 0; j < n; ++j)
                buf[j] = static_cast<float>(std::sin(2 * M_PI * k.f * j / fs));
            u.process(buf.data(), n);
            EXPECT_NEAR(u.peakA, 7.5, 0.15) << k.name;
            EXPECT_NEAR(u.peakB, 7.5, 0.15) << k.name;
            EXPECT_EQ(u.core.run.failCount, 0) << k.name;
            EXPECT_EQ(u.holdoff, 0) << k.name; // never blew up
            float peak = 0;
            for (float v : buf) {
                ASSERT_TRUE(std::isfinite(v)) << k.name;
                peak = std::max(peak, std::fabs(v));
            }
            EXPECT_GT(peak, 0.2f) << k.name;
        }
}

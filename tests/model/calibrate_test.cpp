#include "model/calibrate.h"
#include "model/parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zolvane::Parts;
using zolvane::Setting;

namespace {

double gainAt(const Setting& s, double f) {
    return std::abs(zolvane::response(Parts{}, s, f));
}

Setting withTilt(double tilt) {
    Setting s;
    s.tilt = tilt;
    return s;
}

} // namespace

TEST(Calibration, Constants) {
    EXPECT_NEAR(zolvane::pivot0(), 847.13, 0.005);
    EXPECT_NEAR(zolvane::balC(), 0.7504, 0.00005);
    EXPECT_NEAR(zolvane::gain0(), 0.1261, 0.00005);
    // Cached: later calls return the very same value.
    EXPECT_EQ(zolvane::pivot0(), zolvane::pivot0());
}

TEST(Calibration, DefiningProperties) {
    // The natural pivot is where tilt +3 and the flat position meet.
    double p0 = zolvane::pivot0();
    double a = gainAt(withTilt(3), p0), b = gainAt(withTilt(0), p0);
    EXPECT_NEAR(a / b, 1.0, 1e-12);
    // ... and only there: tilt +3 is below the flat curve under the pivot, above it over it.
    EXPECT_LT(gainAt(withTilt(3), p0 * 0.9), gainAt(withTilt(0), p0 * 0.9));
    EXPECT_GT(gainAt(withTilt(3), p0 * 1.1), gainAt(withTilt(0), p0 * 1.1));

    // The centre balance sits 2.5 dB below full level at 1 kHz.
    Setting full;
    full.bal = 1;
    Setting centre;
    centre.bal = zolvane::balC();
    EXPECT_NEAR(20 * std::log10(gainAt(full, 1000) / gainAt(centre, 1000)), 2.5, 1e-9);

    // The flat gain is the default setting's 1 kHz gain, with the centre balance.
    EXPECT_EQ(gainAt(Setting{}, 1000), zolvane::gain0());
    EXPECT_EQ(gainAt(centre, 1000), zolvane::gain0());
}

TEST(Calibration, PivotSelectsCapacitorScale) {
    const double f = 1234;
    auto natural = zolvane::response(Parts{}, withTilt(3), f);
    const double pivots[] = {0, -1, std::numeric_limits<double>::quiet_NaN(), zolvane::pivot0()};
    for (double p : pivots) {
        Setting s = withTilt(3);
        s.pivot = p;
        EXPECT_EQ(zolvane::response(Parts{}, s, f), natural) << "pivot " << p;
    }
    // A moved pivot moves the crossing of tilt +3 and flat with it (near, not exactly, to it:
    // only the four tilt capacitors scale).
    Setting up = withTilt(3), flat = withTilt(0);
    up.pivot = flat.pivot = 2000;
    EXPECT_LT(gainAt(up, 1800), gainAt(flat, 1800));
    EXPECT_GT(gainAt(up, 2200), gainAt(flat, 2200));
    EXPECT_NE(gainAt(up, 1234), std::abs(natural));
}

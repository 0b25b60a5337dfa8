#include "model/calibrate.h"
#include "model/parts.h"
#include "model/response.h"

#include <gtest/gtest.h>

#include <cmath>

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

#include "model/calibrate.h"
#include "model/parts.h"
#include "model/response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zolvane::Parts;
using zolvane::Setting;

TEST(Response, PivotSelectsCapacitorScale) {
    const double f = 1234;
    Setting up;
    up.tilt = 3;
    const auto natural = zolvane::response(Parts{}, up, f);
    const double pivots[] = {0, -1, std::numeric_limits<double>::quiet_NaN(), zolvane::pivot0()};
    for (double p : pivots) {
        Setting s = up;
        s.pivot = p;
        EXPECT_EQ(zolvane::response(Parts{}, s, f), natural) << "pivot " << p;
    }
    // A moved pivot moves the crossing of tilt +3 and flat with it (near, not exactly, to it:
    // only the four tilt capacitors scale).
    auto gainAt = [](const Setting& s, double at) {
        return std::abs(zolvane::response(Parts{}, s, at));
    };
    Setting flat;
    up.pivot = flat.pivot = 2000;
    EXPECT_LT(gainAt(up, 1800), gainAt(flat, 1800));
    EXPECT_GT(gainAt(up, 2200), gainAt(flat, 2200));
    EXPECT_NE(gainAt(up, 1234), std::abs(natural));
}

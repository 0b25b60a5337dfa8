/*
 * Checks curves(), which fills two vectors with 160 points each: the response of the instance's
 * current setting and a flat reference. The first test shows that the vectors are resized whatever
 * they held before, and that every point is finite and no lower than -240. The second compares the
 * reference with response() computed directly, and the default curve with the reference. The third
 * shows that moving controls changes only the current curve.
 */
#include "model/calibrate.h"
#include "model/response.h"
#include "shell_fixture.h"

#include <cmath>

TEST(Curves, ComeBackWith160PointsWhateverTheirFormerSize) {
    Shell s;
    for (size_t size : {size_t(0), size_t(3), size_t(400)}) {
        std::vector<double> now(size, 7.0), flat(size + 1, 7.0);
        curves(s.p, now, flat);
        ASSERT_EQ(now.size(), 160u);
        ASSERT_EQ(flat.size(), 160u);
        for (int i = 0; i < 160; ++i) {
            ASSERT_TRUE(std::isfinite(now[i]) && now[i] >= -240);
            ASSERT_TRUE(std::isfinite(flat[i]) && flat[i] >= -240);
        }
    }
}

// At 1 kHz (between points 106 and 107) the default reference passes near 0 dB; the curve of
// the default setting differs from it only by the explicit pivot, so they nearly coincide.
TEST(Curves, DefaultCurveIsTheFlatReference) {
    Shell s;
    std::vector<double> now, flat;
    curves(s.p, now, flat);
    zolvane::Setting ref;
    ref.bal = s.p->target(0).bal;
    // The test expects point 53 to lie at 20·1000^(53/159) = 20·10 = 200 Hz.
    double f = 20 * std::pow(1000.0, 53 / 159.0);
    double want =
        20 * std::log10(std::abs(zolvane::response(zolvane::Parts(), ref, f)) / zolvane::gain0());
    EXPECT_DOUBLE_EQ(flat[53], want);
    for (int i = 0; i < 160; ++i) EXPECT_NEAR(now[i], flat[i], 0.01) << i;
    EXPECT_NEAR(flat[106], 0.0, 0.2);
}

TEST(Curves, OnlyTheCurrentCurveCarriesTheSetting) {
    Shell s;
    std::vector<double> base, flat0;
    curves(s.p, base, flat0);
    s.p->params[3].exchange(2);
    s.p->params[4].exchange(1);
    s.p->params[0].exchange(3);
    std::vector<double> now, flat;
    curves(s.p, now, flat);
    // The reference must come back unchanged to the bit after tilt, filter and slope move.
    EXPECT_EQ(flat, flat0);
    double most = 0;
    for (int i = 0; i < 160; ++i) most = std::fmax(most, std::fabs(now[i] - flat[i]));
    EXPECT_GT(most, 3.0);
}

// Steady-state processing must not touch the heap: every operator new of this binary is
// counted while the test watches.
#include "model/unit.h"
#include "settle.h"
#include "tests/common/alloc_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Unit, SteadyStateAllocatesNothing) {
    struct Case {
        const char* name;
        double amp; // input amplitude in full-scale units
        double inGain;
    };
    const Case cases[] = {
        {"quiet", 0.3, zvtest::defaultInGain()},
        {"both clamps busy", 1.0, 30},
    };
    for (const Case& c : cases) {
        zolvane::Unit u;
        zolvane::Setting s;
        s.bal = 1;
        zvtest::settle(u, s);
        u.inGain = c.inGain;
        std::vector<float> buf(512);
        int t = 0;
        auto block = [&] {
            for (float& v : buf)
                v = static_cast<float>(c.amp * std::sin(2 * M_PI * 100 * t++ / 48000.0));
            u.process(buf.data(), 512);
        };
        block(); // at target from the start, but let the first control updates pass
        allocs::count = 0;
        allocs::watching = true;
        for (int k = 0; k < 20; ++k) block();
        allocs::watching = false;
        EXPECT_EQ(allocs::count.load(), 0) << c.name;
        EXPECT_GT(u.peakA, 0.5) << c.name;
    }
    // The counter works: a glide re-applies the circuit, which allocates.
    zolvane::Unit u;
    zvtest::settle(u, zolvane::Setting{});
    u.target.tilt = 3;
    std::vector<float> buf(128, 0.0f);
    allocs::count = 0;
    allocs::watching = true;
    u.process(buf.data(), 128);
    allocs::watching = false;
    EXPECT_GT(allocs::count.load(), 0);
}

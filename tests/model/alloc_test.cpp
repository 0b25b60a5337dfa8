// Steady-state processing must not touch the heap: every operator new of this binary is
// counted while the test watches.
#include "model/unit.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/settle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
    // The counter is live: bringing a new unit into service allocates.
    zolvane::Unit u;
    allocs::count = 0;
    allocs::watching = true;
    zvtest::settle(u, zolvane::Setting{});
    allocs::watching = false;
    EXPECT_GT(allocs::count.load(), 0);
}

// After the unit is in service, nothing that re-applies its circuit touches the heap: a glide
// step of each control, every switch, a restore after a blow-up and a reset.
TEST(Unit, GlidesSwitchesRestoresAndResetsAllocateNothing) {
    using zolvane::Setting;
    struct Case {
        const char* name;
        void (*change)(Setting&);    // a new target, given as the plug-in gives one
        void (*act)(zolvane::Unit&); // otherwise
    };
    const Case cases[] = {
        {"tilt glide", [](Setting& t) { t.tilt = 2.5; }, nullptr},
        {"stepped tilt glide",
         [](Setting& t) {
             t.tilt = -1.4;
             t.steps = true;
         },
         nullptr},
        {"balance glide", [](Setting& t) { t.bal = 0.2; }, nullptr},
        {"pivot glide", [](Setting& t) { t.pivot = 3000; }, nullptr},
        {"pivot back to natural", [](Setting& t) { t.pivot = -1; }, nullptr},
        {"bass step", [](Setting& t) { t.bass = -2; }, nullptr},
        {"bass lift", [](Setting& t) { t.bass = 3; }, nullptr},
        {"other lift", [](Setting& t) { t.bass = 1; }, nullptr},
        {"bass off", [](Setting& t) { t.bass = 0; }, nullptr},
        {"filter 1", [](Setting& t) { t.filter = 1; }, nullptr},
        {"slope", [](Setting& t) { t.slope = true; }, nullptr},
        {"filter 2", [](Setting& t) { t.filter = 2; }, nullptr},
        {"filter off",
         [](Setting& t) {
             t.filter = 0;
             t.slope = false;
         },
         nullptr},
        {"blow-up", nullptr,
         [](zolvane::Unit& u) {
             for (double& x : u.core.run.x) x = 1e12;
         }},
        {"reset", nullptr, [](zolvane::Unit& u) { u.reset(u.target, u.inGain); }},
    };
    zolvane::Unit u;
    Setting start;
    start.pivot = 847.13;
    start.steps = false;
    zvtest::settle(u, start);
    std::vector<float> buf(256);
    int t = 0;
    auto block = [&] {
        for (float& v : buf) v = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t++ / 48000.0));
        u.process(buf.data(), 256);
    };
    for (const Case& c : cases) {
        const std::uint64_t compiles = u.core.comp.fullCount + u.core.comp.updateCount;
        const allocs::Made made = allocs::during([&] {
            if (c.change)
                zvtest::aim(u, c.change);
            else
                c.act(u);
            for (int k = 0; k < 40; ++k) block(); // 10240 samples, past every glide's end
        });
        EXPECT_EQ(made.allocs, 0) << c.name;
        EXPECT_EQ(made.frees, 0) << c.name;
        // Something was re-applied: without a restore a blow-up compiles nothing.
        EXPECT_GT(u.core.comp.fullCount + u.core.comp.updateCount, compiles) << c.name;
    }
}

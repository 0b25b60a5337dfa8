// First use of the calibration constants from several threads at once. Kept in its own binary
// so that nothing has computed them before the threads start.
#include "model/calibrate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(Calibration, ConcurrentFirstUse) {
    const int n = 6;
    struct Seen {
        double p = 0, c = 0, g = 0;
    };
    std::vector<Seen> seen(n);
    std::atomic<int> waiting{n};
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            // Each thread asks in a different order, so every constant races with the others.
            switch (t % 3) {
            case 0:
                seen[t].p = zolvane::pivot0();
                seen[t].c = zolvane::balC();
                seen[t].g = zolvane::gain0();
                break;
            case 1:
                seen[t].g = zolvane::gain0();
                seen[t].p = zolvane::pivot0();
                seen[t].c = zolvane::balC();
                break;
            default:
                seen[t].c = zolvane::balC();
                seen[t].g = zolvane::gain0();
                seen[t].p = zolvane::pivot0();
                break;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < n; ++t) {
        EXPECT_EQ(seen[t].p, zolvane::pivot0()) << "thread " << t;
        EXPECT_EQ(seen[t].c, zolvane::balC()) << "thread " << t;
        EXPECT_EQ(seen[t].g, zolvane::gain0()) << "thread " << t;
    }
    EXPECT_NEAR(zolvane::pivot0(), 847.13, 0.005);
    EXPECT_NEAR(zolvane::balC(), 0.7504, 0.00005);
    EXPECT_NEAR(zolvane::gain0(), 0.1261, 0.00005);
}

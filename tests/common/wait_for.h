// Waiting for something asynchronous: poll for what is expected, up to a bound far beyond
// any delay of a loaded machine, never for a fixed time.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace zvtest {

// Calls done() until it returns true (then true) or bound has passed (then false). done may
// also do the work that brings what it waits for, such as firing the editor's timer. The
// pause between calls starts short, so a quick answer costs little, and grows to 10 ms.
template <class Done>
bool waitFor(Done done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::chrono::microseconds pause(100);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace zvtest

#pragma once

#include "engine/mat.h"
#include "engine/net.h"
#include "engine/sys.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace dk {

// Compiles netlists and keeps the inverse nodal matrix of the last full compile, so that a
// netlist differing only in resistor values is compiled by rank-1 updates of that inverse.
// Each compile runs the steps of engine/stamp.h, engine/invert.h (or the updates) and
// engine/project.h, in that order.
struct Compiler {
    Net cached;
    Mat Zinv;
    double fs = 0.0;
    bool valid = false;
    std::int32_t updatesSinceFull = 0;
    std::int32_t maxUpdates = 16;
    std::int32_t maxChanged = 12;
    std::uint64_t fullCount = 0;
    std::uint64_t updateCount = 0;

    // Not for callers: the storage of the compile steps, kept so that compiling the same
    // circuit again allocates nothing.
    struct Scratch {
        std::vector<std::pair<std::int32_t, std::int32_t>> ports; // state port list
        std::vector<double> inv;                                  // work matrix of the inversions
        std::vector<double> sums;                                 // partial sums of the projection
        std::vector<double> u, w;                                 // vectors of a rank-1 update
    };
    Scratch scratch;

    // Compiles `net` into `sys` for the sample rate `rate` (Hz), reusing the storage of `sys`:
    // the same circuit again allocates nothing. A failed inversion leaves a system with ready
    // false and no blocks, and the cache invalid.
    void compileInto(const Net& net, double rate, Sys& sys);
    // The same into a new system.
    Sys compile(const Net& net, double rate);
    // True when the two netlists differ at most in resistor values.
    static bool sameTopo(const Net& a, const Net& b);
};

} // namespace dk

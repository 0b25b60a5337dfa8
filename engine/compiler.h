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
struct Compiler {
    // Scratch of the compile steps, kept so that compiling the same circuit again allocates
    // nothing.
    struct Work {
        std::vector<std::pair<std::int32_t, std::int32_t>> ports; // state port list
        Mat G;                                                    // nodal matrix
        std::vector<double> inv;                                  // work matrix of invert
        std::vector<double> sums;                                 // partial sums of compileTail
        std::vector<double> u, w;                                 // vectors of a rank-1 update
    };

    Net cached;
    Mat Zinv;
    double fs = 0.0;
    bool valid = false;
    std::int32_t updatesSinceFull = 0;
    std::int32_t maxUpdates = 16;
    std::int32_t maxChanged = 12;
    std::uint64_t fullCount = 0;
    std::uint64_t updateCount = 0;
    Work work;

    // Compiles `net` for the sample rate `rate` (Hz). A failed inversion returns a system with
    // ready false and no blocks, and leaves the cache invalid.
    Sys compile(const Net& net, double rate);
    // The same into `sys`, reusing its storage: the same circuit again allocates nothing.
    void compileInto(const Net& net, double rate, Sys& sys);
    // True when the two netlists differ at most in resistor values.
    static bool sameTopo(const Net& a, const Net& b);
};

} // namespace dk

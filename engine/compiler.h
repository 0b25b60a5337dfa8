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
    // Set by the caller.
    std::int32_t maxUpdates = 16; // incremental compiles in a row before a full one is forced
    std::int32_t maxChanged = 12; // most changed resistors that one incremental compile takes

    // Statistics.
    std::uint64_t fullCount = 0;   // successful full compiles
    std::uint64_t updateCount = 0; // incremental compiles

    // The cache and the storage of the compile steps, written by compile alone; callers only
    // inspect them.
    struct Internal {
        Net cached;      // netlist of the last full compile, with the values of the updates since
        Mat Zinv;        // the inverse nodal matrix of cached
        double fs = 0.0; // Hz, the sample rate of cached
        bool valid = false;                // cached, Zinv and fs come from one full compile
        std::int32_t updatesSinceFull = 0; // incremental compiles since that one
        // Kept so that compiling the same circuit again allocates nothing.
        std::vector<std::pair<std::int32_t, std::int32_t>> ports; // state port list
        std::vector<double> inv;                                  // work matrix of the inversions
        std::vector<double> sums;                                 // partial sums of the projection
        std::vector<double> u, w;                                 // vectors of a rank-1 update
    } internal;

    // Compiles `net` into `sys` for the sample rate `rate` (Hz), reusing the storage of `sys`:
    // the same circuit again allocates nothing. A failed inversion leaves a system with ready
    // false and no blocks, and the cache invalid.
    void compileInto(const Net& net, double rate, Sys& sys);
    // The same into a new system.
    Sys compile(const Net& net, double rate);
    // True when the two netlists have the same elements on the same nodes and differ at most
    // in resistor values (capacitors, sources, gains and inductances compared too): their
    // nodal matrices then differ by one rank-1 term per changed resistor.
    static bool sameTopo(const Net& a, const Net& b);
};

} // namespace dk

// Bit-for-bit comparison of two netlist builds of the tone section.
#pragma once

#include "model/build.h"
#include "tests/common/same_bits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zvtest {

// The name of the first part in which two builds differ, or success.
inline ::testing::AssertionResult sameBuilt(const zolvane::Built& a, const zolvane::Built& b) {
    auto differ = [](const char* field) { return ::testing::AssertionFailure() << field; };
    ::testing::AssertionResult net = bits::sameNet(a.net, b.net);
    if (!net) return net << " of the netlist";
    if (a.devs.size() != b.devs.size()) return differ("devs");
    for (std::size_t k = 0; k < a.devs.size(); ++k) {
        const dk::Dev &x = a.devs[k], &y = b.devs[k];
        if (x.kind != y.kind || x.port != y.port || x.nPorts != y.nPorts || x.param != y.param ||
            !bits::same(x.scale, y.scale) || x.stateful != y.stateful)
            return differ("devs");
    }
    if (a.amps != b.amps) return differ("amps");
    if (!bits::same(a.rail, b.rail)) return differ("rail");
    if (std::memcmp(&a.parts, &b.parts, sizeof a.parts) != 0) return differ("parts");
    if (a.tiltAt != b.tiltAt || a.balanceAt != b.balanceAt) return differ("wiper positions");
    return ::testing::AssertionSuccess();
}

} // namespace zvtest

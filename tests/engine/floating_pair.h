// A test circuit whose nodal matrix a single resistor value makes singular.
#pragma once

#include "engine/net.h"

namespace dkt {

// n1 sits on 1024 ohm to n2 and R to ground, with a controlled source of -1/64 S on itself;
// n2 has nothing else. R = 64 ohm cancels n1's ground conductance exactly, leaving the pair
// floating: G is singular.
inline dk::Net floatingPair(double R) {
    dk::Net net;
    net.r("n1", "n2", 1024.0);
    net.r("n1", "0", R);
    net.vc.push_back({1, 0, 1, 0, -1.0 / 64.0});
    net.c("n2", "0", 0.0);
    net.port.push_back({1, 2});
    net.out.push_back({2, 0});
    net.src.push_back({0, 1.0, 2});
    return net;
}

} // namespace dkt

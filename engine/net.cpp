#include "engine/net.h"

namespace dk {

std::int32_t Net::n(const std::string& name) {
    if (name == "0") return 0;
    auto it = nodes.find(name);
    if (it != nodes.end()) return it->second;
    nodeCount += 1;
    nodes.emplace(name, nodeCount);
    return nodeCount;
}

// Resistor of `value` ohm between a and b; a NaN value is kept as it is.
void Net::r(const std::string& a, const std::string& b, double value) {
    const std::int32_t ia = n(a);
    const std::int32_t ib = n(b);
    res.push_back({ia, ib, 0.001 > value ? 0.001 : value});
}

// Capacitor of `value` farad between a and b; its state current flows a -> b.
void Net::c(const std::string& a, const std::string& b, double value) {
    const std::int32_t ia = n(a);
    const std::int32_t ib = n(b);
    cap.push_back({ia, ib, value});
}

} // namespace dk

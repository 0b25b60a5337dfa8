#include "engine/net.h"

#include <type_traits>

namespace dk {
namespace {

using Names = std::map<std::string, std::int32_t>;
static_assert(std::is_same_v<Names::node_type, decltype(Net::Spare::names)::node_type>,
              "a spare name's map node must fit the name map");

template <class T> void copyKeepingRoom(std::vector<T>& to, const std::vector<T>& from) {
    if (to.capacity() < from.capacity()) to.reserve(from.capacity());
    to = from;
}

} // namespace

std::int32_t Net::n(const std::string& name) {
    if (name == "0") return 0;
    auto it = nodes.find(name);
    if (it != nodes.end()) return it->second;
    nodeCount += 1;
    if (spare.names.empty()) {
        nodes.emplace(name, nodeCount);
    } else {
        Names::node_type node = spare.names.extract(spare.names.begin());
        node.key() = name;
        node.mapped() = nodeCount;
        nodes.insert(std::move(node));
    }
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

void Net::clear() {
    spare.names.merge(nodes);
    nodeCount = 0;
    res.clear();
    cap.clear();
    ind.clear();
    src.clear();
    port.clear();
    out.clear();
    vc.clear();
    isrc.clear();
}

void copyKeepingRoom(Net& to, const Net& from) {
    if (&to == &from) return;
    to.nodes = from.nodes;
    to.nodeCount = from.nodeCount;
    copyKeepingRoom(to.res, from.res);
    copyKeepingRoom(to.cap, from.cap);
    copyKeepingRoom(to.ind, from.ind);
    copyKeepingRoom(to.src, from.src);
    copyKeepingRoom(to.port, from.port);
    copyKeepingRoom(to.out, from.out);
    copyKeepingRoom(to.vc, from.vc);
    copyKeepingRoom(to.isrc, from.isrc);
}

} // namespace dk

#include "engine/net.h"

#include <iterator>
#include <string_view>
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

std::int32_t addName(Net& net, std::string_view name) {
    net.nodeCount += 1;
    if (net.spare.names.empty()) {
        net.nodes.emplace(std::string(name), net.nodeCount);
    } else {
        Names::node_type node = net.spare.names.extract(net.spare.names.begin());
        node.key() = name;
        node.mapped() = net.nodeCount;
        net.nodes.insert(std::move(node));
    }
    return net.nodeCount;
}

std::int32_t lookUp(Net& net, std::string_view name) {
    auto it = net.nodes.find(std::string(name));
    if (it != net.nodes.end()) return it->second;
    return addName(net, name);
}

// Appends one call of n() to the replay, reusing the storage the last build left there.
void record(Net::Replay& replay, std::string_view name, std::int32_t index) {
    const std::size_t k = replay.count;
    if (k < replay.names.size()) {
        replay.names[k] = name;
        replay.index[k] = index;
    } else {
        replay.names.emplace_back(name);
        replay.index.push_back(index);
    }
    replay.count = k + 1;
}

// While this build repeats the names of the last one in the same order, the name map holds
// exactly the names the last build held at the same point, numbered alike: a recorded index
// up to nodeCount is in the map, the next one is the name's first appearance.
std::int32_t indexOf(Net& net, std::string_view name) {
    if (name == "0") return 0;
    Net::Replay& rp = net.replay;
    std::int32_t& nodeCount = net.nodeCount;
    const std::size_t k = rp.count;
    if (!rp.diverged && k < rp.last && rp.names[k] == name) {
        const std::int32_t index = rp.index[k];
        if (index <= nodeCount) {
            rp.count = k + 1;
            return index;
        }
        if (index == nodeCount + 1) {
            rp.count = k + 1;
            if (!rp.kept) return addName(net, name);
            nodeCount = index; // the map holds it from the last build, numbered alike
            return index;
        }
    }
    net.endRebuild();
    rp.diverged = true;
    const std::int32_t index = lookUp(net, name);
    record(rp, name, index);
    return index;
}

} // namespace

std::int32_t Net::n(std::string_view name) {
    return indexOf(*this, name);
}

// Resistor of `value` ohm between a and b; a NaN value is kept as it is.
void Net::r(std::string_view a, std::string_view b, double value) {
    const std::int32_t ia = indexOf(*this, a);
    const std::int32_t ib = indexOf(*this, b);
    res.push_back({ia, ib, 0.001 > value ? 0.001 : value});
}

// Capacitor of `value` farad between a and b; its state current flows a -> b.
void Net::c(std::string_view a, std::string_view b, double value) {
    const std::int32_t ia = indexOf(*this, a);
    const std::int32_t ib = indexOf(*this, b);
    cap.push_back({ia, ib, value});
}

void Net::clear() {
    clearForRebuild();
    endRebuild();
}

void Net::clearForRebuild() {
    endRebuild();
    replay.last = replay.fresh ? replay.count : 0;
    replay.count = 0;
    replay.fresh = true;
    replay.diverged = false;
    if (replay.last > 0)
        replay.kept = true;
    else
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

void Net::endRebuild() {
    if (!replay.kept) return;
    replay.kept = false;
    // Numbered 1 to its size, the map holds no name after nodeCount when the sizes agree.
    if (nodes.size() == std::size_t(nodeCount)) return;
    for (auto it = nodes.begin(); it != nodes.end();) {
        auto next = std::next(it);
        if (it->second > nodeCount) spare.names.insert(nodes.extract(it));
        it = next;
    }
}

void copyKeepingRoom(Net& to, const Net& from) {
    if (&to == &from) return;
    to.nodes = from.nodes;
    to.nodeCount = from.nodeCount;
    to.replay = from.replay; // forgets the names of to's own last build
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

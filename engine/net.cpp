#include "engine/net.h"

namespace dk {
namespace {

template <class T> void copyKeepingRoom(std::vector<T>& to, const std::vector<T>& from) {
    if (to.capacity() < from.capacity()) to.reserve(from.capacity());
    to = from;
}

// Byte by byte: the names are a few characters long, for which a call of memcmp costs more.
bool sameName(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < b.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

// Index of a name already numbered, 0 for a new one.
std::int32_t find(const std::vector<std::string>& nodes, std::string_view name) {
    for (std::size_t k = 0; k < nodes.size(); ++k)
        if (sameName(nodes[k], name)) return std::int32_t(k + 1);
    return 0;
}

// n() for a name that the same call of the last build did not return, out of line so that
// the common case stays a short call.
[[gnu::noinline]] std::int32_t searchOrAdd(Net& net, std::string_view name, std::size_t call) {
    Net::Lookup& look = net.lookup;
    std::vector<std::string>& nodes = net.nodes;
    const std::size_t count = nodes.size();
    // While this build has named the last build's first nodes, the last build's next name is
    // new: that build named it once.
    const bool next =
        look.following && count < look.names.size() && sameName(look.names[count], name);
    std::int32_t index = next ? 0 : find(nodes, name);
    if (index == 0) {
        look.following = next;
        nodes.emplace_back(name);
        // Room for this table once clear() hands it over to the lookup.
        if (look.names.capacity() < nodes.capacity()) look.names.reserve(nodes.capacity());
        index = ++net.nodeCount;
    }
    if (call < look.index.size())
        look.index[call] = index;
    else
        look.index.push_back(index);
    return index;
}

} // namespace

std::int32_t Net::n(std::string_view name) {
    if (name.size() == 1 && name[0] == '0') return 0;
    const std::size_t call = lookup.calls++;
    if (call < lookup.index.size()) {
        const std::int32_t guess = lookup.index[call];
        if (guess > 0 && std::size_t(guess) <= nodes.size() &&
            sameName(nodes[std::size_t(guess - 1)], name))
            return guess;
    }
    return searchOrAdd(*this, name, call);
}

// Resistor of `value` ohm between a and b; a NaN value is kept as it is.
void Net::r(std::string_view a, std::string_view b, double value) {
    const std::int32_t ia = n(a);
    const std::int32_t ib = n(b);
    res.push_back({ia, ib, 0.001 > value ? 0.001 : value});
}

// Capacitor of `value` farad between a and b; its state current flows a -> b.
void Net::c(std::string_view a, std::string_view b, double value) {
    const std::int32_t ia = n(a);
    const std::int32_t ib = n(b);
    cap.push_back({ia, ib, value});
}

void Net::clear() {
    // The names go to the lookup, which gives back the storage of the last ones; an empty
    // build leaves the names of the one before it to the next.
    if (!nodes.empty()) nodes.swap(lookup.names);
    nodes.clear();
    nodeCount = 0;
    res.clear();
    cap.clear();
    ind.clear();
    src.clear();
    port.clear();
    out.clear();
    vc.clear();
    isrc.clear();
    lookup.calls = 0;
    lookup.following = true;
}

void copyKeepingRoom(Net& to, const Net& from) {
    if (&to == &from) return;
    copyKeepingRoom(to.nodes, from.nodes);
    to.lookup.following = false; // the names are no longer those n() gave out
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

#pragma once

#include "engine/mat.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dk {

// One circuit: named nodes (0 is ground) and one list per kind of element. Every current of a
// port, state or source flows from its first node to its second through the element.
struct Net {
    // Resistor (ohm) or capacitor (farad) between a and b.
    struct R2 {
        std::int32_t a = 0;
        std::int32_t b = 0;
        double v = 0.0;
    };
    // Group of magnetically coupled inductors; L is the k x k inductance matrix in henry.
    struct Ind {
        std::vector<std::pair<std::int32_t, std::int32_t>> ports;
        Mat L;
    };
    // Voltage u[input] driving `node` through R ohm, the other end on ground.
    struct Src {
        std::int32_t node = 0;
        double R = 0.0;
        std::int32_t input = 0;
    };
    // Nonlinear device port; its current flows from a to b through the device.
    struct Port {
        std::int32_t a = 0;
        std::int32_t b = 0;
    };
    // Output v_p - v_n.
    struct Out {
        std::int32_t p = 0;
        std::int32_t n = 0;
    };
    // Current g * (v_c - v_d) flowing from a through the source to b.
    struct VC {
        std::int32_t a = 0;
        std::int32_t b = 0;
        std::int32_t c = 0;
        std::int32_t d = 0;
        double g = 0.0;
    };
    // Current gain * u[input] flowing from `from` through the source to `to`.
    struct Isrc {
        std::int32_t from = 0;
        std::int32_t to = 0;
        std::int32_t input = 0;
        double gain = 0.0;
    };

    // Map nodes of the names that clear() took out, reused for the names of the next build so
    // that rebuilding a circuit allocates nothing. Not part of the netlist's value: a copy
    // starts without any.
    struct Spare {
        std::multimap<std::string, std::int32_t> names;
        Spare() = default;
        Spare(const Spare&) {}
        Spare& operator=(const Spare&) { return *this; }
        Spare(Spare&&) = default;
        Spare& operator=(Spare&&) = default;
    };

    // The names n() was given since the last clear() and what it returned, so that rebuilding
    // the same circuit finds each by one compare instead of a map lookup. Valid while the name
    // map changes only through n(). Not part of the netlist's value: a copy starts without any.
    struct Replay {
        std::vector<std::string> names;
        std::vector<std::int32_t> index;
        std::size_t count = 0; // entries of this build
        std::size_t last = 0;  // entries of the last build, replayed by this one
        bool fresh = true;     // this build started from an empty name map
        bool diverged = false; // this build's names left the last build's sequence
        bool kept = false;     // the name map still holds names of the last build not yet met
        Replay() = default;
        Replay(const Replay&) : fresh(false) {}
        Replay& operator=(const Replay&) {
            count = 0;
            last = 0;
            fresh = false;
            kept = false;
            return *this;
        }
        Replay(Replay&&) = default;
        Replay& operator=(Replay&&) = default;
    };

    std::map<std::string, std::int32_t> nodes;
    std::int32_t nodeCount = 0;
    std::vector<R2> res;
    std::vector<R2> cap;
    std::vector<Ind> ind;
    std::vector<Src> src;
    std::vector<Port> port;
    std::vector<Out> out;
    std::vector<VC> vc;
    std::vector<Isrc> isrc;
    Spare spare;
    Replay replay;

    // Index of a node name, numbering it when new; "0" is ground and never stored. Literals and
    // views are taken as they are, without a string per name.
    std::int32_t n(std::string_view name);
    // Appends a resistor of `value` ohm, floored at 1 milliohm.
    void r(std::string_view a, std::string_view b, double value);
    // Appends a capacitor of `value` farad, stored as given.
    void c(std::string_view a, std::string_view b, double value);
    // Empties the netlist like a default-constructed one, keeping the storage of its names and
    // element lists for the next build (inductor groups are released).
    void clear();
    // The same for a rebuild that ends with endRebuild(): until then the name map keeps the
    // names of the last build that this one has not met, so that the names met again in the
    // same order need no map update at all.
    void clearForRebuild();
    // Drops the names of the last build that this one did not meet: the netlist is then exactly
    // what the same calls make of a new one.
    void endRebuild();
};

// Copy assignment that leaves each list of `to` at least the room its counterpart in `from`
// has, so that later copies of the same circuit with a few more elements do not grow it.
void copyKeepingRoom(Net& to, const Net& from);

} // namespace dk

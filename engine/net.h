#pragma once

#include "engine/mat.h"

#include <cstddef>
#include <cstdint>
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

    std::vector<std::string> nodes; // names of nodes 1 to nodeCount, in index order
    std::int32_t nodeCount = 0;
    std::vector<R2> res;
    std::vector<R2> cap;
    std::vector<Ind> ind;
    std::vector<Src> src;
    std::vector<Port> port;
    std::vector<Out> out;
    std::vector<VC> vc;
    std::vector<Isrc> isrc;

    // Not part of the netlist's value: what the last build tells the next one, so that building
    // the same circuit again finds each name by one comparison. A guess from `index` is checked
    // against `nodes`; `names` is trusted only while `following`, which n() and clear() keep
    // true to `nodes` (a copy takes its source's, copyKeepingRoom ends it): nothing else may
    // write `nodes`.
    struct Lookup {
        std::vector<std::int32_t> index; // what each call of n() returned in the last build
        std::vector<std::string> names;  // the last build's names, in index order
        std::size_t calls = 0;           // calls of n() since clear()
        bool following = true;           // `nodes` is the start of `names`
    };
    Lookup lookup;

    // Index of a node name, numbering it when new; "0" is ground and never stored. The name is
    // compared in place: only a new one is stored, as a string of its own.
    std::int32_t n(std::string_view name);
    // Appends a resistor of `value` ohm, floored at 1 milliohm.
    void r(std::string_view a, std::string_view b, double value);
    // Appends a capacitor of `value` farad, stored as given.
    void c(std::string_view a, std::string_view b, double value);
    // Empties the netlist like a default-constructed one, keeping the storage of its lists for
    // the next build (inductor groups are released, and so are names too long for a string's
    // own buffer).
    void clear();
};

// Copy assignment that leaves each list of `to` at least the room its counterpart in `from`
// has, so that later copies of the same circuit with a few more elements do not grow it.
void copyKeepingRoom(Net& to, const Net& from);

} // namespace dk

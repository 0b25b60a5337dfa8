// The in-place forms of the compile steps give the same bits as the by-value forms, and a
// second compile of the same circuit into the same storage allocates nothing. Every global
// allocation of this binary is counted.
#include "engine/compiler.h"
#include "engine/invert.h"
#include "engine/net.h"
#include "engine/project.h"
#include "engine/stamp.h"
#include "engine/sys.h"
#include "tests/common/same_bits.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/opamp_circuit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

using Ports = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The two-op-amp circuit shaped like the tone model's, without its devices.
dk::Net toneSized() {
    static const double rail = 7.5;
    dk::Net net;
    dk::Runner run;
    dkt::buildToneSized(net, run, &rail);
    return net;
}

// Every kind of element: a coupled pair of inductors, both kinds of source, a controlled
// source, two device ports and two outputs.
dk::Net everyKind() {
    dk::Net net = toneSized();
    net.r("b2", "l1", 330.0);
    net.r("l2", "0", 470.0);
    dk::Net::Ind pair;
    pair.ports = {{net.n("l1"), 0}, {net.n("l2"), 0}};
    pair.L = {2, 2, {0.1, 0.02, 0.02, 0.05}};
    net.ind.push_back(pair);
    net.isrc.push_back({net.n("b3"), 0, 1, 0.001});
    return net;
}

// G singular: two nodes joined by a resistor and nothing else.
dk::Net floating() {
    dk::Net net;
    net.r("a", "b", 1000.0);
    net.c("a", "b", 1e-9);
    net.out.push_back({1, 0});
    return net;
}

dk::Mat random(int n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    dk::Mat m{n, n, {}};
    for (int i = 0; i < n * n; ++i) m.data.push_back(d(rng) + (i % (n + 1) == 0 ? n : 0));
    return m;
}

// The by-value inversion on fresh storage against the in-place one on storage that held another
// inversion, then again into the same storage, and the compiler's inverse-only form beside them.
TEST(InPlace, InvertGivesTheSameBitsAndKeepsItsWorkMatrix) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        dk::Mat m;
        bool ok;
    };
    const Case cases[] = {
        {"0 x 0", {}, true},
        {"1 x 1", {1, 1, {4.0}}, true},
        {"7 x 7", random(7, 1), true},
        {"24 x 24", random(24, 2), true},
        {"rows to swap", {2, 2, {1e-3, 1.0, 1.0, 1e-3}}, true},
        {"mostly zeros", {3, 3, {0, 2, 0, 3, 0, 0, 0, 0, -1}}, true},
        {"a column of zeros", {3, 3, {1, 0, 2, 3, 0, 4, 5, 0, 6}}, false},
        {"not a number", {2, 2, {nan, 1.0, 1.0, 2.0}}, true},
        {"infinite", {3, 3, {inf, 1.0, 0.0, 1.0, 2.0, 1.0, 0.0, 1.0, 3.0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dk::Mat fresh = c.m;
        EXPECT_EQ(dk::invert(fresh), c.ok);

        std::vector<double> work;
        dk::Mat other = random(5, 3);
        ASSERT_TRUE(dk::invert(other, work));
        dk::Mat reused = c.m;
        EXPECT_EQ(dk::invert(reused, work), c.ok);
        EXPECT_TRUE(bits::same(reused, fresh));

        dk::Mat again = c.m;
        bool ok = !c.ok;
        allocs::Made made = allocs::during([&] { ok = dk::invert(again, work); });
        EXPECT_EQ(ok, c.ok);
        EXPECT_TRUE(bits::same(again, fresh));
        EXPECT_EQ(made.allocs, 0);
        EXPECT_EQ(made.frees, 0);

        // A failed inverse-only inversion leaves nothing to compare.
        dk::Mat only = c.m;
        ok = !c.ok;
        made = allocs::during([&] { ok = dk::invertInverseOnly(only, work); });
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_TRUE(bits::same(only, fresh));
        }
        EXPECT_EQ(made.allocs, 0);
        EXPECT_EQ(made.frees, 0);
    }
}

// Each stage in its in-place form, on storage that held another circuit, against the by-value
// form on fresh storage; then once more into the same storage.
TEST(InPlace, CompileStagesGiveTheSameBits) {
    struct Case {
        const char* name;
        dk::Net net;
        double fs;
    };
    const Case cases[] = {
        {"tone-sized", toneSized(), 48000.0},
        {"every kind", everyKind(), 44100.0},
        {"no nodes", dk::Net{}, 48000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dk::Sys fresh{};
        Ports freshPorts;
        dk::Mat freshG;
        dk::compileHead(c.net, c.fs, fresh, freshPorts, freshG);

        dk::Compiler other;
        dk::Sys reused = other.compile(everyKind(), 96000.0);
        Ports ports = {{9, 9}};
        dk::Mat G = {1, 1, {5.0}};
        std::vector<double> work;
        dk::compileHeadInto(c.net, c.fs, reused, ports, G, work);
        EXPECT_TRUE(bits::sameSys(reused, fresh));
        EXPECT_EQ(ports, freshPorts);
        EXPECT_TRUE(bits::same(G, freshG));

        dk::Mat Z = freshG;
        ASSERT_TRUE(dk::invert(Z));
        dk::compileTail(c.net, fresh, freshPorts, Z);
        std::vector<double> sums(3, 1.0);
        dk::compileTailInto(c.net, reused, ports, Z, sums);
        EXPECT_TRUE(bits::sameSys(reused, fresh));

        const allocs::Made made = allocs::during([&] {
            dk::compileHeadInto(c.net, c.fs, reused, ports, G, work);
            dk::compileTailInto(c.net, reused, ports, Z, sums);
        });
        EXPECT_TRUE(bits::sameSys(reused, fresh));
        EXPECT_EQ(made.allocs, 0);
        EXPECT_EQ(made.frees, 0);
    }
}

// Two caches fed the same netlists, one returning systems by value, one compiling into a
// single reused system: the same systems, inverses and bookkeeping on every path.
TEST(InPlace, CompileIntoGivesTheSameBitsOnEveryPath) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Step {
        const char* name;
        std::function<void(dk::Net&)> change;
        double fs;
    };
    auto scaleFirst = [](int count, double by) {
        return [=](dk::Net& n) {
            for (int k = 0; k < count; ++k) n.res[std::size_t(k)].v *= by;
        };
    };
    std::vector<Step> steps = {
        {"first: full", [](dk::Net&) {}, 48000.0},
        {"unchanged: incremental", [](dk::Net&) {}, 48000.0},
        {"three resistors: incremental", scaleFirst(3, 1.3), 48000.0},
        {"thirteen resistors: full", scaleFirst(13, 0.9), 48000.0},
        {"a capacitor: full", [](dk::Net& n) { n.cap[4].v *= 1.2; }, 48000.0},
        {"one more resistor: full", [](dk::Net& n) { n.r("b1", "0", 68e3); }, 48000.0},
        {"one resistor less: full", [](dk::Net& n) { n.res.pop_back(); }, 48000.0},
        {"below 10 ohm: full", [](dk::Net& n) { n.res[2].v = 5.0; }, 48000.0},
        {"back from 5 ohm: full", [](dk::Net& n) { n.res[2].v = 4700.0; }, 48000.0},
        {"not a number", [=](dk::Net& n) { n.res[1].v = nan; }, 48000.0},
        {"repaired", [](dk::Net& n) { n.res[1].v = 22e3; }, 48000.0},
        {"rate: full", [](dk::Net&) {}, 44100.0},
        {"singular: failed", [](dk::Net& n) { n = floating(); }, 44100.0},
        {"recovered: full", [](dk::Net& n) { n = everyKind(); }, 44100.0},
    };
    for (int k = 0; k < 17; ++k)
        steps.push_back(
            {"a glide of updates, then the forced full compile", scaleFirst(2, 1.01), 44100.0});

    dk::Net net = everyKind();
    dk::Compiler byValue, inPlace;
    dk::Sys sys{};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change(net);
        const dk::Sys want = byValue.compile(net, s.fs);
        inPlace.compileInto(net, s.fs, sys);
        EXPECT_TRUE(bits::sameSys(sys, want));
        EXPECT_TRUE(bits::same(inPlace.internal.Zinv, byValue.internal.Zinv));
        EXPECT_TRUE(bits::sameNet(inPlace.internal.cached, byValue.internal.cached));
        EXPECT_EQ(inPlace.internal.valid, byValue.internal.valid);
        EXPECT_EQ(inPlace.internal.updatesSinceFull, byValue.internal.updatesSinceFull);
        EXPECT_EQ(inPlace.fullCount, byValue.fullCount);
        EXPECT_EQ(inPlace.updateCount, byValue.updateCount);
    }
    EXPECT_GE(inPlace.updateCount, 16u);
}

// After one full compile, every later compile of the circuit, incremental or full, fits the
// storage of the first; with an inductor group too, whose companion is made on every compile.
TEST(InPlace, RecompilingTheSameCircuitAllocatesNothing) {
    struct Case {
        const char* name;
        std::function<void(dk::Net&)> change;
        int times;
    };
    const Case cases[] = {
        {"the same netlist", [](dk::Net&) {}, 1},
        {"two resistors",
         [](dk::Net& n) {
             n.res[5].v *= 1.5;
             n.res[6].v /= 1.5;
         },
         1},
        {"a capacitor: full", [](dk::Net& n) { n.cap[3].v *= 2.0; }, 1},
        {"an inductance: full",
         [](dk::Net& n) {
             for (dk::Net::Ind& g : n.ind) g.L.data[0] *= 1.1;
         },
         1},
        {"sixteen updates and a full one", [](dk::Net& n) { n.res[5].v *= 1.5; }, 17},
    };
    for (const dk::Net& base : {toneSized(), everyKind()}) {
        SCOPED_TRACE(base.ind.empty() ? "tone-sized" : "with inductors");
        dk::Compiler comp;
        dk::Sys sys{};
        comp.compileInto(base, 48000.0, sys);
        ASSERT_TRUE(sys.ready);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            dk::Net changed = base;
            c.change(changed);
            const dk::Net* const thereAndBack[] = {&changed, &base};
            for (const dk::Net* net : thereAndBack) {
                const std::uint64_t before = comp.fullCount + comp.updateCount;
                const allocs::Made made = allocs::during([&] {
                    for (int k = 0; k < c.times; ++k) comp.compileInto(*net, 48000.0, sys);
                });
                EXPECT_EQ(made.allocs, 0);
                EXPECT_EQ(made.frees, 0);
                EXPECT_TRUE(sys.ready);
                EXPECT_EQ(comp.fullCount + comp.updateCount, before + std::uint64_t(c.times));
            }
        }
        EXPECT_GE(comp.fullCount, 4u);
    }
}

// A cleared netlist numbers the names of the next build from 1 again, exactly as a new one.
TEST(InPlace, ClearedNetlistBuildsLikeANewOne) {
    auto chain = [](dk::Net& n) {
        n.r("z", "y", 1.0);
        n.c("y", "0", 2.0);
        n.r("x", "z", 3.0);
    };
    // The chain's names in another order, and with more after them: a rebuild that leaves, or
    // runs past, the order of the last build's names.
    auto reordered = [](dk::Net& n) {
        n.r("z", "x", 1.0);
        n.c("y", "0", 2.0);
        n.r("y", "z", 3.0);
    };
    auto longer = [&](dk::Net& n) {
        chain(n);
        n.r("w", "x", 4.0);
        n.c("y", "v", 5.0);
    };
    auto tone = [](dk::Net& n) { n = toneSized(); };
    auto toneAppended = [](dk::Net& n) {
        static const double rail = 7.5;
        dk::Runner run;
        dkt::buildToneSized(n, run, &rail);
    };
    struct Case {
        const char* name;
        std::function<void(dk::Net&)> before, build;
    };
    const Case cases[] = {
        {"the same circuit again", tone, toneAppended},
        {"fewer names", tone, chain},
        {"more names", chain, toneAppended},
        {"an empty build", tone, [](dk::Net&) {}},
        {"after inductors", [](dk::Net& n) { n = everyKind(); }, toneAppended},
        {"the same names by appends again", toneAppended, toneAppended},
        {"the last names in another order", chain, reordered},
        {"the first of the last names", longer, chain},
        {"the last names and more", chain, longer},
        {"the last build's second name first, then again", [](dk::Net& n) { n.r("a", "b", 1.0); },
         [](dk::Net& n) { n.r("b", "b", 1.0); }},
        {"a copy over the last build",
         [&](dk::Net& n) {
             chain(n);
             dk::Net other;
             reordered(other);
             dk::copyKeepingRoom(n, other);
         },
         chain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dk::Net fresh;
        c.build(fresh);
        dk::Net reused;
        c.before(reused);
        reused.clear();
        EXPECT_TRUE(bits::sameNet(reused, dk::Net{}));
        c.build(reused);
        EXPECT_TRUE(bits::sameNet(reused, fresh));
    }

    // The same circuit once more: its names and elements fit the storage of the last build.
    dk::Net net;
    dk::Runner run;
    static const double rail = 7.5;
    dkt::buildToneSized(net, run, &rail);
    const dk::Net first = net;
    const allocs::Made made = allocs::during([&] {
        net.clear();
        run.devs.clear();
        run.groupOf.clear();
        dkt::buildToneSized(net, run, &rail);
    });
    EXPECT_TRUE(bits::sameNet(net, first));
    EXPECT_EQ(made.allocs, 0);
    EXPECT_EQ(made.frees, 0);
}

TEST(InPlace, CopyKeepingRoomCopiesAndThenFitsLongerLists) {
    const dk::Net source = everyKind();
    dk::Net copy;
    dk::copyKeepingRoom(copy, source);
    EXPECT_TRUE(bits::sameNet(copy, source));
    dk::copyKeepingRoom(copy, copy);
    EXPECT_TRUE(bits::sameNet(copy, source));

    // A netlist built by appends has room beyond its length; a copy made with it keeps that
    // room, so a copy of the same circuit with one more resistor fits.
    dk::Net longer = source;
    longer.res.reserve(source.res.size() + 8);
    dk::Net target;
    dk::copyKeepingRoom(target, longer);
    longer.r("a", "0", 1e3);
    const allocs::Made made = allocs::during([&] { dk::copyKeepingRoom(target, longer); });
    EXPECT_TRUE(bits::sameNet(target, longer));
    EXPECT_EQ(made.allocs, 0);
}

} // namespace

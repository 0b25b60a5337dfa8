/*
 * Checks how dk::Net numbers node names and records parts. The ground name "0" gets index 0, and
 * other names get consecutive indices from 1 in order of first mention; nodes lists them without
 * ground. Resistor values are floored at 0.001, while capacitor values are kept as given, and
 * self-loops are stored. Copies, by assignment or copyKeepingRoom, must be deep and must carry the
 * source's name numbering, so names added later continue from the copy.
 */
#include "engine/net.h"
#include "tests/common/same_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

TEST(Net, NumbersNamesInOrderOfFirstMention) {
    dk::Net net;
    struct Case {
        const char* name;
        std::int32_t index;
        std::int32_t countAfter;
    };
    // Names match exactly, so "00", "", " 0" and "In" are each new nodes, while repeats of "in",
    // "out" and "0" return their first index and leave nodeCount unchanged.
    const Case cases[] = {
        {"0", 0, 0},  {"in", 1, 1}, {"out", 2, 2}, {"in", 1, 2}, {"0", 0, 2},
        {"00", 3, 3}, {"", 4, 4},   {" 0", 5, 5},  {"In", 6, 6}, {"out", 2, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(net.n(c.name), c.index) << '"' << c.name << '"';
        EXPECT_EQ(net.nodeCount, c.countAfter) << '"' << c.name << '"';
    }
    const std::vector<std::string> names = {"in", "out", "00", "", " 0", "In"};
    EXPECT_EQ(net.nodes, names);
}

TEST(Net, ResistorNumbersFirstNameFirstAndFloorsValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        double stored;
    };
    // Any value below 0.001 is stored as 0.001, including zero, negatives and 1e-300, while NaN
    // comes through as NaN rather than floored.
    const Case cases[] = {
        {1000.0, 1000.0}, {0.001, 0.001}, {0.0011, 0.0011}, {0.0009, 0.001},
        {0.0, 0.001},     {-5.0, 0.001},  {1e-300, 0.001},  {nan, nan},
    };
    for (const Case& c : cases) {
        dk::Net net;
        net.n("x");
        net.r("a", "b", c.value);
        ASSERT_EQ(net.res.size(), 1u);
        // "x" took index 1, so "a" and "b" get 2 and 3 in argument order.
        EXPECT_EQ(net.res[0].a, 2);
        EXPECT_EQ(net.res[0].b, 3);
        if (std::isnan(c.stored))
            EXPECT_TRUE(std::isnan(net.res[0].v));
        else
            EXPECT_EQ(net.res[0].v, c.stored) << c.value;
    }
}

TEST(Net, CapacitorKeepsValueAndSelfLoopsAreStored) {
    dk::Net net;
    // Capacitors keep zero and negative values unfloored; the self-loops from "b" to "b" and "a"
    // to "a" are kept as parts and add no node.
    net.c("a", "0", 0.0);
    net.c("b", "b", -1e-9);
    net.r("a", "a", 5.0);
    ASSERT_EQ(net.cap.size(), 2u);
    EXPECT_EQ(net.cap[0].a, 1);
    EXPECT_EQ(net.cap[0].b, 0);
    EXPECT_EQ(net.cap[0].v, 0.0);
    EXPECT_EQ(net.cap[1].a, 2);
    EXPECT_EQ(net.cap[1].b, 2);
    EXPECT_EQ(net.cap[1].v, -1e-9);
    ASSERT_EQ(net.res.size(), 1u);
    EXPECT_EQ(net.res[0].a, 1);
    EXPECT_EQ(net.res[0].b, 1);
    EXPECT_EQ(net.nodeCount, 2);
}

TEST(Net, CopyIsIndependentOfItsSource) {
    dk::Net a;
    a.r("in", "out", 100.0);
    a.c("out", "0", 1e-6);
    a.src.push_back({1, 600.0, 0});
    dk::Net::Ind group;
    group.ports = {{1, 0}, {2, 0}};
    group.L = {2, 2, {1.0, 0.5, 0.5, 2.0}};
    a.ind.push_back(group);

    // Changing b's resistors, inductor matrix and ports must leave a's untouched, so the copy
    // shares no storage with its source.
    dk::Net b = a;
    b.r("out", "new", 5.0);
    b.res[0].v = 1.0;
    b.ind[0].L.data[1] = 9.0;
    b.ind[0].ports.push_back({3, 0});

    EXPECT_EQ(a.nodeCount, 2);
    EXPECT_EQ(a.nodes, (std::vector<std::string>{"in", "out"}));
    ASSERT_EQ(a.res.size(), 1u);
    EXPECT_EQ(a.res[0].v, 100.0);
    EXPECT_EQ(a.ind[0].L.data[1], 0.5);
    EXPECT_EQ(a.ind[0].ports.size(), 2u);

    dk::Net c;
    c = b;
    const dk::Net& same = c;
    // Assigning c to itself through a reference must leave it intact.
    c = same;
    EXPECT_EQ(c.nodeCount, 3);
    EXPECT_EQ(c.res.size(), 2u);
    EXPECT_EQ(c.ind[0].L.data[1], 9.0);
    a = b;
    b.cap.clear();
    EXPECT_EQ(a.cap.size(), 1u);
}

// A copy over a netlist that was being rebuilt: the names appended after it follow the copy's
// numbering, whatever the target's own last build left behind.
TEST(Net, NamesAppendedAfterACopyFollowTheCopysNumbering) {
    struct Case {
        const char* name;
        std::function<void(dk::Net&, const dk::Net&)> copy;
    };
    const Case cases[] = {
        {"copy assignment", [](dk::Net& to, const dk::Net& from) { to = from; }},
        {"copy keeping room",
         [](dk::Net& to, const dk::Net& from) { dk::copyKeepingRoom(to, from); }},
    };
    auto tail = [](dk::Net& n) {
        n.r("c", "b", 2.0);
        n.r("a", "c", 3.0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dk::Net target;
        target.r("a", "b", 1.0);
        tail(target);
        target.clear();
        target.r("a", "b", 1.0); // rebuilt as far as its first resistor
        dk::Net source;
        source.r("c", "b", 5.0); // c is 1 here, 3 in the target's builds
        c.copy(target, source);
        // After the copy, tail adds "a" behind "c" and "b", so it must take index 3 for the result
        // to match want, whose order is c, b, a.
        tail(target);

        dk::Net want;
        want.r("c", "b", 5.0);
        tail(want);
        EXPECT_TRUE(bits::sameNet(target, want));
        EXPECT_EQ(target.nodes, (std::vector<std::string>{"c", "b", "a"}));
    }
}

} // namespace

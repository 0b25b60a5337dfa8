#include "engine/newton.h"
#include "tests/common/same_bits.h"
#include "tests/support/opamp_circuit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

int lawCalls = 0;

// Linear law over n ports: i = c + G v, with param = [G (n x n, row-major), c (n)]; the
// Jacobian it reports is scale x G, so a test can hand the solver a wrong one.
void linLaw(const dk::Dev& d, const double* v, double* i, double* J) {
    ++lawCalls;
    const int n = d.nPorts;
    const double* G = d.param;
    for (int r = 0; r < n; ++r) {
        double s = G[n * n + r];
        for (int c = 0; c < n; ++c) s += G[r * n + c] * v[c];
        i[r] = s;
        for (int c = 0; c < n; ++c) J[r * n + c] = d.scale * G[r * n + c];
    }
}

// A system with only its device block: enough for the slot solver, which reads Ann and its
// transpose and nothing else of the system.
dk::Sys annOnly(int Nn, const std::vector<double>& ann) {
    dk::Sys s;
    s.Nn = Nn;
    s.Ann = {Nn, Nn, ann};
    s.tAnn = {Nn, Nn, std::vector<double>(Nn * Nn)};
    for (int r = 0; r < Nn; ++r)
        for (int c = 0; c < Nn; ++c) s.tAnn.data[c * Nn + r] = ann[r * Nn + c];
    return s;
}

struct Slots {
    dk::Runner R;
    std::vector<std::vector<double>> params;

    // One device per entry of `ports` (its port count), each with its own parameters.
    Slots(int Nn, const std::vector<double>& ann, const std::vector<int>& ports,
          const std::vector<std::vector<double>>& prm, const std::vector<int>& groups)
        : params(prm) {
        int port = 0;
        for (std::size_t d = 0; d < ports.size(); ++d) {
            dk::Dev dev;
            dev.port = port;
            dev.nPorts = ports[d];
            R.devs.push_back(dev);
            port += ports[d];
        }
        R.groupOf = std::vector<std::int32_t>(groups.begin(), groups.end());
        R.fn = linLaw;
        R.set(annOnly(Nn, ann));
        for (std::size_t d = 0; d < ports.size(); ++d) R.devs[d].param = params[d].data();
    }

    // Evaluates every device at v and makes pz = p + Ann i consistent.
    void prime(const std::vector<double>& v, const std::vector<double>& p) {
        R.v = v;
        for (std::size_t d = 0; d < R.devs.size(); ++d) R.evalDev(static_cast<int>(d));
        const int Nn = R.sys.Nn;
        for (int j = 0; j < Nn; ++j) {
            double s = p[j];
            for (int c = 0; c < Nn; ++c) s += R.sys.Ann.data[j * Nn + c] * R.i[c];
            R.internal.pz[j] = s;
        }
        R.iters = 0;
        lawCalls = 0;
    }
};

TEST(SolveGroup, ConvergedOnEntryChangesNothing) {
    Slots S(1, {-1.0}, {1}, {{2.0, 0.0}}, {0});
    S.prime({0.5}, {1.5 + 4e-6});
    const std::vector<double> v = S.R.v, i = S.R.i, pz = S.R.internal.pz;
    EXPECT_NEAR(S.R.solveGroup(0), 4e-6, 1e-12);
    EXPECT_EQ(S.R.v, v);
    EXPECT_EQ(S.R.i, i);
    EXPECT_EQ(S.R.internal.pz, pz);
    EXPECT_EQ(S.R.iters, 0);
    EXPECT_EQ(lawCalls, 0);
}

TEST(SolveGroup, EmptySlotAndNoIterationsReturnZero) {
    Slots S(2, {-1, 0, 0, -1}, {1, 1}, {{1, 0}, {1, 0}}, {0, 2});
    ASSERT_EQ(S.R.internal.groupPorts.size(), 4u);
    S.prime({0, 0}, {5, 5});
    EXPECT_EQ(S.R.solveGroup(1), 0.0);
    S.R.maxIter = 0;
    EXPECT_EQ(S.R.solveGroup(0), 0.0);
    EXPECT_EQ(S.R.v[0], 0.0);
    S.R.maxIter = 12;
    EXPECT_GT(S.R.solveGroup(0), 1.0);
    EXPECT_NEAR(S.R.v[0], 2.5, 1e-12); // v = 5 - v
}

TEST(SolveGroup, StepLimitShortensTheWholeStep) {
    struct Case {
        double limit, v0, v1;
    };
    const Case cases[] = {{8.0, 8.0, -2.0}, {20.0, 20.0, -5.0}, {30.0, 20.0, -5.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Slots S(2, {0, 0, 0, 0}, {1, 1}, {{0, 0}, {0, 0}}, {0, 0});
        S.prime({0, 0}, {20, -5});
        S.R.stepLimit = c.limit;
        S.R.maxIter = 1;
        EXPECT_EQ(S.R.solveGroup(0), 20.0);
        EXPECT_EQ(S.R.v[0], c.v0);
        EXPECT_EQ(S.R.v[1], c.v1);
        EXPECT_EQ(S.R.iters, 1);
    }
}

// 130 V at 10 V a step takes 13 updates: 12 in the first call, the last in the next.
TEST(SolveGroup, IterationLimitReturnsTheEntryNorm) {
    Slots S(1, {0}, {1}, {{0, 0}}, {0});
    S.prime({0}, {130});
    S.R.stepLimit = 10.0;
    EXPECT_EQ(S.R.solveGroup(0), 130.0);
    EXPECT_EQ(S.R.iters, 12);
    EXPECT_EQ(S.R.v[0], 120.0);
    EXPECT_EQ(S.R.solveGroup(0), 10.0);
    EXPECT_EQ(S.R.v[0], 130.0);
    EXPECT_EQ(S.R.solveGroup(0), 0.0);
    EXPECT_EQ(S.R.iters, 13);
    EXPECT_EQ(S.R.failCount, 0);
}

// v = 1 - 3v has the root 0.25. The reported Jacobian scale decides how good the step is:
// exact (one trial), too long (accepted at t = 1/4), wrong way (six trials, the last stands).
TEST(SolveGroup, LineSearchHalvesUntilTheNormDrops) {
    struct Case {
        double jScale;
        bool rescue;
        int calls;
        double v;
    };
    const Case cases[] = {
        {1.0, true, 1, 0.25},
        {0.0, true, 3, 0.25},
        {-2.0 / 3.0, true, 6, -1.0 / 32.0},
        {0.0, false, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jScale);
        Slots S(1, {-1.0}, {1}, {{3.0, 0.0}}, {0});
        S.R.devs[0].scale = c.jScale;
        S.prime({0}, {1});
        EXPECT_EQ(dk::solveSlot(S.R, 0, {1, S.R.stepLimit, c.rescue}), 1.0);
        EXPECT_EQ(lawCalls, c.calls);
        EXPECT_EQ(S.R.v[0], c.v);
    }
}

// After a re-evaluation pz moves along Ann's column of each port whose current changed, and
// only of those: an infinite coupling reveals any update made with a zero change.
TEST(SolveGroup, PzFollowsOnlyChangedCurrents) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double g;   // conductance of device 0
        double pz1; // pz of port 1 afterwards
    };
    const Case cases[] = {{0.0, 7.0}, {0.5, 7.0 + 0.5 * 1.0 * 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.g);
        const double k = c.g == 0.0 ? inf : 3.0;
        Slots S(2, {0, 0, k, 0}, {1, 1}, {{c.g, 0.25}, {0, 0}}, {0, 1});
        S.prime({0, 7}, {1, 7});
        S.R.internal.pz[1] = 7.0; // keep the coupling's inf out of the start
        S.R.maxIter = 1;
        S.R.solveGroup(0);
        EXPECT_EQ(S.R.v[0], 1.0);
        EXPECT_EQ(S.R.internal.pz[1], c.pz1);
    }
}

TEST(SolveGroup, DivergenceAndSingularMatricesCountAsFailures) {
    for (bool chord : {false, true}) {
        SCOPED_TRACE(chord);
        Slots S(1, {-1.0}, {1}, {{1.0, 0.0}}, {0});
        S.R.luAlways = chord;
        S.prime({0}, {2e30});
        EXPECT_EQ(S.R.solveGroup(0), 2e30);
        EXPECT_EQ(S.R.failCount, 1);
        EXPECT_EQ(S.R.v[0], 0.0);

        // M = 1 - (-1)(-1) = 0
        S.R.devs[0].scale = -1.0;
        S.prime({0}, {1});
        EXPECT_EQ(S.R.solveGroup(0), 1.0);
        EXPECT_EQ(S.R.failCount, 2);
        EXPECT_EQ(S.R.v[0], 0.0);
        EXPECT_EQ(S.R.luValid[0], 0);
        EXPECT_EQ(S.R.factorCount, 0u);
    }
}

TEST(SolveGroup, ResidualsThatAreNotNumbersCountAsConverged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Slots S(2, {-1, 0, 0, -1}, {2}, {{1, 0, 0, 1, 0, 0}}, {0});
    S.prime({nan, nan}, {1, 1});
    EXPECT_EQ(S.R.solveGroup(0), 0.0);
    EXPECT_EQ(S.R.failCount, 0);
}

// M = I - Ann J for the slot's rows and its devices' columns; J is block-diagonal with a row
// of 16 per port.
TEST(BuildA, FollowsTheSlotsPortsAndBlocks) {
    const std::vector<double> ann = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Slots S(3, ann, {2, 1}, {{1, 2, 3, 4, 0, 0}, {10, 0}}, {1, 0});
    ASSERT_EQ(S.R.internal.groupPorts[2], (std::vector<std::int32_t>{0, 1, 2}));
    S.prime({0, 0, 0}, {0, 0, 0});
    double M[9];
    S.R.buildA(2, M);
    const double Jd[2][2] = {{1, 2}, {3, 4}};
    for (int a = 0; a < 3; ++a) {
        for (int c = 0; c < 2; ++c) {
            double m = a == c ? 1.0 : 0.0;
            for (int q = 0; q < 2; ++q) m -= ann[a * 3 + q] * Jd[q][c];
            EXPECT_EQ(M[a * 3 + c], m);
        }
        EXPECT_EQ(M[a * 3 + 2], (a == 2 ? 1.0 : 0.0) - ann[a * 3 + 2] * 10.0);
    }
    // Slot 0 holds the one-port device alone.
    double m0 = -1.0;
    S.R.buildA(0, &m0);
    EXPECT_EQ(m0, 1.0 - 9.0 * 10.0);
}

// i = g v up to `edge` volts and a current that is not a number beyond, with the slope g
// throughout; param = [g, edge].
void noNumberBeyond(const dk::Dev& d, const double* v, double* i, double* J) {
    ++lawCalls;
    const double g = d.param[0];
    i[0] = v[0] > d.param[1] ? std::numeric_limits<double>::quiet_NaN() : g * v[0];
    J[0] = g;
}

// The knees of the op-amp circuits, counted.
void knees(const dk::Dev& d, const double* v, double* i, double* J) {
    ++lawCalls;
    dkt::clampLaw(d, v, i, J);
}

// What a slot solve leaves in the runner, compared as bits: all of it but dv, where the full
// path has put its right-hand side before it finds a matrix singular, and which every solve
// writes before it reads.
::testing::AssertionResult sameSolve(const dk::Runner& a, const dk::Runner& b) {
    auto differ = [](const char* field) { return ::testing::AssertionFailure() << field; };
    const std::pair<const char*, const std::vector<double> dk::Runner::*> lists[] = {
        {"v", &dk::Runner::v}, {"i", &dk::Runner::i}};
    for (const auto& [name, w] : lists)
        if (!bits::same(a.*w, b.*w)) return differ(name);
    using In = dk::Runner::Internal;
    const std::pair<const char*, const std::vector<double> In::*> scratch[] = {
        {"pz", &In::pz}, {"J", &In::J}, {"r", &In::r}, {"A", &In::A}, {"iOld", &In::iOld}};
    for (const auto& [name, w] : scratch)
        if (!bits::same(a.internal.*w, b.internal.*w)) return differ(name);
    if (a.internal.settled != b.internal.settled) return differ("settled");
    if (a.internal.pzMoved != b.internal.pzMoved) return differ("pzMoved");
    if (a.iters != b.iters) return differ("iters");
    if (a.failCount != b.failCount) return differ("failCount");
    return ::testing::AssertionSuccess();
}

// A slot of one one-port device takes an iteration of its own, the full path written out for
// 1 x 1. In every region of a law, through both of its callers, it leaves what the full path
// leaves, to the last bit.
TEST(SolveOnePort, SameBitsAsTheFullPath) {
    struct Case {
        const char* name;
        dk::DevFn law;
        std::vector<double> param;
        double ann, v0, p, stepLimit;
        int iters, fails; // of the solve, either way
        bool settled;
    };
    const Case cases[] = {
        // The knees' dead zone: no current and slope 0, so the Newton matrix is exactly 1.
        {"dead zone", knees, {7.5}, -100, 0.0, 1.0, 30, 1, 0, true},
        // Pushed past the rail from just inside the knee, the first step cut to the limit.
        {"live region", knees, {7.5}, -100, 7.45, 30.0, 8, 10, 0, true},
        // One step past the edge: a residual that is not a number, which counts as converged.
        {"current not a number", noNumberBeyond, {0.5, 1.0}, -1, 0.0, 2.0, 30, 1, 0, true},
        // 1 - Ann g = 1 - (-2)(-0.5) = 0.
        {"singular slope", linLaw, {-0.5, 0.0}, -2, 0.0, 1.0, 30, 0, 1, false},
    };
    for (const Case& c : cases)
        for (bool sweep : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (sweep ? ", in a sweep" : ", alone"));
            Slots one(1, {c.ann}, {1}, {c.param}, {0}), full(1, {c.ann}, {1}, {c.param}, {0});
            ASSERT_EQ(one.R.internal.single[0].dev, 0);
            full.R.internal.single[0].dev = -1; // as a slot of several ports is solved
            int calls[2];
            double got[2];
            Slots* both[] = {&one, &full};
            for (int k = 0; k < 2; ++k) {
                dk::Runner& R = both[k]->R;
                R.fn = c.law;
                R.stepLimit = c.stepLimit;
                both[k]->prime({c.v0}, {c.p});
                bool settled = false;
                got[k] = sweep ? dk::sweepGroups(R, settled)
                               : dk::solveSlot(R, 0, {R.maxIter, R.stepLimit, false});
                if (sweep) {
                    EXPECT_EQ(settled, R.internal.settled);
                }
                calls[k] = lawCalls;
            }
            EXPECT_TRUE(bits::same(got[0], got[1])) << got[0] << " " << got[1];
            EXPECT_TRUE(sameSolve(one.R, full.R));
            EXPECT_EQ(calls[0], calls[1]);
            EXPECT_EQ(one.R.iters, c.iters);
            EXPECT_EQ(one.R.failCount, c.fails);
            EXPECT_EQ(one.R.internal.settled, c.settled);
        }
}

// Chord path on v = 1 - g v (g = 3) with a cached factor M0 = 4 / (1 - ratio): each reused
// step leaves `ratio` of the residual. A ratio within the contraction keeps the factor; a
// larger one renews it after the first reuse, and the fresh (exact) factor then converges.
TEST(ChordPath, ReusesTheFactorWhileTheResidualContracts) {
    struct Case {
        double ratio;
        std::uint64_t factors, reuses;
        int iters;
    };
    const Case cases[] = {{0.2, 0, 8, 8}, {0.5, 1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        Slots S(1, {-1.0}, {1}, {{3.0, 0.0}}, {0});
        S.R.luAlways = true;
        S.R.luA[0][0] = 4.0 / (1.0 - c.ratio);
        S.R.luPiv[0][0] = 0;
        S.R.luValid[0] = 1;
        S.prime({0}, {1});
        S.R.solveGroup(0);
        EXPECT_EQ(S.R.factorCount, c.factors);
        EXPECT_EQ(S.R.reuseCount, c.reuses);
        EXPECT_EQ(S.R.iters, c.iters);
        EXPECT_NEAR(S.R.v[0], 0.25, 1e-5);
        EXPECT_EQ(S.R.luValid[0], 1);
    }
}

TEST(ChordPath, ChosenByTheFlagsAndTheSlotSize) {
    struct Case {
        bool always, perStep, rescue;
        int minSize;
        bool chord;
    };
    const Case cases[] = {
        {true, false, false, 8, true},   {false, true, false, 2, true},
        {false, true, false, 3, false},  {true, false, true, 8, false},
        {false, false, false, 1, false},
    };
    for (const Case& c : cases) {
        Slots S(2, {-1, 0, 0, -1}, {2}, {{3, 0, 0, 3, 0, 0}}, {0});
        S.R.luAlways = c.always;
        S.R.luPerStep = c.perStep;
        S.R.luMinSize = c.minSize;
        S.prime({0, 0}, {1, 2});
        dk::solveSlot(S.R, 0, {S.R.maxIter, S.R.stepLimit, c.rescue});
        EXPECT_EQ(S.R.factorCount, c.chord ? 1u : 0u);
        EXPECT_NEAR(S.R.v[0], 0.25, 1e-9);
        EXPECT_NEAR(S.R.v[1], 0.5, 1e-9);
    }
}

} // namespace

// Loading a compiled system into the runner, and the per-sample driver: prediction, group
// sweeps, global and rescue solves, trapezoidal state updates.
#include "engine/runner.h"

#include "engine/lanes.h"
#include "engine/newton.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace dk {
namespace {

// What set and setSwapping share once the new system is in R.sys.
void finishLoad(Runner& R, bool keepStates) {
    Sys& sys = R.sys;
    if (R.allowDense) {
        for (Sys::Csr* m : {&sys.csrP, &sys.csrK, &sys.csrX, &sys.csrY}) m->fin(m->ncols, true);
    }
    R.internal.rows.pack(sys);
    R.internal.annFinite = std::all_of(sys.csrK.val.begin(), sys.csrK.val.end(),
                                       [](double a) { return std::isfinite(a); });
    const std::size_t Nx = sys.Nx, Nn = sys.Nn, Nu = sys.Nu;
    if (!keepStates) R.x.assign(Nx, 0.0);
    if (R.v.size() != Nn) {
        R.v.assign(Nn, 0.0);
        R.i.assign(Nn, 0.0);
    }
    R.xv.assign(Nx, 0.0);
    R.p.assign(Nn, 0.0);
    if (R.J.size() != 16 * Nn) R.J.assign(16 * Nn, 0.0);
    R.A.assign(Nn * Nn, 0.0);
    for (std::vector<double>* w : {&R.dv, &R.vSave, &R.r, &R.pz, &R.iOld}) w->assign(Nn, 0.0);
    R.vPrev = R.v;

    // Slots: one per group number up to the largest in use, then the global slot.
    const std::vector<Dev>& devs = R.devs;
    std::int32_t G = 0;
    for (std::size_t d = 0; d < devs.size(); ++d) {
        const std::int32_t g = d < R.groupOf.size() ? R.groupOf[d] : 0;
        G = std::max(G, g + 1);
    }
    R.groupDevs.assign(G + 1, {});
    R.groupPorts.assign(G + 1, {});
    for (std::size_t d = 0; d < devs.size(); ++d) {
        const std::int32_t g = d < R.groupOf.size() ? R.groupOf[d] : 0;
        for (std::int32_t slot : {g, G}) {
            R.groupDevs[slot].push_back(static_cast<std::int32_t>(d));
            for (std::int32_t k = 0; k < devs[d].nPorts; ++k)
                R.groupPorts[slot].push_back(devs[d].port + k);
        }
    }

    R.statefulDevs.clear();
    for (std::size_t d = 0; d < devs.size(); ++d) {
        if (!devs[d].stateful) continue;
        R.devs[d].halfT = sys.T * 0.5;
        R.statefulDevs.push_back(static_cast<std::int32_t>(d));
    }

    R.z.assign(Nx + Nu + Nn, 0.0);
    R.ki.assign(Nn, 0.0);

    R.luA.assign(G + 1, {});
    R.luPiv.assign(G + 1, {});
    R.luValid.assign(G + 1, 0);
    R.groupBlk.assign(G + 1, {});
    R.internal.single.assign(G + 1, {});
    for (std::int32_t slot = 0; slot <= G; ++slot) {
        const std::size_t L = R.groupPorts[slot].size();
        R.luA[slot].assign(L * L, 0.0);
        R.luPiv[slot].assign(L, 0);
        for (std::int32_t d : R.groupDevs[slot])
            R.groupBlk[slot].push_back({devs[d].port, devs[d].nPorts});
        if (L == 1 && R.groupDevs[slot].size() == 1) {
            const std::int32_t d = R.groupDevs[slot][0], P = devs[d].port;
            R.internal.single[slot] = {d, P, sys.Ann.data[std::size_t(P) * Nn + std::size_t(P)]};
        }
    }
}

// Whether a, given to the compiler, and b, loaded in its place, each have the other's room.
bool hasRoomOf(const Sys::Csr& a, const Sys::Csr& b) {
    return a.rowPtr.capacity() >= b.rowPtr.size() && a.col.capacity() >= b.col.capacity() &&
           a.val.capacity() >= b.val.capacity() && b.denseVal.capacity() >= a.denseVal.size();
}

} // namespace

void Runner::set(const Sys& s) {
    const bool keepStates = !x.empty() && x.size() == static_cast<std::size_t>(s.Nx);
    // The run-time matrices keep the room of the compiled ones (one slot per possible entry),
    // so reloading the same circuit never grows them, whatever entries turn zero.
    const Sys::Csr* const from[] = {&s.csrP, &s.csrK, &s.csrX, &s.csrY};
    Sys::Csr* const to[] = {&sys.csrP, &sys.csrK, &sys.csrX, &sys.csrY};
    for (int k = 0; k < 4; ++k) {
        to[k]->col.reserve(from[k]->col.capacity());
        to[k]->val.reserve(from[k]->val.capacity());
    }
    sys = s;
    finishLoad(*this, keepStates);
}

void Runner::setSwapping(Sys& s) {
    const bool fits = sys.ready && sys.Nx == s.Nx && sys.Nn == s.Nn && sys.Nu == s.Nu &&
                      sys.No == s.No && sys.Nc == s.Nc && sys.indY.empty() && s.indY.empty() &&
                      hasRoomOf(sys.csrP, s.csrP) && hasRoomOf(sys.csrK, s.csrK) &&
                      hasRoomOf(sys.csrX, s.csrX) && hasRoomOf(sys.csrY, s.csrY);
    if (!fits) {
        set(s);
        // Room for the dense forms, so that the next exchange fits without growing.
        Sys::Csr* const from[] = {&sys.csrP, &sys.csrK, &sys.csrX, &sys.csrY};
        Sys::Csr* const to[] = {&s.csrP, &s.csrK, &s.csrX, &s.csrY};
        for (int k = 0; k < 4; ++k) to[k]->denseVal.reserve(from[k]->denseVal.size());
        return;
    }
    const bool keepStates = !x.empty() && x.size() == static_cast<std::size_t>(s.Nx);
    std::swap(sys, s);
    finishLoad(*this, keepStates);
}

namespace {

// to = a + b, two to a vector.
void addPairs(double* to, const double* a, const double* b, std::size_t n) {
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2)
        *reinterpret_cast<Lanes2*>(to + k) =
            *reinterpret_cast<const Lanes2*>(a + k) + *reinterpret_cast<const Lanes2*>(b + k);
    if (k < n) to[k] = a[k] + b[k];
}

// Every device at the present voltages, then pz = p + Ann i. With every current zero each row
// of finite entries sums to +0 whatever its order, so ki is written without the product.
void evaluateAll(Runner& R) {
    // One-port devices straight through the law, as evalDev would call it.
    const std::int32_t n = static_cast<std::int32_t>(R.devs.size());
    const Dev* const devs = R.devs.data();
    const DevFn fn = R.fn;
    double* const v = R.v.data();
    double* const i = R.i.data();
    double* const J = R.J.data();
    for (std::int32_t d = 0; d < n; ++d) {
        const Dev& dev = devs[d];
        if (dev.nPorts == 1)
            fn(dev, v + dev.port, i + dev.port, J + 16 * dev.port);
        else
            R.evalDev(d);
    }
    const std::size_t Nn = R.pz.size();
    double* ki = R.ki.data();
    bool zero = R.internal.annFinite;
    for (std::size_t P = 0; zero && P < Nn; ++P) zero = i[P] == 0.0;
    if (zero) {
        // Two to a store: a loop of single zeros becomes a call to memset.
        std::size_t P = 0;
        for (; P + 2 <= Nn; P += 2) *reinterpret_cast<Lanes2*>(ki + P) = Lanes2{};
        if (P < Nn) ki[P] = 0.0;
    } else {
        R.sys.csrK.apply(i, ki);
    }
    addPairs(R.pz.data(), R.p.data(), ki, Nn);
}

// Runs the three solve phases; leaves v and i at the last iterate.
void solvePorts(Runner& R) {
    const int G = static_cast<int>(R.groupDevs.size()) - 1;
    R.iters = 0;

    int made1 = 0;
    for (int n = 0; n < R.sweeps; ++n) {
        bool settled = true;
        R.internal.pzMoved = false;
        const double w = sweepGroups(R, settled);
        made1 = n + 1;
        if (w < R.tol) {
            R.sweepsUsed = n;
            return;
        }
        // Every group ended within tolerance and no current moved pz: the next sweep would
        // find each group as its solve left it, and end the phase without a step.
        if (settled && !R.internal.pzMoved && n + 1 < R.sweeps) {
            R.sweepsUsed = n + 1;
            return;
        }
    }

    R.rescue = R.globalFlag;
    for (int k = 0; k < R.globalTries; ++k) {
        if (R.solveGroup(G) < R.tol) {
            R.rescue = false;
            R.sweepsUsed = made1 + k;
            return;
        }
    }
    R.rescue = false;
    const int made2 = std::max(R.globalTries, 0);

    // Restart from the previous sample's solution with a long, damped, line-searched solve.
    R.v = R.vPrev;
    evaluateAll(R);
    const std::int32_t savedIter = R.maxIter;
    const double savedLimit = R.stepLimit;
    R.rescue = true;
    R.maxIter = 60;
    R.stepLimit = 10.0;
    double w = 0.0;
    int made3 = 0;
    while (made3 < 4) {
        w = R.solveGroup(G);
        ++made3;
        if (w < R.tol) break;
    }
    R.rescue = false;
    R.maxIter = savedIter;
    R.stepLimit = savedLimit;
    R.sweepsUsed = made1 + made2 + made3;
    if (!(w < R.tol)) ++R.failCount;
}

} // namespace

void Runner::step(const double* u, double* y) {
    if (groupDevs.empty()) return; // never loaded
    if (luPerStep) std::fill(luValid.begin(), luValid.end(), 0);
    const std::size_t Nx = sys.Nx, Nu = sys.Nu, Nn = sys.Nn, Nc = sys.Nc;
    RowPack& rows = internal.rows;

    copyPairs(z.data(), x.data(), Nx);
    copyPairs(z.data() + Nx, u, Nu);
    if (rows.active)
        rows.before(z.data(), p.data());
    else
        sys.csrP.apply(z.data(), p.data());

    // Linear extrapolation from the last two solutions, two ports to a vector.
    double* const vs = v.data();
    double* const vPrevs = vPrev.data();
    std::size_t P = 0;
    for (; P + 2 <= Nn; P += 2) {
        Lanes2& now = *reinterpret_cast<Lanes2*>(vs + P);
        Lanes2& was = *reinterpret_cast<Lanes2*>(vPrevs + P);
        const Lanes2 next = 2.0 * now - was;
        was = now;
        now = next;
    }
    if (P < Nn) {
        const double next = 2.0 * vs[P] - vPrevs[P];
        vPrevs[P] = vs[P];
        vs[P] = next;
    }
    evaluateAll(*this);
    solvePorts(*this);

    for (std::int32_t d : statefulDevs) {
        Dev& dev = devs[d];
        const double vp = v[dev.port];
        const double f = (dev.vPrev + vp) * dev.halfT;
        for (std::int32_t k = 0; k < dev.nStops; ++k)
            dev.st[k] = std::max(std::min(dev.st[k] + f, dev.lim[k]), -dev.lim[k]);
        dev.integ = dev.integ + f;
        dev.vPrev = vp;
    }

    copyPairs(z.data() + Nx + Nu, i.data(), Nn);
    const double* sample = xv.data(); // the state-port voltages of the sample
    if (rows.active) {
        sample = rows.after(z.data(), y);
    } else {
        sys.csrX.apply(z.data(), xv.data());
        sys.csrY.apply(z.data(), y);
    }

    probeOut.resize(probe.size());
    for (std::size_t k = 0; k < probe.size(); ++k) {
        const std::int32_t j = probe[k];
        probeOut[k] = sys.capG[j] * sample[j] + x[j];
    }

    // Trapezoidal companions: a capacitor's history current becomes -(2 g v + h); an
    // inductor group's states gain twice its companion block times this sample's voltages.
    double* const xs = x.data();
    const double* const capG = sys.capG.data();
    std::size_t j = 0;
#pragma GCC unroll 2
    for (; j + 2 <= Nc; j += 2) {
        Lanes2& h = *reinterpret_cast<Lanes2*>(xs + j);
        h = -(2.0 * *reinterpret_cast<const Lanes2*>(capG + j) *
                  *reinterpret_cast<const Lanes2*>(sample + j) +
              h);
    }
    if (j < Nc) xs[j] = -(2.0 * capG[j] * sample[j] + xs[j]);
    for (std::size_t h = 0; h < sys.indY.size(); ++h) {
        const Mat& Y = sys.indY[h];
        const std::int32_t s = sys.indStart[h];
        double next[16];
        for (std::int32_t row = 0; row < Y.rows; ++row) {
            double sum = 0.0;
            for (std::int32_t c = 0; c < Y.cols; ++c)
                sum = sum + Y.data[row * Y.cols + c] * sample[s + c];
            next[row] = x[s + row] + 2.0 * sum;
        }
        for (std::int32_t row = 0; row < Y.rows; ++row) x[s + row] = next[row];
    }
}

} // namespace dk

// Loading a compiled system into the runner, and the per-sample driver: prediction, group
// sweeps, global and rescue solves, trapezoidal state updates.
#include "engine/runner.h"

#include <algorithm>
#include <cstddef>

namespace dk {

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
    finishLoad(keepStates);
}

namespace {

// Whether a, given to the compiler, and b, loaded in its place, each have the other's room.
bool hasRoomOf(const Sys::Csr& a, const Sys::Csr& b) {
    return a.rowPtr.capacity() >= b.rowPtr.size() && a.col.capacity() >= b.col.capacity() &&
           a.val.capacity() >= b.val.capacity() && b.denseVal.capacity() >= a.denseVal.size();
}

} // namespace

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
    finishLoad(keepStates);
}

void Runner::finishLoad(bool keepStates) {
    if (allowDense) {
        for (Sys::Csr* m : {&sys.csrP, &sys.csrK, &sys.csrX, &sys.csrY}) m->fin(m->ncols, true);
    }
    rows.pack(sys);
    const std::size_t Nx = sys.Nx, Nn = sys.Nn, Nu = sys.Nu;
    if (!keepStates) x.assign(Nx, 0.0);
    if (v.size() != Nn) {
        v.assign(Nn, 0.0);
        i.assign(Nn, 0.0);
    }
    xv.assign(Nx, 0.0);
    p.assign(Nn, 0.0);
    if (J.size() != 16 * Nn) J.assign(16 * Nn, 0.0);
    A.assign(Nn * Nn, 0.0);
    for (std::vector<double>* w : {&dv, &vSave, &r, &pz, &iOld}) w->assign(Nn, 0.0);
    vPrev = v;

    // Slots: one per group number up to the largest in use, then the global slot.
    std::int32_t G = 0;
    for (std::size_t d = 0; d < devs.size(); ++d) {
        const std::int32_t g = d < groupOf.size() ? groupOf[d] : 0;
        G = std::max(G, g + 1);
    }
    groupDevs.assign(G + 1, {});
    groupPorts.assign(G + 1, {});
    for (std::size_t d = 0; d < devs.size(); ++d) {
        const std::int32_t g = d < groupOf.size() ? groupOf[d] : 0;
        for (std::int32_t slot : {g, G}) {
            groupDevs[slot].push_back(static_cast<std::int32_t>(d));
            for (std::int32_t k = 0; k < devs[d].nPorts; ++k)
                groupPorts[slot].push_back(devs[d].port + k);
        }
    }

    statefulDevs.clear();
    for (std::size_t d = 0; d < devs.size(); ++d) {
        if (!devs[d].stateful) continue;
        devs[d].halfT = sys.T * 0.5;
        statefulDevs.push_back(static_cast<std::int32_t>(d));
    }

    z.assign(Nx + Nu + Nn, 0.0);
    ki.assign(Nn, 0.0);

    luA.assign(G + 1, {});
    luPiv.assign(G + 1, {});
    luValid.assign(G + 1, 0);
    groupBlk.assign(G + 1, {});
    for (std::int32_t slot = 0; slot <= G; ++slot) {
        const std::size_t L = groupPorts[slot].size();
        luA[slot].assign(L * L, 0.0);
        luPiv[slot].assign(L, 0);
        for (std::int32_t d : groupDevs[slot])
            groupBlk[slot].push_back({devs[d].port, devs[d].nPorts});
    }
}

namespace {

// Every device at the present voltages, then pz = p + Ann i.
void evaluateAll(Runner& R) {
    for (std::size_t d = 0; d < R.devs.size(); ++d) R.evalDev(static_cast<std::int32_t>(d));
    R.sys.csrK.apply(R.i.data(), R.ki.data());
    for (std::size_t P = 0; P < R.pz.size(); ++P) R.pz[P] = R.p[P] + R.ki[P];
}

// Runs the three solve phases; leaves v and i at the last iterate.
void solvePorts(Runner& R) {
    const int G = static_cast<int>(R.groupDevs.size()) - 1;
    R.iters = 0;

    int made1 = 0;
    for (int n = 0; n < R.sweeps; ++n) {
        double w = 0.0;
        for (int g = 0; g < G; ++g) w = std::max(w, R.solveGroup(g));
        made1 = n + 1;
        if (w < R.tol) {
            R.sweepsUsed = n;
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

    std::copy(x.begin(), x.end(), z.begin());
    std::copy(u, u + Nu, z.begin() + Nx);
    if (rows.active)
        rows.before(z.data(), p.data());
    else
        sys.csrP.apply(z.data(), p.data());

    // Linear extrapolation from the last two solutions.
    for (std::size_t P = 0; P < Nn; ++P) {
        const double next = 2.0 * v[P] - vPrev[P];
        vPrev[P] = v[P];
        v[P] = next;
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

    std::copy(i.begin(), i.end(), z.begin() + Nx + Nu);
    if (rows.active) {
        rows.after(z.data(), xv.data(), y);
    } else {
        sys.csrX.apply(z.data(), xv.data());
        sys.csrY.apply(z.data(), y);
    }

    probeOut.resize(probe.size());
    for (std::size_t k = 0; k < probe.size(); ++k) {
        const std::int32_t j = probe[k];
        probeOut[k] = sys.capG[j] * xv[j] + x[j];
    }

    // Trapezoidal companions: a capacitor's history current becomes -(2 g v + h); an
    // inductor group's states gain twice its companion block times this sample's voltages.
    for (std::size_t j = 0; j < Nc; ++j) x[j] = -(2.0 * sys.capG[j] * xv[j] + x[j]);
    for (std::size_t h = 0; h < sys.indY.size(); ++h) {
        const Mat& Y = sys.indY[h];
        const std::int32_t s = sys.indStart[h];
        double next[16];
        for (std::int32_t row = 0; row < Y.rows; ++row) {
            double sum = 0.0;
            for (std::int32_t c = 0; c < Y.cols; ++c)
                sum = sum + Y.data[row * Y.cols + c] * xv[s + c];
            next[row] = x[s + row] + 2.0 * sum;
        }
        for (std::int32_t row = 0; row < Y.rows; ++row) x[s + row] = next[row];
    }
}

} // namespace dk

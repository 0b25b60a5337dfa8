// Loading a compiled system into the runner, and the per-sample driver: prediction, group
// sweeps, global and rescue solves, trapezoidal state updates.
#include "engine/runner.h"

#include "engine/lanes.h"
#include "engine/newton.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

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
    R.vPrev = R.v;
    R.probeOut.assign(R.probe.size(), 0.0);

    Runner::Internal& in = R.internal;
    in.xv.assign(Nx, 0.0);
    in.p.assign(Nn, 0.0);
    if (in.J.size() != 16 * Nn) in.J.assign(16 * Nn, 0.0);
    in.A.assign(Nn * Nn, 0.0);
    for (std::vector<double>* w : {&in.dv, &in.vSave, &in.r, &in.pz, &in.iOld}) w->assign(Nn, 0.0);

    // Slots: one per group number up to the largest in use, then the global slot.
    const std::vector<Dev>& devs = R.devs;
    std::int32_t G = 0;
    for (std::size_t d = 0; d < devs.size(); ++d) {
        const std::int32_t g = d < R.groupOf.size() ? R.groupOf[d] : 0;
        G = std::max(G, g + 1);
    }
    in.groupDevs.assign(G + 1, {});
    in.groupPorts.assign(G + 1, {});
    for (std::size_t d = 0; d < devs.size(); ++d) {
        const std::int32_t g = d < R.groupOf.size() ? R.groupOf[d] : 0;
        for (std::int32_t slot : {g, G}) {
            in.groupDevs[slot].push_back(static_cast<std::int32_t>(d));
            for (std::int32_t k = 0; k < devs[d].nPorts; ++k)
                in.groupPorts[slot].push_back(devs[d].port + k);
        }
    }

    in.statefulDevs.clear();
    for (std::size_t d = 0; d < devs.size(); ++d) {
        if (!devs[d].stateful) continue;
        R.devs[d].halfT = sys.T * 0.5;
        in.statefulDevs.push_back(static_cast<std::int32_t>(d));
    }

    in.z.assign(Nx + Nu + Nn, 0.0);
    in.ki.assign(Nn, 0.0);

    R.luA.assign(G + 1, {});
    R.luPiv.assign(G + 1, {});
    R.luValid.assign(G + 1, 0);
    in.groupBlk.assign(G + 1, {});
    in.single.assign(G + 1, {});
    for (std::int32_t slot = 0; slot <= G; ++slot) {
        const std::size_t L = in.groupPorts[slot].size();
        R.luA[slot].assign(L * L, 0.0);
        R.luPiv[slot].assign(L, 0);
        for (std::int32_t d : in.groupDevs[slot])
            in.groupBlk[slot].push_back({devs[d].port, devs[d].nPorts});
        // A system that failed to compile may lack Ann; its slots then take the general path.
        const std::size_t P = L == 1 ? std::size_t(devs[in.groupDevs[slot][0]].port) : 0;
        if (L == 1 && in.groupDevs[slot].size() == 1 && P * Nn + P < sys.Ann.data.size())
            in.single[slot] = {in.groupDevs[slot][0], std::int32_t(P), sys.Ann.data[P * Nn + P]};
    }
}

// Stands in for any field in an aggregate initialiser, so that the number of initialisers a
// record takes counts its fields.
struct AnyField {
    template <class T> operator T() const;
};

template <class T, class... Fields> constexpr std::size_t fieldCount() {
    if constexpr (requires { T{Fields{}..., AnyField{}}; })
        return fieldCount<T, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

// Field by field, every list by its pointers: std::swap's three moves of the whole system cost
// more than the load around them. Every field of Sys, Mat and Sys::Csr is named here, which
// the counts hold to: a field added to one of them must be swapped here too.
static_assert(fieldCount<Mat>() == 3, "swapMat names every field of Mat");
static_assert(fieldCount<Sys::Csr>() == 6, "swapCsr names every field of Sys::Csr");
static_assert(fieldCount<Sys>() == 24, "swapSys names every field of Sys");

void swapMat(Mat& a, Mat& b) {
    std::swap(a.rows, b.rows);
    std::swap(a.cols, b.cols);
    a.data.swap(b.data);
}

void swapCsr(Sys::Csr& a, Sys::Csr& b) {
    a.rowPtr.swap(b.rowPtr);
    a.col.swap(b.col);
    a.val.swap(b.val);
    std::swap(a.ncols, b.ncols);
    std::swap(a.dense, b.dense);
    a.denseVal.swap(b.denseVal);
}

void swapSys(Sys& a, Sys& b) {
    std::swap(a.Nx, b.Nx);
    std::swap(a.Nn, b.Nn);
    std::swap(a.Nu, b.Nu);
    std::swap(a.No, b.No);
    std::swap(a.Nc, b.Nc);
    std::swap(a.T, b.T);
    for (Mat Sys::*m : {&Sys::Axx, &Sys::Axu, &Sys::Axn, &Sys::Anx, &Sys::Anu, &Sys::Ann, &Sys::Aox,
                        &Sys::Aou, &Sys::Aon, &Sys::tAnn})
        swapMat(a.*m, b.*m);
    a.capG.swap(b.capG);
    a.indY.swap(b.indY);
    a.indStart.swap(b.indStart);
    for (Sys::Csr Sys::*m : {&Sys::csrP, &Sys::csrK, &Sys::csrX, &Sys::csrY}) swapCsr(a.*m, b.*m);
    std::swap(a.ready, b.ready);
}

// Whether the loaded matrix and the compiled one can exchange their storage without growing:
// the loaded one goes back to the compiler, which refills it as large as the compiled one, and
// the compiled one takes on the loaded one's dense form.
bool canExchange(const Sys::Csr& loaded, const Sys::Csr& compiled) {
    return loaded.rowPtr.capacity() >= compiled.rowPtr.size() &&
           loaded.col.capacity() >= compiled.col.capacity() &&
           loaded.val.capacity() >= compiled.val.capacity() &&
           compiled.denseVal.capacity() >= loaded.denseVal.size();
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
                      canExchange(sys.csrP, s.csrP) && canExchange(sys.csrK, s.csrK) &&
                      canExchange(sys.csrX, s.csrX) && canExchange(sys.csrY, s.csrY);
    if (!fits) {
        set(s);
        // Room for the dense forms, so that the next exchange fits without growing.
        Sys::Csr* const from[] = {&sys.csrP, &sys.csrK, &sys.csrX, &sys.csrY};
        Sys::Csr* const to[] = {&s.csrP, &s.csrK, &s.csrX, &s.csrY};
        for (int k = 0; k < 4; ++k) to[k]->denseVal.reserve(from[k]->denseVal.size());
        return;
    }
    const bool keepStates = !x.empty() && x.size() == static_cast<std::size_t>(s.Nx);
    swapSys(sys, s);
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
[[gnu::always_inline]] inline void evaluateAll(Runner& R) {
    // One-port devices straight through the law, as evalDev would call it.
    const Dev* const devs = R.devs.data();
    const Dev* const end = devs + R.devs.size();
    const DevFn fn = R.fn;
    double* const v = R.v.data();
    double* const i = R.i.data();
    double* const J = R.internal.J.data();
    for (const Dev* dev = devs; dev != end; ++dev) {
        if (dev->nPorts == 1)
            fn(*dev, v + dev->port, i + dev->port, J + 16 * dev->port);
        else
            R.evalDev(std::int32_t(dev - devs));
    }
    const std::size_t Nn = std::size_t(R.sys.Nn);
    double* const ki = R.internal.ki.data();
    double* const pz = R.internal.pz.data();
    const double* const p = R.internal.p.data();
    bool zero = R.internal.annFinite;
    for (std::size_t P = 0; P < Nn; ++P) zero = zero & (i[P] == 0.0);
    if (!zero) {
        R.sys.csrK.apply(i, ki);
        addPairs(pz, p, ki, Nn);
        return;
    }
    // Two to a store: a loop of single zeros becomes a call to memset.
    std::size_t P = 0;
    for (; P + 2 <= Nn; P += 2) {
        *reinterpret_cast<Lanes2*>(ki + P) = Lanes2{};
        *reinterpret_cast<Lanes2*>(pz + P) = *reinterpret_cast<const Lanes2*>(p + P) + 0.0;
    }
    if (P < Nn) {
        ki[P] = 0.0;
        pz[P] = p[P] + 0.0;
    }
}

// Runs the three solve phases; leaves v and i at the last iterate.
void solvePorts(Runner& R) {
    const int G = static_cast<int>(R.internal.groupDevs.size()) - 1;
    R.iters = 0;

    int sweepsMade = 0;
    for (int n = 0; n < R.sweeps; ++n) {
        bool settled = true;
        R.internal.pzMoved = false;
        const double w = sweepGroups(R, settled);
        sweepsMade = n + 1;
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

    const SolveLimits global{R.maxIter, R.stepLimit, R.globalFlag};
    for (int k = 0; k < R.globalTries; ++k) {
        if (solveSlot(R, G, global) < R.tol) {
            R.sweepsUsed = sweepsMade + k;
            return;
        }
    }
    const int globalSolves = std::max(R.globalTries, 0);

    // Restart from the previous sample's solution with a long, damped, line-searched solve.
    R.v = R.vPrev;
    evaluateAll(R);
    const SolveLimits rescue{60, 10.0, true};
    double w = 0.0;
    int rescueSolves = 0;
    while (rescueSolves < 4) {
        w = solveSlot(R, G, rescue);
        ++rescueSolves;
        if (w < R.tol) break;
    }
    R.sweepsUsed = sweepsMade + globalSolves + rescueSolves;
    if (!(w < R.tol)) ++R.failCount;
}

} // namespace

void Runner::step(const double* u, double* y) {
    if (!sys.ready) {
        // Nothing loaded, or a failed compile whose matrices are missing.
        for (std::int32_t k = 0; k < sys.No; ++k) y[k] = 0.0;
        return;
    }
    if (luPerStep) std::fill(luValid.begin(), luValid.end(), 0);
    const std::size_t Nx = sys.Nx, Nu = sys.Nu, Nn = sys.Nn, Nc = sys.Nc;
    RowPack& rows = internal.rows;
    double* const z = internal.z.data();
    double* const xv = internal.xv.data();

    copyPairs(z, x.data(), Nx);
    copyPairs(z + Nx, u, Nu);
    if (rows.active)
        rows.before(z, internal.p.data());
    else
        sys.csrP.apply(z, internal.p.data());

    // Linear extrapolation from the last two solutions, two ports to a vector.
    double* const vs = v.data();
    double* const vPrevs = vPrev.data();
    std::size_t P = 0;
    for (; P + 2 <= Nn; P += 2) {
        Lanes2& now = *reinterpret_cast<Lanes2*>(vs + P);
        Lanes2& was = *reinterpret_cast<Lanes2*>(vPrevs + P);
        const Reg2 next = 2.0 * now - was;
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

    for (std::int32_t d : internal.statefulDevs) {
        Dev& dev = devs[d];
        const double vp = v[dev.port];
        const double f = (dev.vPrev + vp) * dev.halfT;
        for (std::int32_t k = 0; k < dev.nStops; ++k)
            dev.st[k] = std::max(std::min(dev.st[k] + f, dev.lim[k]), -dev.lim[k]);
        dev.integ = dev.integ + f;
        dev.vPrev = vp;
    }

    copyPairs(z + Nx + Nu, i.data(), Nn);
    const double* sample = xv; // the state-port voltages of the sample
    if (rows.active) {
        sample = rows.after(z, y);
    } else {
        sys.csrX.apply(z, xv);
        sys.csrY.apply(z, y);
    }

    // Sized by set; a probe list changed since then takes its length here.
    if (probeOut.size() != probe.size()) probeOut.resize(probe.size());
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

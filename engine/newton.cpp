// Newton solve of one slot of the runner: v[P] = pz[P] for the slot's ports, with the
// currents of every other port held. Defines Runner::solveGroup, buildA and evalDev.
#include "engine/newton.h"

#include "engine/lu.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace dk {
namespace {

constexpr double divergence = 1e30;

// Largest magnitude; components that are not numbers never win the comparison.
inline double norm(const double* x, std::size_t n) {
    double m = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double a = std::fabs(x[k]);
        if (a > m) m = a;
    }
    return m;
}

// r_k = v[P_k] - pz[P_k]; returns its norm.
double residual(Runner& R, const std::vector<std::int32_t>& ports) {
    const std::size_t L = ports.size();
    for (std::size_t k = 0; k < L; ++k) R.internal.r[k] = R.v[ports[k]] - R.internal.pz[ports[k]];
    return norm(R.internal.r.data(), L);
}

// pz = pz + d * col for a change d of one port's current, col being that port's column of Ann
// (a row of the transposed copy), so that pz stays p + Ann i without recomputing the product.
inline void movePz(Runner& R, const double* col, double d) {
    if (d == 0.0) return; // a change that is not a number still propagates
    const std::int32_t Nn = R.sys.Nn;
    for (std::int32_t j = 0; j < Nn; ++j) R.internal.pz[j] = R.internal.pz[j] + d * col[j];
    R.internal.pzMoved = true;
}

// Re-evaluates the slot's devices and moves pz along the column of each port whose current
// changed.
void reevaluate(Runner& R, int s) {
    const std::vector<std::int32_t>& ports = R.internal.groupPorts[s];
    for (std::int32_t P : ports) R.internal.iOld[P] = R.i[P];
    for (std::int32_t d : R.internal.groupDevs[s]) R.evalDev(d);
    const std::size_t Nn = static_cast<std::size_t>(R.sys.Nn);
    for (std::int32_t P : ports)
        movePz(R, R.sys.tAnn.data.data() + static_cast<std::size_t>(P) * Nn,
               R.i[P] - R.internal.iOld[P]);
}

// Scale that shortens the whole step to the limit when its largest component exceeds it.
inline double stepScale(const Runner& R, std::size_t L, double limit) {
    const double m = norm(R.internal.dv.data(), L);
    return m > limit ? limit / m : 1.0;
}

void applyStep(Runner& R, const std::vector<std::int32_t>& ports, double scale) {
    for (std::size_t k = 0; k < ports.size(); ++k)
        R.v[ports[k]] = R.v[ports[k]] + R.internal.dv[k] * scale;
}

// Backtracking from the full step: halve up to five times until the residual norm drops
// below n0; the sixth trial stands whatever its norm.
void lineSearch(Runner& R, int s, double scale, double n0) {
    const std::vector<std::int32_t>& ports = R.internal.groupPorts[s];
    const std::size_t L = ports.size();
    for (std::size_t k = 0; k < L; ++k) R.internal.vSave[k] = R.v[ports[k]];
    double t = 1.0;
    for (int trial = 0; trial < 6; ++trial) {
        const double f = scale * t;
        for (std::size_t k = 0; k < L; ++k)
            R.v[ports[k]] = R.internal.vSave[k] + R.internal.dv[k] * f;
        reevaluate(R, s);
        if (n0 > residual(R, ports)) return;
        t *= 0.5;
    }
}

// The iteration every path shares. It opens with the residual norm, in the first iteration the
// entry norm: 1e30 or more counts a failure and returns that norm, below tol ends the solve
// settled. Otherwise the path takes its Newton step, false on a singular matrix: a failure that
// returns the entry norm, as maxIter steps return it without one.
template <class Path> double iterate(Runner& R, Path& path, std::int32_t maxIter) {
    R.internal.settled = false;
    double entry = 0.0;
    for (int it = 0;;) {
        const double n = path.residual();
        if (it == 0) entry = n;
        if (!(n < divergence)) {
            ++R.failCount;
            path.diverged();
            return n;
        }
        if (n < R.tol) {
            R.internal.settled = true;
            return entry;
        }
        if (!path.step(it, n)) {
            ++R.failCount;
            return entry;
        }
        ++it;
        ++R.iters;
        if (it >= maxIter) return entry;
    }
}

// Builds the slot's Newton matrix afresh and solves it by elimination; in line-search mode the
// step is searched back from its full length.
struct FullPath {
    Runner& R;
    int s;
    const std::vector<std::int32_t>& ports;
    const SolveLimits& limits;

    double residual() { return dk::residual(R, ports); }
    void diverged() {}
    bool step(int, double n) {
        const std::int32_t L = static_cast<std::int32_t>(ports.size());
        R.buildA(s, R.internal.A.data());
        for (std::int32_t k = 0; k < L; ++k) R.internal.dv[k] = -R.internal.r[k];
        if (!gaussAny(L, R.internal.A.data(), R.internal.dv.data())) return false;
        const double scale = stepScale(R, L, limits.stepLimit);
        if (limits.lineSearch) {
            lineSearch(R, s, scale, n);
        } else {
            applyStep(R, ports, scale);
            reevaluate(R, s);
        }
        return true;
    }
};

// The full path for a slot of one one-port device outside line-search mode: the iteration of
// `iterate` with its 1 x 1 elimination (the pivot test, then b / m) written out. It reads the
// runner's fields where they are after each call of the law instead of keeping copies, which
// would outlive the call in spilled registers.
[[gnu::always_inline]] inline double solveOnePort(Runner& R,
                                                  const Runner::Internal::OnePortSlot& slot,
                                                  double stepLimit, std::int32_t maxIter) {
    Runner::Internal& in = R.internal;
    const std::size_t P = std::size_t(slot.port);
    in.settled = false;
    double res = R.v[P] - in.pz[P];
    in.r[0] = res;
    const double entry = norm(&res, 1);
    double n = entry;
    for (std::int32_t it = 0;;) {
        if (!(n < divergence)) {
            ++R.failCount;
            return n;
        }
        if (n < R.tol) {
            in.settled = true;
            return entry;
        }
        const double m = 1.0 - slot.annPP * in.J[16 * P];
        in.A[0] = m;
        if (std::fabs(m) < 1e-300) {
            ++R.failCount;
            return entry;
        }
        // In a device's dead zone m is 1, and the quotient is the numerator itself.
        const double step = m == 1.0 ? -res : -res / m;
        in.dv[0] = step;
        const double len = norm(&step, 1);
        const double scale = len > stepLimit ? stepLimit / len : 1.0;
        double* const v = R.v.data() + P;
        double* const i = R.i.data() + P;
        *v = *v + step * scale;
        const double was = *i;
        in.iOld[P] = was;
        R.fn(R.devs[std::size_t(slot.dev)], v, i, in.J.data() + 16 * P);
        movePz(R, R.sys.tAnn.data.data() + P * std::size_t(R.sys.Nn), R.i[P] - was);
        ++it;
        ++R.iters;
        if (it >= maxIter) return entry;
        res = R.v[P] - in.pz[P];
        in.r[0] = res;
        n = norm(&res, 1);
    }
}

// Chord Newton: the slot's factorisation is reused while each iteration after a reuse
// contracts the residual to `contraction` of the previous one; otherwise it is renewed.
struct ChordPath {
    Runner& R;
    int s;
    const std::vector<std::int32_t>& ports;
    double stepLimit;
    double prev = 0.0;
    bool fresh = false;

    double residual() { return dk::residual(R, ports); }
    void diverged() { R.luValid[s] = 0; }
    bool step(int it, double n) {
        const std::int32_t L = static_cast<std::int32_t>(ports.size());
        double* lu = R.luA[s].data();
        std::int32_t* piv = R.luPiv[s].data();
        if (it > 0 && !fresh && n > R.contraction * prev) R.luValid[s] = 0;
        prev = n;
        if (!R.luValid[s]) {
            R.buildA(s, lu);
            if (!luAny(L, lu, piv)) return false;
            R.luValid[s] = 1;
            ++R.factorCount;
            fresh = true;
        } else {
            ++R.reuseCount;
            fresh = false;
        }
        for (std::int32_t k = 0; k < L; ++k) R.internal.dv[k] = -R.internal.r[k];
        lusAny(L, lu, piv, R.internal.dv.data());
        applyStep(R, ports, stepScale(R, L, stepLimit));
        reevaluate(R, s);
        return true;
    }
};

// A device of several ports: its law writes its Jacobian into a local array, copied into the
// device's rows of J. Out of line, so that one-port calls need no frame for the array.
[[gnu::noinline]] void evalMultiPort(Runner& R, const Dev& dev) {
    const std::int32_t n = dev.nPorts;
    double Jd[16];
    R.fn(dev, &R.v[dev.port], &R.i[dev.port], Jd);
    for (std::int32_t r = 0; r < n; ++r)
        for (std::int32_t c = 0; c < n; ++c) R.internal.J[16 * (dev.port + r) + c] = Jd[r * n + c];
}

// Whether a slot of L ports takes chord Newton outside line search.
bool takesChord(const Runner& R, std::size_t L) {
    return R.luAlways || (R.luPerStep && static_cast<std::int64_t>(L) >= R.luMinSize);
}

} // namespace

// The law writes every entry of its Jacobian, so neither array is cleared first; a one-port
// law writes its single entry straight into J.
void Runner::evalDev(std::int32_t d) {
    const Dev& dev = devs[d];
    if (dev.nPorts != 1) return evalMultiPort(*this, dev);
    fn(dev, &v[dev.port], &i[dev.port], &internal.J[16 * dev.port]);
}

// M = I - Ann J over the slot's rows and columns, J block-diagonal per device.
void Runner::buildA(int slot, double* M) const {
    const std::vector<std::int32_t>& ports = internal.groupPorts[slot];
    const std::size_t L = ports.size();
    const std::int32_t Nn = sys.Ann.cols;
    const double* ann = sys.Ann.data.data();
    const double* J = internal.J.data();
    for (std::size_t a = 0; a < L; ++a) {
        const std::int32_t Pa = ports[a];
        const double* row = ann + static_cast<std::size_t>(Pa) * Nn;
        double* out = M + a * L;
        for (const Blk& b : internal.groupBlk[slot]) {
            for (std::int32_t c = 0; c < b.nPorts; ++c) {
                double m = Pa == b.port + c ? 1.0 : 0.0;
                for (std::int32_t q = 0; q < b.nPorts; ++q)
                    m = m - row[b.port + q] * J[16 * (b.port + q) + c];
                *out++ = m;
            }
        }
    }
}

double solveSlot(Runner& R, int slot, const SolveLimits& limits) {
    const std::vector<std::int32_t>& ports = R.internal.groupPorts[slot];
    const std::size_t L = ports.size();
    if (limits.maxIter <= 0 || L == 0) {
        // Nothing to solve, and a repeated call returns 0 again: settled as iterate judges the
        // norm 0 (below tol), which it is not for a tolerance of 0 or less.
        R.internal.settled = 0.0 < R.tol;
        return 0.0;
    }
    if (!limits.lineSearch && takesChord(R, L)) {
        ChordPath path{R, slot, ports, limits.stepLimit};
        return iterate(R, path, limits.maxIter);
    }
    const Runner::Internal::OnePortSlot& single = R.internal.single[slot];
    if (!limits.lineSearch && single.dev >= 0)
        return solveOnePort(R, single, limits.stepLimit, limits.maxIter);
    FullPath path{R, slot, ports, limits};
    return iterate(R, path, limits.maxIter);
}

double Runner::solveGroup(int slot) {
    return solveSlot(*this, slot, {maxIter, stepLimit, false});
}

double sweepGroups(Runner& R, bool& settled) {
    const int G = static_cast<int>(R.internal.groupDevs.size()) - 1;
    // Slots of one one-port device are solved here as solveSlot would, without its choices.
    const bool inPlace = R.maxIter > 0 && !takesChord(R, 1);
    const Runner::Internal::OnePortSlot* single = R.internal.single.data();
    double w = 0.0;
    bool all = true; // a local: the law's calls would make a flag behind a reference reloaded
    for (int g = 0; g < G; ++g) {
        const double n = inPlace && single[g].dev >= 0
                             ? solveOnePort(R, single[g], R.stepLimit, R.maxIter)
                             : R.solveGroup(g);
        w = std::max(w, n);
        all = all && R.internal.settled;
    }
    settled = all;
    return w;
}

} // namespace dk

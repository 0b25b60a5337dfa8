/*
 * Compiles a netlist into a system by one of two paths that share the cache in internal. The full
 * path stamps the nodal matrix into Zinv, inverts it, and records the netlist and rate. When
 * sameTopo finds that only resistor values changed, at the same rate, the incremental path instead
 * folds each changed resistor into the cached inverse by a Sherman-Morrison rank-1 update. Both
 * successful paths end in compileTailInto on Zinv.
 */
#include "engine/compiler.h"

#include "engine/invert.h"
#include "engine/project.h"
#include "engine/stamp.h"

#include <cmath>

namespace dk {
namespace {

// Only the length and the entries of data are compared, and exactly; a NaN entry never matches,
// not even itself.
bool sameMat(const Mat& a, const Mat& b) {
    if (a.data.size() != b.data.size()) return false;
    for (std::size_t i = 0; i < a.data.size(); ++i)
        if (!(a.data[i] == b.data[i])) return false;
    return true;
}

// Zinv -= f u w^T  (Sherman-Morrison for G + D v v^T, v = e_a - e_b). Returns false when the
// update is too close to singular to be trusted.
bool rankOneUpdate(Mat& Zinv, std::int32_t a, std::int32_t b, double D, std::vector<double>& u,
                   std::vector<double>& w) {
    const std::size_t n = std::size_t(Zinv.rows);
    const double* z = Zinv.data.data();
    // A node on ground reads a zero that stands still: the loop then needs no test of its own.
    static const double ground = 0.0;
    // Node k has row and column k - 1 of Zinv. Ground, node 0, has none and reads the static zero
    // through a stride of 0. For a = 3, b = 0, n = 4: u[i] = z[i * 4 + 2] and w[i] = z[8 + i].
    const std::size_t ia = a != 0 ? std::size_t(a - 1) : 0, ib = b != 0 ? std::size_t(b - 1) : 0;
    const double* colA = a != 0 ? z + ia : &ground;
    const double* colB = b != 0 ? z + ib : &ground;
    const double* rowA = a != 0 ? z + ia * n : &ground;
    const double* rowB = b != 0 ? z + ib * n : &ground;
    const std::size_t downA = a != 0 ? n : 0, downB = b != 0 ? n : 0;
    const std::size_t alongA = a != 0 ? 1 : 0, alongB = b != 0 ? 1 : 0;
    for (std::size_t i = 0; i < n; ++i) {
        u[i] = colA[i * downA] - colB[i * downB];
        w[i] = rowA[i * alongA] - rowB[i * alongB];
    }
    const double ua = a != 0 ? u[std::size_t(a - 1)] : 0.0;
    const double ub = b != 0 ? u[std::size_t(b - 1)] : 0.0;
    const double m = ua - ub;
    const double denom = 1.0 + m * D;
    if (!(std::fabs(denom) > 1e-9)) return false;
    // Worked: one node with 1000 ohm to ground gives Zinv = [1000]. Changed to 500 ohm: D = 0.001,
    // u = w = [1000], m = 1000, denom = 2, f = 0.0005, and Zinv becomes 1000 - 500 = 500.
    const double f = D / denom;
    subOuter(Zinv.data.data(), n, n, u.data(), f, w.data());
    return true;
}

} // namespace

// Elements are compared index by index, so the same elements in another order count as different.
// Only resistor values are left out, and every other value must match exactly.
bool Compiler::sameTopo(const Net& a, const Net& b) {
    if (a.nodeCount != b.nodeCount) return false;
    if (a.res.size() != b.res.size() || a.cap.size() != b.cap.size() ||
        a.src.size() != b.src.size() || a.port.size() != b.port.size() ||
        a.out.size() != b.out.size() || a.vc.size() != b.vc.size() ||
        a.isrc.size() != b.isrc.size() || a.ind.size() != b.ind.size())
        return false;
    for (std::size_t i = 0; i < a.res.size(); ++i)
        if (a.res[i].a != b.res[i].a || a.res[i].b != b.res[i].b) return false;
    for (std::size_t i = 0; i < a.cap.size(); ++i)
        if (a.cap[i].a != b.cap[i].a || a.cap[i].b != b.cap[i].b || !(a.cap[i].v == b.cap[i].v))
            return false;
    for (std::size_t i = 0; i < a.src.size(); ++i)
        if (a.src[i].node != b.src[i].node || !(a.src[i].R == b.src[i].R) ||
            a.src[i].input != b.src[i].input)
            return false;
    for (std::size_t i = 0; i < a.port.size(); ++i)
        if (a.port[i].a != b.port[i].a || a.port[i].b != b.port[i].b) return false;
    for (std::size_t i = 0; i < a.out.size(); ++i)
        if (a.out[i].p != b.out[i].p || a.out[i].n != b.out[i].n) return false;
    for (std::size_t i = 0; i < a.vc.size(); ++i) {
        const Net::VC& x = a.vc[i];
        const Net::VC& y = b.vc[i];
        if (x.a != y.a || x.b != y.b || x.c != y.c || x.d != y.d || !(x.g == y.g)) return false;
    }
    for (std::size_t i = 0; i < a.isrc.size(); ++i) {
        const Net::Isrc& x = a.isrc[i];
        const Net::Isrc& y = b.isrc[i];
        if (x.from != y.from || x.to != y.to || x.input != y.input || !(x.gain == y.gain))
            return false;
    }
    for (std::size_t i = 0; i < a.ind.size(); ++i)
        if (a.ind[i].ports != b.ind[i].ports || !sameMat(a.ind[i].L, b.ind[i].L)) return false;
    return true;
}

void Compiler::compileInto(const Net& net, double rate, Sys& sys) {
    // The nodal matrix only on the full path: the incremental one starts from the cached inverse.
    compileCountsInto(net, rate, sys, internal.ports, internal.inv);
    // Sized on every path, so that the first incremental compile finds them ready.
    const std::size_t n = std::size_t(net.nodeCount);
    internal.u.resize(n);
    internal.w.resize(n);

    // This path also needs a bitwise-equal rate and fewer than maxUpdates incremental compiles
    // since the last full one; any miss takes the full path below.
    if (internal.valid && rate == internal.fs && sameTopo(internal.cached, net) &&
        internal.updatesSinceFull < maxUpdates) {
        std::int64_t changed = 0;
        for (std::size_t i = 0; i < net.res.size(); ++i)
            if (!(net.res[i].v == internal.cached.res[i].v)) ++changed;
        if (changed <= maxChanged) {
            bool applied = true;
            // In ascending index order; each update changes only its own cached value.
            for (std::size_t k = 0; k < net.res.size(); ++k) {
                const Net::R2& r = net.res[k];
                const double rOld = internal.cached.res[k].v;
                const double rNew = r.v;
                if (rNew == rOld) continue;
                // Small resistors make the update ill-conditioned.
                if ((rOld < rNew ? rOld : rNew) < 10.0) {
                    applied = false;
                    break;
                }
                // Going from 1000 to 500 ohm gives D = 0.001 S.
                const double D = 1.0 / rNew - 1.0 / rOld;
                if (!rankOneUpdate(internal.Zinv, r.a, r.b, D, internal.u, internal.w)) {
                    applied = false;
                    break;
                }
                // Written only after its update succeeded, so cached.res always holds the values
                // that Zinv inverts.
                internal.cached.res[k].v = rNew;
            }
            if (applied) {
                internal.updatesSinceFull += 1;
                updateCount += 1;
                compileTailInto(net, sys, internal.ports, internal.Zinv, internal.sums);
                return;
            }
        }
    }

    // A broken update run leaves Zinv partly updated; stampNodal overwrites it whole, so those
    // updates are discarded.
    stampNodal(net, sys, internal.Zinv);
    // On failure the tail is skipped, and with valid false the next compile takes this path again.
    if (!invertInverseOnly(internal.Zinv, internal.inv)) {
        internal.valid = false;
        return;
    }
    copyKeepingRoom(internal.cached, net);
    fullCount += 1;
    internal.valid = true;
    internal.updatesSinceFull = 0;
    internal.fs = rate;
    compileTailInto(net, sys, internal.ports, internal.Zinv, internal.sums);
}

Sys Compiler::compile(const Net& net, double rate) {
    Sys sys{};
    compileInto(net, rate, sys);
    return sys;
}

} // namespace dk

/*
 * Builds a fresh netlist for the setting, evaluates each op-amp clamp once at 0 V to get its
 * small-signal conductance, and hands these with each device's ports to the AC solver, read at
 * output 0.
 */
#include "model/linear.h"

#include "engine/ac.h"
#include "model/build.h"
#include "model/clamp.h"

#include <utility>
#include <vector>

namespace zolvane {

std::complex<double> linearResponse(const Parts& p, const Setting& r, double capScale, double f) {
    Built built;
    buildInto(built, p, r, capScale);
    std::vector<std::vector<double>> devG;
    std::vector<std::pair<std::int32_t, std::int32_t>> devPorts;
    for (const dk::Dev& d : built.devs) {
        dk::Dev atRail = d;
        atRail.param = &built.rail;
        const double v = 0.0;
        double i, g;
        // Only the slope g is used; the current is discarded.
        devFn(atRail, &v, &i, &g);
        devG.push_back({g});
        devPorts.emplace_back(d.port, d.nPorts);
    }
    const dk::Net::Out& out = built.net.out[0];
    return dk::acResponse(built.net, devG, devPorts, f, 0, out.p, out.n);
}

} // namespace zolvane

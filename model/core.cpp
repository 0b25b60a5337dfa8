#include "model/core.h"

#include "model/calibrate.h"

#include <cstddef>
#include <vector>

namespace zolvane {

namespace {

void pointAtRail(dk::Runner& run, const double* rail) {
    for (dk::Dev& d : run.devs) d.param = rail;
}

} // namespace

// A copy must not share the source's rail or compile cache, so both constructors go through
// the assignment below.
Core::Core(const Core& o) {
    *this = o;
}

Core& Core::operator=(const Core& o) {
    if (this == &o) return *this;
    fs = o.fs;
    parts = o.parts;
    setting = o.setting;
    capScale = o.capScale;
    run = o.run;
    built = o.built;
    pointAtRail(run, &built.rail);
    return *this;
}

void Core::apply(const Setting& s) {
    const Setting last = setting; // the one `built` was made for
    setting = s;
    capScale = pivotCapScale(s);
    if (!rebuildGlides(built, parts, last, s, capScale)) {
        built.clear();
        buildInto(built, parts, s, capScale);
    }
    run.devs = built.devs;
    run.groupOf = built.amps;
    run.fn = devFn;
    std::vector<double>& oldCapG = scratch.oldCapG;
    oldCapG = run.sys.capG;
    comp.compileInto(built.net, fs, scratch.compiled);
    run.setSwapping(scratch.compiled);
    run.stepLimit = 8;
    pointAtRail(run, &built.rail);
    oldCapG.reserve(run.sys.capG.size()); // room for the next apply's copy

    // A settled capacitor state is 2C/T times its voltage: keep the voltage when C changes.
    const std::vector<double>& newG = run.sys.capG;
    std::size_t nc = newG.size();
    if (nc == oldCapG.size() && nc > 0 && run.x.size() >= nc) {
        for (std::size_t k = 0; k < nc; ++k) {
            if (newG[k] != oldCapG[k] && oldCapG[k] > 0) run.x[k] *= newG[k] / oldCapG[k];
        }
    }
}

} // namespace zolvane

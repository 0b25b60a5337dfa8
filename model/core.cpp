#include "model/core.h"

#include "model/clamp.h"
#include "model/resolve.h"

#include <cstddef>
#include <vector>

namespace zolvane {

namespace {

void pointAtRail(dk::Runner& run, const double* rail) {
    for (dk::Dev& d : run.devs) d.param = rail;
}

} // namespace

Core::Core() {
    restart();
}

// A copy must not share the source's rail or compile cache, so the copy constructor goes
// through the assignment below.
Core::Core(const Core& o) {
    *this = o;
}

void Core::restart() {
    run = dk::Runner();
    run.stepLimit = 8; // V: Newton steps no larger than the op-amps' swing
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

bool Core::apply(const Setting& s) {
    const Setting last = setting; // the one `built` was made for
    const double lastScale = capScale;
    capScale = pivotCapScale(s);
    bool made = rebuildGlides(built, parts, last, s, capScale);
    if (!made) {
        built.clear();
        made = buildInto(built, parts, s, capScale);
    }
    if (made) comp.compileInto(built.net, fs, scratch.compiled);
    if (!made || !scratch.compiled.ready) {
        // Never loaded: the solver runs on, and the build goes back to what it runs; to
        // nothing before the first apply, as the builder refuses the default setting.
        capScale = lastScale;
        built.clear();
        buildInto(built, parts, last, capScale);
        return false;
    }
    setting = s;
    run.devs = built.devs;
    run.groupOf = built.amps;
    run.fn = devFn;
    std::vector<double>& oldCapG = scratch.oldCapG;
    oldCapG = run.sys.capG;
    run.setSwapping(scratch.compiled);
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
    return true;
}

} // namespace zolvane

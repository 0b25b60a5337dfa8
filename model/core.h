// One compiled channel circuit: solver, build and compile cache for the last applied setting.
#pragma once

#include "engine/compiler.h"
#include "engine/runner.h"
#include "engine/sys.h"
#include "model/build.h"
#include "model/parts.h"

#include <vector>

namespace zolvane {

struct Core {
    double fs = 48000; // Hz
    Parts parts;
    Setting setting;     // last applied; until the first apply, the default one
    double capScale = 1; // pivot capacitor scale of the last apply
    dk::Runner run;
    Built built;       // the netlist compiled last; every device of `run` reads its rail
    dk::Compiler comp; // never copied: each Core keeps its own cache

    // Not for callers, and never copied: the storage of apply, kept so that re-applying
    // allocates nothing.
    struct Scratch {
        dk::Sys compiled;            // the compiled system before the runner loads it
        std::vector<double> oldCapG; // capacitor conductances loaded before
    };
    Scratch scratch;

    Core();
    Core(const Core& o);
    Core& operator=(const Core& o);
    ~Core() = default;

    // A fresh solver with no system and no states, set up as this circuit runs it; the compile
    // cache stays. The next apply loads its circuit with every state at zero, which the unit's
    // activation then warms up.
    void restart();

    // Rebuilds, recompiles and reloads the circuit for s, keeping the solver's states and
    // carrying capacitor voltages across capacitance changes. A change of the gliding controls
    // alone (tilt, pivot, balance) rewrites their parts of the build instead of building it again.
    // s is resolved (model/resolve.h). False when the builder refuses s or it does not
    // compile: the solver keeps the system it runs and `setting` stays.
    bool apply(const Setting& s);
};

} // namespace zolvane

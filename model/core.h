// One compiled channel circuit: netlist, solver and compile cache for the last applied setting.
#pragma once

#include "engine/compiler.h"
#include "engine/net.h"
#include "engine/runner.h"
#include "model/build.h"
#include "model/parts.h"

#include <vector>

namespace zolvane {

struct Core {
    double fs = 48000; // Hz
    Parts parts;
    Setting setting;     // last applied
    double capScale = 1; // pivot capacitor scale of the last apply
    dk::Net net;         // the netlist that was compiled
    dk::Runner run;
    Built built;       // every device of `run` reads this build's rail
    dk::Compiler comp; // never copied: each Core keeps its own cache
    // Scratch of apply, never copied: the compiled system before the runner loads it and the
    // capacitor conductances loaded before, kept so that re-applying allocates nothing.
    dk::Sys compiled;
    std::vector<double> oldCapG;

    Core() = default;
    Core(const Core& o);
    Core& operator=(const Core& o);
    ~Core() = default;

    // Rebuilds, recompiles and reloads the circuit for s, keeping the solver's states and
    // carrying capacitor voltages across capacitance changes.
    void apply(const Setting& s);
};

} // namespace zolvane

// The group Newton solver's part of the per-sample step. The Runner methods solveGroup, buildA
// and evalDev are declared in runner.h and defined in newton.cpp with this.
#pragma once

#include "engine/runner.h"

namespace dk {

// One sweep of phase 1: solveGroup for every group in order; returns the largest of their
// returns, and in `settled` whether every solve ended within tolerance.
double sweepGroups(Runner& R, bool& settled);

} // namespace dk

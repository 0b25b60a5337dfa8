// The group Newton solver as the per-sample step drives it. Runner::solveGroup, buildA and
// evalDev are declared in runner.h and defined in newton.cpp with these.
#pragma once

#include "engine/runner.h"

#include <cstdint>

namespace dk {

// What one phase of the step allows a slot solve.
struct SolveLimits {
    std::int32_t maxIter;
    double stepLimit; // V
    bool lineSearch;  // backtracking on the full path
};

// Newton solve of one slot within `limits`; Runner::solveGroup is this with the runner's
// maxIter and stepLimit and no line search.
double solveSlot(Runner& R, int slot, const SolveLimits& limits);

// One sweep of the first phase: every group's slot solved in order, as solveGroup would solve
// it; a slot of one one-port device goes straight to the iteration written out for it
// (solveOnePort in newton.cpp) without solveSlot's choices. Returns the largest of their
// returns, and in `settled` whether every solve ended within tolerance.
double sweepGroups(Runner& R, bool& settled);

} // namespace dk

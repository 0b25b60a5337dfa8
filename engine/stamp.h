// Compile step 1 of 3: counts, companion values and state ports of the system, and the nodal
// matrix (step 2 is engine/invert.h, step 3 engine/project.h; engine/compiler.h runs them).
#pragma once

#include "engine/mat.h"
#include "engine/net.h"
#include "engine/sys.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace dk {

// Empties `sys` keeping its storage, then writes its counts, period and companion values, and
// the state port list (capacitors, then inductor ports); `work` is the work matrix of the
// inductor inversions.
void compileCountsInto(const Net& net, double fs, Sys& sys,
                       std::vector<std::pair<std::int32_t, std::int32_t>>& ports,
                       std::vector<double>& work);
// The nodal matrix G of `net`, every capacitor and inductor group replaced by its trapezoidal
// companion from the values in `sys`.
void stampNodal(const Net& net, const Sys& sys, Mat& G);

// Both of the above: the whole first step.
void compileHeadInto(const Net& net, double fs, Sys& sys,
                     std::vector<std::pair<std::int32_t, std::int32_t>>& ports, Mat& G,
                     std::vector<double>& work);
// The same with a work matrix of its own.
void compileHead(const Net& net, double fs, Sys& sys,
                 std::vector<std::pair<std::int32_t, std::int32_t>>& ports, Mat& G);

} // namespace dk

// Compile step 3 of 3: the nine blocks of the system, projected from the inverse nodal matrix
// (step 1 is engine/stamp.h, step 2 engine/invert.h; engine/compiler.h runs them).
#pragma once

#include "engine/mat.h"
#include "engine/net.h"
#include "engine/sys.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace dk {

// Projects the inverse nodal matrix onto the state ports, device ports, outputs and inputs
// into the storage that `sys` already has, then finishes the system and marks it ready.
// `sums` is the caller-owned scratch of the per-node partial sums.
void compileTailInto(const Net& net, Sys& sys,
                     const std::vector<std::pair<std::int32_t, std::int32_t>>& ports,
                     const Mat& Zinv, std::vector<double>& sums);
// The same with a scratch of its own.
void compileTail(const Net& net, Sys& sys,
                 const std::vector<std::pair<std::int32_t, std::int32_t>>& ports, const Mat& Zinv);

} // namespace dk

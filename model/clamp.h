// The op-amp clamp law that the tone section's devices run with.
#pragma once

#include "engine/runner.h"

namespace zolvane {

// Clamp law of one op-amp output port: a softplus knee of 2 mV at +-rail behind 1e-4 ohm.
// The rail is read through d.param.
void devFn(const dk::Dev& d, const double* v, double* i, double* J);

} // namespace zolvane

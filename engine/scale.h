// Scaling a running circuit's stored signals, for a change of the input's scale.
#pragma once

#include "engine/runner.h"

namespace dk {

// Multiplies the stored signals of r by k: the states, the last two port solutions and the
// devices' integrators (clamped accumulators stay within their limits). The port currents are
// left as they are: the next step evaluates them anew from the scaled voltages. Where the
// circuit is linear and has no sources of its own, r then runs as if its input had been k times
// as large all along.
void scaleStates(Runner& r, double k);

} // namespace dk

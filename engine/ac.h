#pragma once

#include "engine/net.h"

#include <complex>
#include <cstdint>
#include <utility>
#include <vector>

namespace dk {

// Small-signal response V(outP) - V(outN) at f Hz with the sources of `input` driven at unit
// amplitude and every other source silent. Device d has the m x m port conductance matrix
// devG[d] (row-major, siemens) over the m ports starting at devPorts[d].first, m being
// devPorts[d].second. Current sources take no part.
std::complex<double> acResponse(const Net& net, const std::vector<std::vector<double>>& devG,
                                const std::vector<std::pair<std::int32_t, std::int32_t>>& devPorts,
                                double f, std::int32_t input, std::int32_t outP, std::int32_t outN);

} // namespace dk

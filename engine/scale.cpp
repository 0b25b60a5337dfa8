/*
 * Multiplies a runner's states, both stored port-voltage solutions and every device's integrators
 * by k.
 */
#include "engine/scale.h"

#include <algorithm>

namespace dk {

void scaleStates(Runner& r, double k) {
    for (std::vector<double>* w : {&r.x, &r.v, &r.vPrev})
        for (double& e : *w) e *= k;
    for (Dev& d : r.devs) {
        d.integ *= k;
        d.vPrev *= k;
        // Clamped again after scaling, so a k above one can saturate an accumulator at its limit.
        for (std::int32_t s = 0; s < d.nStops; ++s)
            d.st[s] = std::max(std::min(d.st[s] * k, d.lim[s]), -d.lim[s]);
    }
}

} // namespace dk

/*
 * Resolves the setting and passes it, with its pivot's capacitor scale, to the linear response.
 */
#include "model/response.h"

#include "model/linear.h"
#include "model/resolve.h"

namespace zolvane {

std::complex<double> response(const Parts& p, const Setting& s, double f) {
    return linearResponse(p, resolved(s), pivotCapScale(s), f);
}

} // namespace zolvane

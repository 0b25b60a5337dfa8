// One audio channel of the model: the live circuit, its settled snapshot, control glides and
// blow-up recovery.
#pragma once

#include "model/core.h"
#include "model/parts.h"

#include <cstdint>

namespace zolvane {

// Samples from one glide of tilt, pivot and balance to the next.
inline constexpr std::int32_t CONTROL_BLOCK = 64;

struct Unit {
    double fs = 48000;        // Hz
    Core core;                // live circuit
    Parts parts;              // given to both Cores at activation; the defaults in the product
    Setting target;           // what tilt, pivot and balance glide towards, balance resolved
    bool ready = false;       // activated and settled
    std::int32_t ctr = 0;     // position in the control block, 0 .. CONTROL_BLOCK - 1
    double inGain = 1;        // V at the source per unit sample
    double peakA = 0;         // V, largest |IC12 output| since last cleared
    double peakB = 0;         // V, largest |IC19 output| since last cleared
    Core snap;                // settled copy of `core`
    std::int32_t holdoff = 0; // samples left in which a blow-up is silenced without a restore

    // Brings the unit into service at `rate` Hz with its `parts`: a fresh solver, the target
    // applied in full, 50 ms of silence through the solver, the settled copy kept. False when
    // the target's circuit does not compile: the unit then stays out of service.
    bool activate(double rate, const Setting& t, double gain);
    // A new target: bass, filter and slope switch the live circuit at once, tilt, pivot and
    // balance glide towards it in process.
    void retarget(const Setting& t);
    // Back to the settled copy, with the target t applied in full, the input scale `gain` and
    // the control block starting again.
    void reset(const Setting& t, double gain);

    // Runs n samples through the circuit in place, normalised so that the default flat
    // circuit passes 1 kHz at unity.
    void process(float* buf, int n);
    // Sets inGain. The live circuit's stored signals scale with it, so that the output goes
    // on at the new level's steady output instead of bursting at the old scale.
    void setInGain(double g);
};

} // namespace zolvane

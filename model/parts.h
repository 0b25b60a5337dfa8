// Component values and control settings of the simulated tone section.
#pragma once

#include <cstdint>
#include <type_traits>

namespace zolvane {

// The 58 values of the tone-section circuit (ohm, farad, volt; opGain is dimensionless).
// Node names in the comments are those of the netlist the builder writes.
struct Parts {
    double rSrc = 10;      // source resistance into "in"
    double cInA = 2.2e-7;  // "in"-"A"
    double rA0 = 2.2e6;    // "A"-"0"
    double rAN = 820000;   // "A"-"N", IC12 input resistor
    double rNO = 820000;   // "N"-"O", IC12 feedback resistor
    double cOCb = 2.2e-7;  // "O"-"Cb"
    double cWN = 6.8e-8;   // "W"-"N", tilt wiper to IC12's inverting input
    double rAP3 = 91000;   // "A"-"P3"
    double ra1P1 = 91000;  // "a1"-"P1"
    double ra2P1 = 56000;  // "a2"-"P1"
    double cAa1 = 3.3e-9;  // "A"-"a1", times the pivot capacitor scale
    double cAa2 = 1e-9;    // "A"-"a2", times the pivot capacitor scale
    double rCbP1 = 91000;  // "Cb"-"P1"
    double rP3b1 = 91000;  // "P3"-"b1"
    double rP3b2 = 56000;  // "P3"-"b2"
    double cb1Cb = 3.3e-9; // "b1"-"Cb", times the pivot capacitor scale
    double cb2Cb = 1e-9;   // "b2"-"Cb", times the pivot capacitor scale
    double tiltR[8] = {13000, 9100, 9100, 9100, 9100, 9100, 9100, 13000}; // "P1" .. "P3" chain
    double rAD = 100000;                                                  // "A"-"D"
    double cAD = 2.2e-7;                                                  // "A"-"D"
    double bassStep[3] = {4300, 7000, 11700}; // "D"-"0" for bass -3, -2, -1
    double bassLift[3] = {10700, 6000, 3300}; // "Cb"-"0" for bass +1, +2, +3
    double cOE = 1e-4;                        // "O"-"E", coupling into the balance pot
    double balPot = 5000;                     // whole track "E"-"F"-"0", wiper "F"
    double rFX = 15000;                       // "F"-"X"
    double rMX = 8200;                        // "M"-"X"
    double rMY = 18000;                       // "M"-"Y"
    double rFY = 39000;                       // "F"-"Y"
    double cXY = 6.8e-10;                     // "X"-"Y"
    double cXK = 1e-9;                        // "X"-"K"
    double rKY = 2.2e6;                       // "K"-"Y"
    double rXZ = 10000;                       // "X"-"Z"
    double rYZ = 22000;                       // "Y"-"Z"
    double cZL = 1e-9;                        // "Z"-"L"
    double rL0 = 2.2e6;                       // "L"-"0"
    double cZ0 = 2.2e-10;                     // "Z"-"0"
    double rOfNf = 8200;                      // "Of"-"Nf", IC19 feedback resistor
    double cOfNf = 1.2e-10;                   // "Of"-"Nf"
    double cOfG = 1e-4;                       // "Of"-"G", output coupling
    double rGH = 2700;                        // "G"-"H"
    double rHOUT = 2200;                      // "H"-"OUT"
    double rOUT0 = 1000;                      // "OUT"-"0"
    double rOn = 120;                         // closed switch contact
    double rOff = 1e10;                       // open switch
    double opGain = 10000;                    // open-loop gain of each op-amp
    double opRout = 100;                      // output resistance of each op-amp
    double rail = 7.5; // op-amp output limit; also the full scale of the drive meters
};

static_assert(sizeof(Parts) == 58 * sizeof(double), "Parts holds exactly 58 doubles");

// The bass switch's step and lift positions, a resistor each.
inline constexpr std::int32_t BASS_STEPS = std::extent_v<decltype(Parts::bassStep)>;
inline constexpr std::int32_t BASS_LIFTS = std::extent_v<decltype(Parts::bassLift)>;
// The tilt's positions are the taps between the chain's resistors, +TILT_MAX at the first
// and -TILT_MAX at the last.
inline constexpr std::int32_t TILT_TAPS = std::extent_v<decltype(Parts::tiltR)> - 1;
inline constexpr std::int32_t TILT_MAX = (TILT_TAPS - 1) / 2;
static_assert(TILT_TAPS == 2 * TILT_MAX + 1, "the tilt's middle position is a tap");

// Control state of one channel.
struct Setting {
    double tilt = 0;         // +3 brightest .. -3 warmest; whole numbers are switch positions
    double pivot = 0;        // Hz; 0 or less selects the natural pivot
    double bal = -1;         // balance wiper fraction, 1 = full level; negative = centre
    std::int32_t bass = 0;   // -BASS_STEPS..-1 step positions, 0 off, +1..+BASS_LIFTS lifts
    std::int32_t filter = 0; // 0 none, 2 Filter 2, anything else Filter 1
    bool slope = false;      // 12 dB/oct, only while a filter is selected
    bool steps = true;       // tilt still to go to its nearest whole position (see resolved)
};

} // namespace zolvane

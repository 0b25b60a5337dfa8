// The calibration constants of the default circuit, each computed once per process on first
// use (from any thread).
#pragma once

namespace zolvane {

// Natural tilt pivot (Hz): tilt +3 and tilt 0 have equal gain there (about 847.13).
double pivot0();
// Centre wiper fraction of the balance pot: 1 kHz gain 2.5 dB below full level (about 0.7504).
double balC();
// 1 kHz gain magnitude of the default circuit at the default setting (about 0.1261).
double gain0();

} // namespace zolvane

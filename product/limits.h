// The limits the shell serves and the period of its editor timer, in one place for the shell,
// zhost, the editor, the VST3 kit's patches and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest block served, 1048576 frames (about 22 s at 48 kHz): a larger one gets
// silence and an error, and the scratch buffers never grow past it.
constexpr uint32_t MAX_BLOCK = 1u << 20;

// The highest sample rate accepted: twice the highest that audio hosts run at, above the
// 1234567.8 Hz that the VST3 SDK's validator activates at. The model gives finite output far
// beyond it; the bound keeps activation's warm-up (0.05 x rate solver steps per channel,
// 76800 here) and the recovery hold-off (0.1 x rate samples) small.
constexpr double MAX_RATE = 1536000;

// The longest state text loaded, in bytes; a longer one is refused whole.
constexpr std::size_t MAX_STATE = 65536;

// The period of the host timer that refreshes the status line and pumps the editor, ms.
constexpr uint32_t EDITOR_TICK_MS = 33;

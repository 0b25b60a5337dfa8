// The limits the shell serves, in one place for the shell, zhost, the editor, the VST3
// kit's patches and the tests.
#pragma once

#include <cstdint>

// The largest block served, 1048576 frames (about 22 s at 48 kHz): a larger one gets
// silence and an error, and the scratch buffers never grow past it.
constexpr uint32_t MAX_BLOCK = 1u << 20;

// The block loop of zhost render: reads, processes and writes block by block until the input
// ends, so that memory does not grow with the file's length.
#pragma once

#include "host/hostlib.h"
#include "host/wav_output.h"

#include <cstdint>
#include <sndfile.h>

namespace zh {

struct BlockRun {
    uint32_t channels = 2;
    uint32_t block = 512;
    sf_count_t claimed = 0; // the frames the input's header claims, for the progress shown
    sf_count_t room = 0;    // the most frames the output takes
    bool progress = false;  // shown on stderr in tenths of the claimed length
};

constexpr sf_count_t WRITE_FAILED = -1, PAST_ROOM = -2;

// The frames rendered, WRITE_FAILED, or PAST_ROOM when the input holds more than run.room
// frames, found before the block that would pass it is processed. events go with the first
// block.
sf_count_t renderBlocks(Instance& in, SNDFILE* src, WavWriter& dst, const BlockRun& run,
                        const InEvents& events);

} // namespace zh

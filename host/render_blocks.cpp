/*
 * Runs the input through the plug-in one block at a time. Each block comes from libsndfile
 * interleaved, is split into one buffer per channel, processed, interleaved again into the same
 * array and written, so memory stays at one block whatever the file's length. The running count
 * done drives both the room check and the progress shown.
 */
#include "host/render_blocks.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zh {

sf_count_t renderBlocks(Instance& in, SNDFILE* src, WavWriter& dst, const BlockRun& run,
                        const InEvents& events) {
    const uint32_t channels = run.channels, block = run.block;
    std::vector<float> frames(static_cast<size_t>(block) * channels);
    std::vector<std::vector<float>> inBuf(channels, std::vector<float>(block));
    std::vector<std::vector<float>> outBuf(channels, std::vector<float>(block));
    // For mono both entries point at the one channel's buffer, so neither array holds a pointer
    // past inBuf or outBuf.
    float* inPtr[2] = {inBuf[0].data(), inBuf[channels - 1].data()};
    float* outPtr[2] = {outBuf[0].data(), outBuf[channels - 1].data()};
    int shown = -1;
    sf_count_t done = 0;
    for (sf_count_t n; (n = sf_readf_float(src, frames.data(), block)) > 0;) {
        // Compared as room minus done so that no sum can overflow: with room 1000 and done 990, a
        // block of 12 returns PAST_ROOM before it is processed or written.
        if (n > run.room - done) return PAST_ROOM;
        for (sf_count_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < channels; ++c) inBuf[c][i] = frames[i * channels + c];
        process(in, inPtr, channels, outPtr, channels, static_cast<uint32_t>(n),
                done == 0 ? &events : nullptr);
        for (sf_count_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < channels; ++c) frames[i * channels + c] = outBuf[c][i];
        if (!writeFrames(dst, frames.data(), n)) return WRITE_FAILED;
        done += n;
        int pct = static_cast<int>(
            std::min<sf_count_t>(100, 100 * done / std::max<sf_count_t>(run.claimed, 1)));
        if (run.progress && pct / 10 != shown) {
            shown = pct / 10;
            std::fprintf(stderr, "\rrendering %3d %%", pct);
        }
    }
    if (run.progress) std::fprintf(stderr, "\n");
    return done;
}

} // namespace zh

// Sound files through libsndfile, and WAV files of 32-bit float samples that it writes
// through an OutputFile, so that every failed write is seen and the file replaces its
// target only when whole.
#pragma once

#include "host/output_file.h"

#include <cstdint>
#include <sndfile.h>
#include <string>

namespace zh {

struct SoundFile {
    SNDFILE* sf = nullptr;

    SoundFile() = default;
    explicit SoundFile(SNDFILE* s) : sf(s) {}
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    ~SoundFile();
    // Closes now; false when libsndfile reports a failure.
    bool close();
};

// The most frames of 32-bit float samples in the channels that a plain WAV file holds: the
// sizes in its header count up to 4 GB, the header itself (below 4096 bytes) included.
uint64_t wavFrameLimit(int channels);
// Frames past that limit are written as RF64; every shorter file is a plain WAV.
inline bool needsRf64(uint64_t frames, int channels) {
    return frames > wavFrameLimit(channels);
}

// A float WAV onto out, or null; an RF64 file when rf64 is set.
SNDFILE* openWavOutput(OutputFile& out, int rate, int channels, bool rf64);
// "cannot write NAME: " with the error of the first failed write, or why when none failed.
std::string writeFailure(const OutputFile& out, const std::string& why);

} // namespace zh

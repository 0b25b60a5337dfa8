// Sound files through libsndfile, and WAV files of 32-bit float samples that it writes
// through an OutputFile, so that every failed write is seen and the file replaces its
// target only when whole.
#pragma once

#include "host/output_file.h"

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

// A float WAV onto out, or null. rf64: an RF64 file, for data past the 4 GB that the sizes
// in a plain WAV header can count.
SNDFILE* openWavOutput(OutputFile& out, int rate, int channels, bool rf64);
// "cannot write NAME: " with the error of the first failed write, or why when none failed.
std::string writeFailure(const OutputFile& out, const std::string& why);

} // namespace zh

// Sound files through libsndfile, and WAV files of 32-bit float samples written through an
// OutputFile, so that every failed write is seen and the file replaces its target only when
// whole.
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

// A length that is not known before the samples are written.
constexpr uint64_t UNKNOWN_LENGTH = UINT64_MAX;

// A float WAV on its way to an OutputFile. A file, which can seek, is written by libsndfile,
// which writes the header again when it is closed. A stream that cannot seek back (a pipe)
// gets its one header first, for the frames announced, and then the samples as they come.
struct WavWriter {
    OutputFile* out = nullptr;
    SoundFile file; // none on a stream
    int channels = 0;
    bool stream = false;
    bool rf64 = false;      // past what a plain WAV file holds, or of a length not known
    uint64_t announced = 0; // the frames that a stream's header gives
};

// Opens a WAV of frames (UNKNOWN_LENGTH where they are not known) onto out; false, with err
// set, on failure, and for a stream of a length not known.
bool openWav(WavWriter& w, OutputFile& out, int rate, int channels, uint64_t frames,
             std::string& err);
// The most frames that w takes: those a stream's header announced, those a WAV file's sizes
// count, any number in an RF64 file.
sf_count_t roomOf(const WavWriter& w);
// n frames of interleaved samples; false when they were not all written.
bool writeFrames(WavWriter& w, const float* frames, sf_count_t n);
// Finishes the file (libsndfile's header); false when that fails.
bool closeWav(WavWriter& w);

} // namespace zh

/*
 * Writes float WAV through an OutputFile in one of two ways. A file that can seek is handed to
 * libsndfile through virtual I/O callbacks on its descriptor, their writes going through writeAll
 * so that a failure is kept for the commit, and sf_close fills in the header's sizes. A stream
 * gets a complete header up front, built from the announced frame count, and raw samples after it,
 * so it must then get exactly that many frames, and closing it has nothing left to do.
 */
#include "host/wav_output.h"

#include <bit>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zh {

namespace {

int fdOf(void* file) {
    return static_cast<OutputFile*>(file)->fd;
}
sf_count_t outLength(void* file) {
    struct stat st;
    return fstat(fdOf(file), &st) == 0 ? st.st_size : -1;
}
sf_count_t outSeek(sf_count_t offset, int whence, void* file) {
    return lseek(fdOf(file), offset, whence);
}
sf_count_t outRead(void* data, sf_count_t n, void* file) {
    ssize_t r = read(fdOf(file), data, static_cast<size_t>(n));
    // A read error is reported as 0 bytes, as at end of file.
    return r < 0 ? 0 : r;
}
sf_count_t outWrite(const void* data, sf_count_t n, void* file) {
    // A failed write reports 0 bytes to libsndfile, and its errno stays in the OutputFile for
    // writeFailure.
    return writeAll(*static_cast<OutputFile*>(file), data, static_cast<size_t>(n)) ? n : 0;
}
sf_count_t outTell(void* file) {
    return lseek(fdOf(file), 0, SEEK_CUR);
}
SF_VIRTUAL_IO OUTPUT_IO = {outLength, outSeek, outRead, outWrite, outTell};

// A header's fields, little-endian as WAV has them.
struct HeaderBytes {
    std::vector<unsigned char> b;
    void tag(const char* t) { b.insert(b.end(), t, t + 4); }
    void u16(uint32_t v) { field(v, 2); }
    void u32(uint64_t v) { field(v, 4); }
    void u64(uint64_t v) { field(v, 8); }
    void field(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
};

// The whole header of a float WAV of frames, with every size in it final: RIFF with a "fact"
// chunk, or RF64, whose "ds64" chunk holds the sizes that do not fit 32 bits.
std::vector<unsigned char> streamHeader(int rate, int channels, uint64_t frames, bool rf64) {
    const uint32_t frameBytes = 4u * static_cast<uint32_t>(channels);
    // With 2 channels frameBytes is 8, so 1000 frames make 8000 data bytes and a RIFF size of 4 +
    // 24 + 12 + 8 + 8000 = 8048.
    const uint64_t dataBytes = frames * frameBytes;
    HeaderBytes h;
    if (rf64) {
        h.tag("RF64");
        h.u32(UINT32_MAX);
        h.tag("WAVE");
        h.tag("ds64");
        h.u32(28);
        h.u64(4 + 36 + 24 + 8 + dataBytes); // "WAVE", ds64, fmt and data
        h.u64(dataBytes);
        h.u64(frames);
        h.u32(0); // no table of further sizes
    } else {
        h.tag("RIFF");
        h.u32(4 + 24 + 12 + 8 + dataBytes); // "WAVE", fmt, fact and data
        h.tag("WAVE");
    }
    h.tag("fmt ");
    h.u32(16);
    h.u16(3); // IEEE float
    h.u16(static_cast<uint32_t>(channels));
    h.u32(static_cast<uint32_t>(rate));
    h.u32(static_cast<uint64_t>(rate) * frameBytes);
    h.u16(frameBytes);
    h.u16(32);
    if (!rf64) {
        h.tag("fact");
        h.u32(4);
        h.u32(frames);
    }
    h.tag("data");
    // In RF64 the 32-bit data size is all ones, and readers take the real one from ds64.
    h.u32(rf64 ? UINT32_MAX : dataBytes);
    return h.b;
}

} // namespace

SoundFile::~SoundFile() {
    if (sf) sf_close(sf);
}

// Returns sf_close's result and clears sf, so the destructor does not close it a second time.
bool SoundFile::close() {
    int rc = sf_close(sf);
    sf = nullptr;
    return rc == 0;
}

uint64_t wavFrameLimit(int channels) {
    // Keeps 4096 bytes of the 32-bit RIFF size for the header and chunks; with 2 channels,
    // (4294967295 - 4096) / 8 gives 536870399 frames.
    return (UINT32_MAX - 4096u) / (4u * static_cast<uint32_t>(channels));
}

bool openWav(WavWriter& w, OutputFile& out, int rate, int channels, uint64_t frames,
             std::string& err) {
    w.out = &out;
    w.channels = channels;
    // A length not known beforehand always takes RF64, so that it may run past wavFrameLimit.
    w.rf64 = frames == UNKNOWN_LENGTH || needsRf64(frames, channels);
    w.stream = out.stream;
    if (!w.stream) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = (w.rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_FLOAT;
        w.file.sf = sf_open_virtual(&OUTPUT_IO, SFM_WRITE, &info, &out);
        if (!w.file.sf) err = writeFailure(out, sf_strerror(nullptr));
        return w.file.sf != nullptr;
    }
    if (frames == UNKNOWN_LENGTH) {
        err = "cannot write " + out.name +
              ": it cannot seek back to the header, and the length is not known beforehand";
        return false;
    }
    w.announced = frames;
    const std::vector<unsigned char> header = streamHeader(rate, channels, frames, w.rf64);
    if (!writeAll(out, header.data(), header.size())) {
        err = writeFailure(out, "");
        return false;
    }
    return true;
}

sf_count_t roomOf(const WavWriter& w) {
    // A stream takes exactly what its header announced; a seekable RF64 file is bounded only by
    // sf_count_t, and plain WAV by wavFrameLimit.
    if (w.stream) return static_cast<sf_count_t>(w.announced);
    return w.rf64 ? SF_COUNT_MAX : static_cast<sf_count_t>(wavFrameLimit(w.channels));
}

bool writeFrames(WavWriter& w, const float* frames, sf_count_t n) {
    if (!w.stream) return sf_writef_float(w.file.sf, frames, n) == n;
    // The samples go out as this machine holds them, which is the order WAV has.
    static_assert(std::endian::native == std::endian::little);
    return writeAll(*w.out, frames, static_cast<size_t>(n) * w.channels * sizeof(float));
}

bool closeWav(WavWriter& w) {
    // A stream's header is already final, so only a seekable file has something to finish, in
    // sf_close.
    return w.stream || w.file.close();
}

} // namespace zh

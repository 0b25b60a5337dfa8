#include "host/wav_output.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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
    return r < 0 ? 0 : r;
}
sf_count_t outWrite(const void* data, sf_count_t n, void* file) {
    return writeAll(*static_cast<OutputFile*>(file), data, static_cast<size_t>(n)) ? n : 0;
}
sf_count_t outTell(void* file) {
    return lseek(fdOf(file), 0, SEEK_CUR);
}
SF_VIRTUAL_IO OUTPUT_IO = {outLength, outSeek, outRead, outWrite, outTell};

} // namespace

SoundFile::~SoundFile() {
    if (sf) sf_close(sf);
}

bool SoundFile::close() {
    int rc = sf_close(sf);
    sf = nullptr;
    return rc == 0;
}

uint64_t wavFrameLimit(int channels) {
    return (UINT32_MAX - 4096u) / (4u * static_cast<uint32_t>(channels));
}

SNDFILE* openWavOutput(OutputFile& out, int rate, int channels, bool rf64) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_FLOAT;
    return sf_open_virtual(&OUTPUT_IO, SFM_WRITE, &info, &out);
}

std::string writeFailure(const OutputFile& out, const std::string& why) {
    return "cannot write " + out.name + ": " + (out.error ? std::strerror(out.error) : why);
}

} // namespace zh

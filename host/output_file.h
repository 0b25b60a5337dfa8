// A file written whole or not at all. The bytes go to a temporary file in the target's
// folder that replaces the target only once everything is written, synced and closed, so
// a failed write (a full disk) leaves the target as it was and no partial file behind.
// A target that exists and is no regular file (such as /dev/null) is written directly.
// A stop signal (SIGINT, SIGTERM, SIGHUP) removes the temporary file too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zh {

struct OutputFile {
    std::string name;   // the path as given, for messages
    std::string target; // the file replaced on commit
    std::string temp;   // the file written; empty when writing the target directly
    int tempSlot = -1;  // of the temporary file on the list of a stop signal's handler
    int fd = -1;
    int error = 0; // errno of the first failed write

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file unless committed
};

bool openOutput(OutputFile& f, const std::string& path, std::string& err);
// Writes all n bytes at the file position; a failure is kept for the commit.
bool writeAll(OutputFile& f, const void* data, size_t n);
// Syncs, closes and renames over the target; on any failure removes the temporary file.
bool commitOutput(OutputFile& f, std::string& err);
// The whole of bytes into path through an OutputFile.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& err);

} // namespace zh

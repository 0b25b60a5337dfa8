// A file written whole or not at all. The bytes go to a temporary file beside the file the
// path names (symbolic links followed, as a shell's redirection follows them, also to a file
// that does not exist yet) that replaces it only once everything is written, synced and
// closed, so a failed write (a full disk) leaves the target as it was and no partial file
// behind. A target that exists and is no regular file (such as /dev/null) is written directly.
// A signal that ends the process removes the temporary file too, and the outputs of one run
// are committed together: a signal ends the process before the first or after the last of
// them, and a commit that fails part of the way puts back the files it had replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zh {

struct OutputFile {
    std::string name;   // the path as given, for messages
    std::string target; // the file the path names, replaced on commit
    std::string folder; // the target's folder, as a path
    std::string base;   // the target's name in it
    int folderFd = -1;  // a handle on that folder that follows it when it is renamed
    std::string temp;   // the name of the file written there; empty when writing the target
    int tempSlot = -1;  // of the temporary file on the list of a stop signal's handler
    int fd = -1;
    int error = 0;         // errno of the first failed write
    bool isStdout = false; // the file written or replaced is standard output's

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file unless committed
};

bool openOutput(OutputFile& f, const std::string& path, std::string& err);
// Whether two paths name the same file, as a write through each would find it (links
// followed): one file by device and inode, or for a file not there yet, one name in one folder.
bool namesSameFile(const std::string& a, const std::string& b);
// Writes all n bytes at the file position; a failure is kept for the commit.
bool writeAll(OutputFile& f, const void* data, size_t n);
// Syncs and closes each file, checks that each can replace its target, then renames each over
// its target in the given order. The targets replaced stay aside until the last file is in
// place: on a failure they are put back, and every target is as it was.
bool commitOutputs(std::initializer_list<OutputFile*> files, std::string& err);
inline bool commitOutput(OutputFile& f, std::string& err) {
    return commitOutputs({&f}, err);
}

} // namespace zh

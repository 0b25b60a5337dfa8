// A file written whole or not at all. The bytes go to a temporary file beside the file the
// path names (symbolic links followed, as a shell's redirection follows them, also to a file
// that does not exist yet) that replaces it only once everything is written, synced and
// closed, so a failed write (a full disk) leaves the target as it was and no partial file
// behind. A target that exists and is no regular file (such as /dev/null) is written directly,
// and so is a descriptor that a path names (/dev/stdout, /dev/fd/N, /proc/self/fd/N): the
// caller's own, as it is, and never one the caller did not give. A signal that ends the process
// removes the temporary file too, and the outputs of one run are committed together: a signal
// ends the process before the first or after the last of them, and a commit that fails part of
// the way puts back the files it had replaced.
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
    bool stream = false;   // cannot seek back to its start: a pipe, a socket, a descriptor's file
                           // in append mode or past its start

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file unless committed
};

// Notes the descriptors the caller left open, then fills 0, 1 and 2 where closed (with
// /dev/null), so that no file the program opens takes their numbers. First thing in main.
void noteCallerDescriptors();
// Whether the path names a descriptor: /dev/stdout, /dev/fd/N, /proc/self/fd/N or a link to one.
bool namesDescriptor(const std::string& path);
// Whether the path names a descriptor, or a folder through one, that the caller did not give:
// such a name reaches a file the program opened itself, and is refused as EBADF.
bool namesUngivenDescriptor(const std::string& path);

bool openOutput(OutputFile& f, const std::string& path, std::string& err);
// Whether two paths name the same file, as a write through each would find it (links
// followed): one file by device and inode, or for a file not there yet, one name in one folder.
bool namesSameFile(const std::string& a, const std::string& b);
// Writes all n bytes at the file position; a failure is kept for the commit.
bool writeAll(OutputFile& f, const void* data, size_t n);
// "cannot write NAME: " with the error of the first failed write, or why when none failed.
std::string writeFailure(const OutputFile& f, const std::string& why);
// Syncs and closes each file, checks that each can replace its target, then renames each over
// its target in the given order. The targets replaced stay aside (a second name, or renamed
// where the file system makes no hard links) until the last file is in place: on a failure
// they are put back, and every target is as it was. A target after the first that the file
// system takes as the name of an earlier target or of one of the inputs (another spelling,
// where it takes case as one) is refused before any is replaced. 0 done, 1 failed, 2 refused.
int commitRun(std::initializer_list<OutputFile*> files, const std::vector<std::string>& inputs,
              std::string& err);
// The same with no inputs to keep apart from; true when done.
inline bool commitOutputs(std::initializer_list<OutputFile*> files, std::string& err) {
    return commitRun(files, {}, err) == 0;
}
inline bool commitOutput(OutputFile& f, std::string& err) {
    return commitOutputs({&f}, err);
}

} // namespace zh

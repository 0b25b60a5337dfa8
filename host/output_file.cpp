#include "host/output_file.h"

#include "host/stop_cleanup.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zh {

namespace {

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string failure(const OutputFile& f, int error) {
    return "cannot write " + f.name + ": " + std::strerror(error);
}

} // namespace

OutputFile::~OutputFile() {
    if (fd >= 0) close(fd);
    if (!temp.empty()) {
        unlink(temp.c_str());
        unlistTemp(tempSlot);
    }
}

bool openOutput(OutputFile& f, const std::string& path, std::string& err) {
    f.name = path;
    // Through a symbolic link to the file it names, which is the one replaced.
    char real[PATH_MAX];
    f.target = realpath(path.c_str(), real) ? real : path;
    struct stat st;
    const bool exists = stat(f.target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        f.fd = open(f.target.c_str(), O_WRONLY | O_CLOEXEC);
        if (f.fd < 0) err = failure(f, errno);
        return f.fd >= 0;
    }
    // A file the user may not write stays refused, as an open for writing would refuse it.
    if (exists && access(f.target.c_str(), W_OK) != 0) {
        err = failure(f, errno);
        return false;
    }
    const size_t slash = f.target.rfind('/');
    std::string name = "." + f.target.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string temp = folderOf(f.target) + "/" + name + ".XXXXXX";
    f.fd = makeListedTemp(temp.data(), f.tempSlot);
    if (f.fd < 0) {
        err = failure(f, errno);
        return false;
    }
    f.temp = temp;
    // The mode a new file gets, or the one the replaced file had.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(f.fd, exists ? st.st_mode & 07777 : 0666 & ~mask) != 0) {
        err = failure(f, errno);
        return false;
    }
    return true;
}

bool writeAll(OutputFile& f, const void* data, size_t n) {
    auto* p = static_cast<const char*>(data);
    while (n > 0 && !f.error) {
        ssize_t w = write(f.fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            f.error = w < 0 ? errno : ENOSPC;
            break;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return !f.error;
}

bool commitOutput(OutputFile& f, std::string& err) {
    int error = f.error;
    if (!error && !f.temp.empty() && fsync(f.fd) != 0) error = errno;
    if (close(f.fd) != 0 && !error) error = errno;
    f.fd = -1;
    if (!error && !f.temp.empty() && rename(f.temp.c_str(), f.target.c_str()) != 0) error = errno;
    if (error) {
        err = failure(f, error);
        return false;
    }
    if (!f.temp.empty()) unlistTemp(f.tempSlot);
    f.temp.clear();
    return true;
}

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& err) {
    OutputFile f;
    if (!openOutput(f, path, err)) return false;
    writeAll(f, bytes.data(), bytes.size());
    return commitOutput(f, err);
}

} // namespace zh

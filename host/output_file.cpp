#include "host/output_file.h"

#include "host/stop_cleanup.h"

#include <cerrno>
#include <climits>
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

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string failure(const OutputFile& f, int error) {
    return "cannot write " + f.name + ": " + std::strerror(error);
}

// The file that path names, at the end of its chain of symbolic links; 0 or an errno.
int followLinks(std::string path, std::string& named) {
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n < 0 && (errno == EINVAL || errno == ENOENT)) {
            named = path;
            return 0;
        }
        if (n < 0) return errno;
        if (n == sizeof link) return ENAMETOOLONG;
        // A relative link is read from the folder the link is in.
        const std::string to(link, static_cast<size_t>(n));
        path = to[0] == '/' ? to : folderOf(path) + "/" + to;
    }
    return ELOOP;
}

// Whether the folder path still names the folder that f holds, not one that replaced it.
bool sameFolder(const OutputFile& f) {
    struct stat held, now;
    return fstat(f.folderFd, &held) == 0 && stat(f.folder.c_str(), &now) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

// Syncs and closes; 0 or the errno of the first failure, a failed write's included.
int finish(OutputFile& f) {
    int error = f.error;
    if (!error && !f.temp.empty() && fsync(f.fd) != 0) error = errno;
    if (close(f.fd) != 0 && !error) error = errno;
    f.fd = -1;
    return error;
}

int replace(OutputFile& f) {
    if (f.temp.empty()) return 0;
    if (!sameFolder(f)) return ENOENT;
    if (renameat(f.folderFd, f.temp.c_str(), f.folderFd, f.base.c_str()) != 0) return errno;
    unlistTemp(f.tempSlot);
    f.temp.clear();
    return 0;
}

} // namespace

OutputFile::~OutputFile() {
    if (fd >= 0) close(fd);
    if (!temp.empty()) {
        unlinkat(folderFd, temp.c_str(), 0);
        unlistTemp(tempSlot);
    }
    if (folderFd >= 0) close(folderFd);
}

bool openOutput(OutputFile& f, const std::string& path, std::string& err) {
    f.name = path;
    // A device or a pipe is written directly, opened as the system resolves its path (also
    // through the links of /dev/stdout, which name no file).
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        f.fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (f.fd < 0) err = failure(f, errno);
        return f.fd >= 0;
    }
    if (int error = followLinks(path, f.target)) {
        err = failure(f, error);
        return false;
    }
    f.folder = folderOf(f.target);
    f.base = nameOf(f.target);
    f.folderFd = open(f.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (f.folderFd < 0 || f.base.empty()) {
        err = failure(f, f.folderFd < 0 ? errno : EISDIR);
        return false;
    }
    const bool exists = fstatat(f.folderFd, f.base.c_str(), &st, 0) == 0;
    // A file the user may not write stays refused, as an open for writing would refuse it.
    if (exists && faccessat(f.folderFd, f.base.c_str(), W_OK, 0) != 0) {
        err = failure(f, errno);
        return false;
    }
    // Short enough to be a name, whatever the length of the target's.
    std::string temp = "." + f.base.substr(0, NAME_MAX - 8) + ".XXXXXX";
    f.fd = makeListedTemp(f.folderFd, temp.data(), f.tempSlot);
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

bool commitOutputs(std::initializer_list<OutputFile*> files, std::string& err) {
    for (OutputFile* f : files) {
        if (int error = finish(*f)) {
            err = failure(*f, error);
            return false;
        }
    }
    StopSignalsHeld held;
    for (OutputFile* f : files) {
        if (int error = replace(*f)) {
            err = failure(*f, error);
            return false;
        }
    }
    return true;
}

} // namespace zh

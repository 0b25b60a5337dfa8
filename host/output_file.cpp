#include "host/output_file.h"

#include "host/stop_cleanup.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// The links the kernel follows in one path before it gives ELOOP.
constexpr int MAX_LINKS = 40;

// The file that path names, at the end of its chain of symbolic links; 0 or an errno.
int followLinks(std::string path, std::string& named) {
    // As many links as the system follows in one path, and the file at the end.
    for (int hops = 0; hops <= MAX_LINKS; ++hops) {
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

// Whether f can replace its target: its folder is still the one the path names, and the
// target, if there, is no folder. 0 or the errno the rename would give.
int checkReplace(const OutputFile& f) {
    if (f.temp.empty()) return 0;
    if (!sameFolder(f)) return ENOENT;
    struct stat st;
    if (fstatat(f.folderFd, f.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return EISDIR;
    return 0;
}

// Renames f over its target. With keep, a target that is there first gets a second name,
// aside (a hard link), until the commit is whole; 0 or an errno, the target then as it was.
int replace(OutputFile& f, bool keep, std::string& aside) {
    aside.clear();
    if (keep) {
        const std::string second = f.temp + "~";
        if (linkat(f.folderFd, f.base.c_str(), f.folderFd, second.c_str(), 0) == 0)
            aside = second;
        else if (errno != ENOENT)
            return errno;
    }
    if (renameat(f.folderFd, f.temp.c_str(), f.folderFd, f.base.c_str()) != 0) {
        const int error = errno;
        if (!aside.empty()) unlinkat(f.folderFd, aside.c_str(), 0);
        return error;
    }
    unlistTemp(f.tempSlot);
    f.temp.clear();
    return 0;
}

// Undoes a replace that kept its target aside: the old file back, or none where none was.
void putBack(const OutputFile& f, const std::string& aside) {
    if (aside.empty())
        unlinkat(f.folderFd, f.base.c_str(), 0);
    else
        renameat(f.folderFd, aside.c_str(), f.folderFd, f.base.c_str());
}

bool isStandardOutput(const struct stat& st) {
    struct stat out;
    return fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino;
}

// Where a path leads: the file's device and inode, or for a file not there yet those of the
// folder it would be made in and its name there.
struct Place {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
};

bool placeOf(const std::string& path, Place& p) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        p = {st.st_dev, st.st_ino, ""};
        return true;
    }
    std::string target;
    if (errno != ENOENT || followLinks(path, target) != 0 ||
        stat(folderOf(target).c_str(), &st) != 0)
        return false;
    p = {st.st_dev, st.st_ino, nameOf(target)};
    return true;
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
    const bool there = stat(path.c_str(), &st) == 0;
    f.isStdout = there && isStandardOutput(st);
    if (there && !S_ISREG(st.st_mode)) {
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
    // Short enough to be a name, whatever the length of the target's, also with the "~" of
    // the name the target may be kept aside under.
    std::string temp = "." + f.base.substr(0, NAME_MAX - 9) + ".XXXXXX";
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
        if (int error = checkReplace(*f)) {
            err = failure(*f, error);
            return false;
        }
    }
    std::vector<std::pair<OutputFile*, std::string>> replaced; // each with its target aside
    for (OutputFile* f : files) {
        if (f->temp.empty()) continue;
        std::string aside;
        if (int error = replace(*f, f != *(files.end() - 1), aside)) {
            for (auto r = replaced.rbegin(); r != replaced.rend(); ++r)
                putBack(*r->first, r->second);
            err = failure(*f, error);
            return false;
        }
        replaced.emplace_back(f, aside);
    }
    for (const auto& [f, aside] : replaced)
        if (!aside.empty()) unlinkat(f->folderFd, aside.c_str(), 0);
    return true;
}

bool namesSameFile(const std::string& a, const std::string& b) {
    Place pa, pb;
    return placeOf(a, pa) && placeOf(b, pb) && pa.dev == pb.dev && pa.ino == pb.ino &&
           pa.name == pb.name;
}

} // namespace zh

#include "host/output_file.h"

#include "host/stop_cleanup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

std::string sameName(const OutputFile& f, const std::string& other) {
    return "cannot write " + f.name + ": this file system takes it as " + other +
           "; give each a file of its own";
}

// The hidden name beside the file base that a file in progress takes, ending in tail (six
// characters); short enough to be a name whatever the length of base's, also with the "~" of
// the name a target may be kept aside under.
std::string hiddenName(const std::string& base, const std::string& tail) {
    return "." + base.substr(0, NAME_MAX - 9) + "." + tail;
}

// The links the kernel follows in one path before it gives ELOOP.
constexpr int MAX_LINKS = 40;

// The descriptors open when the program started, which only the caller can have opened.
struct CallerDescriptors {
    bool noted = false;
    std::vector<int> open;
};
CallerDescriptors caller;

// Whether the caller gave the descriptor; where that was not noted (the library used on its
// own), any descriptor open now.
bool given(int fd) {
    if (!caller.noted) return fcntl(fd, F_GETFD) >= 0;
    return std::find(caller.open.begin(), caller.open.end(), fd) != caller.open.end();
}

// The descriptor that path names in this process's folder of descriptors (/proc/self/fd, which
// /dev/fd and /proc/PID/fd are too), or -1. The names there are numbers as the kernel writes
// them, without leading zeros.
int descriptorNamed(const std::string& path) {
    const std::string name = nameOf(path);
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != name.npos ||
        (name[0] == '0' && name.size() > 1))
        return -1;
    char real[PATH_MAX];
    if (!realpath(folderOf(path).c_str(), real)) return -1;
    const std::string proc = "/proc/" + std::to_string(getpid());
    if (real != proc + "/fd" && real != proc + "/task/" + std::to_string(gettid()) + "/fd")
        return -1;
    return std::atoi(name.c_str());
}

// Whether a folder on the path is reached through a descriptor the caller did not give.
bool throughUngivenDescriptor(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != path.npos; slash = path.find('/', slash + 1)) {
        const int fd = descriptorNamed(path.substr(0, slash));
        if (fd >= 0 && !given(fd)) return true;
    }
    return false;
}

// The file that path names, at the end of its chain of symbolic links, or the descriptor it
// names (-1 for none); 0 or an errno.
int followLinks(std::string path, std::string& named, int& descriptor) {
    // As many links as the system follows in one path, and the file at the end.
    for (int hops = 0; hops <= MAX_LINKS; ++hops) {
        // Read as a link, a descriptor's name would lead to the file's path, not to the
        // descriptor (a pipe, a deleted file, another open of the file).
        descriptor = descriptorNamed(path);
        if (descriptor >= 0) return 0;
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

// A target kept aside until the commit is whole, under a hidden name in its folder: a second
// name (a hard link), or where the file system makes none, the target itself renamed there.
struct Aside {
    std::string name; // empty where there was no target
    bool moved = false;
};

// Renames from to a name that must be free, as a link would take it: a racer's file there stays.
int renameToFree(int folderFd, const char* from, const char* to) {
    if (renameat2(folderFd, from, folderFd, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system that takes no flags (exFAT through FUSE): the name checked first.
    struct stat st;
    if (fstatat(folderFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return renameat(folderFd, from, folderFd, to) == 0 ? 0 : errno;
}

// Renames f over its target. With keep, a target that is there first is kept aside until the
// commit is whole; 0 or an errno, the target then as it was.
int replace(OutputFile& f, bool keep, Aside& aside) {
    aside = {};
    if (keep) {
        const std::string name = f.temp + "~";
        if (linkat(f.folderFd, f.base.c_str(), f.folderFd, name.c_str(), 0) == 0) {
            aside.name = name;
        } else if (errno == EEXIST) {
            return errno;
        } else if (errno != ENOENT) {
            // No hard link here: FAT and exFAT make none, and protected_hardlinks refuses one
            // to another user's file.
            const int error = renameToFree(f.folderFd, f.base.c_str(), name.c_str());
            if (error == 0)
                aside = {name, true};
            else if (error != ENOENT)
                return error;
        }
    }
    if (renameat(f.folderFd, f.temp.c_str(), f.folderFd, f.base.c_str()) != 0) {
        const int error = errno;
        if (aside.moved)
            renameat(f.folderFd, aside.name.c_str(), f.folderFd, f.base.c_str());
        else if (!aside.name.empty())
            unlinkat(f.folderFd, aside.name.c_str(), 0);
        return error;
    }
    unlistTemp(f.tempSlot);
    f.temp.clear();
    return 0;
}

// Undoes a replace that kept its target aside: the old file back, or none where none was.
void putBack(const OutputFile& f, const Aside& aside) {
    if (aside.name.empty())
        unlinkat(f.folderFd, f.base.c_str(), 0);
    else
        renameat(f.folderFd, aside.name.c_str(), f.folderFd, f.base.c_str());
}

// Whether two folder handles hold one folder.
bool oneFolder(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether the file system takes f's target and the name base in the folder that folderFd holds
// as one name, as one that takes case as one (FAT, exFAT, casefold ext4) takes "x.wav" and
// "X.WAV". f's file in progress is looked up under base's spelling of its name: a name that
// nothing looked up before, so no cached lookup (exFAT through FUSE keeps one) answers for it.
bool oneName(const OutputFile& f, int folderFd, const std::string& base) {
    if (!oneFolder(f.folderFd, folderFd)) return false;
    if (base == f.base) return true;
    const std::string probe = hiddenName(base, f.temp.substr(f.temp.size() - 6));
    struct stat st;
    return fstatat(f.folderFd, probe.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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
    std::string target;
    int descriptor = -1;
    if (followLinks(path, target, descriptor) != 0 || throughUngivenDescriptor(target))
        return false;
    struct stat st;
    if (descriptor >= 0) {
        if (!given(descriptor) || fstat(descriptor, &st) != 0) return false;
        p = {st.st_dev, st.st_ino, ""};
        return true;
    }
    if (stat(target.c_str(), &st) == 0) {
        p = {st.st_dev, st.st_ino, ""};
        return true;
    }
    if (errno != ENOENT || stat(folderOf(target).c_str(), &st) != 0) return false;
    p = {st.st_dev, st.st_ino, nameOf(target)};
    return true;
}

// The caller's descriptor itself, written where it stands; one it gave for reading only, or did
// not give, is refused.
bool openDescriptor(OutputFile& f, int descriptor, std::string& err) {
    const int flags = given(descriptor) ? fcntl(descriptor, F_GETFL) : -1;
    if (flags < 0 || (flags & O_PATH) || (flags & O_ACCMODE) == O_RDONLY) {
        err = failure(f, EBADF);
        return false;
    }
    f.fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    struct stat st;
    if (f.fd < 0 || fstat(f.fd, &st) != 0) {
        err = failure(f, errno);
        return false;
    }
    f.isStdout = isStandardOutput(st);
    // A file whose start is not where the writes begin cannot take a header written there last.
    const off_t at = lseek(f.fd, 0, SEEK_CUR);
    f.stream = at < 0 || (S_ISREG(st.st_mode) && (at != 0 || (flags & O_APPEND)));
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

void noteCallerDescriptors() {
    for (int fd = 0; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) >= 0) caller.open.push_back(fd);
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d)) {
            const int fd = std::atoi(e->d_name);
            if (fd > STDERR_FILENO && fd != dirfd(d)) caller.open.push_back(fd);
        }
        closedir(d);
    }
    caller.noted = true;
    for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
        if (given(fd)) continue;
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

bool namesDescriptor(const std::string& path) {
    std::string target;
    int descriptor = -1;
    return followLinks(path, target, descriptor) == 0 && descriptor >= 0;
}

bool namesUngivenDescriptor(const std::string& path) {
    std::string target;
    int descriptor = -1;
    if (followLinks(path, target, descriptor) != 0) return false;
    return descriptor >= 0 ? !given(descriptor) : throughUngivenDescriptor(target);
}

bool openOutput(OutputFile& f, const std::string& path, std::string& err) {
    f.name = path;
    int descriptor = -1;
    if (int error = followLinks(path, f.target, descriptor)) {
        err = failure(f, error);
        return false;
    }
    if (descriptor >= 0) return openDescriptor(f, descriptor, err);
    if (throughUngivenDescriptor(f.target)) {
        err = failure(f, EBADF);
        return false;
    }
    // A device or a pipe is written directly.
    struct stat st;
    const bool there = stat(f.target.c_str(), &st) == 0;
    f.isStdout = there && isStandardOutput(st);
    if (there && !S_ISREG(st.st_mode)) {
        f.fd = open(f.target.c_str(), O_WRONLY | O_CLOEXEC);
        if (f.fd < 0) err = failure(f, errno);
        f.stream = f.fd >= 0 && lseek(f.fd, 0, SEEK_CUR) < 0;
        return f.fd >= 0;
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
    std::string temp = hiddenName(f.base, "XXXXXX");
    f.fd = makeListedTemp(f.folderFd, temp.data(), f.tempSlot);
    if (f.fd < 0) {
        err = failure(f, errno);
        return false;
    }
    f.temp = temp;
    // The mode a new file gets, or the one the replaced file had; its set-user-ID and
    // set-group-ID bits only where the new file keeps the owner they run as.
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = exists ? st.st_mode & 07777 : 0666 & ~mask;
    struct stat made;
    if (fstat(f.fd, &made) != 0) {
        err = failure(f, errno);
        return false;
    }
    if (exists && made.st_uid != st.st_uid) mode &= ~(S_ISUID | S_ISGID);
    if (exists && made.st_gid != st.st_gid) mode &= ~S_ISGID;
    if (fchmod(f.fd, mode) != 0) {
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

std::string writeFailure(const OutputFile& f, const std::string& why) {
    return f.error ? failure(f, f.error) : "cannot write " + f.name + ": " + why;
}

int commitRun(std::initializer_list<OutputFile*> files, const std::vector<std::string>& inputs,
              std::string& err) {
    for (OutputFile* f : files) {
        if (int error = finish(*f)) {
            err = failure(*f, error);
            return 1;
        }
    }
    StopSignalsHeld held;
    for (OutputFile* f : files) {
        if (int error = checkReplace(*f)) {
            err = failure(*f, error);
            return 1;
        }
    }
    // After the first (which may replace its input), no target may be another's or an input's
    // under another spelling.
    for (auto f = files.begin() + 1; f < files.end(); ++f) {
        if ((*f)->temp.empty()) continue;
        for (auto earlier = files.begin(); earlier < f; ++earlier) {
            if (!(*earlier)->temp.empty() && oneName(**f, (*earlier)->folderFd, (*earlier)->base)) {
                err = sameName(**f, (*earlier)->name);
                return 2;
            }
        }
        for (const std::string& input : inputs) {
            std::string target;
            int descriptor = -1;
            if (followLinks(input, target, descriptor) != 0 || descriptor >= 0) continue;
            const int folderFd = open(folderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            const bool one = folderFd >= 0 && oneName(**f, folderFd, nameOf(target));
            if (folderFd >= 0) close(folderFd);
            if (one) {
                err = sameName(**f, input);
                return 2;
            }
        }
    }
    std::vector<std::pair<OutputFile*, Aside>> replaced;
    for (OutputFile* f : files) {
        if (f->temp.empty()) continue;
        Aside aside;
        if (int error = replace(*f, f != *(files.end() - 1), aside)) {
            for (auto r = replaced.rbegin(); r != replaced.rend(); ++r)
                putBack(*r->first, r->second);
            err = failure(*f, error);
            return 1;
        }
        replaced.emplace_back(f, aside);
    }
    for (const auto& [f, aside] : replaced)
        if (!aside.name.empty()) unlinkat(f->folderFd, aside.name.c_str(), 0);
    return 0;
}

bool namesSameFile(const std::string& a, const std::string& b) {
    Place pa, pb;
    return placeOf(a, pa) && placeOf(b, pb) && pa.dev == pb.dev && pa.ino == pb.ino &&
           pa.name == pb.name;
}

} // namespace zh

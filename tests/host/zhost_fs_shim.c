// Preloaded into zhost by its tests, gives the file system the two ways of a USB stick's FAT or
// exFAT that zhost's outputs meet: ZHOST_SHIM_NO_LINKS=1 refuses every hard link, as they do,
// and ZHOST_SHIM_CASE=1 has a name that is not there reach the entry of its folder that it
// matches but for case, as "x.wav" reaches "X.WAV" there. Only the calls with which zhost's
// output looks a name up fold it: fstatat and faccessat.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// The next definition of a call, the C library's; through memcpy, as ISO C has no cast from an
// object pointer to a function pointer.
#define NEXT(real, symbol)                                                                         \
    do {                                                                                           \
        void* found = dlsym(RTLD_NEXT, symbol);                                                    \
        memcpy(&real, &found, sizeof real);                                                        \
    } while (0)

static int setting(const char* name) {
    const char* v = getenv(name);
    return v && !strcmp(v, "1");
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (setting("ZHOST_SHIM_NO_LINKS")) {
        errno = EPERM;
        return -1;
    }
    int (*real)(int, const char*, int, const char*, int);
    NEXT(real, "linkat");
    return real(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to) {
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

// Writes into out the path with its last name replaced by the entry of its folder that matches
// it but for case; 0 where there is none.
static int fold(int folder, const char* path, char* out, size_t size) {
    if (!setting("ZHOST_SHIM_CASE")) return 0;
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    char folderPath[PATH_MAX];
    snprintf(folderPath, sizeof folderPath, "%.*s", slash ? (int)(slash - path + 1) : 1,
             slash ? path : ".");
    const int fd = openat(folder, folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : NULL;
    if (!d) {
        if (fd >= 0) close(fd);
        return 0;
    }
    int found = 0;
    for (struct dirent* e; !found && (e = readdir(d));) {
        if (strcasecmp(e->d_name, name) == 0 && strcmp(e->d_name, name) != 0) {
            snprintf(out, size, "%.*s%s", (int)(name - path), path, e->d_name);
            found = 1;
        }
    }
    closedir(d);
    return found;
}

static int foldedStat(const char* symbol, int folder, const char* path, struct stat* st,
                      int flags) {
    int (*real)(int, const char*, struct stat*, int);
    NEXT(real, symbol);
    const int rc = real(folder, path, st, flags);
    char folded[PATH_MAX];
    if (rc != 0 && errno == ENOENT && fold(folder, path, folded, sizeof folded))
        return real(folder, folded, st, flags);
    return rc;
}

int fstatat(int folder, const char* path, struct stat* st, int flags) {
    return foldedStat("fstatat", folder, path, st, flags);
}

// The same call under its large-file name, whose struct is the same on 64-bit systems.
int fstatat64(int folder, const char* path, struct stat64* st, int flags) {
    return foldedStat("fstatat64", folder, path, (struct stat*)st, flags);
}

int faccessat(int folder, const char* path, int mode, int flags) {
    int (*real)(int, const char*, int, int);
    NEXT(real, "faccessat");
    const int rc = real(folder, path, mode, flags);
    char folded[PATH_MAX];
    if (rc != 0 && errno == ENOENT && fold(folder, path, folded, sizeof folded))
        return real(folder, folded, mode, flags);
    return rc;
}

// Preloaded into zhost by its tests, gives the file system two ways of a USB stick's FAT or
// exFAT: ZHOST_SHIM_NO_LINKS=1 refuses every hard link, as they do, and ZHOST_SHIM_FOLD=ALIAS=NAME
// has the name ALIAS, in any folder, reach the file NAME beside it, as a file system that takes
// case as one reaches "X.WAV" by "x.wav". With ZHOST_SHIM_APART=1 the two spellings get inode
// numbers of their own, as exFAT through FUSE gives them. Only the calls zhost's output makes
// to look a name up fold it: fstatat and faccessat.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

// Writes into out the path with its last name folded, where that name is the alias.
static int fold(const char* path, char* out, size_t size) {
    const char* spec = getenv("ZHOST_SHIM_FOLD");
    const char* eq = spec ? strchr(spec, '=') : NULL;
    if (!eq) return 0;
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const size_t aliasLength = (size_t)(eq - spec);
    if (strlen(name) != aliasLength || strncmp(name, spec, aliasLength) != 0) return 0;
    snprintf(out, size, "%.*s%s", (int)(name - path), path, eq + 1);
    return 1;
}

static int foldedStat(const char* symbol, int folder, const char* path, struct stat* st,
                      int flags) {
    int (*real)(int, const char*, struct stat*, int);
    NEXT(real, symbol);
    char folded[PATH_MAX];
    if (!fold(path, folded, sizeof folded)) return real(folder, path, st, flags);
    const int rc = real(folder, folded, st, flags);
    if (rc == 0 && setting("ZHOST_SHIM_APART")) st->st_ino ^= 0x5a5a5a;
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
    char folded[PATH_MAX];
    return real(folder, fold(path, folded, sizeof folded) ? folded : path, mode, flags);
}

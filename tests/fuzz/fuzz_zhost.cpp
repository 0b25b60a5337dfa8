// zhost render on arbitrary files, with the built module. The first byte chooses the
// options, the second how often the file for --load-state repeats its bytes (so that it can
// be longer than a state may be), the next two how many of the following bytes those are;
// the rest is the sound file. Whatever the files hold, render ends with 0 or 1 and memory stays
// within the run's limits (run.sh gives -malloc_limit_mb and -rss_limit_mb); the files it
// reads stay as they were unless it rendered onto its input, an output exists only after a
// success, and no other file is left behind.
#include "host/commands.h"
#include "tests/fuzz/fuzz_common.h"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void writeFile(const std::string& path, const uint8_t* data, size_t n) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FZ_CHECK(fd >= 0);
    FZ_CHECK(write(fd, data, n) == static_cast<ssize_t>(n));
    FZ_CHECK(close(fd) == 0);
}

Bytes readFile(const std::string& path) {
    Bytes b;
    int fd = open(path.c_str(), O_RDONLY);
    FZ_CHECK(fd >= 0);
    uint8_t buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) b.insert(b.end(), buf, buf + n);
    close(fd);
    return b;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> n;
    DIR* d = opendir(dir.c_str());
    FZ_CHECK(d);
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) n.push_back(e->d_name);
    closedir(d);
    std::sort(n.begin(), n.end());
    return n;
}

// A folder of the run's own, and the module kept loaded for the whole run so that each
// render's load and unload only count references.
struct Setup {
    std::string dir;
    Setup() {
        // In memory where there is such a folder: render syncs every file it writes.
        const char* tmp = std::getenv("TMPDIR");
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm"
                           : tmp && *tmp                                     ? tmp
                                                                             : "/tmp";
        std::string t = base + "/fuzz_zhost_XXXXXX";
        FZ_CHECK(mkdtemp(t.data()));
        dir = t;
        FZ_CHECK(dlopen(ZV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL));
        // The report of each render; its messages on stderr stay.
        FZ_CHECK(std::freopen("/dev/null", "w", stdout));
    }
    ~Setup() {
        for (const std::string& n : names(dir)) unlink((dir + "/" + n).c_str());
        rmdir(dir.c_str());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    fz::Bytes b{data, size};
    const uint8_t mode = b.u8();
    const bool loadState = mode & 1, saveState = mode & 2, ontoInput = mode & 4;
    static const char* const BLOCKS[] = {"512", "1", "37", "4096"};
    const char* block = BLOCKS[(mode >> 3) & 3];
    const size_t repeats = 1 + b.u8();
    size_t stateSize = std::min<size_t>(b.u8() | b.u8() << 8, b.n);

    const std::string& dir = setup.dir;
    const std::string sound = dir + "/in", state = dir + "/state", saved = dir + "/saved";
    const std::string out = ontoInput ? sound : dir + "/out";
    Bytes stateBefore;
    for (size_t i = 0; i < repeats; ++i)
        stateBefore.insert(stateBefore.end(), b.p, b.p + stateSize);
    const Bytes soundBefore(b.p + stateSize, b.p + b.n);
    writeFile(state, stateBefore.data(), stateBefore.size());
    writeFile(sound, soundBefore.data(), soundBefore.size());

    std::vector<std::string> args = {"render", ZV_MODULE_PATH, sound, out, "--block", block};
    if (loadState) args.insert(args.end(), {"--load-state", state});
    if (saveState) args.insert(args.end(), {"--save-state", saved});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const int rc = runRender(static_cast<int>(argv.size()), argv.data());

    FZ_CHECK(rc == 0 || rc == 1);
    FZ_CHECK(readFile(state) == stateBefore);
    if (rc != 0 || !ontoInput) FZ_CHECK(readFile(sound) == soundBefore);
    if (rc == 0) {
        // A whole WAV file of at least one frame.
        SF_INFO info{};
        SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
        FZ_CHECK(f);
        FZ_CHECK(info.frames > 0 && (info.channels == 1 || info.channels == 2));
        sf_close(f);
        FZ_CHECK(!saveState || exists(saved));
    }
    std::vector<std::string> expected = {"in", "state"};
    if (rc == 0 && !ontoInput) expected.push_back("out");
    if (exists(saved)) expected.push_back("saved");
    std::sort(expected.begin(), expected.end());
    FZ_CHECK(names(dir) == expected);
    unlink(saved.c_str());
    if (!ontoInput) unlink(out.c_str());
    return 0;
}

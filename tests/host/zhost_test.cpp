// The zhost program as a user runs it on the built module: what it renders from whole, cut
// and lying files, what a full disk leaves behind, and how it takes its options.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZH_SANITIZED 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

Bytes readBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

// A folder of its own for each test, removed with everything in it.
struct Folder {
    fs::path path;
    Folder() {
        std::string t = testing::TempDir() + "zhost_test_XXXXXX";
        path = mkdtemp(t.data());
    }
    ~Folder() { fs::remove_all(path); }
    fs::path operator/(const std::string& name) const { return path / name; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(path)) n.push_back(e.path().filename());
        std::sort(n.begin(), n.end());
        return n;
    }
};

struct Outcome {
    int rc = -1;     // the exit code, or 128 and the signal that ended it
    std::string err; // what it wrote to stderr
};

struct Limits {
    rlim_t fileBytes = 0;    // every file it writes, as a nearly full disk does
    rlim_t addressBytes = 0; // its address space
};

struct Child {
    pid_t pid = -1;
    int err = -1; // the read end of its stderr
};

// Starts zhost with args in the folder dir, the stop signals at their defaults; a limit of
// 0 is none.
Child start(const std::vector<std::string>& args, const fs::path& dir, Limits limits = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        // Leaks are the in-process tests' business; the program leaves the module's
        // library caches to the exit.
        std::string asan = std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "");
        setenv("ASAN_OPTIONS", (asan + ":detect_leaks=0").c_str(), 1);
        if (chdir(dir.c_str()) != 0 || !freopen("/dev/null", "w", stdout) ||
            dup2(pipeFds[1], 2) < 0)
            _exit(127);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // A test runner started in the background may pass them on ignored or blocked.
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (limits.fileBytes) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{limits.fileBytes, limits.fileBytes};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (limits.addressBytes) {
            rlimit lim{limits.addressBytes, limits.addressBytes};
            setrlimit(RLIMIT_AS, &lim);
        }
        std::vector<char*> argv{const_cast<char*>(ZHOST_BIN)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZHOST_BIN, argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// Waits for the child to end.
Outcome finish(const Child& child) {
    Outcome r;
    if (child.pid < 0) return r;
    char buf[4096];
    for (ssize_t n; (n = read(child.err, buf, sizeof buf)) > 0;) r.err.append(buf, n);
    close(child.err);
    int status = 0;
    waitpid(child.pid, &status, 0);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

Outcome zhost(const std::vector<std::string>& args, const fs::path& dir, Limits limits = {}) {
    return finish(start(args, dir, limits));
}

const std::string MODULE = ZV_MODULE_PATH;

std::vector<std::string> render(const std::string& in, const std::string& out,
                                std::vector<std::string> more = {}) {
    std::vector<std::string> a{"render", MODULE, in, out};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// Stereo noise, as 16-bit samples so that WAV and FLAC carry the same values.
std::vector<float> noise(size_t frames) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-16000, 16000);
    std::vector<float> v(frames * 2);
    for (float& x : v) x = static_cast<float>(d(rng)) / 32768.0f;
    return v;
}

void writeSound(const fs::path& p, const std::vector<float>& stereo, int format) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, stereo.data(), static_cast<sf_count_t>(stereo.size() / 2));
    sf_close(f);
}

// The interleaved samples of a sound file; empty when it cannot be read.
std::vector<float> readSound(const fs::path& p) {
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> v(static_cast<size_t>(info.frames * info.channels));
    v.resize(static_cast<size_t>(sf_readf_float(f, v.data(), info.frames) * info.channels));
    sf_close(f);
    return v;
}

const int WAV16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
const int FLAC16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr size_t FRAMES = 24000;

// The position just past the header of a WAV file, where its samples begin.
size_t wavDataStart(const Bytes& b) {
    std::string s(b.begin(), b.end());
    return s.find("data") + 8;
}

// A FLAC file whose header claims 2^36 - 1 frames, far more than it holds.
Bytes flacClaimingTooMuch(Bytes b) {
    // STREAMINFO follows "fLaC" and a 4-byte block header; its total sample count is the
    // low 4 bits of byte 13 and bytes 14 to 17.
    b[8 + 13] = static_cast<char>(b[8 + 13] | 0x0F);
    for (int i = 14; i < 18; ++i) b[8 + i] = static_cast<char>(0xFF);
    return b;
}

// The hidden file in the folder that a write in progress goes to, and its size; empty if none.
std::pair<std::string, uintmax_t> fileInProgress(const Folder& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.path, ec)) {
        const std::string name = e.path().filename();
        if (name[0] != '.') continue;
        const uintmax_t size = fs::file_size(e.path(), ec);
        if (!ec) return {name, size};
    }
    return {};
}

// Waits until a write in progress has reached the size; false after 30 s.
bool waitForProgress(const Folder& dir, uintmax_t size) {
    for (int ms = 0; ms < 30000; ++ms) {
        auto [name, got] = fileInProgress(dir);
        if (!name.empty() && got >= size) return true;
        usleep(1000);
    }
    return false;
}

// The write end of the pipe, once its reader has opened it; -1 after 30 s.
int openFeed(const fs::path& pipe) {
    for (int ms = 0; ms < 30000; ++ms) {
        int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        usleep(1000);
    }
    return -1;
}

// FNV-1a over the bits of the samples.
uint64_t hashOf(const std::vector<float>& samples) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (float x : samples) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        h = (h ^ bits) * 0x100000001b3ull;
    }
    return h;
}

} // namespace

// Whatever the header says, the output holds the frames the file really has, rendered as
// the whole file renders them; a file without frames is an error, and no output is left.
TEST(Zhost, RendersTheFramesAFileReallyHolds) {
    Folder dir;
    const std::vector<float> sound = noise(FRAMES);
    writeSound(dir / "whole.wav", sound, WAV16);
    writeSound(dir / "whole.flac", sound, FLAC16);
    ASSERT_EQ(zhost(render("whole.wav", "ref.wav"), dir.path).rc, 0);
    const std::vector<float> ref = readSound(dir / "ref.wav");
    ASSERT_EQ(ref.size(), 2 * FRAMES);
    const Bytes wav = readBytes(dir / "whole.wav"), flac = readBytes(dir / "whole.flac");
    const size_t data = wavDataStart(wav);

    struct Case {
        const char* name;
        Bytes file;
        int rc;
        size_t frames;
        const char* says; // in what zhost writes to stderr
    };
    const Case cases[] = {
        {"cut.wav", Bytes(wav.begin(), wav.begin() + data + 4 * 1000 + 2), 0, 1000, ""},
        {"claims.flac", flacClaimingTooMuch(flac), 0, FRAMES,
         "ends after 24000 of the 68719476735 frames its header claims"},
        {"cut.flac", Bytes(flac.begin(), flac.begin() + flac.size() / 2), 0, 0,
         "reading cut.flac stopped after"},
        {"header-only.wav", Bytes(wav.begin(), wav.begin() + data), 1, 0, "holds no audio frames"},
        {"header-only.flac", Bytes(flac.begin(), flac.begin() + 42), 1, 0,
         "holds no audio frames; its header claims 24000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir / c.name, c.file);
        Outcome r = zhost(render(c.name, "out.wav"), dir.path);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.rc != 0) {
            EXPECT_FALSE(fs::exists(dir / "out.wav"));
            continue;
        }
        std::vector<float> out = readSound(dir / "out.wav");
        if (c.frames) {
            EXPECT_EQ(out.size(), 2 * c.frames);
        }
        EXPECT_TRUE(!out.empty() && out.size() <= ref.size() &&
                    std::equal(out.begin(), out.end(), ref.begin()));
        fs::remove(dir / "out.wav");
    }
}

// Streamed block by block, also in blocks that do not divide the file, the output is the
// same.
TEST(Zhost, BlockSizeDoesNotChangeTheOutput) {
    Folder dir;
    writeSound(dir / "in.wav", noise(FRAMES), WAV16);
    ASSERT_EQ(zhost(render("in.wav", "ref.wav"), dir.path).rc, 0);
    const std::vector<float> ref = readSound(dir / "ref.wav");
    for (const char* block : {"1", "333", "4096", "65536"}) {
        Outcome r = zhost(render("in.wav", "out.wav", {"--block", block}), dir.path);
        ASSERT_EQ(r.rc, 0) << block << r.err;
        EXPECT_EQ(readSound(dir / "out.wav"), ref) << block;
    }
}

// A write that fails part of the way (a full disk) is an error that changes no file and
// leaves none behind; the input rendered onto itself survives.
TEST(Zhost, AFailedWriteLeavesEveryFileAsItWas) {
    Folder dir;
    writeSound(dir / "in.wav", noise(FRAMES), WAV16);
    writeBytes(dir / "old.wav", Bytes(1000, 'x'));
    writeBytes(dir / "old.state", Bytes{'8', '=', '5', '\n'});
    fs::create_symlink("old.wav", dir / "link.wav");
    const std::vector<std::string> names = dir.names();
    const Bytes in = readBytes(dir / "in.wav");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        rlim_t maxFileBytes;
        const char* says;
    };
    const Case cases[] = {
        // The float output is twice the size of the 16-bit input.
        {"onto the input", render("in.wav", "in.wav"), in.size() + 1000, "File too large"},
        {"a new file", render("in.wav", "new.wav"), 4096, "File too large"},
        {"over another file", render("in.wav", "old.wav"), 4096, "File too large"},
        {"through a link", render("in.wav", "link.wav"), 4096, "File too large"},
        {"onto a full device", render("in.wav", "/dev/full"), 0, "No space left on device"},
        {"into a missing folder", render("in.wav", "none/out.wav"), 0, "No such file"},
        {"the state onto a full device", render("in.wav", "out.wav", {"--save-state", "/dev/full"}),
         0, "No space left on device"},
        {"the state over another file",
         render("in.wav", "/dev/null", {"--save-state", "old.state"}), 10, "File too large"},
        {"the state into a missing folder", render("in.wav", "out.wav", {"--save-state", "none/s"}),
         0, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = zhost(c.args, dir.path, {c.maxFileBytes});
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.names(), names);
        EXPECT_EQ(readBytes(dir / "in.wav"), in);
        EXPECT_EQ(readBytes(dir / "old.wav"), Bytes(1000, 'x'));
        EXPECT_EQ(readBytes(dir / "old.state"), (Bytes{'8', '=', '5', '\n'}));
        EXPECT_EQ(fs::read_symlink(dir / "link.wav"), "old.wav");
    }
}

// A write goes to the file that a link names, the link staying a link, and the file it
// replaces keeps its permission bits; a new file has those the umask leaves.
TEST(Zhost, AWriteReplacesTheFileALinkNamesAndKeepsItsMode) {
    Folder dir;
    writeSound(dir / "in.wav", noise(1000), WAV16);
    const mode_t mask = umask(0);
    umask(mask);
    const std::vector<std::string> sweep{"sweep", "out", "--seconds", "0.1"};
    struct Case {
        const char* name;
        std::vector<std::string> args; // writing "out"
        bool link;                     // "out" is a link to "target"
        mode_t mode;                   // of the file there before; 0 for none
    };
    const Case cases[] = {
        {"a new render", render("in.wav", "out"), false, 0},
        {"a render over a file", render("in.wav", "out"), false, 0604},
        {"a render through a link", render("in.wav", "out"), true, 0640},
        {"a new state", render("in.wav", "/dev/null", {"--save-state", "out"}), false, 0},
        {"a state through a link", render("in.wav", "/dev/null", {"--save-state", "out"}), true,
         0604},
        {"a sweep over a file", sweep, false, 0751},
        {"a sweep through a link", sweep, true, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "out");
        fs::remove(dir / "target");
        const fs::path file = dir / (c.link ? "target" : "out");
        if (c.mode) {
            writeBytes(file, Bytes(1000, 'x'));
            ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        }
        if (c.link) fs::create_symlink("target", dir / "out");
        Outcome r = zhost(c.args, dir.path);
        ASSERT_EQ(r.rc, 0) << r.err;
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(dir / "out"));
            EXPECT_EQ(fs::read_symlink(dir / "out"), "target");
        }
        const Bytes written = readBytes(file);
        EXPECT_FALSE(written.empty() || written == Bytes(1000, 'x'));
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode ? c.mode : 0666 & ~mask);
    }
}

// Stopped by a signal part of the way through a render or a sweep, zhost removes the file
// it was writing and ends with that signal; the output it would have replaced stays.
TEST(Zhost, AStopSignalLeavesTheOutputAsItWas) {
    Folder dir;
    writeSound(dir / "sound.wav", noise(FRAMES), WAV16);
    const Bytes sound = readBytes(dir / "sound.wav");
    fs::remove(dir / "sound.wav");
    // The render reads a pipe that is fed the first half of the file, then kept waiting.
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    writeBytes(dir / "out.wav", Bytes(1000, 'x'));
    const std::vector<std::string> names = dir.names();

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool fromPipe;
        uintmax_t progress; // bytes written before the signal
    };
    const Case cases[] = {
        {"render", render("pipe.wav", "out.wav"), true, 65536},
        // Unstopped, the sweep fails at the file size limit rather than filling the disk.
        {"sweep", {"sweep", "out.wav", "--seconds", "3600"}, false, 1 << 20},
    };
    for (const Case& c : cases) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.name) + " " + strsignal(sig));
            Child child = start(c.args, dir.path, {1 << 30});
            int feed = -1;
            if (c.fromPipe) {
                feed = openFeed(dir / "pipe.wav");
                ASSERT_GE(feed, 0);
                const size_t half = sound.size() / 2; // less than a pipe holds
                ASSERT_EQ(write(feed, sound.data(), half), static_cast<ssize_t>(half));
            }
            EXPECT_TRUE(waitForProgress(dir, c.progress));
            kill(child.pid, sig);
            // Should the signal not end it, the render reads the end of its input.
            if (feed >= 0) close(feed);
            Outcome r = finish(child);
            EXPECT_EQ(r.rc, 128 + sig) << r.err;
            EXPECT_EQ(dir.names(), names);
            EXPECT_EQ(readBytes(dir / "out.wav"), Bytes(1000, 'x'));
        }
    }
}

// The sweep, written in blocks, has the samples that it had when it was computed whole
// before writing (the hashes are of those), and its memory does not grow with its length.
TEST(Zhost, SweepWritesItsSamplesInBoundedMemory) {
    Folder dir;
    struct Case {
        std::vector<std::string> args;
        size_t samples;
        uint64_t hash;
    };
    const Case cases[] = {
        {{"--seconds", "1", "--rate", "10000"}, 20000, 0xc152935a9abf4cedull},
        {{"--seconds", "0.5", "--rate", "22050", "--channels", "1"}, 11025, 0x8867f97440574461ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " s");
        std::vector<std::string> args{"sweep", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = zhost(args, dir.path);
        ASSERT_EQ(r.rc, 0) << r.err;
        const std::vector<float> out = readSound(dir / "out.wav");
        EXPECT_EQ(out.size(), c.samples);
        EXPECT_EQ(hashOf(out), c.hash);
    }
#ifndef ZH_SANITIZED // whose shadow memory takes terabytes of address space
    // 230 MB of samples in 64 MB of address space, of which the program takes about 24.
    Outcome r = zhost({"sweep", "/dev/null", "--seconds", "600"}, dir.path, {0, 64 << 20});
    EXPECT_EQ(r.rc, 0) << r.err;
#endif
}

// A state saved by one render gives the next the same sound as the settings it holds.
TEST(Zhost, SavedStateLoadsBack) {
    Folder dir;
    writeSound(dir / "in.wav", noise(FRAMES), WAV16);
    ASSERT_EQ(
        zhost(render("in.wav", "set.wav", {"--set", "8=-3", "--save-state", "s"}), dir.path).rc, 0);
    // Onto the input itself: the input is replaced only once the output is whole.
    fs::copy_file(dir / "in.wav", dir / "copy.wav");
    Outcome r = zhost(render("copy.wav", "copy.wav", {"--load-state", "s"}), dir.path);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(readSound(dir / "copy.wav"), readSound(dir / "set.wav"));
    ASSERT_EQ(zhost(render("in.wav", "plain.wav"), dir.path).rc, 0);
    EXPECT_NE(readSound(dir / "plain.wav"), readSound(dir / "set.wav"));
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"copy.wav", "in.wav", "plain.wav", "s", "set.wav"}));
}

// --set gives the sound of the same values loaded from a state written by hand. Tilt, balance
// and the filter's switches are resistors: set after activation they reach the compiled
// circuit as rank-one updates of its inverse, loaded before it they are compiled whole, and
// the two differ by rounding, within a unit in the last place of the loudest sample.
TEST(Zhost, SetSoundsAsTheSameValuesLoadedFromAState) {
    Folder dir;
    writeSound(dir / "in.wav", noise(FRAMES), WAV16);
    struct Case {
        std::vector<std::string> sets;
        bool exact;
    };
    const Case cases[] = {
        {{"0=-2.5"}, false},     {{"2=-0.4"}, false},
        {{"3=1", "4=1"}, false}, {{"8=-3"}, true},
        {{"7=-3"}, true},        {{"6=300"}, true},
        {{"1=5"}, true},         {{"0=1.5", "2=0.3", "5=1", "7=2", "8=-6"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        std::string state;
        for (const std::string& set : c.sets) {
            args.insert(args.end(), {"--set", set});
            state += set + "\n";
        }
        SCOPED_TRACE(state);
        writeBytes(dir / "state", Bytes(state.begin(), state.end()));
        ASSERT_EQ(zhost(render("in.wav", "set.wav", args), dir.path).rc, 0);
        ASSERT_EQ(zhost(render("in.wav", "loaded.wav", {"--load-state", "state"}), dir.path).rc, 0);
        const std::vector<float> set = readSound(dir / "set.wav");
        const std::vector<float> loaded = readSound(dir / "loaded.wav");
        ASSERT_EQ(set.size(), loaded.size());
        float peak = 0, diff = 0;
        for (size_t i = 0; i < set.size(); ++i) {
            peak = std::max(peak, std::fabs(loaded[i]));
            diff = std::max(diff, std::fabs(set[i] - loaded[i]));
        }
        EXPECT_LE(diff, c.exact ? 0 : peak * FLT_EPSILON);
    }
}

// A state file is read only up to one byte past the longest state; what cannot be read
// is named.
TEST(Zhost, LoadStateReadsNoMoreThanAStateAndSaysWhy) {
    Folder dir;
    writeSound(dir / "in.wav", noise(1000), WAV16);
    const std::string line = "8=-3\n";
    Bytes full(line.begin(), line.end());
    full.resize(65536, '\n');
    writeBytes(dir / "full", full);
    full.push_back('\n');
    writeBytes(dir / "over", full);
    fs::create_directory(dir / "folder");

    struct Case {
        const char* state;
        int rc;
        const char* says;
    };
    const Case cases[] = {
        {"full", 0, ""},
        {"over", 1, "over is longer than the 65536 bytes of a state"},
        {"/dev/zero", 1, "/dev/zero is longer than the 65536 bytes of a state"},
        {"folder", 1, "cannot read folder: Is a directory"},
        {"missing", 1, "cannot read missing: No such file or directory"},
    };
    for (const Case& c : cases) {
        Outcome r = zhost(render("in.wav", "out.wav", {"--load-state", c.state}), dir.path);
        EXPECT_EQ(r.rc, c.rc) << c.state << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.state << r.err;
    }
}

// A module's name is a path, never a name looked up on the library search path.
TEST(Zhost, ModuleNamesArePaths) {
    Folder dir;
    const fs::path module(MODULE);
    struct Case {
        fs::path folder;
        std::string name;
        int rc;
        const char* says;
    };
    const Case cases[] = {
        {module.parent_path(), module.filename(), 0, ""},
        {dir.path, "libm.so.6", 1, "./libm.so.6: cannot open shared object file"},
        {dir.path, "Zolvane34Tilt.clap", 1, "No such file"},
    };
    for (const Case& c : cases) {
        Outcome r = zhost({"info", c.name}, c.folder);
        EXPECT_EQ(r.rc, c.rc) << c.name << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << r.err;
    }
}

// --set takes the decimal id of an existing parameter and a finite decimal number.
TEST(Zhost, SetTakesDecimalIdsOfParametersAndDecimalNumbers) {
    Folder dir;
    writeSound(dir / "in.wav", noise(1000), WAV16);
    struct Case {
        const char* set;
        int rc; // 2: malformed, 1: no such parameter
    };
    const Case cases[] = {
        {"8=-3", 0},         {"8=+3", 0},          {"0=1.5", 0},   {"6=2.5e3", 0},
        {"8=.5", 0},         {"4294967304=24", 2}, {"8= 5", 2},    {"8=0x10", 2},
        {"8=nan", 2},        {"8=inf", 2},         {"8=1e999", 2}, {" 8=5", 2},
        {"+8=5", 2},         {"-1=5", 2},          {"8=5 ", 2},    {"8=", 2},
        {"=5", 2},           {"8=+-5", 2},         {"8=5,5", 2},   {"9=0", 1},
        {"4294967295=0", 1},
    };
    for (const Case& c : cases) {
        Outcome r = zhost(render("in.wav", "out.wav", {"--set", c.set}), dir.path);
        EXPECT_EQ(r.rc, c.rc) << c.set << r.err;
    }
}

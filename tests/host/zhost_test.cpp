// The zhost program as a user runs it on the built module: what it renders from whole, cut
// and lying files, what a full disk leaves behind, and how it takes its options.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/fs.h>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/cli.h"
#include "host/render_blocks.h"
#include "host/stop_cleanup.h"
#include "host/wav_output.h"
#include "tests/common/wait_for.h"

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
// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(folder)) n.push_back(e.path().filename());
    std::sort(n.begin(), n.end());
    return n;
}

struct Folder {
    fs::path path;
    Folder() {
        std::string t = testing::TempDir() + "zhost_test_XXXXXX";
        path = mkdtemp(t.data());
    }
    ~Folder() { fs::remove_all(path); }
    fs::path operator/(const std::string& name) const { return path / name; }
    std::vector<std::string> names() const { return namesIn(path); }
};

struct Outcome {
    int rc = -1;     // the exit code, or 128 and the signal that ended it
    std::string err; // what it wrote to stderr
    std::string out; // what it wrote to stdout, when that was kept
};

// Every signal whose default action ends the process and that a process can catch.
std::vector<int> fatalSignals() {
    std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT,
                          SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2,   SIGPIPE,
                          SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF,
                          SIGSYS,  SIGIO,   SIGSTKFLT, SIGPWR};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) s.push_back(sig);
    return s;
}

// Those a program keeps at their defaults for the cleanup to take: a sanitizer takes the
// faults for its own reports.
std::vector<int> cleanedSignals() {
    std::vector<int> s = fatalSignals();
#ifdef ZH_SANITIZED
    std::erase_if(s, [](int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE; });
#endif
    return s;
}

// What a run starts with.
struct Conditions {
    rlim_t fileBytes = 0;          // the most bytes of each file it writes, as a nearly full disk
    rlim_t addressBytes = 0;       // its address space
    bool fileSizeFatal = false;    // SIGXFSZ left at its default for a file past fileBytes
    bool keepStdout = false;       // its stdout a pipe to read, else /dev/null
    std::vector<int> ignored = {}; // signals it starts with ignored
    // Descriptors given to it: its number for each, and the descriptor here that it gets.
    std::vector<std::pair<int, int>> given = {};
    std::vector<int> closed = {}; // descriptors it starts without
    // Settings of the file system shim (zhost_fs_shim.c), preloaded where there are any.
    std::vector<std::string> shim = {};
};

struct Child {
    pid_t pid = -1;
    int err = -1; // the read end of its stderr
    int out = -1; // the read end of its stdout, when kept
};

// Starts zhost with args in the folder dir, every fatal signal at its default but those
// ignored; a limit of 0 is none.
Child start(const std::vector<std::string>& args, const fs::path& dir, Conditions cond = {}) {
    int errPipe[2], outPipe[2] = {-1, -1};
    if (pipe(errPipe) != 0 || (cond.keepStdout && pipe(outPipe) != 0)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        // Leaks are the in-process tests' business; the program leaves the module's
        // library caches to the exit.
        std::string asan = std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "");
        asan += ":detect_leaks=0";
        if (!cond.shim.empty()) {
            // The shim comes before the sanitizer's runtime.
            asan += ":verify_asan_link_order=0";
            setenv("LD_PRELOAD", ZHOST_FS_SHIM, 1);
            for (const std::string& setting : cond.shim) putenv(strdup(setting.c_str()));
        }
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        const bool stdoutSet = cond.keepStdout ? dup2(outPipe[1], 1) >= 0
                                               : freopen("/dev/null", "w", stdout) != nullptr;
        if (chdir(dir.c_str()) != 0 || !stdoutSet || dup2(errPipe[1], 2) < 0) _exit(127);
        for (int fd : {errPipe[0], errPipe[1], outPipe[0], outPipe[1]})
            if (fd >= 0) close(fd);
        for (auto [number, fd] : cond.given)
            if (number == fd ? fcntl(fd, F_SETFD, 0) != 0 : dup2(fd, number) < 0) _exit(127);
        for (int fd : cond.closed) close(fd);
        // A test runner started in the background may pass them on ignored or blocked.
        for (int sig : fatalSignals()) std::signal(sig, SIG_DFL);
        for (int sig : cond.ignored) std::signal(sig, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Signals that dump a core leave none in the folder.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (cond.fileBytes) {
            if (!cond.fileSizeFatal) std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{cond.fileBytes, cond.fileBytes};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (cond.addressBytes) {
            rlimit lim{cond.addressBytes, cond.addressBytes};
            setrlimit(RLIMIT_AS, &lim);
        }
        std::vector<char*> argv{const_cast<char*>(ZHOST_BIN)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZHOST_BIN, argv.data());
        _exit(127);
    }
    close(errPipe[1]);
    if (outPipe[1] >= 0) close(outPipe[1]);
    return {pid, errPipe[0], outPipe[0]};
}

std::string readAll(int fd) {
    std::string s;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
}

// Waits for the child to end; its stdout, when kept and still open here, is read to its end
// first (what it writes to stderr fits in the pipe meanwhile).
Outcome finish(const Child& child) {
    Outcome r;
    if (child.pid < 0) return r;
    if (child.out >= 0) r.out = readAll(child.out);
    r.err = readAll(child.err);
    int status = 0;
    waitpid(child.pid, &status, 0);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

Outcome zhost(const std::vector<std::string>& args, const fs::path& dir, Conditions cond = {}) {
    return finish(start(args, dir, cond));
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

// A FLAC file whose header claims frames, whatever it holds.
Bytes flacClaiming(Bytes b, uint64_t frames) {
    // STREAMINFO follows "fLaC" and a 4-byte block header; its total sample count is the
    // low 4 bits of byte 13 and bytes 14 to 17, most significant first.
    b[8 + 13] = static_cast<char>((b[8 + 13] & 0xF0) | ((frames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) b[8 + 14 + i] = static_cast<char>(frames >> (24 - 8 * i));
    return b;
}

// The largest hidden file in the folder, where a write in progress goes, and its size; empty
// if none.
std::pair<std::string, uintmax_t> fileInProgress(const fs::path& dir) {
    std::error_code ec;
    std::pair<std::string, uintmax_t> largest;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename();
        if (name[0] != '.') continue;
        const uintmax_t size = fs::file_size(e.path(), ec);
        if (!ec && (largest.first.empty() || size > largest.second)) largest = {name, size};
    }
    return largest;
}

// How long a test waits for what a run is to do, on a busy machine.
constexpr std::chrono::seconds PATIENCE{20};

// Waits until a write in progress has reached the size, for PATIENCE at most.
testing::AssertionResult waitForProgress(const fs::path& dir, uintmax_t size) {
    std::pair<std::string, uintmax_t> seen;
    if (zvtest::waitFor(
            [&] {
                seen = fileInProgress(dir);
                return !seen.first.empty() && seen.second >= size;
            },
            PATIENCE))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "no file in progress in " << dir << " reached " << size << " bytes in "
           << PATIENCE.count() << " s; the largest: \"" << seen.first << "\", " << seen.second;
}

// The write end of the pipe, once its reader has opened it; -1 after PATIENCE.
int openFeed(const fs::path& pipe) {
    int fd = -1;
    // Without a reader, a writer's open fails at once (ENXIO) rather than waiting.
    if (zvtest::waitFor([&] { return (fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; },
                        PATIENCE)) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    ADD_FAILURE() << "no reader opened " << pipe << " in " << PATIENCE.count() << " s";
    return -1;
}

// The shim's setting for a file system that makes no hard links, as FAT and exFAT.
const std::vector<std::string> NO_LINKS = {"ZHOST_SHIM_NO_LINKS=1"};

// The bytes of a WAV file of the noise, made in dir and removed again.
Bytes noiseFile(const Folder& dir) {
    writeSound(dir / "sound.wav", noise(FRAMES), WAV16);
    const Bytes sound = readBytes(dir / "sound.wav");
    fs::remove(dir / "sound.wav");
    return sound;
}

// Once its reader has opened the pipe, feeds it the first half of sound (less than a pipe
// holds) and gives its write end, kept open so that the reader waits for the rest; -1 when
// it fails.
int feedHalf(const fs::path& pipe, const Bytes& sound) {
    const int feed = openFeed(pipe);
    const size_t half = sound.size() / 2;
    if (feed >= 0 && write(feed, sound.data(), half) != static_cast<ssize_t>(half)) {
        close(feed);
        return -1;
    }
    return feed;
}

// Reads exactly b.size() bytes (a pipe may give them in parts); false at an early end.
bool readExactly(int fd, Bytes& b) {
    size_t got = 0;
    for (ssize_t n; got < b.size() && (n = read(fd, b.data() + got, b.size() - got)) > 0;)
        got += static_cast<size_t>(n);
    return got == b.size();
}

// A little-endian field of a WAV header.
uint64_t fieldAt(const Bytes& header, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(header.at(at + i));
    return v;
}

// The frames a WAV header gives for its samples: in the "fact" chunk of a RIFF file or the
// "ds64" chunk of an RF64 one; 0 without them.
uint64_t framesAnnounced(const Bytes& header) {
    const std::string s(header.begin(), header.end());
    if (s.compare(0, 4, "RF64") == 0 && s.find("ds64") == 12)
        return fieldAt(header, 12 + 8 + 16, 8);
    const size_t fact = s.find("fact");
    return fact == std::string::npos ? 0 : fieldAt(header, fact + 8, 4);
}

// The first n bytes of the body of a header's chunk; empty without the chunk.
Bytes chunkBody(const Bytes& header, const char* id, size_t n) {
    const size_t at = std::string(header.begin(), header.end()).find(id, 12);
    if (at == std::string::npos || at + 8 + n > header.size()) return {};
    return Bytes(header.begin() + static_cast<long>(at + 8),
                 header.begin() + static_cast<long>(at + 8 + n));
}

// The size a header gives for its samples: the "data" chunk's, or for RF64 the ds64 chunk's.
uint64_t dataSizeOf(const Bytes& header) {
    const std::string s(header.begin(), header.end());
    if (s.compare(0, 4, "RF64") == 0) return fieldAt(header, 12 + 8 + 8, 8);
    return fieldAt(header, wavDataStart(header) - 4, 4);
}

// The size of everything past the first 8 bytes that a header gives: the RIFF chunk's, or for
// RF64 the ds64 chunk's.
uint64_t riffSizeOf(const Bytes& header) {
    const std::string s(header.begin(), header.end());
    return s.compare(0, 4, "RF64") == 0 ? fieldAt(header, 12 + 8, 8) : fieldAt(header, 4, 4);
}

// Whether the child ends within PATIENCE; it is left to finish to be waited for.
bool endsSoon(const Child& child) {
    return zvtest::waitFor(
        [&] {
            siginfo_t info{};
            return waitid(P_PID, static_cast<id_t>(child.pid), &info,
                          WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == child.pid;
        },
        PATIENCE);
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
        {"claims.flac", flacClaiming(flac, (uint64_t(1) << 36) - 1), 0, FRAMES,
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
// leaves none behind; the input rendered onto itself survives. The run ends at that write:
// fed from a pipe kept open, it does not wait for the rest of its input.
TEST(Zhost, AFailedWriteLeavesEveryFileAsItWas) {
    Folder dir;
    const Bytes sound = noiseFile(dir);
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    writeSound(dir / "in.wav", noise(FRAMES), WAV16);
    writeBytes(dir / "old.wav", Bytes(1000, 'x'));
    writeBytes(dir / "old.state", Bytes{'8', '=', '5', '\n'});
    fs::create_symlink("old.wav", dir / "link.wav");
    fs::create_symlink("none/out.wav", dir / "dangling.wav");
    const std::vector<std::string> names = dir.names();
    const Bytes in = readBytes(dir / "in.wav");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        rlim_t maxFileBytes;
        const char* says;
        bool fromPipe = false; // fed the first half of the input, the pipe kept open
    };
    const Case cases[] = {
        // The float output is twice the size of the 16-bit input.
        {"onto the input", render("in.wav", "in.wav"), in.size() + 1000, "File too large"},
        {"a new file", render("in.wav", "new.wav"), 4096, "File too large"},
        {"over another file", render("in.wav", "old.wav"), 4096, "File too large"},
        {"through a link", render("in.wav", "link.wav"), 4096, "File too large"},
        {"onto a full device", render("in.wav", "/dev/full"), 0, "No space left on device"},
        {"into a missing folder", render("in.wav", "none/out.wav"), 0, "No such file"},
        {"through a link into a missing folder", render("in.wav", "dangling.wav"), 0,
         "cannot write dangling.wav: No such file"},
        {"the state onto a full device", render("in.wav", "out.wav", {"--save-state", "/dev/full"}),
         0, "No space left on device"},
        {"the state over another file",
         render("in.wav", "/dev/null", {"--save-state", "old.state"}), 10, "File too large"},
        {"the state into a missing folder", render("in.wav", "out.wav", {"--save-state", "none/s"}),
         0, "No such file"},
        {"a new file from a pipe", render("pipe.wav", "new.wav"), 4096, "File too large", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child child = start(c.args, dir.path, {.fileBytes = c.maxFileBytes});
        const int feed = c.fromPipe ? feedHalf(dir / "pipe.wav", sound) : -1;
        if (c.fromPipe) {
            EXPECT_GE(feed, 0);
            EXPECT_TRUE(endsSoon(child)) << "the run waited for the rest of its input";
        }
        if (feed >= 0) close(feed);
        Outcome r = finish(child);
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.names(), names);
        EXPECT_EQ(readBytes(dir / "in.wav"), in);
        EXPECT_EQ(readBytes(dir / "old.wav"), Bytes(1000, 'x'));
        EXPECT_EQ(readBytes(dir / "old.state"), (Bytes{'8', '=', '5', '\n'}));
        EXPECT_EQ(fs::read_symlink(dir / "link.wav"), "old.wav");
        EXPECT_EQ(fs::read_symlink(dir / "dangling.wav"), "none/out.wav");
    }
}

// A write goes to the file that a link names, the link staying a link, also when that file
// is not there yet (as a shell's redirection writes it) and through a chain of as many links
// as the system follows, but no more; a relative link is read from its own folder. The file it
// replaces keeps its permission bits; a new file has those the umask leaves.
TEST(Zhost, AWriteReplacesTheFileALinkNamesAndKeepsItsMode) {
    const mode_t mask = umask(0);
    umask(mask);
    using Args = std::vector<std::string> (*)(const std::string& path);
    const Args renderTo = [](const std::string& path) { return render("in.wav", path); };
    const Args stateTo = [](const std::string& path) {
        return render("in.wav", "/dev/null", {"--save-state", path});
    };
    const Args sweepTo = [](const std::string& path) {
        return std::vector<std::string>{"sweep", path, "--seconds", "0.1"};
    };
    struct Case {
        const char* name;
        Args args;
        const char* path;  // the path written, in the folder or in "sub"
        int links;         // a chain of that many links from path to "target" beside it
        mode_t mode;       // of the file there before; 0 for none (a dangling link)
        const char* fails; // a refusal's message, or null
    };
    const char* const LOOP = "Too many levels of symbolic links";
    const Case cases[] = {
        {"a new render", renderTo, "out", 0, 0, nullptr},
        {"a render over a file", renderTo, "out", 0, 0604, nullptr},
        {"a render through a link", renderTo, "out", 1, 0640, nullptr},
        {"a render through a dangling link", renderTo, "out", 1, 0, nullptr},
        {"a render through a link in a subfolder", renderTo, "sub/out", 1, 0640, nullptr},
        {"a render through a dangling link in a subfolder", renderTo, "sub/out", 1, 0, nullptr},
        {"a render through 40 links", renderTo, "out", 40, 0640, nullptr},
        {"a render through 41 links", renderTo, "out", 41, 0640, LOOP},
        {"a new state", stateTo, "out", 0, 0, nullptr},
        {"a state through a link", stateTo, "out", 1, 0604, nullptr},
        {"a state through a dangling link", stateTo, "out", 1, 0, nullptr},
        {"a state through a link in a subfolder", stateTo, "sub/out", 1, 0604, nullptr},
        {"a state through 40 dangling links", stateTo, "out", 40, 0, nullptr},
        {"a state through 41 dangling links", stateTo, "out", 41, 0, LOOP},
        {"a sweep over a file", sweepTo, "out", 0, 0751, nullptr},
        {"a sweep through a link", sweepTo, "out", 1, 0640, nullptr},
        {"a sweep through a dangling link", sweepTo, "out", 1, 0, nullptr},
        {"a sweep through 40 links", sweepTo, "out", 40, 0640, nullptr},
        {"a sweep through 41 links", sweepTo, "out", 41, 0640, LOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        writeSound(dir / "in.wav", noise(1000), WAV16);
        const fs::path path = dir / c.path, folder = path.parent_path();
        fs::create_directories(folder);
        // Where a link read from the working folder would lead instead.
        if (folder != dir.path) writeBytes(dir / "target", Bytes(1000, 'd'));
        const fs::path file = c.links ? folder / "target" : path;
        if (c.mode) {
            writeBytes(file, Bytes(1000, 'x'));
            ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        }
        // out -> out.2 -> ... -> out.N -> target, each link a name in its own folder.
        std::vector<std::string> chain;
        for (int k = 1; k <= c.links; ++k)
            chain.push_back(path.filename().string() + (k > 1 ? "." + std::to_string(k) : ""));
        for (size_t k = 0; k < chain.size(); ++k)
            fs::create_symlink(k + 1 < chain.size() ? chain[k + 1] : "target", folder / chain[k]);
        const std::vector<std::string> names = dir.names();
        Outcome r = zhost(c.args(c.path), dir.path);
        for (size_t k = 0; k < chain.size(); ++k)
            EXPECT_EQ(fs::read_symlink(folder / chain[k]),
                      k + 1 < chain.size() ? chain[k + 1] : "target");
        if (folder != dir.path) {
            EXPECT_EQ(readBytes(dir / "target"), Bytes(1000, 'd'));
        }
        if (c.fails) {
            EXPECT_EQ(r.rc, 1) << r.err;
            EXPECT_NE(r.err.find(c.fails), std::string::npos) << r.err;
            EXPECT_EQ(dir.names(), names);
            EXPECT_EQ(readBytes(file), c.mode ? Bytes(1000, 'x') : Bytes());
            continue;
        }
        ASSERT_EQ(r.rc, 0) << r.err;
        const Bytes written = readBytes(file);
        EXPECT_FALSE(written.empty() || written == Bytes(1000, 'x'));
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode ? c.mode : 0666 & ~mask);
    }
}

// A replaced file keeps its set-user-ID and set-group-ID bits only with the owner they run as:
// the new file is its writer's, so a file of another owner, or another group, loses them (the
// other permission bits stay). Another owner's file only for root, who can write one.
TEST(Zhost, ASetIdBitGoesOnlyWithItsOwner) {
    Folder dir;
    writeSound(dir / "in.wav", noise(1000), WAV16);
    const uid_t me = geteuid();
    const gid_t mine = getegid(), other = 65534;
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t before, after;
    };
    const Case cases[] = {
        {"its own file, set-user-ID", me, mine, 04754, 04754},
        {"its own file, set-group-ID", me, mine, 02754, 02754},
        {"another owner's, set-user-ID", other, mine, 04754, 0754},
        {"another owner's, both", other, other, 06755, 0755},
        {"another group's, set-group-ID", me, other, 02754, 0754},
        {"another group's, set-user-ID", me, other, 04754, 04754},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.owner != me || c.group != mine) && me != 0) {
            std::printf("skipped (only root makes a file of another owner): %s\n", c.name);
            continue;
        }
        writeBytes(dir / "out.wav", Bytes(1000, 'x'));
        ASSERT_EQ(chown((dir / "out.wav").c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod((dir / "out.wav").c_str(), c.before), 0);
        Outcome r = zhost(render("in.wav", "out.wav"), dir.path);
        EXPECT_EQ(r.rc, 0) << r.err;
        struct stat st;
        ASSERT_EQ(stat((dir / "out.wav").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(st.st_uid, me);
    }
}

// Stopped by a signal part of the way through a render or a sweep, zhost removes the files
// it was writing and ends with that signal; the outputs they would have replaced stay. Each
// signal that would end it is tried on the render that writes two files.
TEST(Zhost, AStopSignalLeavesTheOutputAsItWas) {
    Folder dir;
    const Bytes sound = noiseFile(dir);
    // The render reads a pipe fed the first half of the file, then kept waiting.
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    writeBytes(dir / "out.wav", Bytes(1000, 'x'));
    writeBytes(dir / "state", Bytes(10, 's'));
    fs::create_directory(dir / "sub");
    writeBytes(dir / "sub" / "target.wav", Bytes(1000, 'x'));
    fs::create_symlink("sub/target.wav", dir / "link.wav");
    const std::vector<std::string> names = dir.names();

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool fromPipe;
        const char* folder; // where the file in progress is
        uintmax_t progress; // bytes written there before the signal
        std::vector<int> signals;
    };
    const std::vector<int> stops = {SIGINT, SIGTERM, SIGHUP};
    const Case cases[] = {
        {"render", render("pipe.wav", "out.wav"), true, ".", 65536, stops},
        // Two files in progress, each listed for removal.
        {"render saving its state", render("pipe.wav", "out.wav", {"--save-state", "state"}), true,
         ".", 65536, cleanedSignals()},
        // Beside the file that the link names, on its file system.
        {"render through a link", render("pipe.wav", "link.wav"), true, "sub", 65536, stops},
        // Unstopped, the sweep ends at the file size limit rather than filling the disk.
        {"sweep", {"sweep", "out.wav", "--seconds", "3600"}, false, ".", 1 << 20, stops},
    };
    for (const Case& c : cases) {
        for (int sig : c.signals) {
            SCOPED_TRACE(std::string(c.name) + " " + strsignal(sig));
            Child child = start(c.args, dir.path, {.fileBytes = 1 << 30, .fileSizeFatal = true});
            const int feed = c.fromPipe ? feedHalf(dir / "pipe.wav", sound) : -1;
            ASSERT_TRUE(feed >= 0 || !c.fromPipe);
            EXPECT_TRUE(waitForProgress(dir / c.folder, c.progress));
            kill(child.pid, sig);
            // Should the signal not end it, the render reads the end of its input.
            if (feed >= 0) close(feed);
            Outcome r = finish(child);
            EXPECT_EQ(r.rc, 128 + sig) << r.err;
            EXPECT_EQ(dir.names(), names);
            EXPECT_EQ(readBytes(dir / "out.wav"), Bytes(1000, 'x'));
            EXPECT_EQ(readBytes(dir / "state"), Bytes(10, 's'));
            EXPECT_EQ(namesIn(dir / "sub"), std::vector<std::string>{"target.wav"});
            EXPECT_EQ(readBytes(dir / "sub" / "target.wav"), Bytes(1000, 'x'));
        }
    }
}

// The signals a run's own writes raise end it as they would, and leave no file behind: SIGPIPE
// from a reader that stopped reading, SIGXFSZ at the file size limit. With SIGPIPE ignored,
// the write fails instead, and the run with it.
TEST(Zhost, ASignalFromItsOwnWritesLeavesEveryFileAsItWas) {
    Folder dir;
    const Bytes sound = noiseFile(dir);
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    writeSound(dir / "in.wav", noise(FRAMES), WAV16);
    writeBytes(dir / "out.wav", Bytes(1000, 'x'));
    writeBytes(dir / "state", Bytes(10, 's'));
    const std::vector<std::string> names = dir.names();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Conditions cond;
        bool closesPipe; // the reader of its stdout stops after 100 bytes
        int rc;
        const char* says;
        bool fromPipe = false; // fed the first half of the input, the pipe kept open until it ends
    };
    const Case cases[] = {
        {"a pipe closed",
         render("in.wav", "/dev/stdout", {"--save-state", "state"}),
         {.keepStdout = true},
         true,
         128 + SIGPIPE,
         ""},
        {"a pipe closed, SIGPIPE ignored",
         render("in.wav", "/dev/stdout", {"--save-state", "state"}),
         {.keepStdout = true, .ignored = {SIGPIPE}},
         true,
         1,
         "Broken pipe"},
        {"a pipe closed, SIGPIPE ignored, fed from a pipe",
         render("pipe.wav", "/dev/stdout"),
         {.keepStdout = true, .ignored = {SIGPIPE}},
         true,
         1,
         "Broken pipe",
         true},
        {"the file size limit",
         render("in.wav", "out.wav", {"--save-state", "state"}),
         {.fileBytes = 10000, .fileSizeFatal = true},
         false,
         128 + SIGXFSZ,
         ""},
        {"a sweep at the file size limit",
         {"sweep", "out.wav"},
         {.fileBytes = 10000, .fileSizeFatal = true},
         false,
         128 + SIGXFSZ,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child child = start(c.args, dir.path, c.cond);
        const int feed = c.fromPipe ? feedHalf(dir / "pipe.wav", sound) : -1;
        EXPECT_TRUE(feed >= 0 || !c.fromPipe);
        if (c.closesPipe) {
            Bytes head(100);
            EXPECT_TRUE(readExactly(child.out, head));
            close(child.out);
            child.out = -1;
        }
        if (c.fromPipe) {
            EXPECT_TRUE(endsSoon(child)) << "the run waited for the rest of its input";
        }
        if (feed >= 0) close(feed);
        Outcome r = finish(child);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.names(), names);
        EXPECT_EQ(readBytes(dir / "out.wav"), Bytes(1000, 'x'));
        EXPECT_EQ(readBytes(dir / "state"), Bytes(10, 's'));
    }
}

// Stopped at any moment, a render that saves its state leaves the output and the state both
// as they were or both new.
TEST(Zhost, AStopSignalLeavesTheOutputAndTheStateAPair) {
    Folder dir;
    writeSound(dir / "in.wav", noise(FRAMES), WAV16);
    const std::vector<std::string> args =
        render("in.wav", "out.wav", {"--set", "8=-3", "--save-state", "state"});
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(zhost(args, dir.path).rc, 0);
    const double run = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The samples: the header's peak chunk holds the time of writing.
    const std::vector<float> newOut = readSound(dir / "out.wav");
    const Bytes newState = readBytes(dir / "state");
    const Bytes oldOut(1000, 'x'), oldState{'8', '=', '5', '\n'};
    // Moments spread over the later part of a run, where it commits, and a little past it: the
    // sleep picks when to send the signal and waits for nothing, as every moment is a case.
    constexpr int MOMENTS = 16;
    // The stop signals, and one of each other kind: a core dump's, a user's, a real-time one;
    // where the file system makes no hard links, and the output is kept aside by a rename, one
    // stop signal and one that dumps a core.
    struct Pass {
        std::vector<std::string> shim;
        std::vector<int> signals;
    };
    const Pass passes[] = {{{}, {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGRTMIN}},
                           {NO_LINKS, {SIGTERM, SIGQUIT}}};
    for (const Pass& pass : passes)
        for (int sig : pass.signals) {
            for (int k = 0; k < MOMENTS; ++k) {
                SCOPED_TRACE(testing::Message() << strsignal(sig) << " at " << k
                                                << (pass.shim.empty() ? "" : ", no hard links"));
                writeBytes(dir / "out.wav", oldOut);
                writeBytes(dir / "state", oldState);
                Child child = start(args, dir.path, {.shim = pass.shim});
                usleep(static_cast<useconds_t>(1e6 * run * (0.5 + 0.7 * k / MOMENTS)));
                kill(child.pid, sig);
                finish(child);
                const bool old = readBytes(dir / "out.wav") == oldOut;
                EXPECT_TRUE(old || readSound(dir / "out.wav") == newOut);
                EXPECT_EQ(readBytes(dir / "state"), old ? oldState : newState);
                EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.wav", "out.wav", "state"}));
            }
        }
}

// A render whose output folder goes away under it (removed, renamed, or replaced by another)
// fails and replaces no file, not the state it was to save, and leaves no partial output in
// the folder, wherever that went.
TEST(Zhost, ARenderWhoseFolderWentAwayReplacesNoFile) {
    Folder dir;
    const Bytes sound = noiseFile(dir);
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    writeBytes(dir / "state", Bytes(10, 's'));
    struct Case {
        const char* name;
        void (*change)(const fs::path& sub, const fs::path& moved);
    };
    const Case cases[] = {
        {"removed", [](const fs::path& sub, const fs::path&) { fs::remove_all(sub); }},
        {"renamed", [](const fs::path& sub, const fs::path& moved) { fs::rename(sub, moved); }},
        {"replaced",
         [](const fs::path& sub, const fs::path& moved) {
             fs::rename(sub, moved);
             fs::create_directory(sub);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(dir / "sub");
        Child child = start(render("pipe.wav", "sub/out.wav", {"--save-state", "state"}), dir.path);
        const int feed = feedHalf(dir / "pipe.wav", sound);
        ASSERT_GE(feed, 0);
        EXPECT_TRUE(waitForProgress(dir / "sub", 65536));
        c.change(dir / "sub", dir / "moved");
        close(feed);
        Outcome r = finish(child);
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write sub/out.wav"), std::string::npos) << r.err;
        EXPECT_EQ(readBytes(dir / "state"), Bytes(10, 's'));
        for (const char* folder : {"sub", "moved"}) {
            if (fs::exists(dir / folder)) {
                EXPECT_TRUE(fs::is_empty(dir / folder)) << folder;
            }
            fs::remove_all(dir / folder);
        }
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"pipe.wav", "state"}));
    }
}

// Makes renames in the folder fail, as taking a user's write permission does; root passes
// permissions, so for root the folder is made immutable. Undone with lock false.
bool lockFolder(const fs::path& folder, bool lock) {
    if (geteuid() != 0) return chmod(folder.c_str(), lock ? 0555 : 0755) == 0;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = lock ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
}

// A render whose state cannot replace its file when the output is done (the state's folder
// renamed, or renamed and replaced, the state's name made a folder, or the folder locked so
// that the rename itself fails) fails and leaves the output and the state as they were: the
// output is not replaced, or put back.
TEST(Zhost, ARenderWhoseStateCannotBeCommittedLeavesBothFiles) {
    Folder dir;
    const Bytes sound = noiseFile(dir);
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    fs::create_directory(dir / "probe");
    const bool canLock = lockFolder(dir / "probe", true) && lockFolder(dir / "probe", false);
    fs::remove(dir / "probe");
    const Bytes oldOut(1000, 'x'), oldState(10, 's');
    struct Case {
        const char* name;
        bool outBefore; // out.wav is there before the render
        void (*change)(const fs::path& sub, const fs::path& moved);
        const char* says;
        const char* stateIn; // where the old state is afterwards, in the folder
        bool locks;
    };
    const Case cases[] = {
        {"the folder renamed", true,
         [](const fs::path& sub, const fs::path& moved) { fs::rename(sub, moved); },
         "No such file or directory", "moved/s.txt", false},
        {"the folder renamed and replaced", true,
         [](const fs::path& sub, const fs::path& moved) {
             fs::rename(sub, moved);
             fs::create_directory(sub);
         },
         "No such file or directory", "moved/s.txt", false},
        {"the name made a folder", true,
         [](const fs::path& sub, const fs::path& moved) {
             fs::rename(sub / "s.txt", moved);
             fs::create_directory(sub / "s.txt");
         },
         "Is a directory", "moved", false},
        {"the folder locked", true,
         [](const fs::path& sub, const fs::path&) { EXPECT_TRUE(lockFolder(sub, true)); }, "",
         "sub/s.txt", true},
        {"the folder locked, no output before", false,
         [](const fs::path& sub, const fs::path&) { EXPECT_TRUE(lockFolder(sub, true)); }, "",
         "sub/s.txt", true},
    };
    // Also where the file system makes no hard links, and the output is kept aside by a rename.
    for (const Case& c : cases)
        for (bool links : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (links ? "" : ", no hard links"));
            if (c.locks && !canLock) {
                std::printf("skipped (the folder cannot be locked): %s\n", c.name);
                continue;
            }
            fs::create_directory(dir / "sub");
            writeBytes(dir / "sub" / "s.txt", oldState);
            if (c.outBefore) writeBytes(dir / "out.wav", oldOut);
            Child child = start(render("pipe.wav", "out.wav", {"--save-state", "sub/s.txt"}),
                                dir.path, {.shim = links ? std::vector<std::string>{} : NO_LINKS});
            const int feed = feedHalf(dir / "pipe.wav", sound);
            ASSERT_GE(feed, 0);
            EXPECT_TRUE(waitForProgress(dir.path, 65536));
            c.change(dir / "sub", dir / "moved");
            close(feed);
            Outcome r = finish(child);
            if (c.locks) {
                EXPECT_TRUE(lockFolder(dir / "sub", false));
            }
            EXPECT_EQ(r.rc, 1) << r.err;
            EXPECT_NE(r.err.find(std::string("cannot write sub/s.txt: ") + c.says),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(readBytes(dir / "out.wav"), c.outBefore ? oldOut : Bytes());
            EXPECT_EQ(fs::exists(dir / "out.wav"), c.outBefore);
            EXPECT_EQ(readBytes(dir / c.stateIn), oldState);
            // The state's file in progress stays only in the locked folder, where the run could not
            // remove it.
            for (const char* folder : {"sub", "moved"}) {
                if (!fs::is_directory(dir / folder)) continue;
                std::vector<std::string> left = namesIn(dir / folder);
                std::erase(left, "s.txt");
                if (c.locks && std::string(folder) == "sub" && left.size() == 1 &&
                    left[0][0] == '.')
                    left.clear();
                EXPECT_TRUE(left.empty()) << folder << ": " << testing::PrintToString(left);
            }
            fs::remove_all(dir / "sub");
            fs::remove_all(dir / "moved");
            fs::remove(dir / "out.wav");
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"pipe.wav"}));
        }
}

// A render whose output cannot replace its file when both are done (its file in progress
// removed, its name made a folder) fails and leaves the output and the state as they were, and
// nothing of its own: not the output's second name, nor the output renamed aside where the file
// system makes no hard links.
TEST(Zhost, ARenderWhoseOutputCannotBeCommittedLeavesBothFiles) {
    Folder dir;
    const Bytes sound = noiseFile(dir);
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    const Bytes oldOut(1000, 'x'), oldState(10, 's');
    struct Case {
        const char* name;
        void (*change)(const fs::path& dir);
        const char* says;
        const char* outIn; // where the old output is afterwards
    };
    const Case cases[] = {
        {"its file in progress removed",
         [](const fs::path& dir) { fs::remove(dir / fileInProgress(dir).first); },
         "No such file or directory", "out.wav"},
        {"its name made a folder",
         [](const fs::path& dir) {
             fs::rename(dir / "out.wav", dir / "moved");
             fs::create_directory(dir / "out.wav");
             writeBytes(dir / "out.wav" / "kept", Bytes(3, 'k'));
         },
         "Is a directory", "moved"},
    };
    for (const Case& c : cases) {
        for (bool links : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (links ? "" : ", no hard links"));
            writeBytes(dir / "out.wav", oldOut);
            writeBytes(dir / "state", oldState);
            Child child = start(render("pipe.wav", "out.wav", {"--save-state", "state"}), dir.path,
                                {.shim = links ? std::vector<std::string>{} : NO_LINKS});
            const int feed = feedHalf(dir / "pipe.wav", sound);
            ASSERT_GE(feed, 0);
            EXPECT_TRUE(waitForProgress(dir.path, 65536));
            c.change(dir.path);
            close(feed);
            Outcome r = finish(child);
            EXPECT_EQ(r.rc, 1) << r.err;
            EXPECT_NE(r.err.find(std::string("cannot write out.wav: ") + c.says), std::string::npos)
                << r.err;
            EXPECT_EQ(readBytes(dir / c.outIn), oldOut);
            EXPECT_EQ(readBytes(dir / "state"), oldState);
            std::vector<std::string> names{"out.wav", "pipe.wav", "state"};
            if (fs::is_directory(dir / "out.wav")) {
                EXPECT_EQ(namesIn(dir / "out.wav"), std::vector<std::string>{"kept"});
                names.insert(names.begin(), "moved");
            }
            EXPECT_EQ(dir.names(), names);
            fs::remove_all(dir / "out.wav");
            fs::remove(dir / "moved");
        }
    }
}

// Where the file system makes no hard links (FAT, exFAT), a render over an output and a state
// that are there replaces both, and leaves nothing else; also where one of them is not there.
TEST(Zhost, WithoutHardLinksTheOutputAndTheStateAreReplaced) {
    Folder dir;
    writeSound(dir / "in.wav", noise(1000), WAV16);
    const std::vector<std::string> args = render("in.wav", "out.wav", {"--save-state", "state"});
    ASSERT_EQ(zhost(args, dir.path).rc, 0);
    const std::vector<float> newOut = readSound(dir / "out.wav");
    const Bytes newState = readBytes(dir / "state");
    for (bool outBefore : {true, false}) {
        for (bool stateBefore : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "output there " << outBefore << ", state there " << stateBefore);
            fs::remove(dir / "out.wav");
            fs::remove(dir / "state");
            if (outBefore) writeBytes(dir / "out.wav", Bytes(1000, 'x'));
            if (stateBefore) writeBytes(dir / "state", Bytes(10, 's'));
            Outcome r = zhost(args, dir.path, {.shim = NO_LINKS});
            EXPECT_EQ(r.rc, 0) << r.err;
            EXPECT_EQ(readSound(dir / "out.wav"), newOut);
            EXPECT_EQ(readBytes(dir / "state"), newState);
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.wav", "out.wav", "state"}));
        }
    }
}

// On a file system that takes case as one (exFAT), two spellings are one name, which the check
// before the render misses where neither is there, or where each spelling has an inode number
// of its own (exFAT through FUSE). The commit sees it before it replaces anything: the run is
// refused, every file as it was. Names that differ by more than case are written.
TEST(Zhost, TwoSpellingsOfOneNameAreRefusedAtTheCommit) {
    Folder dir;
    writeSound(dir / "in.wav", noise(1000), WAV16);
    const Bytes in = readBytes(dir / "in.wav");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* before; // a file there before, or null
        const char* says;   // null: the run is done
    };
    const Case cases[] = {
        {"a new output and its state", render("in.wav", "X.WAV", {"--save-state", "x.wav"}),
         nullptr, "cannot write x.wav: this file system takes it as X.WAV"},
        {"the output there", render("in.wav", "X.WAV", {"--save-state", "x.wav"}), "X.WAV",
         "cannot write x.wav: this file system takes it as X.WAV"},
        {"the state there", render("in.wav", "X.WAV", {"--save-state", "x.wav"}), "x.wav",
         "cannot write x.wav: this file system takes it as X.WAV"},
        {"the state and the input", render("in.wav", "o2.wav", {"--save-state", "IN.WAV"}), nullptr,
         "cannot write IN.WAV: this file system takes it as in.wav"},
        {"names of their own", render("in.wav", "out.wav", {"--save-state", "state"}), nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) writeBytes(dir / c.before, Bytes(1000, 'x'));
        const std::vector<std::string> names = dir.names();
        Outcome r = zhost(c.args, dir.path, {.shim = {NO_LINKS[0], "ZHOST_SHIM_CASE=1"}});
        EXPECT_EQ(readBytes(dir / "in.wav"), in);
        if (!c.says) {
            EXPECT_EQ(r.rc, 0) << r.err;
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.wav", "out.wav", "state"}));
            fs::remove(dir / "out.wav");
            fs::remove(dir / "state");
            continue;
        }
        EXPECT_EQ(r.rc, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.names(), names);
        if (c.before) {
            EXPECT_EQ(readBytes(dir / c.before), Bytes(1000, 'x'));
            fs::remove(dir / c.before);
        }
    }
}

// The state saved onto the output or the input would take the place of the audio or of what
// it came from: such a run is refused before it writes anything, wherever the two paths name
// the same file (one name, a link, a hard link, another path to it, or a file not there yet).
// A state of its own, also beside a render in place, is written.
TEST(Zhost, TheStateIsRefusedOnTheOutputOrTheInput) {
    Folder dir;
    writeSound(dir / "in.wav", noise(1000), WAV16);
    writeBytes(dir / "out.wav", Bytes(1000, 'x'));
    fs::create_directory(dir / "sub");
    fs::create_symlink("out.wav", dir / "link.wav");
    fs::create_symlink("in.wav", dir / "in-link.wav");
    fs::create_symlink("new.wav", dir / "dangling.wav");
    fs::create_symlink("sub/new.wav", dir / "dangling-sub.wav");
    fs::create_hard_link(dir / "out.wav", dir / "hard.wav");
    const std::vector<std::string> names = dir.names();
    const Bytes in = readBytes(dir / "in.wav");
    auto saving = [](const char* in, const char* out, const char* state) {
        return render(in, out, {"--save-state", state});
    };
    struct Case {
        std::vector<std::string> args;
        const char* says; // null: the run is done
    };
    const Case cases[] = {
        {saving("in.wav", "out.wav", "out.wav"), "--save-state out.wav names the output out.wav"},
        {saving("in.wav", "out.wav", "link.wav"), "--save-state link.wav names the output out.wav"},
        {saving("in.wav", "link.wav", "out.wav"), "--save-state out.wav names the output link.wav"},
        {saving("in.wav", "out.wav", "hard.wav"), "--save-state hard.wav names the output out.wav"},
        {saving("in.wav", "out.wav", "sub/../out.wav"), "names the output out.wav"},
        {saving("in.wav", "new.wav", "./new.wav"),
         "--save-state ./new.wav names the output new.wav"},
        {saving("in.wav", "dangling.wav", "sub/../new.wav"), "names the output dangling.wav"},
        {saving("in.wav", "dangling-sub.wav", "sub/new.wav"),
         "--save-state sub/new.wav names the output dangling-sub.wav"},
        {saving("in.wav", "out.wav", "in.wav"), "--save-state in.wav names the input in.wav"},
        {saving("in.wav", "out.wav", "in-link.wav"), "names the input in.wav"},
        {saving("in.wav", "in.wav", "in.wav"), "names the output in.wav"},
        {saving("in.wav", "sub/out.wav", "sub/state"), nullptr},
        {saving("copy.wav", "copy.wav", "sub/state"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args[3] + " " + c.args.back());
        fs::copy_file(dir / "in.wav", dir / "copy.wav");
        Outcome r = zhost(c.args, dir.path);
        if (c.says) {
            EXPECT_EQ(r.rc, 2) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(readBytes(dir / "out.wav"), Bytes(1000, 'x'));
            EXPECT_EQ(readBytes(dir / "copy.wav"), in);
        } else {
            EXPECT_EQ(r.rc, 0) << r.err;
            EXPECT_FALSE(readBytes(dir / "sub" / "state").empty());
            EXPECT_FALSE(readSound(dir / c.args[3]).empty());
            fs::remove(dir / "sub" / "state");
            fs::remove(dir / "sub" / "out.wav");
        }
        fs::remove(dir / "copy.wav");
        EXPECT_EQ(dir.names(), names);
        EXPECT_EQ(readBytes(dir / "in.wav"), in);
        EXPECT_TRUE(fs::is_empty(dir / "sub"));
    }
}

// Onto a pipe, which cannot seek back to a header, a render or a sweep writes one whole WAV,
// its header first, and nothing more: libsndfile reads back from it the samples of the same
// run into a file, and the report goes to stderr. A state saved onto the pipe is all it
// carries. Where the header cannot be true (an input of a length not known, or one that ends
// before the frames its header claims), the run fails.
TEST(Zhost, APipeGetsOneWholeFileAndNothingElse) {
    Folder dir;
    writeSound(dir / "in.wav", noise(FRAMES), WAV16);
    writeSound(dir / "in.flac", noise(FRAMES), FLAC16);
    using Args = std::vector<std::string> (*)(const std::string& out);
    struct Case {
        const char* name;
        Args args;
        const char* report;
    };
    const Case cases[] = {
        {"render", [](const std::string& out) { return render("in.wav", out); }, "rendered"},
        {"render in odd blocks",
         [](const std::string& out) {
             return render("in.flac", out, {"--block", "333"});
         },
         "rendered"},
        {"render saving its state",
         [](const std::string& out) {
             return render("in.wav", out, {"--save-state", "state"});
         },
         "rendered"},
        {"sweep",
         [](const std::string& out) {
             return std::vector<std::string>{"sweep", out, "--seconds", "0.5"};
         },
         "wrote"},
        {"mono sweep",
         [](const std::string& out) {
             return std::vector<std::string>{"sweep",  out,     "--seconds",  "0.3",
                                             "--rate", "22050", "--channels", "1"};
         },
         "wrote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome file = zhost(c.args("file.wav"), dir.path, {.keepStdout = true});
        ASSERT_EQ(file.rc, 0) << file.err;
        EXPECT_NE(file.out.find(c.report), std::string::npos) << file.out;
        Outcome piped = zhost(c.args("/dev/stdout"), dir.path, {.keepStdout = true});
        ASSERT_EQ(piped.rc, 0) << piped.err;
        EXPECT_NE(piped.err.find(c.report), std::string::npos) << piped.err;
        const Bytes bytes(piped.out.begin(), piped.out.end());
        writeBytes(dir / "piped.wav", bytes);
        SF_INFO info{};
        SNDFILE* f = sf_open((dir / "piped.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        sf_close(f);
        EXPECT_EQ(framesAnnounced(bytes), static_cast<uint64_t>(info.frames));
        EXPECT_EQ(wavDataStart(bytes) + 4 * info.frames * info.channels, bytes.size());
        // Each field of the header as libsndfile wrote it into the file, the sizes the stream's.
        const Bytes written = readBytes(dir / "file.wav");
        EXPECT_EQ(chunkBody(bytes, "fmt ", 16).size(), 16u);
        EXPECT_EQ(chunkBody(bytes, "fmt ", 16), chunkBody(written, "fmt ", 16));
        EXPECT_EQ(framesAnnounced(bytes), framesAnnounced(written));
        EXPECT_EQ(dataSizeOf(bytes), dataSizeOf(written));
        EXPECT_EQ(riffSizeOf(bytes), bytes.size() - 8);
        const std::vector<float> samples = readSound(dir / "piped.wav");
        EXPECT_FALSE(samples.empty());
        EXPECT_EQ(hashOf(samples), hashOf(readSound(dir / "file.wav")));
    }
    // The state onto standard output, and the report kept out of it.
    Outcome state = zhost(render("in.wav", "file.wav", {"--save-state", "/dev/stdout"}), dir.path,
                          {.keepStdout = true});
    EXPECT_EQ(state.rc, 0) << state.err;
    EXPECT_EQ(Bytes(state.out.begin(), state.out.end()), readBytes(dir / "state"));
    EXPECT_NE(state.err.find("rendered"), std::string::npos) << state.err;

    const Bytes flac = readBytes(dir / "in.flac");
    writeBytes(dir / "cut.flac", Bytes(flac.begin(), flac.begin() + flac.size() / 2));
    writeBytes(dir / "unknown.flac", flacClaiming(flac, 0));
    writeBytes(dir / "claims.flac", flacClaiming(flac, FRAMES + 1));
    struct Refused {
        const char* input;
        const char* says;
        bool headerWritten;
    };
    const Refused refused[] = {
        {"unknown.flac",
         "cannot write /dev/stdout: it cannot seek back to the header, and the "
         "length is not known beforehand",
         false},
        {"cut.flac", "of the 24000 frames its header claims, which the stream's header announced",
         true},
        {"claims.flac", "ends after 24000 of the 24001 frames its header claims", true},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(zhost(render(c.input, "file.wav"), dir.path).rc, 0);
        Outcome r = zhost(render(c.input, "/dev/stdout"), dir.path, {.keepStdout = true});
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out.empty(), !c.headerWritten);
    }
}

// A name of a descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N, a link to one, a folder
// through one) means the descriptor the caller gave. One the caller did not give, which would
// be a file zhost opened itself (the input, with standard output closed), one given for reading
// only, and one that is the input's own file are refused, and every file stays as it was.
TEST(Zhost, ADescriptorTheCallerDidNotGiveIsRefused) {
    Folder dir;
    writeSound(dir / "in.wav", noise(1000), WAV16);
    const Bytes in = readBytes(dir / "in.wav");
    writeBytes(dir / "copy.wav", in);
    writeBytes(dir / "out.wav", Bytes(1000, 'x'));
    writeBytes(dir / "state", Bytes(10, 's'));
    fs::create_directory(dir / "sub");
    fs::create_symlink("/dev/fd/3", dir / "fd3.wav");
    const std::vector<std::string> names = dir.names();
    // The whole input waiting in a pipe, as cat would feed it.
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    ASSERT_EQ(write(feed[1], in.data(), in.size()), static_cast<ssize_t>(in.size()));
    close(feed[1]);
    const int readWrite = open((dir / "copy.wav").c_str(), O_RDWR);
    const int readOnly = open((dir / "copy.wav").c_str(), O_RDONLY);
    ASSERT_TRUE(readWrite >= 0 && readOnly >= 0);
    const char* const BAD = "Bad file descriptor";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Conditions cond;
        int rc;
        const char* says; // in stderr, where it is open
    };
    const Case cases[] = {
        {"a sweep onto a closed standard output",
         {"sweep", "/dev/stdout", "--seconds", "0.1"},
         {.closed = {1}},
         1,
         BAD},
        {"standard output closed",
         render("in.wav", "/dev/stdout"),
         {.closed = {1}},
         1,
         "cannot write /dev/stdout: Bad file descriptor"},
        {"standard output and error closed",
         render("in.wav", "/dev/stdout"),
         {.closed = {1, 2}},
         1,
         ""},
        {"the state onto a closed standard output",
         render("in.wav", "out.wav", {"--save-state", "/dev/stdout"}),
         {.closed = {1}},
         1,
         BAD},
        {"a descriptor not given", render("in.wav", "/dev/fd/3"), {.closed = {3}}, 1, BAD},
        {"through /proc", render("in.wav", "/proc/self/fd/3"), {.closed = {3}}, 1, BAD},
        {"through a link", render("in.wav", "fd3.wav"), {.closed = {3}}, 1, BAD},
        // Zhost's own handle on the output's folder, as it happens.
        {"a folder through a descriptor not given",
         render("in.wav", "sub/out.wav", {"--save-state", "/dev/fd/4/state"}),
         {.closed = {3, 4}},
         1,
         "cannot write /dev/fd/4/state"},
        {"a piped input onto a closed standard output",
         render("/dev/stdin", "/dev/stdout"),
         {.given = {{0, feed[0]}}, .closed = {1}},
         1,
         BAD},
        {"an input not given",
         render("/dev/stdin", "out.wav"),
         {.closed = {0}},
         1,
         "cannot read /dev/stdin: Bad file descriptor"},
        {"a state to load not given",
         render("in.wav", "out.wav", {"--load-state", "/dev/fd/3"}),
         {.closed = {3}},
         1,
         "cannot read /dev/fd/3: Bad file descriptor"},
        {"a descriptor for reading",
         render("in.wav", "/dev/stdin"),
         {.given = {{0, readOnly}}},
         1,
         "cannot write /dev/stdin: Bad file descriptor"},
        {"the input's own file",
         render("copy.wav", "/dev/stdout"),
         {.given = {{1, readWrite}}},
         2,
         "the output /dev/stdout is the input copy.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = zhost(c.args, dir.path, c.cond);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.names(), names);
        EXPECT_TRUE(fs::is_empty(dir / "sub"));
        EXPECT_EQ(readBytes(dir / "in.wav"), in);
        EXPECT_EQ(readBytes(dir / "copy.wav"), in);
        EXPECT_EQ(readBytes(dir / "out.wav"), Bytes(1000, 'x'));
        EXPECT_EQ(readBytes(dir / "state"), Bytes(10, 's'));
    }
    for (int fd : {feed[0], readWrite, readOnly}) close(fd);
}

// A descriptor the caller gave is written itself, where it stands, and nothing else is: a file
// that a shell opened (no file takes its name's place), one opened to append, after what it
// holds, and a deleted one, each with the samples that a file's render has, and a socket.
TEST(Zhost, ADescriptorTheCallerGaveIsWrittenItself) {
    Folder dir;
    writeSound(dir / "in.wav", noise(FRAMES), WAV16);
    ASSERT_EQ(zhost(render("in.wav", "ref.wav"), dir.path).rc, 0);
    const std::vector<float> ref = readSound(dir / "ref.wav");
    enum Kind { OPENED, APPENDED, DELETED, SOCKET };
    struct Case {
        const char* name;
        std::string path; // the output, naming descriptor 1 or 3
        Kind kind;
    };
    const Case cases[] = {
        {"standard output onto a file", "/dev/stdout", OPENED},
        {"descriptor 3 onto a file", "/dev/fd/3", OPENED},
        {"standard output appending to a file", "/dev/stdout", APPENDED},
        {"standard output onto a deleted file", "/proc/self/fd/1", DELETED},
        {"standard output onto a socket", "/dev/stdout", SOCKET},
    };
    const fs::path given = dir / "given.wav";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2] = {-1, -1};
        const Bytes before = c.kind == APPENDED ? Bytes{'h', 'i'} : Bytes();
        if (c.kind == SOCKET) {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        } else {
            writeBytes(given, before);
            ends[1] = open(given.c_str(), c.kind == APPENDED ? O_WRONLY | O_APPEND : O_RDWR);
            ends[0] = open(given.c_str(), O_RDONLY);
            if (c.kind == DELETED) fs::remove(given);
        }
        ASSERT_TRUE(ends[0] >= 0 && ends[1] >= 0);
        struct stat st {};
        fstat(ends[1], &st);
        Child child = start(render("in.wav", c.path), dir.path,
                            {.given = {{c.path == "/dev/fd/3" ? 3 : 1, ends[1]}}});
        close(ends[1]);
        const std::string got = c.kind == SOCKET ? readAll(ends[0]) : "";
        Outcome r = finish(child);
        EXPECT_EQ(r.rc, 0) << r.err;
        Bytes bytes(got.begin(), got.end());
        if (c.kind != SOCKET) {
            bytes = Bytes(static_cast<size_t>(lseek(ends[0], 0, SEEK_END)));
            EXPECT_EQ(pread(ends[0], bytes.data(), bytes.size(), 0),
                      static_cast<ssize_t>(bytes.size()));
            close(ends[0]);
        }
        ASSERT_GE(bytes.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), bytes.begin()));
        writeBytes(dir / "read.wav", Bytes(bytes.begin() + before.size(), bytes.end()));
        EXPECT_EQ(readSound(dir / "read.wav"), ref);
        fs::remove(dir / "read.wav");
        std::vector<std::string> names{"in.wav", "ref.wav"};
        if (c.kind == OPENED || c.kind == APPENDED) {
            names.insert(names.begin(), "given.wav");
            struct stat now {};
            stat(given.c_str(), &now);
            EXPECT_EQ(now.st_ino, st.st_ino);
        }
        EXPECT_EQ(dir.names(), names);
        fs::remove(given);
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
    Outcome r =
        zhost({"sweep", "/dev/null", "--seconds", "600"}, dir.path, {.addressBytes = 64 << 20});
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
        int rc; // 2: malformed, or no such parameter
    };
    const Case cases[] = {
        {"8=-3", 0},         {"8=+3", 0},          {"0=1.5", 0},   {"6=2.5e3", 0},
        {"8=.5", 0},         {"4294967304=24", 2}, {"8= 5", 2},    {"8=0x10", 2},
        {"8=nan", 2},        {"8=inf", 2},         {"8=1e999", 2}, {" 8=5", 2},
        {"+8=5", 2},         {"-1=5", 2},          {"8=5 ", 2},    {"8=", 2},
        {"=5", 2},           {"8=+-5", 2},         {"8=5,5", 2},   {"9=0", 2},
        {"4294967295=0", 2},
    };
    for (const Case& c : cases) {
        Outcome r = zhost(render("in.wav", "out.wav", {"--set", c.set}), dir.path);
        EXPECT_EQ(r.rc, c.rc) << c.set << r.err;
        if (c.rc) {
            EXPECT_NE(r.err.find("zhost: --set wants"), std::string::npos) << c.set << r.err;
        }
    }
}

// --block, sweep's and gui's numbers are whole decimal texts in their ranges; the option that
// is not is named.
TEST(Zhost, OptionsAreReadStrictlyAndTheWrongOneNamed) {
    Folder dir;
    writeSound(dir / "in.wav", noise(1000), WAV16);
    auto block = [](const char* n) { return render("in.wav", "/dev/null", {"--block", n}); };
    auto sweep = [](const char* option, const char* value) {
        return std::vector<std::string>{"sweep", "/dev/null", "--seconds", "0.01", option, value};
    };
    // Refused before the editor's window is opened, so without a display.
    auto gui = [](const char* option, const char* value) {
        return std::vector<std::string>{"gui", MODULE, option, value};
    };
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* says;
    };
    const Case cases[] = {
        {block("1048576"), 0, ""},
        {block("1"), 0, ""},
        {block("1048577"), 2, "--block wants a size from 1 to 1048576, got 1048577"},
        {block("0"), 2, "--block wants"},
        {block("1e3"), 2, "--block wants"},
        {block("512 "), 2, "--block wants"},
        {block(" 512"), 2, "--block wants"},
        {block("+512"), 2, "--block wants"},
        {block("0x200"), 2, "--block wants"},
        {block("4294967808"), 2, "--block wants"},
        {sweep("--seconds", "0.02"), 0, ""},
        {sweep("--seconds", "1abc"), 2, "--seconds wants a length above 0 up to 3600, got 1abc"},
        {sweep("--seconds", " 1"), 2, "--seconds wants"},
        {sweep("--seconds", "0"), 2, "--seconds wants"},
        {sweep("--seconds", "3600.001"), 2, "--seconds wants"},
        {sweep("--seconds", "nan"), 2, "--seconds wants"},
        // At least one frame at the rate, wherever --rate is given.
        {sweep("--seconds", "0.00001"), 2,
         "--seconds wants at least one frame, 1/48000 s, got 0.00001"},
        {{"sweep", "/dev/null", "--rate", "1000", "--seconds", "0.001"}, 0, ""},
        {{"sweep", "/dev/null", "--seconds", "0.0009", "--rate", "1000"},
         2,
         "--seconds wants at least one frame, 1/1000 s, got 0.0009"},
        {sweep("--rate", "1e4"), 0, ""},
        {sweep("--rate", "44100abc"), 2,
         "--rate wants a whole rate from 1000 to 768000, got 44100abc"},
        {sweep("--rate", "44100.5"), 2, "--rate wants"},
        {sweep("--rate", "999"), 2, "--rate wants"},
        {sweep("--rate", "768000.5"), 2, "--rate wants"},
        {sweep("--channels", "1"), 0, ""},
        {sweep("--channels", "2x"), 2, "--channels wants 1 or 2, got 2x"},
        {sweep("--channels", "3"), 2, "--channels wants"},
        {sweep("--level", "1"), 2, "unknown or incomplete option --level"},
        {{"sweep", "/dev/null", "--seconds"}, 2, "unknown or incomplete option --seconds"},
        {gui("--size", " +5x5"), 2, "--size wants WxH, got  +5x5"},
        {gui("--size", "+700x368"), 2, "--size wants"},
        {gui("--size", "700x+368"), 2, "--size wants"},
        {gui("--size", "700 x368"), 2, "--size wants"},
        {gui("--size", "700x368 "), 2, "--size wants"},
        {gui("--size", "700x"), 2, "--size wants"},
        {gui("--size", "700X368X1"), 2, "--size wants"},
        {gui("--size", "0x368"), 2, "--size wants"},
        {gui("--size", "8193x368"), 2, "--size wants"},
        {gui("--size", "700x8193"), 2, "--size wants"},
        {gui("--ticks", " 5"), 2, "--ticks wants a count from 1 to 100000, got  5"},
        {gui("--ticks", "+5"), 2, "--ticks wants"},
        {gui("--ticks", "5x"), 2, "--ticks wants"},
        {gui("--ticks", "0"), 2, "--ticks wants"},
        {gui("--ticks", "100001"), 2, "--ticks wants"},
        {gui("--set", "99=1"), 2, "--set wants the id of a parameter of the plug-in, got 99"},
        {render("in.wav", "/dev/null", {"--set", "99=1"}), 2,
         "--set wants the id of a parameter of the plug-in, got 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
        Outcome r = zhost(c.args, dir.path);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// zhost without a command gives every command with the options it takes, in the line that
// the command's own usage message gives.
TEST(Zhost, TheUsageGivesEveryCommandWithItsOptions) {
    Folder dir;
    Outcome all = zhost({}, dir.path);
    EXPECT_EQ(all.rc, 2);
    for (const char* command : {"info", "render", "sweep", "gui"}) {
        SCOPED_TRACE(command);
        Outcome own = zhost({command}, dir.path);
        EXPECT_EQ(own.rc, 2);
        const std::string usage = "usage: ";
        ASSERT_EQ(own.err.rfind(usage, 0), 0u) << own.err;
        const std::string line = own.err.substr(0, own.err.find('\n') + 1).substr(usage.size());
        EXPECT_NE(all.err.find("  " + line), std::string::npos) << line << all.err;
    }
    EXPECT_NE(all.err.find("  zhost gui PLUGIN.clap [--set ID=VALUE ...] [--size WxH] "
                           "[--screenshot FILE.png [--ticks N]]\n"),
              std::string::npos)
        << all.err;
}

// Past the frames that the sizes of a WAV header count, a render or a sweep is written as RF64;
// up to them, and so every ordinary file, as a plain WAV, "RIFF" ... "WAVE". The choice rests
// on the frames and channels the file is to have: a sweep's, and for a render those its input's
// header claims, which the cases here make large without the gigabytes.
TEST(Zhost, OutputsPastTheWavLimitAreRf64) {
    // (2^32 - 1 - 4096) / 8 and / 4: the most float frames in stereo and mono.
    constexpr uint64_t STEREO = 536870399, MONO = 1073740799;
    EXPECT_EQ(zh::wavFrameLimit(2), STEREO);
    EXPECT_EQ(zh::wavFrameLimit(1), MONO);
    Folder dir;
    writeSound(dir / "in.flac", noise(FRAMES), FLAC16);
    const Bytes flac = readBytes(dir / "in.flac");
    struct Case {
        int channels;
        uint64_t frames;
        bool rf64;
    };
    const Case cases[] = {
        {2, 1, false},          {2, STEREO, false},  {2, STEREO + 1, true},
        {1, MONO, false},       {1, MONO + 1, true}, {2, (uint64_t(1) << 36) - 1, true},
        {1, STEREO + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames of " << c.channels);
        EXPECT_EQ(zh::needsRf64(c.frames, c.channels), c.rf64);
        const std::string riff = c.rf64 ? "RF64" : "RIFF";
        if (c.channels == 2) {
            writeBytes(dir / "claims.flac", flacClaiming(flac, c.frames));
            ASSERT_EQ(zhost(render("claims.flac", "out.wav"), dir.path).rc, 0);
            const Bytes out = readBytes(dir / "out.wav");
            EXPECT_EQ(std::string(out.begin(), out.begin() + 4), riff);
            EXPECT_EQ(readSound(dir / "out.wav").size(), 2 * std::min<uint64_t>(c.frames, FRAMES));
            fs::remove(dir / "out.wav");
        }
        // The sweep's header, read while its samples are written, then stopped.
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.17g", (c.frames + 0.5) / 768000);
        if (c.frames < 1000000 || c.frames > 3600 * 768000ull) continue;
        Child child = start({"sweep", "out.wav", "--seconds", seconds, "--rate", "768000",
                             "--channels", std::to_string(c.channels)},
                            dir.path, {.fileBytes = 1 << 30});
        EXPECT_TRUE(waitForProgress(dir.path, 4096));
        Bytes head(4096);
        std::ifstream(dir / fileInProgress(dir.path).first, std::ios::binary)
            .read(head.data(), 4096);
        kill(child.pid, SIGTERM);
        EXPECT_EQ(finish(child).rc, 128 + SIGTERM);
        EXPECT_EQ(std::string(head.begin(), head.begin() + 4), riff);
        EXPECT_EQ(std::string(head.begin() + 8, head.begin() + 12), "WAVE");
        // Onto a pipe, the one header comes first, for all the frames, and libsndfile takes it.
        Child piped = start({"sweep", "/dev/stdout", "--seconds", seconds, "--rate", "768000",
                             "--channels", std::to_string(c.channels)},
                            dir.path, {.keepStdout = true});
        Bytes pipeHead(4096);
        const bool read = readExactly(piped.out, pipeHead);
        kill(piped.pid, SIGTERM);
        EXPECT_EQ(finish(piped).rc, 128 + SIGTERM);
        ASSERT_TRUE(read);
        EXPECT_EQ(std::string(pipeHead.begin(), pipeHead.begin() + 4), riff);
        EXPECT_EQ(framesAnnounced(pipeHead), c.frames);
        // The sizes are those of the whole stream, the format's fields those of the file but
        // for its tag: float, where libsndfile's RF64 has the extensible format's.
        const uint64_t dataBytes = 4 * c.channels * c.frames;
        EXPECT_EQ(dataSizeOf(pipeHead), dataBytes);
        EXPECT_EQ(riffSizeOf(pipeHead), wavDataStart(pipeHead) + dataBytes - 8);
        const Bytes format = chunkBody(pipeHead, "fmt ", 16),
                    fileFormat = chunkBody(head, "fmt ", 16);
        ASSERT_EQ(format.size(), 16u);
        ASSERT_EQ(fileFormat.size(), 16u);
        EXPECT_EQ(fieldAt(format, 0, 2), 3u);
        EXPECT_EQ(Bytes(format.begin() + 2, format.end()),
                  Bytes(fileFormat.begin() + 2, fileFormat.end()));
        writeBytes(dir / "head.wav", pipeHead);
        SF_INFO info{};
        SNDFILE* f = sf_open((dir / "head.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format, (c.rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_FLOAT);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, 768000);
        sf_close(f);
        fs::remove(dir / "head.wav");
    }
    const std::vector<std::vector<std::string>> ordinary = {
        render("in.flac", "out.wav"), {"sweep", "out.wav", "--seconds", "0.1"}};
    for (const auto& args : ordinary) {
        ASSERT_EQ(zhost(args, dir.path).rc, 0);
        const Bytes out = readBytes(dir / "out.wav");
        EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF") << args[0];
        EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 12), "WAVE") << args[0];
    }
}

// What an output takes: the frames a plain WAV file's sizes count, any number in RF64, on a
// stream the frames its header announced. A render stops before the block that would take
// the output past that: an input of exactly so many frames is rendered whole, one frame more
// is refused. (libsndfile reads no file past its header's claim, and a file past 4 GB is for
// the benchmarks: the loop is tried here over a smaller room.)
TEST(Zhost, ARenderStopsAtTheRoomOfItsOutput) {
    constexpr uint64_t STEREO = 536870399, MONO = 1073740799;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string stream = "/dev/fd/" + std::to_string(fds[1]);
    struct Room {
        std::string path;
        int channels;
        uint64_t frames;
        sf_count_t room;
    };
    const Room rooms[] = {
        {"/dev/null", 2, 1000, STEREO},
        {"/dev/null", 2, STEREO, STEREO},
        {"/dev/null", 2, STEREO + 1, SF_COUNT_MAX},
        {"/dev/null", 1, 1000, MONO},
        {"/dev/null", 2, zh::UNKNOWN_LENGTH, SF_COUNT_MAX},
        {stream, 2, 1000, 1000},
        {stream, 1, STEREO + 1, STEREO + 1},
    };
    for (const Room& c : rooms) {
        SCOPED_TRACE(testing::Message() << c.path << ": " << c.frames << " of " << c.channels);
        zh::OutputFile out;
        zh::WavWriter w;
        std::string err;
        ASSERT_TRUE(zh::openOutput(out, c.path, err)) << err;
        ASSERT_TRUE(zh::openWav(w, out, 48000, c.channels, c.frames, err)) << err;
        EXPECT_EQ(w.stream, c.path == stream);
        EXPECT_EQ(zh::roomOf(w), c.room);
    }
    close(fds[0]);
    close(fds[1]);

    Folder dir;
    writeSound(dir / "in.wav", noise(FRAMES), WAV16);
    zh::Loaded plug;
    std::string err;
    ASSERT_TRUE(zh::openPlugin(plug, MODULE, err)) << err;
    ASSERT_TRUE(zh::activate(plug.inst, 48000, 1, 512) && zh::start(plug.inst));
    struct Case {
        uint32_t block;
        sf_count_t room, rendered;
    };
    const Case cases[] = {
        {512, FRAMES, FRAMES},   {512, FRAMES - 1, zh::PAST_ROOM},
        {333, FRAMES, FRAMES},   {333, FRAMES - 1, zh::PAST_ROOM},
        {512, 0, zh::PAST_ROOM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << " in blocks of " << c.block);
        SF_INFO info{};
        zh::SoundFile src{sf_open((dir / "in.wav").c_str(), SFM_READ, &info)};
        ASSERT_NE(src.sf, nullptr);
        zh::OutputFile out;
        zh::WavWriter dst;
        ASSERT_TRUE(zh::openOutput(out, "/dev/null", err) &&
                    zh::openWav(dst, out, 48000, 2, FRAMES, err))
            << err;
        zh::BlockRun run;
        run.block = c.block;
        run.claimed = info.frames;
        run.room = c.room;
        EXPECT_EQ(zh::renderBlocks(plug.inst, src.sf, dst, run, zh::InEvents{}), c.rendered);
    }
}

// A chain of folders inside dir, made and removed through handles, so that a path in it can
// be as long as a path may be whatever dir's own path is.
struct DeepFolder {
    std::vector<int> fds; // dir, then each folder of the chain
    std::vector<std::string> names;
    std::string path; // relative to dir, with a closing slash
    DeepFolder(const fs::path& dir, int depth, size_t width) {
        fds.push_back(open(dir.c_str(), O_RDONLY | O_DIRECTORY));
        for (int k = 0; k < depth; ++k) {
            names.push_back(std::string(width, static_cast<char>('a' + k % 26)));
            mkdirat(fds.back(), names.back().c_str(), 0700);
            fds.push_back(openat(fds.back(), names.back().c_str(), O_RDONLY | O_DIRECTORY));
            path += names.back() + "/";
        }
    }
    // The names in the deepest folder, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> n;
        DIR* d = fdopendir(dup(fds.back()));
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) n.push_back(e->d_name);
        closedir(d);
        std::sort(n.begin(), n.end());
        return n;
    }
    ~DeepFolder() {
        for (const std::string& f : files()) unlinkat(fds.back(), f.c_str(), 0);
        for (size_t k = names.size(); k > 0; --k) {
            close(fds[k]);
            unlinkat(fds[k - 1], names[k - 1].c_str(), AT_REMOVEDIR);
        }
        close(fds[0]);
    }
};

// A path as long as one may be (PATH_MAX - 1) and a name as long as one may be (NAME_MAX) are
// written, though the temporary file's path or name would be longer; a path of PATH_MAX is
// refused, as the system refuses it, and nothing is left.
TEST(Zhost, TheLongestPathsAndNamesAreWritten) {
    Folder dir;
    writeSound(dir / "in.wav", noise(1000), WAV16);
    DeepFolder deep(dir.path, 20, 200);
    ASSERT_EQ(deep.path.size(), 20u * 201);
    const std::string longest = deep.path + std::string(PATH_MAX - 1 - deep.path.size(), 'o');
    const std::string over = deep.path + std::string(PATH_MAX - deep.path.size(), 'p');
    const std::string name(NAME_MAX, 'n');
    struct Case {
        std::string path;
        int rc;
        const char* says;
        std::vector<std::string> more = {};
    };
    const Case cases[] = {
        {longest, 0, ""},
        {over, 1, "File name too long"},
        {name, 0, ""},
        // Over the file just written, which is kept aside under a name of its own meanwhile.
        {name, 0, "", {"--save-state", "state"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        Outcome r = zhost(render("in.wav", c.path, c.more), dir.path);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(deep.files(), std::vector<std::string>{longest.substr(deep.path.size())});
    EXPECT_EQ(dir.names(), (std::vector<std::string>{deep.names[0], "in.wav", name, "state"}));
}

// A screenshot is an output as a render's: written whole, then it replaces its file, or the old
// file stays (a full disk, a file size limit, a missing folder). Onto a pipe it is the picture
// alone, and the summary goes to stderr. (Its window is on the display: the test runs apart
// from the others, one test on the display at a time.)
TEST(ZhostScreenshot, IsWrittenWholeOrNotAtAll) {
    Folder dir;
    auto shot = [](const std::string& path) {
        return std::vector<std::string>{"gui", MODULE, "--screenshot", path, "--ticks", "3"};
    };
    // A PNG of the editor's size from its signature to the end of its last chunk.
    auto wholePicture = [](const Bytes& png) {
        const std::string s(png.begin(), png.end());
        return s.size() > 100000 &&
               s.compare(0, 24,
                         std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x05\x78\0\0\x02\xdf",
                                     24)) == 0 &&
               s.compare(s.size() - 12, 12, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)) == 0;
    };
    const Outcome file = zhost(shot("shot.png"), dir.path, {.keepStdout = true});
    ASSERT_EQ(file.rc, 0) << file.err;
    EXPECT_EQ(file.out, "wrote shot.png (1400 x 735)\n");
    EXPECT_TRUE(wholePicture(readBytes(dir / "shot.png")));
    const Outcome piped = zhost(shot("/dev/stdout"), dir.path, {.keepStdout = true});
    ASSERT_EQ(piped.rc, 0) << piped.err;
    EXPECT_TRUE(wholePicture(Bytes(piped.out.begin(), piped.out.end())));
    EXPECT_NE(piped.err.find("wrote /dev/stdout (1400 x 735)\n"), std::string::npos) << piped.err;

    writeBytes(dir / "old.png", Bytes(1000, 'x'));
    const std::vector<std::string> names = dir.names();
    struct Case {
        const char* name;
        const char* path;
        Conditions cond;
        int rc;
        const char* says;
    };
    const Case cases[] = {
        {"a full disk", "old.png", {.fileBytes = 4096}, 1, "cannot write old.png: File too large"},
        {"the file size limit",
         "old.png",
         {.fileBytes = 4096, .fileSizeFatal = true},
         128 + SIGXFSZ,
         ""},
        {"a full device", "/dev/full", {}, 1, "cannot write /dev/full: No space left on device"},
        {"a missing folder", "none/shot.png", {}, 1, "cannot write none/shot.png: No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = zhost(shot(c.path), dir.path, c.cond);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.names(), names);
        EXPECT_EQ(readBytes(dir / "old.png"), Bytes(1000, 'x'));
    }
}

// The cleanup takes over a fatal signal only at its default: one the process ignores (as under
// nohup) or handles itself stays so, and the temporary file stays for its owner to handle.
TEST(StopCleanup, LeavesIgnoredAndHandledSignalsAlone) {
    Folder dir;
    for (int sig : fatalSignals()) {
        for (bool ignored : {true, false}) {
            SCOPED_TRACE(testing::Message() << strsignal(sig) << (ignored ? " ignored" : ""));
            const pid_t pid = fork();
            if (pid == 0) {
                static volatile sig_atomic_t handled = 0;
                struct sigaction act {};
                act.sa_handler = ignored ? SIG_IGN : [](int) { handled = 1; };
                sigaction(sig, &act, nullptr);
                const int folder = open(dir.path.c_str(), O_PATH | O_DIRECTORY);
                char name[] = ".temp.XXXXXX";
                int slot = -1;
                const bool made = zh::makeListedTemp(folder, name, slot) >= 0;
                struct sigaction now {};
                sigaction(sig, nullptr, &now);
                raise(sig);
                const bool kept = faccessat(folder, name, F_OK, 0) == 0;
                unlinkat(folder, name, 0);
                _exit(made && now.sa_handler == act.sa_handler && kept && (ignored || handled) ? 0
                                                                                               : 1);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
    EXPECT_TRUE(dir.names().empty());
}

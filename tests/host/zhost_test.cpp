// The zhost program as a user runs it on the built module: what it renders from whole, cut
// and lying files, what a full disk leaves behind, and how it takes its options.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    int rc = -1;
    std::string err; // what it wrote to stderr
};

// Runs zhost with args in the folder dir. maxFileBytes > 0 limits every file it writes to
// that size, as a nearly full disk does.
Outcome zhost(const std::vector<std::string>& args, const fs::path& dir, rlim_t maxFileBytes = 0) {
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
        if (maxFileBytes) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{maxFileBytes, maxFileBytes};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        std::vector<char*> argv{const_cast<char*>(ZHOST_BIN)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZHOST_BIN, argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Outcome r;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) r.err.append(buf, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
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
        Outcome r = zhost(c.args, dir.path, c.maxFileBytes);
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.names(), names);
        EXPECT_EQ(readBytes(dir / "in.wav"), in);
        EXPECT_EQ(readBytes(dir / "old.wav"), Bytes(1000, 'x'));
        EXPECT_EQ(readBytes(dir / "old.state"), (Bytes{'8', '=', '5', '\n'}));
    }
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

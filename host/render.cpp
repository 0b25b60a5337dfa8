// zhost render: a sound file through the plug-in in host-sized blocks, streamed from the
// input to the output so that memory does not grow with the file's length.
#include "host/cli.h"
#include "host/commands.h"
#include "host/output_file.h"
#include "host/render_blocks.h"
#include "host/wav_output.h"
#include "product/limits.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string plugin, input, output, loadState, saveState;
    zh::ParamSets sets;
    uint32_t block = 512;
};

// Options may come anywhere among the three positional arguments, which are plugin, input and
// output in that order; an option given last with no value falls to the "--" branch and is
// refused, as is any count of positionals but three.
bool parse(int argc, char** argv, Options& o) {
    std::vector<std::string> pos;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--set" && more) {
            if (!zh::addSet(argv[++i], o.sets)) return false;
        } else if (a == "--block" && more) {
            uint64_t n = 0;
            if (!zh::parseCount(argv[++i], 1, MAX_BLOCK, n)) {
                std::fprintf(stderr, "zhost: --block wants a size from 1 to %u, got %s\n",
                             MAX_BLOCK, argv[i]);
                return false;
            }
            o.block = static_cast<uint32_t>(n);
        } else if (a == "--load-state" && more) {
            o.loadState = argv[++i];
        } else if (a == "--save-state" && more) {
            o.saveState = argv[++i];
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "zhost: unknown or incomplete option %s\n", a.c_str());
            return false;
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 3) return false;
    o.plugin = pos[0];
    o.input = pos[1];
    o.output = pos[2];
    return true;
}

std::string cannotRead(const std::string& path, int error) {
    return "cannot read " + path + ": " + std::strerror(error);
}

// Reads one byte more than the plug-in takes, to tell that a file is longer.
bool readState(const std::string& path, std::vector<uint8_t>& bytes, std::string& err) {
    if (zh::namesUngivenDescriptor(path)) {
        err = cannotRead(path, EBADF);
        return false;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = cannotRead(path, errno);
        return false;
    }
    // With a MAX_STATE of 100, a 100-byte file ends at got 100 and passes; a 150-byte file stops
    // at got 101 and is refused below without the rest being read.
    bytes.resize(MAX_STATE + 1);
    size_t got = 0;
    int error = 0;
    while (got < bytes.size()) {
        ssize_t r = read(fd, bytes.data() + got, bytes.size() - got);
        // Interrupted reads are retried; an error or end of file (0) ends the loop, and the error
        // is kept to report after the descriptor is closed.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) error = errno;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    close(fd);
    bytes.resize(got);
    if (error) {
        err = cannotRead(path, error);
        return false;
    }
    if (got > MAX_STATE) {
        err = path + " is longer than the " + std::to_string(MAX_STATE) + " bytes of a state";
        return false;
    }
    return true;
}

// Mono or stereo, both ports alike; a plug-in without the extension keeps its own layout.
bool configurePorts(const zh::Instance& in, uint32_t channels) {
    if (!in.cap) return true;
    // One request for the input port and one for the output, each for port 0 with the file's
    // channel count.
    clap_audio_port_configuration_request req[2] = {
        {true, 0, channels, channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO, nullptr},
        {false, 0, channels, channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO, nullptr}};
    return in.cap->apply_configuration(in.plugin, req, 2);
}

} // namespace

const char* const RENDER_USAGE = "zhost render PLUGIN.clap IN.wav OUT.wav [--set ID=VALUE ...] "
                                 "[--block N] [--load-state FILE] [--save-state FILE]\n";

int runRender(int argc, char** argv) {
    using zh::fail;
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: %s", RENDER_USAGE);
        return 2;
    }
    // Either would be lost: the state written over the audio, or over what it came from.
    for (const auto& [path, role] : {std::pair{o.output, "output"}, {o.input, "input"}}) {
        if (!o.saveState.empty() && zh::namesSameFile(o.saveState, path)) {
            std::fprintf(stderr,
                         "zhost: --save-state %s names the %s %s; give each a file of its own\n",
                         o.saveState.c_str(), role, path.c_str());
            return 2;
        }
    }
    // Written through the caller's descriptor itself, an output would overwrite the input as
    // it is read; a file's name has it replaced whole instead.
    if (zh::namesDescriptor(o.output) && zh::namesSameFile(o.output, o.input)) {
        std::fprintf(
            stderr,
            "zhost: the output %s is the input %s; name the file to render it onto itself\n",
            o.output.c_str(), o.input.c_str());
        return 2;
    }
    // Refused before sf_open opens it, as readState refuses such a state path.
    if (zh::namesUngivenDescriptor(o.input)) return fail(cannotRead(o.input, EBADF));
    SF_INFO info{};
    zh::SoundFile src{sf_open(o.input.c_str(), SFM_READ, &info)};
    if (!src.sf) return fail("cannot read " + o.input + ": " + sf_strerror(nullptr));
    if (info.channels < 1 || info.channels > 2)
        return fail(o.input + " has " + std::to_string(info.channels) +
                    " channels; only mono and stereo are supported");
    uint32_t channels = static_cast<uint32_t>(info.channels);

    zh::Loaded s;
    std::string err;
    if (!zh::openPlugin(s, o.plugin, err)) return fail(err);
    zh::Instance& in = s.inst;
    // The state is loaded before the --set values are checked and applied, and those go as events
    // with the first block, so they land on top of the loaded state.
    if (!o.loadState.empty()) {
        std::vector<uint8_t> bytes;
        if (!readState(o.loadState, bytes, err)) return fail(err);
        if (!zh::loadState(in, bytes)) return fail("the plug-in refused the state " + o.loadState);
    }
    // Ends with 2, the code the usage errors above return, rather than through fail.
    if (!zh::setsNameParams(in, o.sets)) return 2;
    if (!configurePorts(in, channels)) return fail("the plug-in refused the channel layout");
    if (!zh::activate(in, info.samplerate, 1, o.block)) return fail("activation failed");
    if (!zh::start(in)) return fail("start of processing failed");

    // Opened only once the plug-in runs, so an earlier failure makes no temporary file; on any
    // return before the commit their destructors remove the temporaries.
    zh::OutputFile out, state;
    if (!zh::openOutput(out, o.output, err)) return fail(err);
    if (!o.saveState.empty() && !zh::openOutput(state, o.saveState, err)) return fail(err);
    auto cannotWrite = [&](const std::string& why) { return fail(zh::writeFailure(out, why)); };
    // A header that claims no length gets an RF64 file, as one that claims more than a WAV
    // file holds; a stream, whose header comes first, cannot take it.
    const bool known = info.frames >= 0 && info.frames != SF_COUNT_MAX;
    zh::WavWriter dst;
    if (!zh::openWav(dst, out, info.samplerate, info.channels,
                     known ? static_cast<uint64_t>(info.frames) : zh::UNKNOWN_LENGTH, err))
        return fail(err);

    zh::InEvents events;
    // Each --set becomes one parameter event, passed with the first block only.
    for (auto& [id, value] : o.sets) events.paramValue(id, value);
    zh::BlockRun run;
    run.channels = channels;
    run.block = o.block;
    // claimed only scales the progress shown; room, taken from the writer, is what ends a run
    // early.
    run.claimed = info.frames;
    run.room = zh::roomOf(dst);
    // Progress is shown only for a known length over five seconds: at 48000 Hz, more than 240000
    // frames.
    run.progress = known && info.frames > 5 * static_cast<sf_count_t>(info.samplerate);
    auto t0 = std::chrono::steady_clock::now();
    sf_count_t frames = zh::renderBlocks(in, src.sf, dst, run, events);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The plug-in is stopped and deactivated before any failure is reported, whichever way the
    // loop ended.
    zh::stop(in);
    zh::deactivate(in);
    if (frames == zh::WRITE_FAILED) return cannotWrite(sf_strerror(dst.file.sf));
    if (frames == zh::PAST_ROOM)
        return cannotWrite("the input holds more than the " + std::to_string(info.frames) +
                           " frames its header claims" +
                           (dst.stream ? "" : ", past what a WAV file holds"));
    // Read before src.close clears src.sf; a read error is reported only after the commit, as the
    // frames rendered up to it are still written.
    const bool readFailed = sf_error(src.sf) != 0;
    const std::string readError = sf_strerror(src.sf);
    src.close();
    // An empty input fails here, after the loop, so the output's temporary goes and its target
    // stays as it was.
    if (frames == 0)
        return fail(o.input + " holds no audio frames" +
                    (info.frames > 0 ? "; its header claims " + std::to_string(info.frames) : ""));
    // A stream's header, written first, cannot be mended.
    if (dst.stream && frames != info.frames)
        return cannotWrite(o.input + " ends after " + std::to_string(frames) + " of the " +
                           std::to_string(info.frames) +
                           " frames its header claims, which the stream's header announced");
    if (!zh::closeWav(dst)) return cannotWrite("libsndfile failed to finish the file");

    // The state replaces its file only together with the output, after it.
    if (!o.saveState.empty()) {
        std::vector<uint8_t> bytes;
        if (!zh::saveState(in, bytes)) return fail("the plug-in gave no state to save");
        // The result is left unchecked here: a failed write is kept in state and makes the commit
        // below fail.
        zh::writeAll(state, bytes.data(), bytes.size());
        // commitRun's own code is returned, so a refused path ends with 2 and a failed commit with
        // 1.
        if (int rc = zh::commitRun({&out, &state}, {o.input}, err)) {
            fail(err);
            return rc;
        }
    } else if (!zh::commitOutput(out, err)) {
        return fail(err);
    }

    // Only warnings from here on: the output is committed with whatever frames were read.
    if (readFailed)
        std::fprintf(stderr, "zhost: reading %s stopped after %lld frames: %s\n", o.input.c_str(),
                     static_cast<long long>(frames), readError.c_str());
    else if (frames < info.frames && known)
        std::fprintf(stderr, "zhost: %s ends after %lld of the %lld frames its header claims\n",
                     o.input.c_str(), static_cast<long long>(frames),
                     static_cast<long long>(info.frames));
    // Standard output that carries a file carries nothing else.
    FILE* report = out.isStdout || state.isStdout ? stderr : stdout;
    // At 48000 Hz, 96000 frames are 2.00 s; rendered in 0.5 s the factor is 0.2500, 4.0 times
    // faster than real time.
    double seconds = static_cast<double>(frames) / info.samplerate;
    std::fprintf(report, "rendered %.2f s of %u-channel audio at %d Hz in blocks of %u: %.3f s\n",
                 seconds, channels, info.samplerate, o.block, wall);
    // Skipped when the clock shows no time or there is no audio, either of which would divide by
    // zero.
    if (wall > 0 && seconds > 0)
        std::fprintf(report, "real-time factor %.4f (%.1f times faster than real time)\n",
                     wall / seconds, seconds / wall);
    return 0;
}

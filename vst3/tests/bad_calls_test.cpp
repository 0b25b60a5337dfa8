// A host that calls in the wrong order or with bad data: no crash, a clear result, and the
// instance goes on as if the bad call had not been made.
#include "vst3_fixture.h"

#include "product/limits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace Steinberg;
namespace sv = Steinberg::Vst;

TEST(BadCalls, ActivationAndProcessingInWrongOrders) {
    const Planar clean = cleanProbe();
    VInst v;
    auto& h = v.h;
    sv::ProcessSetup setup{sv::kRealtime, sv::kSample32, BLOCK, RATE};
    ASSERT_EQ(h.processor->setupProcessing(setup), kResultOk);
    // Off while off, processing while inactive, processing off twice.
    h.component->setActive(false);
    h.processor->setProcessing(true);
    h.processor->setProcessing(false);
    h.processor->setProcessing(false);
    // Process before activation: refused.
    std::vector<float> l(BLOCK), r(BLOCK), z(BLOCK);
    float* in[2] = {z.data(), z.data()};
    float* out[2] = {l.data(), r.data()};
    EXPECT_NE(vh::process(h, in, out, BLOCK), kResultOk);
    // Active twice: the second is refused; processing not yet on: refused too.
    ASSERT_EQ(h.component->setActive(true), kResultOk);
    EXPECT_EQ(h.component->setActive(true), kResultFalse);
    EXPECT_NE(vh::process(h, in, out, BLOCK), kResultOk);
    // Deactivated while processing, then the normal order again.
    h.processor->setProcessing(true);
    h.component->setActive(false);
    EXPECT_NE(vh::process(h, in, out, BLOCK), kResultOk);
    h.processor->setProcessing(false);
    ASSERT_TRUE(vh::start(h, RATE, BLOCK));
    EXPECT_TRUE(sameBits(probe(v), clean));
}

TEST(BadCalls, NullBuffersAndEmptyBlocks) {
    const Planar clean = cleanProbe();
    VInst v;
    ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
    std::vector<float> l(BLOCK), r(BLOCK), z(BLOCK);
    float* in[2] = {z.data(), z.data()};
    float* out[2] = {l.data(), r.data()};
    float* none[2] = {nullptr, nullptr};
    float* half[2] = {l.data(), nullptr};
    struct Case {
        const char* what;
        float* const* in;
        float* const* out;
        int32 frames;
    };
    const Case cases[] = {{"zero frames, no channel arrays", nullptr, nullptr, 0},
                          {"zero frames", in, out, 0},
                          {"no channel arrays", nullptr, nullptr, BLOCK},
                          {"null channel pointers", none, none, BLOCK},
                          {"one null output channel", in, half, BLOCK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vh::Changes ch;
        ch.set(8, 0.25); // a change in the bad block still arrives
        EXPECT_EQ(vh::process(v.h, c.in, c.out, c.frames, &ch.list), kResultOk);
        EXPECT_EQ(v.h.processor->getLatencySamples(), 0u);
    }
    std::vector<char> bytes;
    ASSERT_TRUE(vh::getState(v.h, bytes));
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("8=-12\n"), std::string::npos);
    // Back to the defaults by automation, restarted: the same audio as a clean instance.
    vh::Changes back;
    back.set(8, 0.5);
    float* o2[2] = {l.data(), r.data()};
    vh::process(v.h, in, o2, BLOCK, &back.list);
    vh::stop(v.h);
    ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
    EXPECT_TRUE(sameBits(probe(v), clean));
}

TEST(BadCalls, SpeakerArrangementsOtherThanStereoAreRefused) {
    VInst v;
    struct Case {
        sv::SpeakerArrangement in, out;
    };
    const Case cases[] = {{sv::SpeakerArr::kMono, sv::SpeakerArr::kMono},
                          {sv::SpeakerArr::kMono, sv::SpeakerArr::kStereo},
                          {sv::SpeakerArr::k51, sv::SpeakerArr::k51},
                          {sv::SpeakerArr::kEmpty, sv::SpeakerArr::kStereo},
                          {0x123456, sv::SpeakerArr::kStereo}};
    for (const Case& c : cases) {
        sv::SpeakerArrangement in = c.in, out = c.out;
        EXPECT_EQ(v.h.processor->setBusArrangements(&in, 1, &out, 1), kResultFalse) << c.in;
        sv::SpeakerArrangement now = 0;
        EXPECT_EQ(v.h.processor->getBusArrangement(sv::kInput, 0, now), kResultOk);
        EXPECT_EQ(now, sv::SpeakerArr::kStereo);
    }
    sv::SpeakerArrangement stereo = sv::SpeakerArr::kStereo;
    EXPECT_EQ(v.h.processor->setBusArrangements(&stereo, 2, &stereo, 1), kResultFalse);
    EXPECT_TRUE(vh::start(v.h, RATE, BLOCK));
}

TEST(BadCalls, StatesThatAreEmptyTruncatedOrForeign) {
    VInst v;
    ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
    const std::string good = "0=1.5\n1=5\n2=0.25\n3=2\n4=1\n5=1\n6=570\n7=0\n8=-3\n";
    ASSERT_EQ(vh::setState(v.h, {good.begin(), good.end()}), kResultOk);
    std::vector<char> before;
    ASSERT_TRUE(vh::getState(v.h, before));
    std::vector<double> shown;
    for (sv::ParamID id = 0; id < 9; ++id) shown.push_back(v.normalized(id));

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"foreign binary", std::string("VST3\x01\x00\x00\x00\xff\xfe\x00\x10", 12)},
        {"foreign text", "<?xml version=\"1.0\"?><preset/>"},
        {"no valid line", "garbage\n=\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vh::setState(v.h, {c.bytes.begin(), c.bytes.end()}), kResultFalse);
        std::vector<char> after;
        ASSERT_TRUE(vh::getState(v.h, after));
        EXPECT_EQ(after, before); // nothing changed
        for (sv::ParamID id = 0; id < 9; ++id) EXPECT_EQ(v.normalized(id), shown[id]) << id;
    }
    // Cut inside the third line: the whole lines load, the rest take their defaults.
    const std::string cut = good.substr(0, 12);
    ASSERT_EQ(vh::setState(v.h, {cut.begin(), cut.end()}), kResultOk);
    std::vector<char> after;
    ASSERT_TRUE(vh::getState(v.h, after));
    EXPECT_EQ(std::string(after.begin(), after.end()).substr(0, 10), "0=1.5\n1=5\n");
    EXPECT_EQ(v.normalized(1), 5.0 / 6);
}

// A host that loads the state before it gives the controller its component handler: the
// plug-in's rescan request finds no handler to tell; the host reads the values when it asks.
TEST(BadCalls, StateLoadedBeforeTheComponentHandlerIsSet) {
    VInst v;
    v.h.controller->setComponentHandler(nullptr);
    const size_t told = v.h.handler.restarts.size();
    const std::string good = "0=1.5\n1=5\n";
    EXPECT_EQ(vh::setState(v.h, {good.begin(), good.end()}), kResultOk);
    EXPECT_EQ(v.normalized(1), 5.0 / 6);
    EXPECT_EQ(v.h.handler.restarts.size(), told);
    // Once it has the handler, the next load tells it.
    ASSERT_EQ(v.h.controller->setComponentHandler(&v.h.handler), kResultOk);
    const std::string other = "1=2\n";
    EXPECT_EQ(vh::setState(v.h, {other.begin(), other.end()}), kResultOk);
    EXPECT_EQ(v.normalized(1), 2.0 / 6);
    ASSERT_FALSE(v.h.handler.restarts.empty());
    EXPECT_TRUE(v.h.handler.restarts.back() & sv::RestartFlags::kParamValuesChanged);
}

// Every controller call with a parameter id the plug-in does not have, or an index past its
// parameters: refused, nothing written to the host's buffers and nothing changed.
TEST(BadCalls, UnknownParameterIds) {
    VInst v;
    ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
    std::vector<char> before;
    ASSERT_TRUE(vh::getState(v.h, before));
    const int32 count = v.h.controller->getParameterCount();
    std::vector<double> shown;
    for (sv::ParamID id = 0; id < sv::ParamID(count); ++id) shown.push_back(v.normalized(id));

    using Refused = bool (*)(sv::IEditController&, sv::ParamID);
    struct Case {
        const char* call;
        Refused refused;
    };
    // The conversions have no failure result: the value comes back as it was given.
    const Case cases[] = {
        {"getParamStringByValue",
         [](sv::IEditController& c, sv::ParamID id) {
             sv::String128 s;
             std::fill(std::begin(s), std::end(s), u'#');
             return c.getParamStringByValue(id, 0.5, s) == kResultFalse &&
                    std::all_of(std::begin(s), std::end(s), [](auto ch) { return ch == u'#'; });
         }},
        {"getParamValueByString",
         [](sv::IEditController& c, sv::ParamID id) {
             sv::String128 s = u"1";
             sv::ParamValue value = -1;
             return c.getParamValueByString(id, s, value) == kResultFalse && value == -1;
         }},
        {"normalizedParamToPlain",
         [](sv::IEditController& c, sv::ParamID id) {
             return c.normalizedParamToPlain(id, 0.25) == 0.25;
         }},
        {"plainParamToNormalized",
         [](sv::IEditController& c, sv::ParamID id) {
             return c.plainParamToNormalized(id, 0.25) == 0.25;
         }},
        {"getParamNormalized",
         [](sv::IEditController& c, sv::ParamID id) { return c.getParamNormalized(id) == 0; }},
        {"setParamNormalized",
         [](sv::IEditController& c, sv::ParamID id) {
             return c.setParamNormalized(id, 0.75) == kResultFalse;
         }},
    };
    const sv::ParamID unknown[] = {sv::ParamID(count), 100, 0xb00000, 0x7fffffff, sv::kNoParamId};
    for (sv::ParamID id : unknown)
        for (const Case& c : cases)
            EXPECT_TRUE(c.refused(*v.h.controller, id)) << c.call << " " << id;

    const int32 indices[] = {-1, count, count + 1, std::numeric_limits<int32>::max()};
    for (int32 index : indices) {
        sv::ParameterInfo info;
        std::memset(&info, 0x5a, sizeof info);
        const sv::ParameterInfo untouched = info;
        EXPECT_EQ(v.h.controller->getParameterInfo(index, info), kResultFalse) << index;
        EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0) << index;
    }

    std::vector<char> after;
    ASSERT_TRUE(vh::getState(v.h, after));
    EXPECT_EQ(after, before);
    for (sv::ParamID id = 0; id < sv::ParamID(count); ++id) EXPECT_EQ(v.normalized(id), shown[id]);
    EXPECT_TRUE(v.h.handler.edits.empty());
    EXPECT_TRUE(v.h.handler.restarts.empty());
    EXPECT_TRUE(sameBits(probe(v), cleanProbe()));
}

TEST(BadCalls, NullStateStreams) {
    VInst v;
    ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
    std::vector<char> before;
    ASSERT_TRUE(vh::getState(v.h, before));
    EXPECT_NE(v.h.component->getState(nullptr), kResultOk);
    EXPECT_NE(v.h.component->setState(nullptr), kResultOk);
    std::vector<char> after;
    ASSERT_TRUE(vh::getState(v.h, after));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(v.h.handler.restarts.empty());
    EXPECT_TRUE(sameBits(probe(v), cleanProbe()));
}

// Bus arrays missing, fewer or more buses than the host says, and channel counts other than
// the stereo arrangement. An output channel the host gave never keeps its old contents: with no
// usable input the plug-in runs on silence, with no usable output it runs not at all.
TEST(BadCalls, BusArraysAndChannelCountsOtherThanTheArrangement) {
    constexpr float OLD = 0.5f; // what the host's buffers held before the block
    // What the first output bus's two channels hold, where the host gave them; every other
    // channel it gave is zero.
    enum Outcome {
        PLAYS,         // the plug-in's output for the input
        HEARS_SILENCE, // its output for a silent input
        ZEROED,
        UNTOUCHED, // the host passed no output: nothing is written
    };
    struct Bus {
        bool array;     // the bus array is given at all
        int32 buses;    // numInputs or numOutputs
        int32 channels; // numChannels of each bus
    };
    struct Case {
        const char* what;
        Bus in, out;
        Outcome outcome;
    };
    const Bus stereo{true, 1, 2};
    const Case cases[] = {
        {"no input array", {false, 1, 2}, stereo, HEARS_SILENCE},
        {"no input bus, an array given", {true, 0, 2}, stereo, HEARS_SILENCE},
        {"mono input", {true, 1, 1}, stereo, HEARS_SILENCE},
        {"input without channels", {true, 1, 0}, stereo, HEARS_SILENCE},
        {"three input channels", {true, 1, 3}, stereo, HEARS_SILENCE},
        {"no output array", stereo, {false, 1, 2}, UNTOUCHED},
        {"no output bus, an array given", stereo, {true, 0, 2}, UNTOUCHED},
        {"mono output", stereo, {true, 1, 1}, ZEROED},
        {"output without channels", stereo, {true, 1, 0}, ZEROED},
        {"three output channels", stereo, {true, 1, 3}, ZEROED},
        {"no arrays at all", {false, 0, 2}, {false, 0, 2}, UNTOUCHED},
        {"mono in and out", {true, 1, 1}, {true, 1, 1}, ZEROED},
        {"a second output bus the plug-in has not", stereo, {true, 2, 2}, PLAYS},
    };
    constexpr float IN = 0.25f;
    const Planar loud = noise(2, 4 * BLOCK, 9, 0.5f);
    // The plug-in after loud blocks, then one more block: its tail is the plug-in's own.
    auto after = [&](float level) {
        VInst ref;
        EXPECT_TRUE(vh::start(ref.h, RATE, BLOCK));
        renderVst3(ref, loud, BLOCK);
        return renderVst3(ref, Planar(2, std::vector<float>(BLOCK, level)), BLOCK);
    };
    const Planar played = after(IN), heard = after(0);
    ASSERT_GT(rms(heard[0], 0), 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VInst v;
        ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
        renderVst3(v, loud, BLOCK);
        // Room for three channels on each of two buses, whatever the case gives.
        Planar in(6, std::vector<float>(BLOCK, IN)), out(6, std::vector<float>(BLOCK, OLD));
        float* inPtr[6];
        float* outPtr[6];
        for (int ch = 0; ch < 6; ++ch) {
            inPtr[ch] = in[ch].data();
            outPtr[ch] = out[ch].data();
        }
        sv::AudioBusBuffers inBus[2], outBus[2];
        for (int b = 0; b < 2; ++b) {
            inBus[b].numChannels = c.in.channels;
            inBus[b].channelBuffers32 = inPtr + 3 * b;
            outBus[b].numChannels = c.out.channels;
            outBus[b].channelBuffers32 = outPtr + 3 * b;
        }
        sv::ProcessData data;
        data.processMode = sv::kRealtime;
        data.symbolicSampleSize = sv::kSample32;
        data.numSamples = BLOCK;
        data.numInputs = c.in.buses;
        data.numOutputs = c.out.buses;
        data.inputs = c.in.array ? inBus : nullptr;
        data.outputs = c.out.array ? outBus : nullptr;
        EXPECT_EQ(v.h.processor->process(data), kResultOk);

        auto all = [](const std::vector<float>& ch, float s) {
            return std::all_of(ch.begin(), ch.end(), [s](float x) { return x == s; });
        };
        for (int ch = 0; ch < 6; ++ch) {
            SCOPED_TRACE(ch);
            const bool given = c.out.array && ch / 3 < c.out.buses && ch % 3 < c.out.channels;
            if (!given || c.outcome == UNTOUCHED)
                EXPECT_TRUE(all(out[ch], OLD));
            else if (ch < 2 && c.outcome == PLAYS)
                EXPECT_TRUE(sameBits({out[ch]}, {played[ch]}));
            else if (ch < 2 && c.outcome == HEARS_SILENCE)
                EXPECT_TRUE(sameBits({out[ch]}, {heard[ch]}));
            else
                EXPECT_TRUE(all(out[ch], 0.0f));
        }
    }
}

namespace {

// A host's object on the test's stack: it gives no other interface and counts no references.
template <class Interface> struct OnTheStack : Interface {
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// A host's parameter-changes list that counts queues it does not give.
struct SparseChanges : OnTheStack<sv::IParameterChanges> {
    std::vector<sv::IParamValueQueue*> queues; // null where the host gives none
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    sv::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        return index >= 0 && index < getParameterCount() ? queues[index] : nullptr;
    }
    sv::IParamValueQueue* PLUGIN_API addParameterData(const sv::ParamID&, int32&) override {
        return nullptr;
    }
};

// A host's queue of one point whose getPoint answers kResultOk, writing the value given, or
// nothing at all for none.
struct OnePointQueue : OnTheStack<sv::IParamValueQueue> {
    sv::ParamID id = 0;
    std::optional<double> value;
    sv::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32, int32& offset, sv::ParamValue& v) override {
        if (value) {
            offset = 0;
            v = *value;
        }
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, sv::ParamValue, int32&) override { return kResultFalse; }
};

} // namespace

// Queues missing from the list and a queue without points are skipped; the others arrive,
// as they would from a list of those alone.
TEST(BadCalls, ParameterQueuesMissingOrWithoutPoints) {
    VInst ref;
    ASSERT_TRUE(vh::start(ref.h, RATE, BLOCK));
    std::vector<char> defaults;
    ASSERT_TRUE(vh::getState(ref.h, defaults));
    vh::Changes level;
    level.set(8, 0.25);
    ASSERT_EQ(silentBlock(ref.h, &level.list), kResultOk);
    std::vector<char> want;
    ASSERT_TRUE(vh::getState(ref.h, want));
    ASSERT_NE(want, defaults);

    VInst v;
    ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
    sv::ParameterValueQueue levelQueue(8), empty(1);
    int32 index = 0;
    levelQueue.addPoint(0, 0.25, index);
    SparseChanges changes;
    changes.queues = {nullptr, &empty, &levelQueue, nullptr};
    EXPECT_EQ(silentBlock(v.h, &changes), kResultOk);
    std::vector<char> bytes;
    ASSERT_TRUE(vh::getState(v.h, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(want.begin(), want.end()));
}

// A queue point the host did not write, or whose value is no normalised value, is skipped;
// one in [0, 1] arrives. A change of another parameter comes first in the same block, so an
// unwritten point would read what that one left behind. The point is the pivot's, whose
// default (0.196 normalised) is neither that change's value nor the middle of the range, so
// a point made up of either shows.
TEST(BadCalls, QueuePointsUnwrittenOrNoNormalizedValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::optional<double> value;
        bool arrives;
    };
    const Case cases[] = {{"unwritten", std::nullopt, false},
                          {"not a number", nan, false},
                          {"below 0", -0.125, false},
                          {"above 1", 1.5, false},
                          {"infinite", inf, false},
                          {"minus infinite", -inf, false},
                          {"0", 0.0, true},
                          {"1", 1.0, true}};
    constexpr sv::ParamID PIVOT = 6, LEVEL = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VInst ref;
        ASSERT_TRUE(vh::start(ref.h, RATE, BLOCK));
        vh::Changes want;
        want.set(LEVEL, 0.25);
        if (c.arrives) want.set(PIVOT, *c.value);
        ASSERT_EQ(silentBlock(ref.h, &want.list), kResultOk);
        std::vector<char> wanted;
        ASSERT_TRUE(vh::getState(ref.h, wanted));

        VInst v;
        ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
        sv::ParameterValueQueue level(LEVEL);
        int32 index = 0;
        level.addPoint(0, 0.25, index);
        OnePointQueue pivot;
        pivot.id = PIVOT;
        pivot.value = c.value;
        SparseChanges changes;
        changes.queues = {&level, &pivot};
        EXPECT_EQ(silentBlock(v.h, &changes), kResultOk);
        std::vector<char> bytes;
        ASSERT_TRUE(vh::getState(v.h, bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  std::string(wanted.begin(), wanted.end()));
    }
}

namespace {

// One refused block of a sample size other than the setup's, on stereo buffers of exactly one
// block of samples of type S, which the host filled with `old`; whether the buffers kept it.
template <class S> bool refusedAndUntouched(vh::Host& h, int32 sampleSize, S old) {
    std::vector<std::vector<S>> in(2, std::vector<S>(BLOCK)), out(2, std::vector<S>(BLOCK, old));
    for (int i = 0; i < BLOCK; ++i) in[0][i] = in[1][i] = S(0.5 * std::sin(0.05 * i));
    S* ip[2] = {in[0].data(), in[1].data()};
    S* op[2] = {out[0].data(), out[1].data()};
    sv::AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    if constexpr (sizeof(S) == sizeof(sv::Sample64)) {
        inBus.channelBuffers64 = ip;
        outBus.channelBuffers64 = op;
    } else {
        inBus.channelBuffers32 = ip;
        outBus.channelBuffers32 = op;
    }
    sv::ProcessData data;
    data.processMode = sv::kRealtime;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = BLOCK;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    EXPECT_EQ(h.processor->process(data), kResultFalse);
    for (auto& ch : out)
        if (!std::all_of(ch.begin(), ch.end(), [&](S x) { return x == old; })) return false;
    return true;
}

} // namespace

// A block flagged with another sample size than the setup's: refused and its buffers left as
// they are, whatever they really hold. A 64-bit block after a refused 64-bit setup keeps the
// float bits out of its double buffers; one flagged 64-bit on the float buffers of the 32-bit
// setup is not written as doubles past their end (the sanitizer build sees the heap). The
// instance plays on as if the block had not come.
TEST(BadCalls, BlocksOfAnotherSampleSize) {
    const Planar clean = cleanProbe();
    struct Case {
        const char* what;
        bool wideSetupFirst; // a 64-bit setup refused before the 32-bit one
        int32 sampleSize;
        bool doubles; // the buffers the host passes
    };
    const Case cases[] = {
        {"64-bit on double buffers", true, sv::kSample64, true},
        {"64-bit on the setup's float buffers", false, sv::kSample64, false},
        {"neither, on double buffers", true, 7, true},
        {"neither, on float buffers", false, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VInst v;
        if (c.wideSetupFirst) {
            sv::ProcessSetup wide{sv::kRealtime, sv::kSample64, BLOCK, RATE};
            EXPECT_EQ(v.h.processor->setupProcessing(wide), kResultFalse);
        }
        ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
        EXPECT_TRUE(c.doubles ? refusedAndUntouched<double>(v.h, c.sampleSize, 0.25)
                              : refusedAndUntouched<float>(v.h, c.sampleSize, 0.25f));
        EXPECT_TRUE(sameBits(probe(v), clean));
    }
}

// A block size the plug-in would not serve is refused, and the setup before it stays.
TEST(BadCalls, BlockSizesThePlugInWouldNotServe) {
    const Planar clean = cleanProbe();
    VInst v;
    sv::ProcessSetup good{sv::kRealtime, sv::kSample32, BLOCK, RATE};
    ASSERT_EQ(v.h.processor->setupProcessing(good), kResultOk);
    const int32 refused[] = {0, -1, std::numeric_limits<int32>::min(), int32(MAX_BLOCK) + 1,
                             std::numeric_limits<int32>::max()};
    for (int32 frames : refused) {
        sv::ProcessSetup bad{sv::kRealtime, sv::kSample32, frames, 96000};
        EXPECT_EQ(v.h.processor->setupProcessing(bad), kResultFalse) << frames;
    }
    sv::SpeakerArrangement stereo = sv::SpeakerArr::kStereo;
    ASSERT_EQ(v.h.processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
    ASSERT_EQ(v.h.component->setActive(true), kResultOk);
    ASSERT_EQ(v.h.processor->setProcessing(true), kResultOk);
    v.h.active = v.h.processing = true;
    EXPECT_TRUE(sameBits(probe(v), clean));
    // The plug-in's own limit is served.
    vh::stop(v.h);
    EXPECT_TRUE(vh::start(v.h, RATE, int32(MAX_BLOCK)));
}

// A NaN is no value: refused, the parameter keeps its own. Infinities and values outside
// [0, 1] are clamped.
TEST(BadCalls, NormalizedValuesThatAreNotANumberOrOutOfRange) {
    VInst v;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        tresult result;
        double stored; // NaN: the value before
    };
    const Case cases[] = {{nan, kResultFalse, nan}, {-nan, kResultFalse, nan},
                          {inf, kResultOk, 1.0},    {-inf, kResultOk, 0.0},
                          {2.0, kResultOk, 1.0},    {-1.0, kResultOk, 0.0}};
    for (sv::ParamID id = 0; id < 9; ++id)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "id " << id << " value " << c.value);
            ASSERT_EQ(v.h.controller->setParamNormalized(id, 0.5), kResultOk);
            const std::string text = vh::text(v.h, id, 0.5);
            EXPECT_EQ(v.h.controller->setParamNormalized(id, c.value), c.result);
            const double want = std::isnan(c.stored) ? 0.5 : c.stored;
            EXPECT_EQ(v.normalized(id), want);
            if (std::isnan(c.stored)) {
                EXPECT_EQ(vh::text(v.h, id, v.normalized(id)), text);
            }
        }
    sv::String128 s;
    std::fill(std::begin(s), std::end(s), u'#');
    EXPECT_EQ(v.h.controller->getParamStringByValue(0, nan, s), kResultFalse);
    EXPECT_EQ(s[0], u'#');
}

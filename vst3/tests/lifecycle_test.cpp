// The instance's life as a careless host leads it: calls after terminate, terminate in the
// middle of processing, and many instances and activations that must leave nothing behind.
#include "vst3_fixture.h"

#include "tests/common/heap_in_use.h"

#include "pluginterfaces/vst/ivstcontextmenu.h"

#include <algorithm>

namespace {

using namespace Steinberg;
using zvtest::heapInUse;
namespace sv = Steinberg::Vst;

// Every call that needs the plug-in, made on an instance whose plug-in terminate destroyed:
// refused, and nothing reaches the plug-in (which the sanitizers and the next test would see).
void expectEveryCallRefused(vh::Host& h) {
    using Refused = bool (*)(vh::Host&);
    struct Case {
        const char* call;
        Refused refused;
    };
    const Case cases[] = {
        {"setupProcessing",
         [](vh::Host& h) {
             sv::ProcessSetup setup{sv::kRealtime, sv::kSample32, BLOCK, RATE};
             return h.processor->setupProcessing(setup) != kResultOk;
         }},
        {"setBusArrangements",
         [](vh::Host& h) {
             sv::SpeakerArrangement stereo = sv::SpeakerArr::kStereo;
             return h.processor->setBusArrangements(&stereo, 1, &stereo, 1) != kResultOk;
         }},
        {"getBusInfo",
         [](vh::Host& h) {
             sv::BusInfo info{};
             return h.component->getBusInfo(sv::kAudio, sv::kInput, 0, info) != kResultOk;
         }},
        {"activateBus",
         [](vh::Host& h) {
             return h.component->activateBus(sv::kAudio, sv::kOutput, 0, true) != kResultOk;
         }},
        {"setActive", [](vh::Host& h) { return h.component->setActive(true) != kResultOk; }},
        {"setProcessing",
         [](vh::Host& h) { return h.processor->setProcessing(true) != kResultOk; }},
        {"process", [](vh::Host& h) { return silentBlock(h) == kNotInitialized; }},
        {"setState",
         [](vh::Host& h) {
             const std::string s = "1=2\n";
             return vh::setState(h, {s.begin(), s.end()}) != kResultOk;
         }},
        {"getState",
         [](vh::Host& h) {
             std::vector<char> bytes;
             return !vh::getState(h, bytes);
         }},
        {"getLatencySamples", [](vh::Host& h) { return h.processor->getLatencySamples() == 0; }},
        {"getTailSamples", [](vh::Host& h) { return h.processor->getTailSamples() == 0; }},
        {"createView",
         [](vh::Host& h) { return h.controller->createView(sv::ViewType::kEditor) == nullptr; }},
        {"getParamStringByValue",
         [](vh::Host& h) {
             sv::String128 s{};
             return h.controller->getParamStringByValue(0, 0.5, s) != kResultOk;
         }},
        {"setParamNormalized",
         [](vh::Host& h) { return h.controller->setParamNormalized(0, 0.5) != kResultOk; }},
        {"queryInterface of an interface the plug-in's extensions decide",
         [](vh::Host& h) {
             void* obj = &h;
             return h.component->queryInterface(sv::IContextMenuTarget::iid, &obj) != kResultOk &&
                    obj == nullptr;
         }},
    };
    // Twice: a refused call changes nothing for the next.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) EXPECT_TRUE(c.refused(h)) << c.call << ", round " << round;
    // Off calls after terminate are harmless.
    EXPECT_EQ(h.processor->setProcessing(false), kResultOk);
    h.component->setActive(false);
}

// Initialises the terminated instance again and checks it plays like a fresh one.
void expectItPlaysAgain(VInst& v, const Planar& clean) {
    ASSERT_EQ(v.h.component->initialize(&v.h.app), kResultOk);
    v.h.initialized = true;
    ASSERT_EQ(v.h.controller->setComponentHandler(&v.h.handler), kResultOk);
    ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
    EXPECT_TRUE(sameBits(probe(v), clean));
}

} // namespace

TEST(Lifecycle, EveryCallAfterTerminateIsRefused) {
    const Planar clean = cleanProbe();
    VInst v;
    ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
    ASSERT_EQ(silentBlock(v.h), kResultOk);
    vh::terminate(v.h);
    expectEveryCallRefused(v.h);
    expectItPlaysAgain(v, clean);
}

// The host terminates while the instance is active and processing, then goes on processing.
TEST(Lifecycle, TerminateWhileProcessing) {
    const Planar clean = cleanProbe();
    VInst v;
    ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
    renderVst3(v, noise(2, 4 * BLOCK, 5, 0.5f), BLOCK);
    ASSERT_EQ(v.h.component->terminate(), kResultOk);
    v.h.initialized = v.h.active = v.h.processing = false;
    EXPECT_EQ(silentBlock(v.h), kNotInitialized);
    expectEveryCallRefused(v.h);
    EXPECT_EQ(v.h.component->terminate(), kResultOk);
    expectItPlaysAgain(v, clean);
}

namespace {

// A host context that counts the references the instance holds on it.
struct CountedContext : sv::IHostApplication {
    int refs = 0;
    tresult PLUGIN_API getName(sv::String128 name) override {
        name[0] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override {
        *obj = nullptr;
        return kNotImplemented;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, sv::IHostApplication::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = static_cast<sv::IHostApplication*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }
};

} // namespace

// A second initialize without terminate, with another context or none: refused, the first
// context kept (and let go at terminate), the other not held, and the instance plays on.
TEST(Lifecycle, ASecondInitializeKeepsTheFirstContext) {
    const Planar clean = cleanProbe();
    CountedContext first, second; // outlive the instance
    VInst v;
    vh::terminate(v.h);
    ASSERT_EQ(v.h.component->initialize(&first), kResultOk);
    v.h.initialized = true;
    const int held = first.refs;
    EXPECT_GT(held, 0);
    EXPECT_EQ(v.h.component->initialize(&second), kResultFalse);
    EXPECT_EQ(second.refs, 0);
    EXPECT_NE(v.h.component->initialize(nullptr), kResultOk);
    EXPECT_EQ(first.refs, held);
    ASSERT_EQ(v.h.controller->setComponentHandler(&v.h.handler), kResultOk);
    ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
    EXPECT_TRUE(sameBits(probe(v), clean));
    vh::terminate(v.h);
    EXPECT_EQ(first.refs, 0);
    EXPECT_EQ(second.refs, 0);
    // A fresh instance refuses a null context, then takes a real one.
    vh::release(v.h);
    v.h.component = v.h.module->getFactory().createInstance<sv::IComponent>(v.h.info.ID());
    ASSERT_TRUE(v.h.component);
    EXPECT_EQ(v.h.component->initialize(nullptr), kInvalidArgument);
    EXPECT_EQ(v.h.component->initialize(&first), kResultOk);
    EXPECT_EQ(v.h.component->terminate(), kResultOk);
    EXPECT_EQ(first.refs, 0);
}

namespace {

// One instance of the loaded module as a DAW uses it: set up and activated at several rates
// and block sizes (as it does on every change of either), processing, then terminated while
// still active, and released.
void instanceCycle(vh::Host& h) {
    std::string err;
    ASSERT_TRUE(vh::create(h, err)) << err;
    const double rates[] = {44100, 48000, 96000};
    const int32 blocks[] = {4096, 512, 64};
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(vh::start(h, rates[k], blocks[k]));
        ASSERT_EQ(silentBlock(h), kResultOk);
        if (k < 2) vh::stop(h);
    }
    ASSERT_EQ(h.component->terminate(), kResultOk);
    vh::release(h);
}

} // namespace

// Instances and activations free what they take: after a warm-up, the heap in use stays
// level over many cycles (the leak checker of the sanitizer build looks at the exit too).
TEST(Lifecycle, InstancesAndActivationsLeaveNothingBehind) {
    vh::Host h;
    std::string err;
    h.module = VST3::Hosting::Module::create(ZV_VST3_BUNDLE, err);
    ASSERT_TRUE(h.module) << err;
    // The allocator's own tables settle over the first cycles. A leak shows in every window
    // of cycles, a cache that still grows once in one of them.
    constexpr int WARM_UP = 20, WINDOWS = 3, PER_WINDOW = 40;
    for (int i = 0; i < WARM_UP && !HasFailure(); ++i) instanceCycle(h);
    double least = 0;
    for (int k = 0; k < WINDOWS && !HasFailure(); ++k) {
        const size_t before = heapInUse();
        for (int i = 0; i < PER_WINDOW && !HasFailure(); ++i) instanceCycle(h);
        const double perCycle = (double(heapInUse()) - double(before)) / PER_WINDOW;
        least = k == 0 ? perCycle : std::min(least, perCycle);
    }
    // A parameter left behind shows as nearly 900 bytes a cycle, the silent buffers of one
    // activation as kilobytes; allocator bookkeeping as a few bytes.
    EXPECT_LT(least, 64) << "bytes a cycle";
}

/*
 * Implements the host side declared in vhost.h. load opens the bundle and calls create, which
 * takes the first audio-effect class, initialises it with the host context and casts that one
 * object to both processor and controller. start and stop move the instance through setup, stereo
 * buses, activation and processing. The Host's three flags record how far it got, so stop and
 * terminate undo only what was done. unload runs terminate, release and the module reset in that
 * order. Handler logs each edit with its calling thread, and state moves through SDK memory
 * streams.
 */
#include "vst3/host/vhost.h"

#include "pluginterfaces/base/funknownimpl.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

namespace vh {

using namespace Steinberg;

void Handler::record(Edit e) {
    edits.push_back(e);
    editThreads.push_back(std::this_thread::get_id());
}
tresult Handler::beginEdit(sv::ParamID id) {
    record({0, id, 0});
    return kResultOk;
}
tresult Handler::performEdit(sv::ParamID id, sv::ParamValue value) {
    record({1, id, value});
    return kResultOk;
}
tresult Handler::endEdit(sv::ParamID id) {
    record({2, id, 0});
    return kResultOk;
}
tresult Handler::restartComponent(int32 flags) {
    restarts.push_back(flags);
    return kResultOk;
}
// Both accepted iids return the same pointer; any other iid writes null to obj.
tresult Handler::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, sv::IComponentHandler::iid) ||
        FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = static_cast<sv::IComponentHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

bool load(Host& h, const std::string& bundle, std::string& err) {
    h.module = VST3::Hosting::Module::create(bundle, err);
    if (!h.module) return false;
    // Dropping the module on a failed create means a failed load leaves h without a module.
    if (!create(h, err)) {
        h.module.reset();
        return false;
    }
    return true;
}

bool create(Host& h, std::string& err) {
    // The loop breaks at the first match; with no match, info keeps its earlier value.
    for (const auto& c : h.module->getFactory().classInfos())
        if (c.category() == kVstAudioEffectClass) {
            h.info = c;
            break;
        }
    h.component = h.module->getFactory().createInstance<sv::IComponent>(h.info.ID());
    if (!h.component) {
        err = "no audio effect class";
        return false;
    }
    if (h.component->initialize(&h.app) != kResultOk) {
        err = "initialize failed";
        h.component.reset();
        return false;
    }
    h.initialized = true;
    h.processor = U::cast<sv::IAudioProcessor>(h.component);
    // The kit makes one object that is component and controller at once.
    h.controller = U::cast<sv::IEditController>(h.component);
    // terminate must run before release: release clears initialized and the component, after which
    // terminate would skip component->terminate.
    if (!h.processor || !h.controller) {
        err = "no audio processor or edit controller on the component";
        terminate(h);
        release(h);
        return false;
    }
    h.controller->setComponentHandler(&h.handler);
    return true;
}

void terminate(Host& h) {
    // The handler is detached before terminate, so the plug-in's shutdown cannot report edits into
    // it.
    if (!h.initialized) return;
    stop(h);
    if (h.controller) h.controller->setComponentHandler(nullptr);
    h.component->terminate();
    h.initialized = false;
}

void release(Host& h) {
    // Only the flags are cleared; setActive and setProcessing are not called, so this skips
    // shutdown on a running instance.
    h.initialized = h.active = h.processing = false;
    h.controller.reset();
    h.processor.reset();
    h.component.reset();
}

void unload(Host& h) {
    terminate(h);
    release(h);
    h.module.reset();
}

// Each flag is set only after its call succeeds. For example, if setProcessing is refused, active
// stays true and processing false, and stop then calls only setActive(false).
bool start(Host& h, double rate, int32 maxBlock) {
    sv::ProcessSetup setup{sv::kRealtime, sv::kSample32, maxBlock, rate};
    if (h.processor->setupProcessing(setup) != kResultOk) return false;
    sv::SpeakerArrangement stereo = sv::SpeakerArr::kStereo;
    if (h.processor->setBusArrangements(&stereo, 1, &stereo, 1) != kResultOk) return false;
    // The results of activateBus are not checked.
    h.component->activateBus(sv::kAudio, sv::kInput, 0, true);
    h.component->activateBus(sv::kAudio, sv::kOutput, 0, true);
    if (h.component->setActive(true) != kResultOk) return false;
    h.active = true;
    if (h.processor->setProcessing(true) != kResultOk) return false;
    h.processing = true;
    return true;
}

void stop(Host& h) {
    if (h.processing) h.processor->setProcessing(false);
    if (h.active) h.component->setActive(false);
    h.processing = h.active = false;
}

tresult process(Host& h, float* const* in, float* const* out, int32 n,
                sv::IParameterChanges* changes) {
    sv::AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    // AudioBusBuffers takes non-const float**, so the const is cast away.
    inBus.channelBuffers32 = const_cast<float**>(in);
    outBus.channelBuffers32 = const_cast<float**>(out);
    // This list lives only for the call, so any parameter changes the plug-in sends back are
    // discarded.
    sv::ParameterChanges outChanges(16);
    sv::ProcessData data;
    data.processMode = sv::kRealtime;
    data.symbolicSampleSize = sv::kSample32;
    data.numSamples = n;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = &outChanges;
    return h.processor->process(data);
}

bool getState(Host& h, std::vector<char>& bytes) {
    // owned takes the new stream's only reference, so the stream is freed when stream goes out of
    // scope.
    auto stream = owned(new MemoryStream());
    if (h.component->getState(stream) != kResultOk) return false;
    bytes.assign(stream->getData(), stream->getData() + stream->getSize());
    return true;
}

tresult setState(Host& h, const std::vector<char>& bytes) {
    auto stream = owned(new MemoryStream());
    int32 written = 0;
    // With empty bytes nothing is written, but the stream is still rewound so the plug-in reads
    // from offset 0.
    if (!bytes.empty())
        stream->write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return h.component->setState(stream);
}

std::string utf8(const sv::TChar* s) {
    return Steinberg::Vst::StringConvert::convert(s);
}

std::string text(Host& h, sv::ParamID id, sv::ParamValue normalized) {
    sv::String128 s{};
    // On refusal this returns an empty string.
    if (h.controller->getParamStringByValue(id, normalized, s) != kResultOk) return {};
    return utf8(s);
}

void Changes::set(sv::ParamID id, sv::ParamValue normalized) {
    int32 index = 0;
    // index is only an out-value here; if addParameterData yields no queue, the change is silently
    // dropped.
    if (auto* q = list.addParameterData(id, index)) q->addPoint(0, normalized, index);
}

} // namespace vh

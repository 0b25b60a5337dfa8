// A small VST3 host on the SDK's hosting code: loads a bundle, makes its audio effect and
// drives it through IComponent, IAudioProcessor and IEditController as a VST3 host does.
// Used by the VST3 end-to-end tests. The SDK's interfaces are C++ classes with virtual
// functions; the records here implement the few that a host provides.
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vh {

namespace sv = Steinberg::Vst;
using Steinberg::tresult;

// What the plug-in tells the host through its component handler, in order of arrival.
struct Handler : sv::IComponentHandler {
    struct Edit {
        int kind; // 0 begin, 1 perform, 2 end
        sv::ParamID id;
        double value;
        bool operator==(const Edit& o) const {
            return kind == o.kind && id == o.id && value == o.value;
        }
    };
    std::vector<Edit> edits;
    std::vector<std::thread::id> editThreads; // the thread of each edit
    std::vector<Steinberg::int32> restarts;

    void record(Edit e);
    tresult PLUGIN_API beginEdit(sv::ParamID id) override;
    tresult PLUGIN_API performEdit(sv::ParamID id, sv::ParamValue value) override;
    tresult PLUGIN_API endEdit(sv::ParamID id) override;
    tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Lives as long as the host that owns it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

// One instance of the bundle's audio effect.
struct Host {
    VST3::Hosting::Module::Ptr module;
    VST3::Hosting::ClassInfo info;
    // The SDK's host context counts no references (its release never deletes): a member.
    sv::HostApplication app;
    Steinberg::IPtr<sv::IComponent> component;
    Steinberg::IPtr<sv::IAudioProcessor> processor;
    Steinberg::IPtr<sv::IEditController> controller;
    Handler handler;
    bool initialized = false;
    bool active = false;
    bool processing = false;
};

// Loads the bundle and makes an instance as create does. On failure returns false with a
// message in err.
bool load(Host& h, const std::string& bundle, std::string& err);
// Creates and initialises the loaded module's first audio effect, finds its edit controller
// and gives it the handler. On failure returns false with a message in err.
bool create(Host& h, std::string& err);
// Stops and deactivates as needed and terminates; the module stays loaded.
void terminate(Host& h);
// Releases the instance as it is, terminated or not; the module stays loaded.
void release(Host& h);
// terminate as needed, then releases everything and unloads the module.
void unload(Host& h);

// setupProcessing, stereo in and out, buses on, setActive and setProcessing.
bool start(Host& h, double rate, Steinberg::int32 maxBlock);
void stop(Host& h);

// One process call on stereo data (n frames per channel); changes may be null.
tresult process(Host& h, float* const* in, float* const* out, Steinberg::int32 n,
                sv::IParameterChanges* changes = nullptr);

// The component's state through a memory stream.
bool getState(Host& h, std::vector<char>& bytes);
tresult setState(Host& h, const std::vector<char>& bytes);

// UTF-16 from the SDK to UTF-8.
std::string utf8(const sv::TChar* s);
// The controller's display text of a normalised value.
std::string text(Host& h, sv::ParamID id, sv::ParamValue normalized);

// Parameter changes at offset 0 of one block, one point per parameter.
struct Changes {
    sv::ParameterChanges list{16};
    void set(sv::ParamID id, sv::ParamValue normalized);
};

} // namespace vh

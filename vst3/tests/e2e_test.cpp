// The bundle as a VST3 host sees it: its class, its parameters against the CLAP table, its
// audio against the .clap's for the same input and parameter history, and its state.
#include "vst3_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace sv = Steinberg::Vst;

TEST(Module, LoadsOnItsOwnWithEveryReferenceBound) {
    const std::string so = std::string(ZV_VST3_BUNDLE) + "/Contents/x86_64-linux/Zolvane34Tilt.so";
    void* handle = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "GetPluginFactory"), nullptr);
    EXPECT_EQ(dlsym(handle, "clap_entry"), nullptr); // the kit takes it by address
    dlclose(handle);
}

TEST(Factory, OneAudioEffectDescribedAsTheClapDescriptor) {
    Loaded l;
    const clap_plugin_descriptor* d = l.m.factory->get_plugin_descriptor(l.m.factory, 0);
    VInst v;
    const auto& f = v.h.module->getFactory();
    EXPECT_EQ(f.info().vendor(), d->vendor);
    int effects = 0;
    for (const auto& c : f.classInfos()) effects += c.category() == kVstAudioEffectClass;
    EXPECT_EQ(effects, 1);
    const auto& c = v.h.info;
    EXPECT_EQ(c.name(), d->name);
    EXPECT_EQ(c.vendor(), d->vendor);
    EXPECT_EQ(c.version(), d->version);
    // The main type first, as hosts read it; "stereo" has no VST3 category.
    EXPECT_EQ(c.subCategoriesString(), "Fx|EQ");
    // The plug-in names no contact address, and the factory makes none up.
    EXPECT_EQ(f.info().email(), "");
    // Hosts keep this id in their projects: it must never change.
    EXPECT_EQ(c.ID().toString(), "DB2A55504EB058E4B150CCD72279C6E4");
}

namespace {

// What f writes to the process's standard output and error, which stay the host's terminal.
template <class F> std::string written(F f) {
    std::fflush(nullptr);
    FILE* file = std::tmpfile();
    const int out = dup(1), err = dup(2);
    dup2(fileno(file), 1);
    dup2(fileno(file), 2);
    f();
    std::fflush(nullptr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    std::string text;
    std::rewind(file);
    for (int ch; (ch = std::fgetc(file)) != EOF;) text += static_cast<char>(ch);
    std::fclose(file);
    return text;
}

} // namespace

TEST(Module, WritesNothingToTheHostsTerminal) {
    const std::string text = written([] {
        VInst v;
        ASSERT_TRUE(vh::start(v.h, 48000, 256));
        renderVst3(v, noise(2, 1024, 5, 0.3f), 256, {{0, {{0, 0.75}}}});
        std::vector<char> state;
        ASSERT_TRUE(vh::getState(v.h, state));
        EXPECT_EQ(vh::setState(v.h, state), Steinberg::kResultOk);
        EXPECT_FALSE(vh::text(v.h, 0, 0.5).empty());
        vh::stop(v.h);
    });
    EXPECT_EQ(text, "");
}

TEST(Params, TheClapTableAsVst3Parameters) {
    Loaded l;
    Inst c(l);
    auto table = paramTable(c);
    VInst v;
    ASSERT_EQ(v.h.controller->getParameterCount(), static_cast<int32_t>(table.size()));
    for (int32_t i = 0; i < v.h.controller->getParameterCount(); ++i) {
        SCOPED_TRACE(i);
        sv::ParameterInfo p{};
        ASSERT_EQ(v.h.controller->getParameterInfo(i, p), Steinberg::kResultOk);
        const clap_param_info& q = table[i];
        EXPECT_EQ(p.id, q.id);
        EXPECT_EQ(vh::utf8(p.title), q.name);
        EXPECT_EQ(vh::utf8(p.units), ""); // CLAP has no unit field: the names carry them
        const bool stepped = q.flags & CLAP_PARAM_IS_STEPPED;
        EXPECT_EQ(p.stepCount, stepped ? static_cast<int32_t>(q.max_value - q.min_value) : 0);
        EXPECT_EQ(p.defaultNormalizedValue,
                  (q.default_value - q.min_value) / (q.max_value - q.min_value));
        EXPECT_EQ(p.flags,
                  sv::ParameterInfo::kCanAutomate | (stepped ? sv::ParameterInfo::kIsList : 0));
        EXPECT_EQ(v.normalized(p.id), p.defaultNormalizedValue);
        EXPECT_EQ(vh::text(v.h, p.id, p.defaultNormalizedValue),
                  zh::valueText(c.in, q.id, q.default_value));
    }
}

namespace {

// Changes at block starts over the whole range of each parameter: stepped ones at whole
// steps, continuous ones at values the kit converts exactly.
const Schedule SCHEDULE = {
    {0, {{0, 0.75}, {1, 4.0 / 6}, {7, 0.75}}},          {700, {{3, 0.5}, {2, 0.625}, {8, 0.4375}}},
    {1500, {{5, 1.0}, {0, 0.5625}, {6, 0.125}}},        {2100, {{4, 1.0}, {1, 1.0 / 6}, {3, 1.0}}},
    {3000, {{5, 0.0}, {0, 0.25}, {7, 0.25}, {2, 0.5}}},
};

} // namespace

TEST(Audio, EqualsTheClapPathBitForBit) {
    constexpr size_t maxBlock = 2048;
    struct Case {
        double rate;
        size_t block;
    };
    const Case cases[] = {{44100, 1}, {44100, 64}, {44100, 512}, {44100, maxBlock},
                          {48000, 1}, {48000, 64}, {48000, 512}, {48000, maxBlock},
                          {96000, 1}, {96000, 64}, {96000, 512}, {96000, maxBlock}};
    Loaded l;
    Planar input = noise(2, 4096, 7, 0.5f);
    for (size_t i = 0; i < input[0].size(); ++i) input[1][i] *= -0.5f; // unlike channels
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rate << " Hz, blocks of " << k.block);
        VInst v;
        ASSERT_TRUE(vh::start(v.h, k.rate, maxBlock));
        Inst c(l);
        ASSERT_TRUE(zh::activate(c.in, k.rate, maxBlock, maxBlock) && zh::start(c.in));
        Planar a = renderVst3(v, input, k.block, SCHEDULE);
        Planar b = renderClap(c, input, k.block, SCHEDULE);
        EXPECT_GT(rms(a[0], 0), 0.01);
        EXPECT_TRUE(sameBits(a, b));
    }
}

namespace {

// The texts the controller shows for its current values.
std::vector<std::string> shownTexts(VInst& v) {
    std::vector<std::string> t;
    for (sv::ParamID id = 0; id < 9; ++id) t.push_back(vh::text(v.h, id, v.normalized(id)));
    return t;
}

// The texts of the CLAP instance's current values.
std::vector<std::string> clapTexts(const Inst& c) {
    std::vector<std::string> t;
    for (clap_id id = 0; id < 9; ++id) t.push_back(zh::valueText(c.in, id, c.value(id)));
    return t;
}

} // namespace

TEST(State, RoundTripReproducesAudioTextsAndControllerValues) {
    constexpr double rate = 48000;
    constexpr int32_t block = 256;
    Loaded l;
    const Planar input = noise(2, 4096, 11, 0.4f);
    // The source: values set by automation, then saved.
    VInst src;
    ASSERT_TRUE(vh::start(src.h, rate, block));
    const Schedule set = {{0,
                           {{0, 0.75},
                            {1, 4.0 / 6},
                            {2, 0.625},
                            {3, 0.5},
                            {4, 1.0},
                            {6, 0.125},
                            {7, 0.75},
                            {8, 0.4375}}}};
    renderVst3(src, Planar(2, std::vector<float>(block)), block, set);
    std::vector<char> bytes;
    ASSERT_TRUE(vh::getState(src.h, bytes));
    // The bytes are the CLAP state of the same values.
    Inst c(l);
    auto table = paramTable(c);
    zh::InEvents ev;
    for (auto& [id, norm] : set.at(0)) ev.paramValue(id, plain(table[id], norm));
    zh::OutEvents out;
    c.in.params->flush(c.in.plugin, &ev.list, &out.list);
    std::vector<uint8_t> clapBytes;
    ASSERT_TRUE(zh::saveState(c.in, clapBytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              std::string(clapBytes.begin(), clapBytes.end()));

    // Loaded into a fresh instance, before and after its activation.
    for (bool activeFirst : {false, true}) {
        SCOPED_TRACE(activeFirst ? "loaded while processing" : "loaded before activation");
        VInst dst;
        if (activeFirst) {
            ASSERT_TRUE(vh::start(dst.h, rate, block));
        }
        ASSERT_EQ(vh::setState(dst.h, bytes), Steinberg::kResultOk);
        // The host is told that every value may have changed, and reads the loaded ones.
        ASSERT_FALSE(dst.h.handler.restarts.empty());
        EXPECT_TRUE(dst.h.handler.restarts.back() & sv::kParamValuesChanged);
        for (auto& [id, norm] : set.at(0)) EXPECT_EQ(dst.normalized(id), norm) << id;
        EXPECT_EQ(shownTexts(dst), clapTexts(c));
        if (!activeFirst) {
            ASSERT_TRUE(vh::start(dst.h, rate, block));
        }
        // The same audio as the source from here on: both restart from their settled state.
        vh::stop(src.h);
        ASSERT_TRUE(vh::start(src.h, rate, block));
        if (activeFirst) {
            vh::stop(dst.h);
            ASSERT_TRUE(vh::start(dst.h, rate, block));
        }
        EXPECT_TRUE(sameBits(renderVst3(dst, input, block), renderVst3(src, input, block)));
    }
}

// A stepped value between two steps (as automation sends it) plays the step the host shows
// for it, the same as the CLAP path at that whole step.
TEST(Params, UnroundedSteppedValuesPlayAndShowTheVst3Step) {
    constexpr double rate = 44100;
    constexpr int32_t block = 512;
    Loaded l;
    const Planar input = noise(2, 2048, 5, 0.4f);
    struct Case {
        clap_id id;
        double normalized; // between steps
        double step;       // floor(normalized x positions), the step VST3 shows
    };
    const Case cases[] = {{1, 0.58, 4}, {1, 0.2, 1},  {3, 0.34, 1},
                          {3, 0.3, 0},  {4, 0.51, 1}, {5, 0.49, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "id " << k.id << " at " << k.normalized);
        VInst v;
        ASSERT_TRUE(vh::start(v.h, rate, block));
        Inst c(l);
        ASSERT_TRUE(zh::activate(c.in, rate, block, block) && zh::start(c.in));
        auto table = paramTable(c);
        const double stepNorm = k.step / (table[k.id].max_value - table[k.id].min_value);
        EXPECT_TRUE(sameBits(renderVst3(v, input, block, {{0, {{k.id, k.normalized}}}}),
                             renderClap(c, input, block, {{0, {{k.id, stepNorm}}}})));
        EXPECT_EQ(vh::text(v.h, k.id, k.normalized),
                  zh::valueText(c.in, k.id, k.step + table[k.id].min_value));
    }
}

// After a state load the kit reads the values back with par_value and maps a stepped one to
// floor(value - min) / steps: an unrounded value saved from automation must come back as
// the step the plug-in plays (0.58 for bass: "Lift +3 dB", not "0 dB").
TEST(State, UnroundedSteppedValueShownAfterALoad) {
    VInst v;
    ASSERT_TRUE(vh::start(v.h, 48000, 64));
    renderVst3(v, Planar(2, std::vector<float>(64)), 64, {{0, {{1, 0.58}}}});
    std::vector<char> bytes;
    ASSERT_TRUE(vh::getState(v.h, bytes));
    VInst w;
    ASSERT_EQ(vh::setState(w.h, bytes), Steinberg::kResultOk);
    EXPECT_EQ(vh::text(w.h, 1, w.normalized(1)), "Lift +3 dB");
}

// A host's edits through the controller with no block processed since (a generic editor, an
// automation lane while the transport stands, a host that saves at once or never sends
// another block): a state saved then holds them, and loads into a fresh instance with the same
// values: before activation, with processing on before the first block or after blocks, and
// after processing stopped or the instance was deactivated, the edits made before or after.
TEST(State, HostEditsAreSavedWithNoBlockBetween) {
    // Values the kit converts exactly, none a default.
    const std::pair<sv::ParamID, double> edits[] = {{0, 0.75},  {1, 4.0 / 6}, {2, 0.625},
                                                    {3, 0.5},   {4, 1.0},     {5, 1.0},
                                                    {6, 0.125}, {7, 0.75},    {8, 0.4375}};
    struct Case {
        const char* what;
        bool started;     // set up, active and processing on
        int blocks;       // then this many blocks
        bool editFirst;   // the edits now, else after the next two steps
        bool processOff;  // then setProcessing(false)
        bool deactivated; // then setActive(false)
    };
    const Case cases[] = {
        {"never activated", false, 0, false, false, false},
        {"processing on, no block yet", true, 0, false, false, false},
        {"processing, after a block", true, 1, false, false, false},
        {"processing, after two blocks", true, 2, false, false, false},
        {"processing, after 50 blocks", true, 50, false, false, false},
        {"active, processing off before any block", true, 0, false, true, false},
        {"processing stopped, still active", true, 1, false, true, false},
        {"deactivated after processing", true, 1, false, true, true},
        {"deactivated with processing still on", true, 1, false, false, true},
        {"edited while processing, then processing stopped", true, 2, true, true, false},
        {"edited while processing, then deactivated", true, 2, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VInst v;
        for (auto& [id, norm] : edits) ASSERT_NE(v.normalized(id), norm) << id;
        auto edit = [&] {
            for (auto& [id, norm] : edits)
                ASSERT_EQ(v.h.controller->setParamNormalized(id, norm), Steinberg::kResultOk);
        };
        if (c.started) {
            ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
        }
        for (int i = 0; i < c.blocks; ++i) ASSERT_EQ(silentBlock(v.h), Steinberg::kResultOk);
        if (c.editFirst) edit();
        if (c.processOff) {
            ASSERT_EQ(v.h.processor->setProcessing(false), Steinberg::kResultOk);
            v.h.processing = false;
        }
        if (c.deactivated) {
            ASSERT_EQ(v.h.component->setActive(false), Steinberg::kResultOk);
            v.h.active = false;
        }
        if (!c.editFirst) edit();
        std::vector<char> bytes;
        ASSERT_TRUE(vh::getState(v.h, bytes));
        VInst fresh;
        ASSERT_EQ(vh::setState(fresh.h, bytes), Steinberg::kResultOk);
        for (auto& [id, norm] : edits) EXPECT_EQ(fresh.normalized(id), norm) << id;
    }
}

// An edit made while blocks run and then overtaken before the save, by a block that carries
// the parameter or by a state loaded: the state saved holds what overtook it, not the edit.
TEST(State, AnEditOvertakenBeforeTheSaveIsNotSaved) {
    constexpr sv::ParamID OUTPUT = 8;
    constexpr double EDITED = 0.25, AUTOMATED = 0.75, LOADED = 0.625;
    struct Case {
        const char* what;
        bool byBlock; // else by a state loaded
        double saved;
    };
    const Case cases[] = {{"a block's queue point", true, AUTOMATED},
                          {"a state loaded", false, LOADED}};
    std::vector<char> loaded;
    {
        VInst v;
        ASSERT_EQ(v.h.controller->setParamNormalized(OUTPUT, LOADED), Steinberg::kResultOk);
        ASSERT_TRUE(vh::getState(v.h, loaded));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VInst v;
        ASSERT_TRUE(vh::start(v.h, RATE, BLOCK));
        ASSERT_EQ(silentBlock(v.h), Steinberg::kResultOk);
        ASSERT_EQ(v.h.controller->setParamNormalized(OUTPUT, EDITED), Steinberg::kResultOk);
        if (c.byBlock) {
            vh::Changes point;
            point.set(OUTPUT, AUTOMATED);
            ASSERT_EQ(silentBlock(v.h, &point.list), Steinberg::kResultOk);
        } else {
            ASSERT_EQ(vh::setState(v.h, loaded), Steinberg::kResultOk);
        }
        std::vector<char> bytes;
        ASSERT_TRUE(vh::getState(v.h, bytes));
        VInst fresh;
        ASSERT_EQ(vh::setState(fresh.h, bytes), Steinberg::kResultOk);
        EXPECT_EQ(fresh.normalized(OUTPUT), c.saved);
    }
}

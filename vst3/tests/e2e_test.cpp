// The bundle as a VST3 host sees it: its class, its parameters against the CLAP table, its
// audio against the .clap's for the same input and parameter history, and its state.
#include "vst3_fixture.h"

#include <dlfcn.h>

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
    // The kit orders the categories by its own table and has none for "stereo".
    EXPECT_EQ(c.subCategoriesString(), "EQ|Fx");
    // Hosts keep this id in their projects: it must never change.
    EXPECT_EQ(c.ID().toString(), "DB2A55504EB058E4B150CCD72279C6E4");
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

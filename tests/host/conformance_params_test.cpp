// What CLAP validation suites check of every plug-in: descriptor, features, parameters.
#include "module_fixture.h"

#include <cstring>
#include <dlfcn.h>
#include <set>

// How long loading takes is measured by bench/module_bench; here only that it loads.
TEST(Conformance, ModuleLoadsAndOffersItsFactory) {
    Loaded l;
    ASSERT_NE(l.m.handle, nullptr);
    EXPECT_NE(l.m.factory, nullptr);
}

// The factory must return null for factory ids it does not serve and offer exactly one plug-in,
// and create_plugin must refuse both an id that only begins with the real one and an unrelated id.
TEST(Conformance, FactoryAnswersOnlyItsOwnIds) {
    Loaded l;
    const clap_plugin_entry* e = l.m.entry;
    EXPECT_EQ(e->get_factory("clap.plugin-factory.nonexistent"), nullptr);
    EXPECT_EQ(e->get_factory("clap.preset-discovery-factory/2"), nullptr);
    const clap_plugin_factory* f = l.m.factory;
    ASSERT_EQ(f->get_plugin_count(f), 1u);
    const clap_plugin_descriptor* d = f->get_plugin_descriptor(f, 0);
    zh::Host h;
    // Appending "extra" gives an id that starts with the descriptor's id, so a lookup that
    // compared only the first strlen(d->id) characters would accept it and fail the test.
    std::string longer = std::string(d->id) + "extra";
    EXPECT_EQ(f->create_plugin(f, &h.host, longer.c_str()), nullptr);
    EXPECT_EQ(f->create_plugin(f, &h.host, "com.example.nothing"), nullptr);
}

// The instance's descriptor must match the factory's field by field, with strings compared by
// content rather than by pointer.
TEST(Conformance, DescriptorOfTheInstanceIsTheFactorys) {
    Loaded l;
    const clap_plugin_descriptor* d = l.m.factory->get_plugin_descriptor(l.m.factory, 0);
    Inst i(l);
    const clap_plugin_descriptor* o = i.in.plugin->desc;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->clap_version.major, d->clap_version.major);
    EXPECT_EQ(o->clap_version.minor, d->clap_version.minor);
    EXPECT_EQ(o->clap_version.revision, d->clap_version.revision);
    // Pointers to members let one loop cover all eight string fields.
    for (auto f : {&clap_plugin_descriptor::id, &clap_plugin_descriptor::name,
                   &clap_plugin_descriptor::vendor, &clap_plugin_descriptor::url,
                   &clap_plugin_descriptor::manual_url, &clap_plugin_descriptor::support_url,
                   &clap_plugin_descriptor::version, &clap_plugin_descriptor::description}) {
        // EXPECT_STREQ counts two null pointers as equal, so this assertion is what rejects a null
        // field.
        ASSERT_NE(o->*f, nullptr);
        EXPECT_STREQ(o->*f, d->*f);
    }
    size_t k = 0;
    // After the loop k is the factory's feature count, so the next check fails if the instance's
    // list runs longer than the factory's.
    for (; d->features[k]; ++k) EXPECT_STREQ(o->features[k], d->features[k]);
    EXPECT_EQ(o->features[k], nullptr);
}

// Each feature string must be unique, and at least one must be one of the five main categories in
// the set.
TEST(Conformance, FeaturesHoldAMainCategoryAndNoDuplicate) {
    Loaded l;
    const clap_plugin_descriptor* d = l.m.factory->get_plugin_descriptor(l.m.factory, 0);
    const std::set<std::string> main = {"instrument", "audio-effect", "note-effect",
                                        "note-detector", "analyzer"};
    std::set<std::string> seen;
    int mains = 0;
    for (const char* const* f = d->features; *f; ++f) {
        // insert returns false in .second for a string already seen, and the duplicate is printed.
        EXPECT_TRUE(seen.insert(*f).second) << *f;
        mains += main.count(*f) ? 1 : 0;
    }
    EXPECT_GE(mains, 1);
}

TEST(Conformance, ParametersReadTheirDefaultsAfterCreation) {
    Loaded l;
    Inst i(l);
    uint32_t n = i.in.params->count(i.in.plugin);
    ASSERT_GT(n, 0u);
    for (uint32_t k = 0; k < n; ++k) {
        clap_param_info info{};
        ASSERT_TRUE(i.in.params->get_info(i.in.plugin, k, &info));
        // The comparison is exact: right after creation no smoothing or rounding may move a value
        // off its default.
        EXPECT_EQ(i.value(info.id), info.default_value) << info.name;
        EXPECT_LE(info.min_value, info.default_value);
        EXPECT_LE(info.default_value, info.max_value);
    }
}

// For 100 values spread evenly from min to max, value to text, text back to value, and that value
// to text again must give the same text; the value read back need not equal v.
TEST(Conformance, ValueTextValueTextIsStable) {
    Loaded l;
    Inst i(l);
    const clap_plugin_params* P = i.in.params;
    for (uint32_t k = 0; k < P->count(i.in.plugin); ++k) {
        clap_param_info info{};
        ASSERT_TRUE(P->get_info(i.in.plugin, k, &info));
        for (int j = 0; j < 100; ++j) {
            // j = 0 gives min and j = 99 gives max; with min -3 and max 3, j = 33 gives -3 + 6 *
            // 33 / 99 = -1.
            double v = info.min_value + (info.max_value - info.min_value) * j / 99.0;
            char t1[256], t2[256];
            ASSERT_TRUE(P->value_to_text(i.in.plugin, info.id, v, t1, sizeof t1));
            // Starting at NaN means a text_to_value that returns true without writing leaves no
            // valid number behind.
            double back = std::nan("");
            ASSERT_TRUE(P->text_to_value(i.in.plugin, info.id, t1, &back)) << t1;
            ASSERT_TRUE(P->value_to_text(i.in.plugin, info.id, back, t2, sizeof t2));
            EXPECT_STREQ(t1, t2) << info.name << " at " << v;
        }
    }
}

// Random parameter events, some of them for other event spaces or ids out of range.
static void randomEvents(zh::InEvents& ev, unsigned seed, int count) {
    // A fixed seed gives the same sequence on each call, so both instances in the flush test
    // receive identical lists.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> id(0, 10), space(0, 3);
    std::uniform_real_distribution<double> v(-50, 5000);
    for (int k = 0; k < count; ++k) {
        clap_event_param_value e{};
        // Time k keeps events in nondecreasing time order; space 0 is the core space unless
        // overwritten below.
        e.header = {sizeof e, static_cast<uint32_t>(k), 0, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = static_cast<clap_id>(id(rng));
        // -1 in these fields means the event is not tied to a note, port, channel or key.
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.value = v(rng);
        // space draws from 0 to 3, so about one event in four is moved to space 7.
        if (space(rng) == 0) e.header.space_id = 7;
        ev.push(&e.header);
    }
}

// The same random events, applied through flush on a and through process on b, must leave every
// parameter at the same value.
TEST(Conformance, FlushAndProcessLeaveTheSameValues) {
    Loaded l;
    for (unsigned seed : {1u, 2u, 3u}) {
        zh::InEvents ev;
        randomEvents(ev, seed, 40);
        Inst a(l), b(l);
        // a receives the list twice, once without and once with an output list; the values are
        // absolute, so the second pass should end where the first did.
        a.in.params->flush(a.in.plugin, &ev.list, nullptr);
        zh::OutEvents out;
        a.in.params->flush(a.in.plugin, &ev.list, &out.list);
        ASSERT_TRUE(b.on());
        // Processing starts only after b is activated and started, and the events travel with the
        // first 64-frame block.
        b.render(noise(2, 64, seed), 2, 64, &ev);
        // Indices from 0 to count - 1 are used directly as parameter ids.
        for (clap_id id = 0; id < a.in.params->count(a.in.plugin); ++id)
            EXPECT_EQ(a.value(id), b.value(id)) << id;
    }
}

// Parameter events in spaces 1, 2 and 0xffff must be ignored by both flush and process, leaving
// every parameter at its default.
TEST(Conformance, EventsOfAnotherSpaceChangeNothing) {
    Loaded l;
    Inst i(l);
    ASSERT_TRUE(i.on());
    zh::InEvents ev;
    for (uint16_t space : {uint16_t(1), uint16_t(2), uint16_t(0xffff)}) {
        for (clap_id id = 0; id < 9; ++id) {
            clap_event_param_value e{};
            e.header = {sizeof e, 0, space, CLAP_EVENT_PARAM_VALUE, 0};
            e.param_id = id;
            e.value = 1.0 + id;
            ev.push(&e.header);
        }
    }
    i.in.params->flush(i.in.plugin, &ev.list, nullptr);
    i.render(noise(2, 32, 9), 2, 32, &ev);
    for (clap_id id = 0; id < 9; ++id) {
        clap_param_info info{};
        // The index is passed as the id, so this reads the default of parameter id.
        i.in.params->get_info(i.in.plugin, id, &info);
        EXPECT_EQ(i.value(id), info.default_value);
    }
}

/*
 * Checks the module's exported globals clap_entry, FACTORY and DESC directly against fixed values,
 * and the description text against the controls table. It also checks that create_plugin matches
 * the id exactly, the state of a fresh Shell instance, extension lookup, and how destroy treats
 * the host's timers. The tests use counting hosts to prove which host calls happen and how often.
 */
#include "product/version.h"
#include "shell_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

TEST(Entry, EntryAndFactory) {
    EXPECT_EQ(clap_entry.clap_version.major, 1u);
    EXPECT_EQ(clap_entry.clap_version.minor, 2u);
    EXPECT_EQ(clap_entry.clap_version.revision, 10u);
    // init returns true even for a path that does not exist; deinit at the end of the test pairs
    // with it.
    EXPECT_TRUE(clap_entry.init("/nowhere"));
    EXPECT_EQ(clap_entry.get_factory("clap.plugin-factory"), &FACTORY);
    // Factory lookup is by exact string, so a draft name, other factory ids and the empty id all
    // give null.
    for (const char* id : {"clap.plugin-factory.draft", "clap.preset-discovery-factory/2",
                           "clap.plugin-invalidation-factory/1", ""})
        EXPECT_EQ(clap_entry.get_factory(id), nullptr) << id;
    EXPECT_EQ(FACTORY.get_plugin_count(&FACTORY), 1u);
    EXPECT_EQ(FACTORY.get_plugin_descriptor(&FACTORY, 0), &DESC);
    // An index one past the single plugin gives null.
    EXPECT_EQ(FACTORY.get_plugin_descriptor(&FACTORY, 1), nullptr);
    clap_entry.deinit();
}

TEST(Entry, Descriptor) {
    EXPECT_EQ(DESC.clap_version.major, 1u);
    EXPECT_EQ(DESC.clap_version.minor, 2u);
    // The descriptor carries a CLAP version of its own, which differs from the entry's 1.2.10.
    EXPECT_EQ(DESC.clap_version.revision, 2u);
    EXPECT_STREQ(DESC.name, "Zolvane 34 Tilt (after Quad 34)");
    EXPECT_STREQ(DESC.vendor, "kestrimon");
    EXPECT_STREQ(DESC.url, "");
    EXPECT_STREQ(DESC.manual_url, "");
    EXPECT_STREQ(DESC.support_url, "");
    EXPECT_STREQ(DESC.version, PLUGIN_VERSION);
    ASSERT_NE(DESC.features, nullptr);
    EXPECT_STREQ(DESC.features[0], "audio-effect");
    EXPECT_STREQ(DESC.features[1], "equalizer");
    EXPECT_STREQ(DESC.features[2], "stereo");
    // features is a null-terminated array, so entry 3 must be the terminator.
    EXPECT_EQ(DESC.features[3], nullptr);
}

// The description tells the controls as the table has them, so that a bass position added or
// a range changed shows in it.
TEST(Entry, DescriptionFollowsTheControlsTable) {
    std::string steps, lifts;
    // Positions before BASS_OFF are steps and positions after it are lifts; the off position
    // itself is in neither list. With step scales a and b and lift scales c and d, this builds
    // "a/b" and "+c/+d".
    for (int32_t k = 0; k < BASS_COUNT; ++k) {
        const std::string scale = BASS_POSITIONS[k].scale;
        if (k < BASS_OFF) steps += (steps.empty() ? "" : "/") + scale;
        if (k > BASS_OFF) lifts += (lifts.empty() ? "+" : "/+") + scale;
    }
    const std::string tilt = std::to_string(whole_positions(PD[P_TILT])) + " positions";
    char pivot[64];
    // With the pivot's 80 to 4000 range, this gives "tilt pivot 80 Hz - 4 kHz".
    std::snprintf(pivot, sizeof pivot, "tilt pivot %.0f Hz - %.0f kHz", PD[P_PIVOT].min,
                  PD[P_PIVOT].max / 1000);
    const std::string d = DESC.description;
    for (const std::string& part : {"BASS step " + steps + " Hz and lift " + lifts + " dB",
                                    "TILT (" + tilt, std::string(pivot)})
        EXPECT_NE(d.find(part), std::string::npos) << part;
    // The tilt mode's first value name must quote the same position count.
    EXPECT_NE(std::string(PD[P_TILT_MODE].names[0]).find(tilt), std::string::npos);
}

TEST(Entry, CreateChecksTheIdExactly) {
    zvtest::CountingHost h;
    std::string id = DESC.id;
    std::string upper = id;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // The rejected ids are: upper case, one character extra, a trailing space, one character short
    // and empty. The null id at 200 is rejected too, and none of these asks the host anything.
    for (const std::string& bad :
         {upper, id + "x", id + " ", id.substr(0, id.size() - 1), std::string()})
        EXPECT_EQ(FACTORY.create_plugin(&FACTORY, &h.host, bad.c_str()), nullptr) << bad;
    EXPECT_EQ(FACTORY.create_plugin(&FACTORY, &h.host, nullptr), nullptr);
    EXPECT_TRUE(h.asked.empty());
}

TEST(Entry, FreshInstance) {
    Shell s;
    // create and init call nothing of the host.
    EXPECT_TRUE(s.host.asked.empty());
    EXPECT_EQ(s.host.restartRequests, 0);
    EXPECT_EQ(s.host.processRequests, 0);
    EXPECT_FALSE(s.host.callbackRequested);
    const clap_plugin* cp = s.in.plugin;
    EXPECT_EQ(cp->desc, &DESC);
    EXPECT_EQ(cp->plugin_data, s.p);
    EXPECT_EQ(s.p->host, &s.host.host);
    EXPECT_TRUE(s.p->dirty.load());
    EXPECT_TRUE(s.p->resetRequested.load());
    EXPECT_FALSE(s.p->active.load());
    EXPECT_FALSE(s.p->idle.load());
    EXPECT_EQ(s.p->chIn.load(), 2);
    EXPECT_EQ(s.p->chOut.load(), 2);
    EXPECT_EQ(s.p->sampleRate, 48000);
    EXPECT_EQ(s.p->outGainTarget, 1.0);
    EXPECT_EQ(s.p->outGainCurrent, -1.0);
    EXPECT_EQ(s.p->gui, nullptr);
    EXPECT_EQ(s.p->display, nullptr);
    EXPECT_EQ(s.p->timerId, CLAP_INVALID_ID);
    EXPECT_EQ(s.p->gestureParam, -1);
    EXPECT_EQ(s.p->guiWidth, zlgui::DEFAULT_W);
    EXPECT_EQ(s.p->guiHeight, 0);
    EXPECT_TRUE(s.p->bufL.empty());
    EXPECT_FALSE(s.p->units[0].ready);
    EXPECT_EQ(s.p->units[1].target.bal, -1);
    EXPECT_TRUE(s.p->units[1].target.steps);
    // Every parameter starts at its table default.
    for (uint32_t id = 0; id < N_PARAMS; ++id) EXPECT_EQ(s.value(id), PD[id].def);
}

TEST(Entry, ExtensionLookUp) {
    Shell s;
    const clap_plugin* cp = s.in.plugin;
    struct Case {
        const char* id;
        const void* table;
    };
    // Both the versioned id and the draft id of configurable audio ports give the same table. Ids
    // the module lacks, and "clap.GUI" with different case, give null.
    const Case cases[] = {
        {"clap.gui", &EXT_GUI},
        {"clap.timer-support", &EXT_TIMER},
        {"clap.latency", &EXT_LATENCY},
        {"clap.params", &EXT_PARAMS},
        {"clap.audio-ports", &EXT_PORTS},
        {"clap.configurable-audio-ports/1", &EXT_CAP},
        {"clap.configurable-audio-ports.draft1", &EXT_CAP},
        {"clap.state", &EXT_STATE},
        {"clap.note-ports", nullptr},
        {"clap.tail", nullptr},
        {"clap.render", nullptr},
        {"clap.thread-check", nullptr},
        {"clap.GUI", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(cp->get_extension(cp, c.id), c.table) << c.id;
    EXPECT_EQ(cp->get_extension(cp, nullptr), nullptr);
    // A second init on the Shell's instance still returns true.
    EXPECT_TRUE(cp->init(cp));
    cp->on_main_thread(cp);
}

// Destroy asks for the host's timers each time and removes only a registered one.
TEST(Entry, DestroyUnregistersOnlyARegisteredTimer) {
    // Clearing asked after registering means only destroy's queries are counted. Either way
    // destroy asks for timer support exactly once and leaves the host with no timers.
    for (bool registered : {false, true}) {
        zvtest::CountingHost h;
        const clap_plugin* cp = FACTORY.create_plugin(&FACTORY, &h.host, DESC.id);
        ASSERT_NE(cp, nullptr);
        Plugin* p = plugin_of(cp);
        if (registered) {
            auto* t = static_cast<const clap_host_timer_support*>(
                h.host.get_extension(&h.host, CLAP_EXT_TIMER_SUPPORT));
            t->register_timer(&h.host, EDITOR_TICK_MS, &p->timerId);
            h.asked.clear();
        }
        // Events still queued go nowhere.
        p->guiEvents.push_back({0, 1, 0});
        cp->destroy(cp);
        EXPECT_EQ(std::count(h.asked.begin(), h.asked.end(), CLAP_EXT_TIMER_SUPPORT), 1);
        EXPECT_TRUE(h.timers.empty());
    }
    // A host that offers no timers is still asked once, and is asked nothing more.
    zvtest::CountingHost none;
    none.offerTimers = false;
    const clap_plugin* cp = FACTORY.create_plugin(&FACTORY, &none.host, DESC.id);
    cp->destroy(cp);
    EXPECT_EQ(none.asked.size(), 1u);
}

/*
 * Tests the parameters extension against fixed tables: the info for each of the nine parameters,
 * the texts for values, and how texts read back. It also checks that failing calls leave their
 * outputs as they were. Further tests cover how host events are applied, including events shorter
 * than their type, how stepped parameters read as the step played, and texts and state under a
 * comma locale.
 */
#include "editor/draw.h"
#include "model/calibrate.h"
#include "shell_fixture.h"
#include "tests/common/comma_locale.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

static const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(Params, InfoFollowsTheTable) {
    Shell s;
    // Ids run 0 to 8, so 9 is the first id out of range.
    ASSERT_EQ(s.in.params->count(s.in.plugin), 9u);
    struct Case {
        uint32_t id;
        const char* name;
        double min, max, def;
        uint32_t flags;
    };
    const Case cases[] = {
        {0, "Tilt (+ brighter, - warmer)", -3, 3, 0, 0x20},
        {1, "Bass", 0, 6, 3, 0x10021},
        {2, "Balance (- left, + right)", -1, 1, 0, 0x20},
        {3, "Filter", 0, 2, 0, 0x10021},
        {4, "Filter slope 12 dB/oct", 0, 1, 0, 0x10021},
        {5, "Tilt control", 0, 1, 0, 0x10021},
        {6, "Tilt pivot (Hz)", 80, 4000, 847.13, 0x20},
        {7, "Level: 0 dBFS (dB re rated output)", -30, 10, -10, 0x20},
        {8, "Output level (dB)", -24, 24, 0, 0x20},
    };
    for (const Case& c : cases) {
        clap_param_info info;
        // Filling with 0xAB makes any byte that get_info leaves unwritten show in the checks
        // below.
        std::memset(&info, 0xAB, sizeof info);
        ASSERT_TRUE(s.in.params->get_info(s.in.plugin, c.id, &info));
        EXPECT_EQ(info.id, c.id);
        // The stepped parameters (1, 3, 4, 5) carry 0x10021; the continuous ones carry 0x20.
        EXPECT_EQ(info.flags, c.flags) << c.id;
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_STREQ(info.module, "Zolvane 34");
        EXPECT_EQ(info.min_value, c.min);
        EXPECT_EQ(info.max_value, c.max);
        EXPECT_EQ(info.default_value, c.def);
        // Every byte not written is zero.
        EXPECT_EQ(info.name[sizeof info.name - 1], 0);
        EXPECT_EQ(info.module[sizeof info.module - 1], 0);
        EXPECT_EQ(s.value(c.id), c.def);
    }
}

// The pivot's default, and the value the editor snaps to, is the circuit's own natural pivot.
TEST(Params, NaturalPivotIsTheCircuitsPivot) {
    // pivot0() rounded to hundredths must equal NATURAL_PIVOT exactly, and the table's default
    // must be that same constant.
    EXPECT_EQ(std::round(zolvane::pivot0() * 100) / 100, NATURAL_PIVOT);
    EXPECT_EQ(PD[P_PIVOT].def, NATURAL_PIVOT);
}

TEST(Params, OutOfRangeIdsLeaveTheOutputAlone) {
    Shell s;
    const clap_plugin_params* P = s.in.params;
    clap_param_info info;
    // The first byte still 0x5A shows that a failed get_info wrote nothing; v staying 42 and buf
    // staying "keep" show the same for the other calls.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_FALSE(P->get_info(s.in.plugin, 9, &info));
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&info)[0], 0x5A);
    double v = 42;
    EXPECT_FALSE(P->get_value(s.in.plugin, 9, &v));
    EXPECT_FALSE(P->text_to_value(s.in.plugin, 9, "1", &v));
    EXPECT_EQ(v, 42);
    char buf[8] = "keep";
    EXPECT_FALSE(P->value_to_text(s.in.plugin, 9, 1, buf, sizeof buf));
    EXPECT_STREQ(buf, "keep");
}

TEST(Params, ValueTexts) {
    Shell s;
    struct Case {
        uint32_t id;
        double v;
        const char* text;
    };
    // Stepped values read as their step: bass -4 and NaN give the lowest step, 9 the top lift.
    // Continuous texts always carry a sign and are rounded to two decimals, then ".00" is dropped,
    // so 1.999 gives "+2" and -0.004 gives "+0". The pivot switches to kHz at 999.5, and the level
    // shows one decimal, so -0.05 gives "-0.1". The volts follow the level as shown: -27.17 and
    // -27.2 both expect 0.24 V.
    const Case cases[] = {
        {1, 2.6, "0 dB (off)"},
        {1, 2.5, "Step 100 Hz"},
        {1, -4, "Step 300 Hz"},
        {1, 9, "Lift +9 dB"},
        {1, NaN, "Step 300 Hz"},
        {3, 1.49, "Filter 2"},
        {3, 1.33, "Filter 1"},
        {4, 0.5, "On"},
        {4, 0.49, "Off"},
        {4, 1, "On"},
        {5, 0.5, "Smooth (continuous)"},
        {0, 2, "+2"},
        {0, -3, "-3"},
        {0, 0, "+0"},
        {0, 1.5, "+1.50"},
        {0, NaN, "+nan"},
        {0, 1.999, "+2"},
        {0, -0.004, "+0"},
        {0, -0.001, "+0"},
        {0, -0.0, "+0"},
        {0, 2.994, "+2.99"},
        {2, 0.004, "center"},
        {2, -0.004, "center"},
        {2, -0.5, "-0.50"},
        {6, 847.13, "847 Hz"},
        {6, 999.4, "999 Hz"},
        {6, 999.6, "1.00 kHz"},
        {6, 1000, "1.00 kHz"},
        {6, 4000, "4.00 kHz"},
        {8, 0, "+0.0 dB"},
        {8, -24, "-24.0 dB"},
        {8, -0.04, "+0.0 dB"},
        {8, -0.0, "+0.0 dB"},
        {8, -0.05, "-0.1 dB"},
        {7, -0.04, "+0.0 dB (0 dBFS = 5.61 V peak inside)"},
        {7, -10, "-10.0 dB (0 dBFS = 1.77 V peak inside)"},
        {7, -27.17, "-27.2 dB (0 dBFS = 0.24 V peak inside)"},
        {7, -27.2, "-27.2 dB (0 dBFS = 0.24 V peak inside)"},
    };
    for (const Case& c : cases) EXPECT_EQ(s.text(c.id, c.v), c.text) << c.id << " " << c.v;
}

// The host's text and the editor's lower bar switch to kilohertz at the same value, where the
// hertz would read 1000.
TEST(Params, PivotTextsOfHostAndEditorAgree) {
    Shell s;
    // The values straddle 999.5, including the largest double below it, where host and editor must
    // both switch unit.
    for (double hz : {999.4, std::nextafter(999.5, 0.0), 999.5, 999.6, 999.99, 1000.0, 4000.0})
        EXPECT_EQ("pivot " + s.text(P_PIVOT, hz), zlgui::pivotText(hz)) << hz;
}

TEST(Params, ValueTextIsCutToTheCapacity) {
    Shell s;
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // A capacity of 4 leaves three characters and a terminator: "Step 300 Hz" becomes "Ste", and
    // buf[4] shows nothing is written past the capacity.
    EXPECT_TRUE(s.in.params->value_to_text(s.in.plugin, 1, 0, buf, 4));
    EXPECT_STREQ(buf, "Ste");
    EXPECT_EQ(buf[4], 'x');
}

TEST(Params, TextsReadBack) {
    Shell s;
    struct Case {
        uint32_t id;
        const char* text;
        double v;
    };
    // Named values read as their position: "Lift +6 dB" gives 5, and a name followed by more
    // words, as in "Filter 2 and more", is accepted. "1.20kHz" scales with or without a space, but
    // "2 khz" is not scaled.
    const Case cases[] = {
        {1, "Lift +6 dB", 5},
        {4, "On", 1},
        {4, "Off", 0},
        {3, "Filter 2 and more", 2},
        {6, "847.13", 847.13},
        {6, "847 Hz", 847},
        {6, "1.20 kHz", 1200},
        {6, "1.20kHz", 1200},
        {6, "4.00 kHz", 4000},
        {6, "2 khz", 2},
        {8, " -6 dB", -6},
        {0, "+1.50", 1.5},
        {4, "On (12 dB/oct)", 1},
        {3, "2", 2},
        {1, " 5 ", 5},
        {2, "center", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(s.parse(c.id, c.text), c.v) << c.id << " " << c.text;
}

// A text without a number (numeric parameters), without a value name as a whole word or a
// bare number (enumerated ones), or with a number that is not finite is no value.
TEST(Params, TextsThatAreNoValueLeaveTheOutputAlone) {
    Shell s;
    struct Case {
        uint32_t id;
        const char* text;
    };
    // The rejections cover: case mismatch ("lift"), a name that is not a whole word ("dBx",
    // "Onion", "Offset"), a name with no position ("Filter 9"), a number followed by other words
    // ("2 filters"), part of a name ("Smooth"), no number ("kHz"), and non-finite numbers,
    // including "1e999", which overflows.
    const Case cases[] = {
        {0, "abc"},       {0, ""},       {0, " "},        {0, "nan"},        {8, "inf dB"},
        {8, "-infinity"}, {6, "1e999"},  {6, "kHz"},      {1, "lift +6 dB"}, {1, "Lift +6 dBx"},
        {4, "Onion"},     {4, "Offset"}, {3, "Filter 9"}, {3, "2 filters"},  {5, "Smooth"},
        {3, "nan"},
    };
    for (const Case& c : cases) {
        double v = 42;
        EXPECT_FALSE(s.in.params->text_to_value(s.in.plugin, c.id, c.text, &v))
            << c.id << " " << c.text;
        EXPECT_EQ(v, 42) << c.id << " " << c.text;
    }
}

// Value -> text -> value -> text is stable across every range, at the borders of the
// formats too (whole numbers, 1 kHz, the level's rounding to 0.1 dB).
TEST(Params, TextRoundTripIsStable) {
    Shell s;
    for (uint32_t id = 0; id < N_PARAMS; ++id) {
        for (int i = 0; i <= 20000; ++i) {
            // For each parameter, 20001 evenly spaced values; for the pivot the step is 3920/20000
            // = 0.196 Hz, fine enough to cross 999.5.
            double v = PD[id].min + (PD[id].max - PD[id].min) * i / 20000.0;
            std::string t1 = s.text(id, v);
            std::string t2 = s.text(id, s.parse(id, t1.c_str()));
            EXPECT_EQ(t1, t2) << id << " " << v;
        }
    }
}

// Host events: clamped in two steps, stored, flag raised; others skipped.
struct EventCase {
    // Event space; 0 is the core space, and any other is skipped.
    uint16_t space;
    uint16_t type;
    clap_id id;
    double value;
    bool taken;
    double stored;
};

TEST(Params, ApplyEvents) {
    // Tilt 7 is stored as 3 and level -50 as -30. NaN and infinities are not taken, and neither
    // are id 9, space 1, modulation events or gesture events; none of these raise dirty.
    const EventCase cases[] = {
        {0, CLAP_EVENT_PARAM_VALUE, 0, 7, true, 3},
        {0, CLAP_EVENT_PARAM_VALUE, 7, -50, true, -30},
        {0, CLAP_EVENT_PARAM_VALUE, 6, NaN, false, 0},
        {0, CLAP_EVENT_PARAM_VALUE, 8, NaN, false, 0},
        {0, CLAP_EVENT_PARAM_VALUE, 8, INFINITY, false, 0},
        {0, CLAP_EVENT_PARAM_VALUE, 0, -INFINITY, false, 0},
        {0, CLAP_EVENT_PARAM_VALUE, 2, -0.25, true, -0.25},
        {0, CLAP_EVENT_PARAM_VALUE, 9, 1, false, 0},
        {1, CLAP_EVENT_PARAM_VALUE, 0, 1, false, 0},
        {0, CLAP_EVENT_PARAM_MOD, 0, 1, false, 0},
        {0, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0, 1, false, 0},
    };
    for (const EventCase& c : cases) {
        Shell s;
        s.p->dirty.exchange(false);
        zh::InEvents ev;
        clap_event_param_value e{};
        // The nonzero time and the note id 3 do not stop a value event from being taken.
        e.header = {sizeof e, 17, c.space, c.type, 0};
        e.param_id = c.id;
        e.note_id = 3;
        e.value = c.value;
        ev.push(&e.header);
        apply_events(s.p, &ev.list);
        EXPECT_EQ(s.p->dirty.load(), c.taken) << c.id;
        for (uint32_t id = 0; id < N_PARAMS; ++id) {
            // Only the event's parameter may change; every other parameter keeps its default.
            double want = c.taken && id == c.id ? c.stored : PD[id].def;
            EXPECT_EQ(s.value(id), want) << c.id << " id " << id;
        }
    }
}

// An event shorter than its type's structure is skipped, in a block and in a flush; the list
// stores each event in just the bytes its size gives, so a read past them shows under ASan.
TEST(Params, EventsShorterThanTheirTypeAreSkipped) {
    struct Case {
        uint16_t type;
        uint32_t size;
        bool taken;
    };
    // Only the full-size value event is taken; the header alone, 24 bytes, and the structure minus
    // 8 are all skipped.
    const Case cases[] = {
        {CLAP_EVENT_PARAM_VALUE, sizeof(clap_event_header), false},
        {CLAP_EVENT_PARAM_VALUE, 24, false},
        {CLAP_EVENT_PARAM_VALUE, sizeof(clap_event_param_value) - 8, false},
        {CLAP_EVENT_PARAM_VALUE, sizeof(clap_event_param_value), true},
        {CLAP_EVENT_PARAM_GESTURE_BEGIN, sizeof(clap_event_header), false},
        {CLAP_EVENT_PARAM_GESTURE_END, sizeof(clap_event_header), false},
    };
    for (const Case& c : cases)
        for (bool inBlock : {true, false}) {
            Shell s;
            s.p->dirty.exchange(false);
            clap_event_param_value e{};
            e.header = {c.size, 0, CLAP_CORE_EVENT_SPACE_ID, c.type, 0};
            e.param_id = 8;
            e.value = 5;
            zh::InEvents ev;
            ev.push(&e.header);
            if (inBlock) {
                // A zero-frame block with null buffers still reads the events.
                float* none[2] = {nullptr, nullptr};
                zh::process(s.in, none, 2, none, 2, 0, &ev);
            } else {
                s.in.params->flush(s.in.plugin, &ev.list, nullptr);
            }
            EXPECT_EQ(s.p->dirty.load(), c.taken) << c.type << " size " << c.size;
            EXPECT_EQ(s.value(8), c.taken ? 5 : 0) << c.type << " size " << c.size;
        }
}

TEST(Params, LastEventOfAListWinsAndNullListIsHarmless) {
    Shell s;
    zh::InEvents ev;
    ev.paramValue(8, 6);
    // Two values for one id in one list: the later one is stored.
    ev.paramValue(8, -3);
    apply_events(s.p, &ev.list);
    EXPECT_EQ(s.value(8), -3);
    s.p->dirty.exchange(false);
    // A null list neither changes values nor raises dirty.
    apply_events(s.p, nullptr);
    EXPECT_FALSE(s.p->dirty.load());
}

// A host reads a stepped parameter as the step it plays, also when automation left it between
// steps; continuous parameters read as stored.
TEST(Params, ValueReadsTheStepPlayed) {
    struct Case {
        clap_id id;
        double stored;
        double read;
    };
    // Bass 3.48 reads as 4 and 0.5 as 0, slope 0.5 as 1, and tilt mode 0.49 as 0. Tilt and balance
    // come back as stored.
    const Case cases[] = {
        {1, 3.48, 4}, {1, 6, 6},    {1, 0.5, 0},     {3, 1.49, 2},    {3, 2, 2},
        {4, 0.5, 1},  {5, 0.49, 0}, {0, 1.25, 1.25}, {2, -0.3, -0.3},
    };
    for (const Case& c : cases) {
        Shell s;
        s.p->params[c.id].store(c.stored);
        double v = NaN;
        ASSERT_TRUE(s.in.params->get_value(s.in.plugin, c.id, &v));
        EXPECT_EQ(v, c.read) << c.id << " " << c.stored;
        // The text of the value read equals the text of the stored value, so get_value and
        // value_to_text agree on the step.
        EXPECT_EQ(s.text(c.id, v), s.text(c.id, c.stored)) << c.id << " " << c.stored;
    }
}

// A host that sets a comma locale gets the same texts and the same state.
TEST(Params, TextsKeepThePointUnderACommaLocale) {
    comma::Scope locale;
    // comma::Scope tries to set a comma locale for its lifetime; the test skips when none is
    // available.
    if (!locale.ok) GTEST_SKIP() << "no comma locale";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5"); // the locale is in force
    Shell s;
    EXPECT_EQ(s.text(0, 1.5), "+1.50");
    EXPECT_EQ(s.text(7, -10), "-10.0 dB (0 dBFS = 1.77 V peak inside)");
    EXPECT_EQ(s.parse(6, "1.20 kHz"), 1200);
    EXPECT_EQ(s.parse(2, "-0.25"), -0.25);
    std::vector<uint8_t> out;
    ASSERT_TRUE(zh::saveState(s.in, out));
    // State lines take the form id=value with a decimal point, whatever the locale.
    EXPECT_NE(std::string(out.begin(), out.end()).find("6=847.13\n"), std::string::npos);
    // A state line without a trailing newline still loads.
    ASSERT_TRUE(zh::loadState(s.in, {'2', '=', '0', '.', '5'}));
    EXPECT_EQ(s.value(2), 0.5);
}

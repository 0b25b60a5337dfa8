/*
 * Tests emit_gui, which drains the editor's guiEvents queue into a host output list as CLAP
 * parameter events, and params flush, which applies incoming host events before emitting. The
 * queue ends empty whether the list is null, refuses events or takes them, and an empty queue
 * pushes nothing.
 */
#include "shell_fixture.h"

#include <cstring>

// Appends under evMutex, the lock that guards guiEvents.
static void queue(Plugin* p, std::initializer_list<Plugin::GuiEv> evs) {
    std::lock_guard<std::mutex> lock(p->evMutex);
    for (const Plugin::GuiEv& e : evs) p->guiEvents.push_back(e);
}

TEST(EditorEvents, LeaveInOrderWithTheirLayouts) {
    Shell s;
    // Each GuiEv is read as {id, value, kind}. Kind 0 becomes a value event, 1 a gesture begin,
    // and 2 or, as here, 9 a gesture end.
    queue(s.p, {{2, 0.5, 0}, {6, 0, 1}, {6, 0, 2}, {4, 0, 9}});
    zh::OutEvents out;
    emit_gui(s.p, &out.list);
    ASSERT_EQ(out.events.size(), 4u);
    EXPECT_TRUE(s.p->guiEvents.empty());

    clap_event_param_value want{};
    // A value event is 56 bytes, with note, port, channel and key all -1; the memcmp also requires
    // every other byte to be zero.
    want.header = {56, 0, 0, CLAP_EVENT_PARAM_VALUE, 0};
    want.param_id = 2;
    want.note_id = -1;
    want.port_index = -1;
    want.channel = -1;
    want.key = -1;
    want.value = 0.5;
    EXPECT_EQ(std::memcmp(out.at(0), &want, sizeof want), 0);

    struct Gesture {
        uint16_t type;
        clap_id id;
    };
    const Gesture gestures[] = {{CLAP_EVENT_PARAM_GESTURE_BEGIN, 6},
                                {CLAP_EVENT_PARAM_GESTURE_END, 6},
                                {CLAP_EVENT_PARAM_GESTURE_END, 4}};
    for (int i = 0; i < 3; ++i) {
        clap_event_param_gesture g{};
        g.header = {20, 0, 0, gestures[i].type, 0};
        g.param_id = gestures[i].id;
        ASSERT_EQ(out.at(i + 1)->size, 20u);
        EXPECT_EQ(std::memcmp(out.at(i + 1), &g, sizeof g), 0) << i;
    }
}

TEST(EditorEvents, EmptyQueueCallsNobody) {
    Shell s;
    zh::OutEvents out;
    emit_gui(s.p, &out.list);
    emit_gui(s.p, nullptr);
    EXPECT_EQ(out.pushes, 0);
}

TEST(EditorEvents, NullListOrRefusingHostStillEmptiesTheQueue) {
    Shell s;
    queue(s.p, {{1, 2, 0}, {1, 0, 2}});
    emit_gui(s.p, nullptr);
    EXPECT_TRUE(s.p->guiEvents.empty());
    queue(s.p, {{1, 2, 0}, {1, 0, 2}});
    zh::OutEvents out;
    // A refusing host still sees both pushes and the queue empties. The next emit pushes nothing,
    // so refused events are dropped, not retried.
    out.refuse = true;
    emit_gui(s.p, &out.list);
    EXPECT_EQ(out.pushes, 2);
    EXPECT_TRUE(s.p->guiEvents.empty());
    emit_gui(s.p, &out.list);
    EXPECT_EQ(out.pushes, 2);
}

TEST(EditorEvents, FlushAppliesHostEventsThenEmits) {
    Shell s;
    queue(s.p, {{3, 1, 0}});
    zh::OutEvents out;
    s.in.params->flush(s.in.plugin, nullptr, &out.list);
    ASSERT_EQ(out.events.size(), 1u);

    zh::InEvents in;
    // Output level 30 is stored as 24, the top of that parameter's range.
    in.paramValue(8, 30);
    s.p->dirty.exchange(false);
    queue(s.p, {{0, 0, 1}});
    s.in.params->flush(s.in.plugin, &in.list, &out.list);
    EXPECT_EQ(s.value(8), 24);
    EXPECT_TRUE(s.p->dirty.load());
    ASSERT_EQ(out.events.size(), 2u);
    // The gesture queued before the second flush lands after the first flush's event.
    EXPECT_EQ(out.at(1)->type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
}

// The six callbacks that g_create binds into the editor object.
#include "tests/gui/editor_host.h"

namespace {

using Evs = std::vector<HostEv>;

// Each test starts from a fresh editor whose six callbacks are all bound, with the events from
// creation drained and the dirty flag cleared, so every expectation sees only what the test itself
// causes.
struct Callbacks : ::testing::Test {
    EditorHost h;
    zlgui::Gui* g = nullptr;
    void SetUp() override {
        ASSERT_TRUE(createEditor(h.in));
        g = h.editor();
        ASSERT_TRUE(g->getParam && g->setParam && g->statusText && g->gesture && g->fetchCurves &&
                    g->readMeters);
        h.drain();
        h.p->dirty.exchange(false);
    }
    // The callbacks run with guiMutex held, as in the pump.
    std::unique_lock<std::recursive_mutex> locked() {
        // The test holds this lock until the returned object goes out of scope, so every callback
        // below runs under guiMutex.
        return std::unique_lock<std::recursive_mutex>(h.p->guiMutex);
    }
};

TEST_F(Callbacks, SetParamClampsFlagsQueuesAndAsksForAFlush) {
    auto lock = locked();
    struct Case {
        int id;
        double value, stored;
    };
    // Each case is id, value given, value expected after clamping: 25 for id 7 is stored as 10,
    // -100 for id 8 as -24, and 900 for id 6 stays 900.
    const Case cases[] = {{7, 25, 10}, {8, -100, -24}, {6, 900, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const int flushes = h.host.flushRequests;
        g->setParam(c.id, c.value);
        EXPECT_EQ(h.param(c.id), c.stored);
        EXPECT_TRUE(h.p->dirty.exchange(false));
        EXPECT_EQ(h.host.flushRequests, flushes + 1);
        const uint32_t id = uint32_t(c.id);
        // An accepted edit with no open gesture goes out as a gesture of its own: begin (1), the
        // stored value (0), end (2).
        EXPECT_EQ(h.drain(), (Evs{{1, id, 0}, {0, id, c.stored}, {2, id, 0}}));
    }
}

// A value that is no number leaves the parameter as it was, with nothing sent.
TEST_F(Callbacks, SetParamSkipsValuesThatAreNotFinite) {
    auto lock = locked();
    const int flushes = h.host.flushRequests;
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        g->setParam(0, v);
        g->setParam(8, v);
    }
    // Both parameters read 0 here, the value they had before the non-finite edits.
    EXPECT_EQ(h.param(0), 0);
    EXPECT_EQ(h.param(8), 0);
    EXPECT_FALSE(h.p->dirty.load());
    EXPECT_TRUE(h.drain().empty());
    EXPECT_EQ(h.host.flushRequests, flushes);
}

TEST_F(Callbacks, SetParamToTheStoredValueDoesNothing) {
    auto lock = locked();
    const int flushes = h.host.flushRequests;
    g->setParam(7, -10);  // the default
    g->setParam(8, 30.0); // clamps to 24 ...
    h.drain();
    h.p->dirty.exchange(false);
    g->setParam(8, 99.0); // ... and again 24: unchanged
    EXPECT_FALSE(h.p->dirty.load());
    EXPECT_TRUE(h.drain().empty());
    // Only the edit of 8 to 30 asked for a flush; setting 7 to its default and 8 to 99, which
    // clamps to the stored 24, asked for none.
    EXPECT_EQ(h.host.flushRequests, flushes + 1);
}

TEST_F(Callbacks, EditsDuringAGesture) {
    auto lock = locked();
    g->gesture(0, true);
    g->setParam(0, 1);
    g->setParam(3, 1); // another parameter: a gesture of its own; 0 stays open
    g->setParam(0, 2);
    g->gesture(0, false);
    // The edit of 3 gets its own begin and end while the gesture on 0 stays open, so the two edits
    // of 0 carry no begin or end of their own until the closing end.
    EXPECT_EQ(h.drain(),
              (Evs{{1, 0, 0}, {0, 0, 1}, {1, 3, 0}, {0, 3, 1}, {2, 3, 0}, {0, 0, 2}, {2, 0, 0}}));
    EXPECT_EQ(h.p->gestureParam, -1);
}

TEST_F(Callbacks, GestureBeginsAndEnds) {
    auto lock = locked();
    struct Case {
        const char* name;
        int open; // gesture open before, -1 none
        int id;
        bool begin;
        Evs want;
        int openAfter;
        bool flush;
    };
    // Each case forces the open gesture first, then checks the events sent, the gesture left open
    // and whether a flush was asked for; out-of-range ids do nothing.
    const Case cases[] = {
        {"begin", -1, 1, true, {{1, 1, 0}}, 1, true},
        {"repeated begin ends and reopens", 1, 1, true, {{2, 1, 0}, {1, 1, 0}}, 1, true},
        {"begin on another ends that one", 0, 1, true, {{2, 0, 0}, {1, 1, 0}}, 1, true},
        {"end of the open one", 2, 2, false, {{2, 2, 0}}, -1, true},
        {"end without a gesture", -1, 2, false, {}, -1, false},
        {"end of another parameter", 0, 2, false, {}, 0, false},
        {"id out of range", -1, 9, true, {}, -1, false},
        {"negative id", 0, -1, false, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.p->gestureParam = c.open;
        const int flushes = h.host.flushRequests;
        g->gesture(c.id, c.begin);
        EXPECT_EQ(h.drain(), c.want);
        EXPECT_EQ(h.p->gestureParam, c.openAfter);
        EXPECT_EQ(h.host.flushRequests, flushes + (c.flush ? 1 : 0));
    }
}

TEST_F(Callbacks, MetersHoldAndDecay) {
    auto lock = locked();
    h.p->meterShown[0] = 1.0;
    double out[2] = {-1, -1};
    g->readMeters(out);
    // With no new peak, each read multiplies the held value by 0.85: 1.0 becomes 0.85, then
    // 0.7225.
    EXPECT_DOUBLE_EQ(out[0], 0.85);
    EXPECT_EQ(out[1], 0);
    g->readMeters(out);
    EXPECT_DOUBLE_EQ(out[0], 0.7225);
    h.p->meters[0].exchange(0.9); // a new peak above the held value wins
    h.p->meters[1].exchange(0.2);
    g->readMeters(out);
    EXPECT_EQ(out[0], 0.9);
    EXPECT_EQ(out[1], 0.2);
    // Reading takes the peak and leaves its slot at 0.
    EXPECT_EQ(h.p->meters[0].load(), 0); // taken
    h.p->meters[0].exchange(0.5);        // below 0.85 x 0.9
    g->readMeters(out);
    // 0.5 is below the decayed 0.765, so the held value decays instead.
    EXPECT_DOUBLE_EQ(out[0], 0.85 * 0.9);
}

TEST_F(Callbacks, ReadsGoStraightToTheInstance) {
    auto lock = locked();
    h.setParams({{3, 1.6}});
    EXPECT_EQ(g->getParam(3), 1.6); // unrounded, as the host left it
    h.p->statusText = "CPU 1.0 % of one core";
    EXPECT_EQ(g->statusText(), "CPU 1.0 % of one core");
    std::vector<double> now(3, 7.0), flat(500, 7.0);
    g->fetchCurves(now, flat);
    // Both vectors come back with 160 points whatever size they had.
    EXPECT_EQ(now.size(), 160u);
    EXPECT_EQ(flat.size(), 160u);
    EXPECT_NEAR(flat[90], 0, 0.05); // the flat reference at 1 kHz (point 90)
}

TEST(CallbacksWithoutParams, NoFlushRequestsButTheEventsStillGo) {
    EditorHost h;
    // Without the host's params extension there is nobody to ask for a flush, yet edits and
    // gestures are still queued as events.
    h.host.offerParams = false;
    ASSERT_TRUE(createEditor(h.in));
    std::lock_guard lock(h.p->guiMutex);
    h.editor()->setParam(2, 0.5);
    h.editor()->gesture(6, true);
    EXPECT_EQ(h.host.flushRequests, 0);
    EXPECT_EQ(h.drain(), (Evs{{1, 2, 0}, {0, 2, 0.5}, {2, 2, 0}, {1, 6, 0}}));
}

} // namespace

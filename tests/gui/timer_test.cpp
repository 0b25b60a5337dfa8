// The status timer: the status line, its publication rule and the tick's use of the mutex.
#include "tests/common/comma_locale.h"
#include "tests/gui/editor_host.h"

#include <future>

namespace {

const std::string DOT = "\xc2\xb7";

// Each test starts with an editor created. tick calls the plugin's on_timer with the plugin's own
// timer id, so one call is one timer tick as a host would deliver it.
struct Timer : ::testing::Test {
    EditorHost h;
    void SetUp() override { ASSERT_TRUE(createEditor(h.in)); }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) h.in.timer->on_timer(h.in.plugin, h.p->timerId);
    }
    // A reference to the published text, read again after each round of ticks.
    const std::string& line() const { return h.p->statusText; }
};

TEST_F(Timer, TheLineTellsLoadRateAndIdleState) {
    struct Case {
        double load, rate;
        bool idle;
        std::string want;
    };
    const Case cases[] = {
        {0.5, 48000, false, "CPU 50.0 % of one core " + DOT + " 48000 Hz"},
        {0.0, 48000, true,
         "CPU 0.0 % of one core " + DOT + " 48000 Hz " + DOT + " idle (silent input)"},
        {0.0123, 44100, false, "CPU 1.2 % of one core " + DOT + " 44100 Hz"},
        {2.5, 96000, false, "CPU 250.0 % of one core " + DOT + " 96000 Hz"},
    };
    for (const Case& c : cases) {
        // exchange stores into the atomic fields, and the old value is dropped.
        h.p->cpuLoad.exchange(c.load);
        h.p->sampleRate = c.rate;
        h.p->idle.exchange(c.idle);
        // A rate or idle change shows on the next tick, but a change of load alone can wait up to
        // 15 ticks. The fourth case changes the load and the rate together.
        tick(15); // at most 15 ticks until the load alone shows
        EXPECT_EQ(line(), c.want);
    }
}

TEST_F(Timer, TheLineKeepsThePointUnderACommaLocale) {
    comma::Scope locale;
    // Only runs where a locale with a decimal comma can be set. The line must still read 1.8 and
    // not 1,8.
    if (!locale.ok) GTEST_SKIP() << "no comma locale";
    h.p->cpuLoad.exchange(0.018);
    tick();
    EXPECT_EQ(line(), "CPU 1.8 % of one core " + DOT + " 48000 Hz");
}

// Traced: the first tick publishes 50.0 and resets the count. After 0.501, fourteen more ticks
// leave 50.0 in place. The fifteenth republishes 50.1 and sets statusTicks back to 0.
TEST_F(Timer, TheLoadAloneIsRepublishedEveryFifteenthTick) {
    h.p->cpuLoad.exchange(0.5);
    tick();
    EXPECT_EQ(line(), "CPU 50.0 % of one core " + DOT + " 48000 Hz");
    h.p->cpuLoad.exchange(0.501);
    tick(14);
    EXPECT_EQ(line(), "CPU 50.0 % of one core " + DOT + " 48000 Hz");
    tick();
    EXPECT_EQ(line(), "CPU 50.1 % of one core " + DOT + " 48000 Hz");
    EXPECT_EQ(h.p->statusTicks, 0);
}

TEST_F(Timer, ARateOrIdleChangeShowsOnTheNextTick) {
    tick(5);
    const int before = h.p->statusTicks;
    // Five ticks give a count of 4 because the first tick published and reset it, and the other
    // four each added one.
    EXPECT_EQ(before, 4); // published on the first tick, when the line was empty
    h.p->idle.exchange(true);
    tick();
    EXPECT_EQ(line(), "CPU 0.0 % of one core " + DOT + " 48000 Hz " + DOT + " idle (silent input)");
    EXPECT_EQ(h.p->statusTicks, 0);
    h.p->idle.exchange(false);
    h.p->sampleRate = 88200;
    tick();
    EXPECT_EQ(line(), "CPU 0.0 % of one core " + DOT + " 88200 Hz");
}

// While another thread holds guiMutex, a tick must neither block nor touch anything. The line
// stays as it was, and the queued pointer motion stays unpumped until the lock is free.
TEST_F(Timer, ABusyMutexSkipsTheTick) {
    h.open(); // a window, so that a tick would also pump
    h.p->cpuLoad.exchange(0.25);
    h.p->sampleRate = 44100;
    h.motion(h.px(580), h.px(132));
    h.deliver();
    std::promise<void> locked, done;
    std::thread other([&] {
        std::lock_guard lock(h.p->guiMutex);
        locked.set_value();
        done.get_future().wait();
    });
    locked.get_future().wait();
    const std::string before = line();
    tick();
    EXPECT_EQ(line(), before);
    // hover stays -1 while the motion is unprocessed. It becomes 1 once a later tick pumps.
    EXPECT_EQ(h.editor()->hover, -1); // not pumped
    done.set_value();
    other.join();
    tick();
    EXPECT_EQ(line(), "CPU 25.0 % of one core " + DOT + " 44100 Hz");
    EXPECT_EQ(h.editor()->hover, 1);
}

// With no editor, and after one was destroyed, a tick leaves the status empty and the count at
// zero.
TEST(TimerWithoutEditor, PublishesNothing) {
    EditorHost h;
    h.in.timer->on_timer(h.in.plugin, 0);
    EXPECT_TRUE(h.p->statusText.empty());
    EXPECT_EQ(h.p->statusTicks, 0);
    ASSERT_TRUE(createEditor(h.in));
    h.gui().destroy(h.in.plugin);
    h.in.timer->on_timer(h.in.plugin, 0); // a tick that outlived its editor
    EXPECT_TRUE(h.p->statusText.empty());
}

} // namespace

// The X error trap: which handler sees an X error, while guards open and close.
#include "tests/gui/editor_host.h"

#include <future>

namespace {

int seen = 0;
Display* seenOn = nullptr;
int counting(Display* d, XErrorEvent*) {
    ++seen;
    seenOn = d;
    return 0;
}
int otherParty(Display*, XErrorEvent*) {
    return 0;
}

// The handler in place now, found by swapping it out and back.
kmx::Handler installed() {
    kmx::Handler h = XSetErrorHandler(otherParty);
    XSetErrorHandler(h);
    return h;
}

struct Trap : ::testing::Test {
    Display* editorDpy = nullptr; // registered, as an editor's connection is
    Display* hostDpy = nullptr;   // the host's, never registered

    void SetUp() override {
        editorDpy = openDisplay();
        hostDpy = openDisplay();
        ASSERT_TRUE(editorDpy && hostDpy);
        std::lock_guard lock(kmx::reg().mutex);
        kmx::reg().displays.insert(editorDpy);
        XSetErrorHandler(counting);
        seen = 0;
    }
    void TearDown() override {
        {
            std::lock_guard lock(kmx::reg().mutex);
            kmx::reg().displays.erase(editorDpy);
        }
        if (editorDpy) XCloseDisplay(editorDpy);
        if (hostDpy) XCloseDisplay(hostDpy);
        XSetErrorHandler(nullptr);
    }

    // Provokes one BadWindow on d and reads it; the number of errors the counting handler saw.
    static int fault(Display* d) {
        const int before = seen;
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(d, w);
        XMapWindow(d, w);
        XSync(d, False);
        return seen - before;
    }
};

TEST_F(Trap, EditorErrorsAreDroppedAndOthersReachThePreviousHandler) {
    kmx::Guard g;
    EXPECT_EQ(fault(editorDpy), 0);
    EXPECT_EQ(fault(hostDpy), 1);
    EXPECT_EQ(seenOn, hostDpy);
}

TEST_F(Trap, NestedGuardsInstallOnceAndRestoreOnce) {
    {
        kmx::Guard outer;
        EXPECT_EQ(installed(), &kmx::onError);
        {
            kmx::Guard inner;
            EXPECT_EQ(fault(editorDpy), 0);
        }
        EXPECT_EQ(installed(), &kmx::onError);
        EXPECT_EQ(fault(editorDpy), 0);
        EXPECT_EQ(fault(hostDpy), 1);
    }
    EXPECT_EQ(installed(), &counting);
    EXPECT_EQ(fault(editorDpy), 1); // no trap open: the host's handler sees everything
}

// A guard held by another thread until told to leave.
struct Holder {
    std::promise<void> entered, leave;
    std::thread t;
    Holder() {
        t = std::thread([this] {
            kmx::Guard g;
            entered.set_value();
            leave.get_future().wait();
        });
        entered.get_future().wait();
    }
    void release() {
        leave.set_value();
        t.join();
    }
};

TEST_F(Trap, OverlappingGuardsOnTwoThreadsInEitherOrderOfLeaving) {
    for (bool firstLeavesFirst : {true, false}) {
        SCOPED_TRACE(firstLeavesFirst ? "first leaves first" : "second leaves first");
        Holder a, b;
        (firstLeavesFirst ? a : b).release();
        EXPECT_EQ(installed(), &kmx::onError);
        EXPECT_EQ(fault(editorDpy), 0);
        EXPECT_EQ(fault(hostDpy), 1);
        (firstLeavesFirst ? b : a).release();
        EXPECT_EQ(installed(), &counting);
    }
}

TEST_F(Trap, AHandlerInstalledWhileTheTrapIsOpenStays) {
    {
        kmx::Guard g;
        XSetErrorHandler(otherParty);
    }
    EXPECT_EQ(installed(), &otherParty);
}

TEST_F(Trap, AnAlreadyInstalledTrapRemembersNoPreviousHandler) {
    XSetErrorHandler(kmx::onError);
    {
        kmx::Guard g;
        EXPECT_EQ(fault(hostDpy), 0); // nobody to hand it to: dropped
    }
    const kmx::Handler after = installed();
    EXPECT_NE(after, &kmx::onError); // the X library's default
    EXPECT_NE(after, &counting);
}

TEST_F(Trap, AnErasedConnectionIsNoLongerTrapped) {
    kmx::Guard g;
    {
        std::lock_guard lock(kmx::reg().mutex);
        kmx::reg().displays.erase(editorDpy);
    }
    EXPECT_EQ(fault(editorDpy), 1);
}

} // namespace

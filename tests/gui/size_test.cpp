// Sizes a host may ask for, up to the largest a uint32 holds: the editor takes those it can
// draw and refuses the others, keeping its size, and nothing a host passes takes the editor or
// the process down. Each size runs in a process of its own, so that one that ends the process
// fails its case alone.
#include "editor/size.h"
#include "tests/gui/editor_host.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The editor's window as the server has it: whether it exists, and its size.
struct ServerWindow {
    bool exists = false;
    unsigned w = 0, h = 0;
};

ServerWindow serverWindow(EditorHost& h) {
    ServerWindow s;
    XSync(h.dpy, False);
    const Window c = h.child();
    Window root;
    int x, y;
    unsigned border, depth;
    s.exists = c && XGetGeometry(h.dpy, c, &root, &x, &y, &s.w, &s.h, &border, &depth);
    return s;
}

struct Case {
    uint32_t w, h;
    bool taken;
};

// In a child: the editor open at 1400 x 735 is asked for c's size, pumped and shown there,
// then sized to the design, where it draws and follows the host's pointer. Exit 0 when all
// held.
[[noreturn]] void tryInChild(const Case& c) {
    {
        EditorHost h;
        h.open();
        const clap_plugin* pl = h.in.plugin;
        EXPECT_EQ(h.gui().set_size(pl, c.w, c.h), c.taken);
        uint32_t w = 0, ht = 0;
        h.gui().get_size(pl, &w, &ht);
        EXPECT_EQ(w, c.taken ? c.w : 1400u);
        EXPECT_EQ(ht, c.taken ? c.h : 735u);
        EXPECT_EQ(h.editor()->w, c.taken ? static_cast<int32_t>(c.w) : 1400);
        const ServerWindow s = serverWindow(h);
        EXPECT_TRUE(s.exists);
        EXPECT_EQ(s.w, w);
        EXPECT_EQ(s.h, ht);
        h.tick(2);
        EXPECT_TRUE(h.gui().show(pl));
        h.mark();
        EXPECT_TRUE(h.gui().set_size(pl, 1600, 840));
        EXPECT_FALSE(h.marked());       // set_size drew the frame at the new size
        h.motion(h.px(380), h.px(132)); // hover over Bass: the pump's next tick draws
        EXPECT_TRUE(h.tickDraws());
        h.leave();
        EXPECT_TRUE(h.tickDraws());
        EXPECT_EQ(h.editor()->w, 1600);
        EXPECT_EQ(hostErrorCount, 0);
    }
    std::fflush(stdout);
    _exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(Size, TheEditorTakesTheSizesItCanDrawAndRefusesTheRest) {
    using zlgui::MAX_SIDE;
    const Case cases[] = {
        {1, 1, true},
        {0, 0, false}, // X makes no window with a side of 0
        {0, 840, false},
        {1600, 0, false},
        {2600, 1365, true}, // the largest adjust_size gives
        {7680, 4320, true}, // the largest screens
        {MAX_SIDE, MAX_SIDE, true},
        {MAX_SIDE + 1, 840, false},
        {1600, MAX_SIDE + 1, false},
        {11586, 11586, false},
        {16383, 8600, false},
        {16384, 8600, false},
        {23170, 23170, false},
        {23171, 23171, false}, // a client image above 2 GB
        {32767, 32767, false},
        {32768, 840, false}, // beyond Cairo's surfaces
        {70000, 1, false},
        {0xFFFFFFFF, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        std::fflush(stdout);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) tryInChild(c);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

// A size refused before the window exists leaves the size the window is made with, and the
// window follows the next size it is given.
TEST(Size, ARefusedSizeNeverReachesTheWindow) {
    struct Refused {
        uint32_t w, h;
    };
    const Refused refused[] = {{40000, 21000}, {0, 0}, {0, 735}, {1400, 0}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
        EditorHost h;
        ASSERT_TRUE(createEditor(h.in));
        const clap_plugin* pl = h.in.plugin;
        EXPECT_FALSE(h.gui().set_size(pl, r.w, r.h));
        h.parent = h.makeParent();
        const clap_window win = x11(h.parent);
        ASSERT_TRUE(h.gui().set_parent(pl, &win));
        EXPECT_TRUE(h.gui().show(pl));
        EXPECT_EQ(h.editor()->w, 1400);
        EXPECT_EQ(h.editor()->h, 735);
        ServerWindow s = serverWindow(h);
        ASSERT_TRUE(s.exists);
        EXPECT_EQ(s.w, 1400u);
        EXPECT_EQ(s.h, 735u);

        h.mark();
        EXPECT_TRUE(h.gui().set_size(pl, 900, 473));
        EXPECT_FALSE(h.marked()); // drawn at the new size
        s = serverWindow(h);
        EXPECT_EQ(s.w, 900u);
        EXPECT_EQ(s.h, 473u);
        h.motion(h.px(380), h.px(132));
        EXPECT_TRUE(h.tickDraws());
        EXPECT_EQ(hostErrorCount, 0);
    }
}

} // namespace

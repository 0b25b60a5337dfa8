// Instances that each opened an editor leave nothing behind when they go: after a warm-up,
// the heap in use and the open files stay level over many instance + editor cycles. An editor
// that was large and shrinks keeps nothing of its large size.
#include "editor/size.h"
#include "tests/common/heap_in_use.h"
#include "tests/gui/editor_host.h"

#include <algorithm>
#include <cstdio>

#include <dirent.h>

#if defined(__SANITIZE_ADDRESS__)
// A cycle takes three times as long there, and the leak checker looks at the exit as well.
constexpr int CYCLES = 100;
#else
constexpr int CYCLES = 300;
#endif

namespace {

using zvtest::heapInUse;

// Bytes the process holds that a window's frames can take, heap counters aside: its private
// pages and the shared memory it sends images to the X server through. Under the sanitizer,
// whose quarantine holds freed blocks a while, its count of live heap bytes stands for the
// private pages.
long heldBytes() {
    long anon = 0, shmem = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "RssAnon: %ld", &anon);
            std::sscanf(line, "RssShmem: %ld", &shmem);
        }
        std::fclose(f);
    }
#if defined(__SANITIZE_ADDRESS__)
    anon = long(heapInUse() >> 10);
#endif
    return (anon + shmem) << 10;
}

int openFiles() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (readdir(d)) ++n;
    closedir(d);
    return n;
}

// A host's instance with its editor open and drawn, asked for a size it cannot draw, then the
// instance destroyed. The response curves, the model's work and most of a first frame's
// time, are a flat stand-in.
void instanceWithEditor() {
    EditorHost h;
    ASSERT_TRUE(createEditor(h.in));
    h.editor()->fetchCurves = [](std::vector<double>& now, std::vector<double>& flat) {
        now.assign(160, 0.0);
        flat.assign(160, 0.0);
    };
    h.open(700, 368); // the smallest size: the server's drawing is most of a cycle's time
    EXPECT_FALSE(h.gui().set_size(h.in.plugin, 40000, 21000));
    h.motion(h.px(380), h.px(132));
    h.tick(2);
}

TEST(Memory, InstancesThatOpenedAnEditorLeaveNothingBehind) {
    // Process-wide caches (fonts, glyphs, the X library's own tables) fill on the first few.
    constexpr int WARM_UP = 20;
    for (int i = 0; i < WARM_UP; ++i) instanceWithEditor();
    // A leak shows in every window of cycles; a cache that still grows once, as it can when a
    // busy server answers late, in one of them.
    constexpr int WINDOWS = 3;
    constexpr int PER_WINDOW = CYCLES / WINDOWS;
    const int filesBefore = openFiles();
    double least = 0;
    for (int k = 0; k < WINDOWS && !HasFailure(); ++k) {
        const size_t heapBefore = heapInUse();
        for (int i = 0; i < PER_WINDOW && !HasFailure(); ++i) instanceWithEditor();
        const double perCycle = (double(heapInUse()) - double(heapBefore)) / PER_WINDOW;
        least = k == 0 ? perCycle : std::min(least, perCycle);
    }
    // A record left per connection shows as kilobytes a cycle; allocator bookkeeping as a
    // few bytes.
    EXPECT_LT(least, 64) << "bytes a cycle";
    EXPECT_EQ(openFiles(), filesBefore);
}

// A large window takes up to hundreds of MB while it is drawn; shrunk, the editor gives them
// back, to the system as well as to malloc: the largest window, whose frame Cairo would send
// through shared memory it keeps, and the largest adjusted one, whose frames malloc keeps.
TEST(Memory, AShrunkEditorGivesBackWhatALargeSizeTook) {
    EditorHost h;
    ASSERT_TRUE(createEditor(h.in));
    h.editor()->fetchCurves = [](std::vector<double>& now, std::vector<double>& flat) {
        now.assign(160, 0.0);
        flat.assign(160, 0.0);
    };
    h.open(700, 368);
    const clap_plugin* pl = h.in.plugin;
    const long before = heldBytes();
    struct Large {
        uint32_t w, h;
    };
    for (const Large& large : {Large{zlgui::MAX_SIDE, zlgui::MAX_SIDE}, Large{2600, 1365}}) {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(testing::Message() << large.w << " x " << large.h << ", shrink " << i);
            h.mark();
            EXPECT_TRUE(h.gui().set_size(pl, large.w, large.h));
            EXPECT_FALSE(h.marked()); // drawn at the large size
            h.tick(2);
            EXPECT_TRUE(h.gui().set_size(pl, 700, 368));
            h.tick(2);
            EXPECT_LT(heldBytes() - before, 4 << 20);
        }
    }
}

} // namespace

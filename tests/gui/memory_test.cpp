// Instances that each opened an editor leave nothing behind when they go: after a warm-up,
// the heap in use and the open files stay level over many instance + editor cycles.
#include "tests/common/heap_in_use.h"
#include "tests/gui/editor_host.h"

#include <algorithm>

#include <dirent.h>

#if defined(__SANITIZE_ADDRESS__)
// A cycle takes three times as long there, and the leak checker looks at the exit as well.
constexpr int CYCLES = 100;
#else
constexpr int CYCLES = 300;
#endif

namespace {

using zvtest::heapInUse;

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

} // namespace

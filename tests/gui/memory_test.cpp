// Instances that each opened an editor leave nothing behind when they go: after a warm-up,
// the heap in use and the open files stay level over many instance + editor cycles. An editor
// that was large and shrinks keeps nothing of its large size, on a display of 24 bits and on
// one of 16.
#include "editor/size.h"
#include "tests/common/heap_in_use.h"
#include "tests/gui/editor_host.h"
#include "tests/gui/own_display.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/shm.h>

// Cairo attaches the shared memory it sends images through wherever the system puts it. Here
// every segment lands a page past a 64 KB boundary, off the 8 KB or larger blocks Cairo starts
// a pool for a copy of 32 MB or more on: such a pool never counts as empty again, as happens
// by chance three times in four at 8192 x 8192.
extern "C" void* shmat(int id, const void* at, int flags) {
    using Attach = void* (*)(int, const void*, int);
    static const Attach attach = reinterpret_cast<Attach>(dlsym(RTLD_NEXT, "shmat"));
    shmid_ds ds{};
    if (at || shmctl(id, IPC_STAT, &ds) != 0) return attach(id, at, flags);
    constexpr size_t BOUNDARY = size_t(1) << 16, PAGE = 4096;
    const size_t size = (ds.shm_segsz + PAGE - 1) / PAGE * PAGE, room = size + 2 * BOUNDARY;
    void* area = mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) return attach(id, at, flags);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(area);
    const uintptr_t where = (begin + BOUNDARY - 1) / BOUNDARY * BOUNDARY + PAGE;
    void* got = attach(id, reinterpret_cast<void*>(where), flags | SHM_REMAP);
    if (got == reinterpret_cast<void*>(-1)) {
        munmap(area, room);
        return attach(id, at, flags);
    }
    munmap(area, where - begin);
    munmap(reinterpret_cast<void*>(where + size), begin + room - (where + size));
    return got;
}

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
// back, to the system as well as to malloc: the largest window and the largest screen, whose
// frames Cairo would send through shared memory it keeps, and the largest adjusted window,
// whose frames malloc keeps.
void shrinkingGivesBackWhatALargeSizeTook() {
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
    for (const Large& large :
         {Large{zlgui::MAX_SIDE, zlgui::MAX_SIDE}, Large{7680, 4320}, Large{2600, 1365}}) {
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

TEST(Memory, AShrunkEditorGivesBackWhatALargeSizeTook) {
    {
        SCOPED_TRACE("the shared display");
        shrinkingGivesBackWhatALargeSizeTook();
    }
    // Half the bytes a pixel, through the same pools.
    SCOPED_TRACE("a display of 16 bits");
    const OwnDisplay sixteen("1920x1200x16");
    ASSERT_FALSE(sixteen.name.empty());
    shrinkingGivesBackWhatALargeSizeTook();
}

} // namespace

// State checks of CLAP validation suites: reproducibility and garbage input.
#include "module_fixture.h"

// Random values for every parameter, sent as events of a processed block.
static void randomize(Inst& i, unsigned seed) {
    // Every parameter gets a uniform random value within its range, and the values reach the
    // plug-in as events of one processed 32-frame block.
    std::mt19937 rng(seed);
    zh::InEvents ev;
    for (clap_id id = 0; id < i.in.params->count(i.in.plugin); ++id) {
        clap_param_info info{};
        ASSERT_TRUE(i.in.params->get_info(i.in.plugin, id, &info));
        std::uniform_real_distribution<double> d(info.min_value, info.max_value);
        ev.paramValue(info.id, d(rng));
    }
    // Callers get back an instance that is already activated and started.
    ASSERT_TRUE(i.on());
    i.render(noise(2, 32, seed), 2, 32, &ev);
}

// Saving, loading into a fresh instance and saving again must reproduce the bytes exactly, for
// each seed and each of the chunk values SIZE_MAX, 7, 13 and 1.
TEST(ConformanceState, SaveLoadSaveGivesTheSameBytes) {
    Loaded l;
    for (unsigned seed : {11u, 12u, 13u}) {
        for (size_t chunk : {SIZE_MAX, size_t(7), size_t(13), size_t(1)}) {
            Inst a(l);
            randomize(a, seed);
            std::vector<uint8_t> first, second;
            ASSERT_TRUE(zh::saveState(a.in, first, chunk));
            Inst b(l);
            ASSERT_TRUE(zh::loadState(b.in, first, chunk));
            ASSERT_TRUE(zh::saveState(b.in, second, chunk));
            EXPECT_EQ(first, second) << "seed " << seed << " chunk " << chunk;
            // Only ids 0 to 8 are compared here.
            for (clap_id id = 0; id < 9; ++id) EXPECT_EQ(a.value(id), b.value(id));
        }
    }
}

// Three megabytes of random bytes must each be refused and must leave the saved state identical,
// after which the instance must still render finite, non-subnormal audio.
TEST(ConformanceState, RandomMegabytesChangeNothing) {
    Loaded l;
    Inst i(l);
    randomize(i, 5);
    std::vector<uint8_t> before;
    ASSERT_TRUE(zh::saveState(i.in, before));
    std::mt19937 rng(99);
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> junk(1 << 20);
        // The cast keeps the low 8 bits of each 32-bit draw.
        for (uint8_t& b : junk) b = static_cast<uint8_t>(rng());
        EXPECT_FALSE(zh::loadState(i.in, junk));
        std::vector<uint8_t> after;
        ASSERT_TRUE(zh::saveState(i.in, after));
        EXPECT_EQ(before, after);
    }
    // The instance still works.
    Planar out = i.render(noise(2, 256, 3), 2, 256);
    for (float v : out[0]) ASSERT_TRUE(clean(v));
}

#include "shell_fixture.h"
#include "tests/common/process_block.h"

#include <algorithm>
#include <cmath>
#include <sys/mman.h>
#include <xmmintrin.h>

// An active instance at 48 kHz and planar stereo blocks.
struct Active : Shell {
    std::vector<float> in[2], out[3];
    explicit Active(uint32_t maxFrames = 512) {
        EXPECT_TRUE(zh::activate(this->in_(), 48000, 1, maxFrames));
        EXPECT_TRUE(zh::start(this->in_()));
    }
    zh::Instance& in_() { return Shell::in; }
    // One block; chIn/chOut channels, each input sample `level`.
    void run(uint32_t n, float level, uint32_t chIn = 2, uint32_t chOut = 2,
             const zh::InEvents* ev = nullptr) {
        float* ip[2];
        float* op[3];
        for (int c = 0; c < 2; ++c) {
            in[c].assign(n, level);
            ip[c] = in[c].data();
        }
        for (int c = 0; c < 3; ++c) {
            out[c].assign(n, 99.0f);
            op[c] = out[c].data();
        }
        EXPECT_EQ(zh::process(in_(), ip, chIn, op, chOut, n, ev), CLAP_PROCESS_CONTINUE);
    }
};

TEST(Process, ZeroFrameBlockOnlyHandlesEvents) {
    Active a;
    a.p->dirty.exchange(false);
    a.p->guiEvents.push_back({2, 0.5, 0});
    zh::InEvents ev;
    ev.paramValue(8, 6);
    zh::OutEvents out;
    float* none[2] = {nullptr, nullptr};
    zh::process(a.in_(), none, 2, none, 2, 0, &ev, &out);
    EXPECT_EQ(a.value(8), 6);
    EXPECT_TRUE(a.p->dirty.load());
    EXPECT_TRUE(a.p->resetRequested.load());
    EXPECT_EQ(out.events.size(), 1u);
}

TEST(Process, OutputGainStartsAtTargetThenGlides) {
    Active a;
    a.run(256, 0.1f);
    EXPECT_EQ(a.p->outGainCurrent, 1.0);
    zh::InEvents ev;
    ev.paramValue(8, 6);
    a.run(960, 0.1f, 2, 2, &ev);
    double target = std::pow(10.0, 0.3);
    EXPECT_EQ(a.p->outGainTarget, target);
    double k = 1 - std::exp(-1.0 / 960);
    double covered = (a.p->outGainCurrent - 1) / (target - 1);
    EXPECT_NEAR(covered, 1 - std::pow(1 - k, 960), 1e-12);
    EXPECT_NEAR(covered, 1 - std::exp(-1.0), 1e-3);
}

// After a reset or a restart the output gain starts at its target, wherever its glide was.
TEST(Process, ResetAndRestartStartTheOutputGainAtItsTarget) {
    for (bool restart : {false, true}) {
        Active a;
        a.run(256, 0.1f);
        zh::InEvents ev;
        ev.paramValue(8, 6);
        a.run(64, 0.1f, 2, 2, &ev);
        ASSERT_LT(a.p->outGainCurrent, a.p->outGainTarget);
        if (restart) {
            zh::stop(a.in_());
            EXPECT_TRUE(zh::start(a.in_()));
        } else {
            a.in_().plugin->reset(a.in_().plugin);
        }
        a.run(64, 0.1f);
        EXPECT_EQ(a.p->outGainCurrent, a.p->outGainTarget) << restart;
    }
}

// A block longer than the largest served gets silence and an error, also one whose length
// would wrap a 32-bit size; its events still count, and the next block plays.
TEST(Process, BlocksTooLongToServe) {
    Active a;
    const size_t scratch = a.p->bufL.size();
    zh::InEvents ev;
    ev.paramValue(8, -6);
    std::vector<float> in(MAX_BLOCK + 1, 0.5f), out(MAX_BLOCK + 1, 99.0f);
    float* ip[1] = {in.data()};
    float* op[1] = {out.data()};
    EXPECT_EQ(zh::process(a.in_(), ip, 1, op, 1, MAX_BLOCK + 1, &ev), CLAP_PROCESS_ERROR);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), MAX_BLOCK + 1);
    EXPECT_EQ(a.value(8), -6);

    // Host memory of 0xFFFFFFF0 frames, mapped but never touched: it costs no memory unless
    // written. The output channel is left out.
    const uint32_t huge = 0xFFFFFFF0u;
    const size_t bytes = size_t(huge) * sizeof(float);
    void* mem = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    float* sparse[1] = {static_cast<float*>(mem)};
    float* left[1] = {nullptr};
    EXPECT_EQ(zh::process(a.in_(), sparse, 1, left, 1, huge), CLAP_PROCESS_ERROR);
    munmap(mem, bytes);
    EXPECT_EQ(a.p->bufL.size(), scratch);

    a.run(512, 0.5f);
    EXPECT_NE(a.out[0][511], 0.0f);
}

// At the longest block served and one frame past it, every output channel gets the block's
// samples or silence through the pointers the host gave: the 32-bit ones when present, the
// 64-bit ones left alone then, else the 64-bit ones.
TEST(Process, BlocksAtTheLimitWriteTheOutputsOfEitherWidth) {
    constexpr float UNTOUCHED = 99.0f;
    struct Case {
        uint32_t frames;
        bool data32, data64; // the output buffer's arrays
        clap_process_status status;
    };
    const Case cases[] = {
        {MAX_BLOCK, true, false, CLAP_PROCESS_CONTINUE},
        {MAX_BLOCK, false, true, CLAP_PROCESS_CONTINUE},
        {MAX_BLOCK, true, true, CLAP_PROCESS_CONTINUE},
        {MAX_BLOCK + 1, true, false, CLAP_PROCESS_ERROR},
        {MAX_BLOCK + 1, false, true, CLAP_PROCESS_ERROR},
        {MAX_BLOCK + 1, true, true, CLAP_PROCESS_ERROR},
    };
    Active a(MAX_BLOCK);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames" << (c.data32 ? ", 32-bit" : "")
                                        << (c.data64 ? ", 64-bit" : ""));
        std::vector<float> in(c.frames, 0.5f);
        std::vector<float> out32[2];
        std::vector<double> out64[2];
        float* ip[1] = {in.data()};
        float* op32[2];
        double* op64[2];
        for (int ch = 0; ch < 2; ++ch) {
            out32[ch].assign(c.frames, UNTOUCHED);
            out64[ch].assign(c.frames, UNTOUCHED);
            op32[ch] = out32[ch].data();
            op64[ch] = out64[ch].data();
        }
        clap_audio_buffer inBuf{ip, nullptr, 1, 0, 0};
        clap_audio_buffer outBuf{c.data32 ? op32 : nullptr, c.data64 ? op64 : nullptr, 2, 0, 0};
        const clap_process pr = block::make(c.frames, &inBuf, 1, &outBuf, 1);
        EXPECT_EQ(a.in_().plugin->process(a.in_().plugin, &pr), c.status);
        const bool served = c.status == CLAP_PROCESS_CONTINUE;
        for (int ch = 0; ch < 2; ++ch) {
            const float last32 = out32[ch].back();
            const double last64 = out64[ch].back();
            if (c.data32) {
                EXPECT_EQ(std::count(out32[ch].begin(), out32[ch].end(), UNTOUCHED), 0);
                EXPECT_TRUE(served ? last32 != 0 : last32 == 0) << last32;
                EXPECT_EQ(std::count(out64[ch].begin(), out64[ch].end(), double(UNTOUCHED)),
                          c.frames);
            } else {
                EXPECT_EQ(std::count(out64[ch].begin(), out64[ch].end(), double(UNTOUCHED)), 0);
                EXPECT_TRUE(served ? last64 != 0 : last64 == 0) << last64;
            }
        }
    }
}

// Activation sizes the scratch buffers for the longest block it announces, and never for one
// longer than is served, whatever the host announces.
TEST(Process, ActivationSizesTheScratchForTheLongestServedBlock) {
    struct Case {
        uint32_t maxFrames;
        size_t size;
    };
    const Case cases[] = {{1, 17},
                          {MAX_BLOCK - 1, MAX_BLOCK + 15},
                          {MAX_BLOCK, MAX_BLOCK + 16},
                          {MAX_BLOCK + 1, MAX_BLOCK + 16},
                          {0xFFFFFFFFu, MAX_BLOCK + 16}};
    for (const Case& c : cases) {
        Active a(c.maxFrames);
        EXPECT_EQ(a.p->bufL.size(), c.size) << c.maxFrames;
        EXPECT_EQ(a.p->bufR.size(), c.size) << c.maxFrames;
    }
}

TEST(Process, MonoBlocksLeaveTheRightModelAlone) {
    Active a;
    a.run(100, 0.2f);
    int32_t ctr = a.p->units[1].ctr;
    std::vector<double> x = a.p->units[1].core.run.x;
    for (auto [ci, co] : {std::pair{1u, 2u}, std::pair{2u, 1u}, std::pair{1u, 3u}}) {
        a.run(100, 0.2f, ci, co);
        EXPECT_EQ(a.p->units[1].ctr, ctr);
        EXPECT_EQ(a.p->units[1].core.run.x, x);
        for (uint32_t c = 1; c < co; ++c) EXPECT_EQ(a.out[c], a.out[0]);
    }
    // A stereo block with a third output channel: it carries the left signal.
    a.run(100, 0.2f, 2, 3);
    EXPECT_NE(a.p->units[1].ctr, ctr);
    EXPECT_EQ(a.out[2], a.out[0]);
}

TEST(Process, ScratchBuffersGrowForOversizedBlocks) {
    Active a(1024);
    EXPECT_EQ(a.p->bufL.size(), 1040u);
    a.run(4096, 0.1f);
    EXPECT_EQ(a.p->bufL.size(), 4112u);
    EXPECT_EQ(a.p->bufR.size(), 4112u);
    for (float v : a.out[1]) ASSERT_TRUE(std::isfinite(v));
}

// Two seconds of silence at 48 kHz in 512-frame blocks: idle from the 188th block.
TEST(Process, IdleAfterTwoSecondsAndBackOnSound) {
    Active a;
    a.run(512, 0.0f);
    for (int b = 2; b <= 188; ++b) {
        EXPECT_FALSE(a.p->idle.load()) << b;
        a.run(512, 0.0f);
    }
    EXPECT_TRUE(a.p->idle.load());
    EXPECT_EQ(a.p->cpuLoad.load(), 0.0);
    std::vector<double> x = a.p->units[0].core.run.x;
    a.run(512, 0.9e-6f);
    EXPECT_EQ(a.p->units[0].core.run.x, x);
    for (float v : a.out[0]) ASSERT_EQ(v, 0.0f);
    // A parameter change while idle keeps the block short-cut.
    zh::InEvents ev;
    ev.paramValue(3, 1);
    a.run(512, 0.0f, 2, 2, &ev);
    EXPECT_TRUE(a.p->idle.load());
    EXPECT_EQ(a.p->units[0].core.setting.filter, 1);
    x = a.p->units[0].core.run.x;
    a.run(512, 0.0f);
    EXPECT_EQ(a.p->units[0].core.run.x, x);
    a.run(512, 1e-6f);
    EXPECT_FALSE(a.p->idle.load());
    EXPECT_NE(a.p->units[0].core.run.x, x);
    EXPECT_EQ(a.p->silentSamples, 0);
}

// A parameter change starts the count of silent samples again: idle comes two seconds after
// it, not earlier.
TEST(Process, AParameterChangeRestartsTheSilenceCount) {
    Active a;
    for (int b = 1; b <= 187; ++b) a.run(512, 0.0f);
    ASSERT_FALSE(a.p->idle.load());
    zh::InEvents ev;
    ev.paramValue(0, 1);
    a.run(512, 0.0f, 2, 2, &ev);
    EXPECT_EQ(a.p->silentSamples, 512);
    for (int b = 2; b <= 188; ++b) {
        EXPECT_FALSE(a.p->idle.load()) << b;
        a.run(512, 0.0f);
    }
    EXPECT_TRUE(a.p->idle.load());
}

TEST(Process, ResetEndsIdle) {
    Active a;
    a.p->idle.exchange(true);
    a.in_().plugin->reset(a.in_().plugin);
    a.run(100, 0.0f);
    EXPECT_FALSE(a.p->idle.load());
    EXPECT_EQ(a.p->units[0].ctr, 100 - 64);
}

TEST(Process, InactiveBlocksAreSilentAndKeepRequestsPending) {
    Active a;
    a.run(64, 0.5f);
    zh::deactivate(a.in_());
    a.in_().plugin->reset(a.in_().plugin);
    a.p->dirty.exchange(false);
    a.run(64, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (float v : a.out[c]) ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(a.p->resetRequested.load());
}

TEST(Process, RestoresTheFloatingPointControlRegister) {
    Active a;
    unsigned before = _mm_getcsr() & ~0x8040u;
    _mm_setcsr(before);
    a.run(64, 0.5f);
    EXPECT_EQ(_mm_getcsr(), before);
}

// Meters only rise; the peaks of the models are cleared after every block.
TEST(Process, MetersRiseToTheDrivePeaksAndLoadIsMeasured) {
    Active a;
    a.run(2048, 0.8f);
    double m0 = a.p->meters[0].load(), m1 = a.p->meters[1].load();
    EXPECT_GT(m0, 0.0);
    EXPECT_GT(m1, 0.0);
    EXPECT_LE(m0, 1.5);
    EXPECT_EQ(a.p->units[0].peakA, 0.0);
    EXPECT_EQ(a.p->units[1].peakB, 0.0);
    EXPECT_GT(a.p->cpuLoad.load(), 0.0);
    a.p->meters[0].exchange(5.0);
    a.p->meters[1].exchange(0.0);
    a.run(512, 0.01f);
    EXPECT_EQ(a.p->meters[0].load(), 5.0);
    EXPECT_GT(a.p->meters[1].load(), 0.0);
    EXPECT_LT(a.p->meters[1].load(), m1);
}

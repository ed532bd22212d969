// The audio pull on a prepared S-DSP ring: priming and the fade-in, the
// steered step (exactly 1.0 at 2,136 frames, capped at 1.005), the underflow
// fade-out, the fast-forward trim with its cross-fade, and the output rate's
// limits.
#include "runtime/audio_render.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/dsp.h"
#include "runtime/audio_lock.h"
#include "support/test_console.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class AudioRender : public ::testing::Test {
  protected:
    void SetUp() override {
        RtlSetAudioOutputRate(kAudioSourceRate);
        rtl_audio_reset_output();
        dsp->ringRead = dsp->ringWrite = 0;
        fill_ring([](uint32_t k) { return (int16_t)(k * 7 % 9000); });
    }
    // Every ring slot holds f(slot) on the left and -f(slot) on the right.
    template <typename F>
    void fill_ring(F f) {
        for (uint32_t k = 0; k < kDspRingFrames; k++) {
            dsp->ring[k][0] = f(k);
            dsp->ring[k][1] = (int16_t)-f(k);
        }
    }
    void hold_frames(uint32_t frames) { dsp->ringWrite = dsp->ringRead + frames; }
    std::vector<int16_t> render(int frames) {
        std::vector<int16_t> out(2 * frames, 0x5555);
        RtlRenderAudio(out.data(), frames, 2);
        return out;
    }
    // Leaves priming: the start state's fade-out, then the fade-in.
    void prime() {
        hold_frames(100);
        render(64);
        hold_frames(kAudioTargetOccupancy);
        render(64);
    }
    uint64_t stat(int word) {
        uint64_t stats[kAudioTraceStatWords];
        audio_trace_get_stats(stats);
        return stats[word];
    }

    TestConsole console;
    Dsp *dsp = console.snes()->apu->dsp;
};

TEST_F(AudioRender, PrimingWaitsForMoreThan2135FramesThenFadesIn) {
    hold_frames(2135);
    uint64_t priming = stat(kAudioStatPriming);
    std::vector<int16_t> out = render(100);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    EXPECT_EQ(dsp_available(dsp), 2135u) << "nothing consumed";
    EXPECT_EQ(stat(kAudioStatPriming), priming + 1);

    hold_frames(2136);
    out = render(100);
    for (int i = 0; i < 100; i++) {
        int16_t source = dsp->ring[i][0];
        int16_t expected = (int16_t)(source * (i < 64 ? i : 64) / 64);
        ASSERT_EQ(out[2 * i], expected) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], -expected) << "frame " << i;
    }
    EXPECT_EQ(dsp->ringRead, 100u);
}

TEST_F(AudioRender, SteadyOccupancyAtTheSourceRateStepsExactlyOne) {
    prime();
    for (int block = 0; block < 20; block++) {
        hold_frames(kAudioTargetOccupancy);
        uint32_t start = dsp->ringRead;
        std::vector<int16_t> out = render(534);
        ASSERT_EQ(dsp->ringRead - start, 534u) << "block " << block;
        for (int i = 0; i < 534; i++)
            ASSERT_EQ(out[2 * i], dsp->ring[(start + i) % kDspRingFrames][0]);
    }
}

TEST_F(AudioRender, FullRingSpeedsUpByAtMostHalfAPercent) {
    prime();
    // The occupancy average rises from 2,136 towards 4,000; within a few
    // blocks the step reaches its cap.
    for (int block = 0; block < 5; block++) {
        hold_frames(4000);
        render(1000);
    }
    uint32_t consumed = 0;
    for (int block = 0; block < 10; block++) {
        hold_frames(4000);
        uint32_t start = dsp->ringRead;
        render(1000);
        consumed += dsp->ringRead - start;
    }
    EXPECT_NEAR(consumed, 10050, 1);
}

TEST_F(AudioRender, StepFollowsTheOutputRate) {
    RtlSetAudioOutputRate(16020); // half the source rate: two source frames per output frame
    prime();
    hold_frames(kAudioTargetOccupancy);
    uint32_t start = dsp->ringRead;
    render(500);
    EXPECT_NEAR(dsp->ringRead - start, 1000, 3);
}

TEST_F(AudioRender, UnderflowMidBlockFadesTheLastFrameOut) {
    fill_ring([](uint32_t) { return (int16_t)1000; });
    prime();
    render(100);
    hold_frames(600);
    uint64_t underflows = stat(kAudioStatUnderflows);
    uint64_t missing = stat(kAudioStatMissingFrames);
    std::vector<int16_t> out = render(1000);
    int n = 0;
    while (n < 1000 && out[2 * n] == 1000) n++;
    EXPECT_GT(n, 590);
    EXPECT_LE(dsp_available(dsp), 2u);
    for (int j = 0; j < 64; j++) ASSERT_EQ(out[2 * (n + j)], 1000 * (63 - j) / 64) << j;
    for (int i = n + 64; i < 1000; i++) ASSERT_EQ(out[2 * i], 0);
    EXPECT_EQ(stat(kAudioStatUnderflows), underflows + 1);
    EXPECT_EQ(stat(kAudioStatMissingFrames), missing + (uint64_t)(1000 - n));
    // Back to priming: silence until more than 2,135 frames wait.
    hold_frames(2000);
    out = render(100);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    EXPECT_EQ(dsp_available(dsp), 2000u);
}

TEST_F(AudioRender, LeavingFastForwardTrimsAndCrossFades) {
    fill_ring([](uint32_t) { return (int16_t)2000; });
    prime();
    render(100); // last output 2,000
    RtlAudioSetFastForward(true);
    hold_frames(6000);
    uint64_t discarded = stat(kAudioStatFastForwardDiscarded);
    RtlAudioSetFastForward(false);
    EXPECT_EQ(dsp_available(dsp), (uint32_t)kAudioTargetOccupancy);
    EXPECT_EQ(stat(kAudioStatFastForwardDiscarded), discarded + 6000 - kAudioTargetOccupancy);

    fill_ring([](uint32_t) { return (int16_t)500; });
    std::vector<int16_t> out = render(200);
    for (int i = 0; i < 128; i++) {
        int r = 127 - i;
        ASSERT_EQ(out[2 * i], (500 * (128 - r) + 2000 * r) / 128) << i;
    }
    for (int i = 128; i < 200; i++) ASSERT_EQ(out[2 * i], 500);
    // Further calls with the switch off trim again while recovery lasts.
    hold_frames(3000);
    RtlAudioSetFastForward(false);
    EXPECT_EQ(dsp_available(dsp), (uint32_t)kAudioTargetOccupancy);
}

TEST_F(AudioRender, FastForwardOffWithNothingPendingLeavesTheRing) {
    hold_frames(6000);
    RtlAudioSetFastForward(false);
    EXPECT_EQ(dsp_available(dsp), 6000u);
}

TEST_F(AudioRender, OutputRateLimits) {
    const struct {
        int hz;
        double expected;
    } cases[] = {{7999, 44100}, {8000, 8000}, {192000, 192000}, {192001, 192000}};
    RtlSetAudioOutputRate(44100);
    for (const auto &c : cases) {
        RtlSetAudioOutputRate(c.hz);
        EXPECT_EQ(RtlAudioOutputRate(), c.expected) << c.hz;
    }
}

TEST_F(AudioRender, EmptyRequestTouchesNothing) {
    prime();
    hold_frames(3000);
    RtlRenderAudio(nullptr, 0, 2);
    EXPECT_EQ(dsp_available(dsp), 3000u);
}

} // namespace

// The audio pull on a prepared S-DSP ring: priming and the fade-in, the
// steered step (exactly 1.0 at 2,136 frames, capped at 1.005), the underflow
// fade-out, the fast-forward trim with its cross-fade, the output rate's
// limits and the queue a large device request raises; and the pitch of a
// real tone through the pull at three device rates.
#include "runtime/audio_render.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/dsp.h"
#include "console/snes.h"
#include "runtime/audio_lock.h"
#include "runtime/common_rtl.h"
#include "support/test_console.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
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

// A device that takes more in one request than 2,136 frames cover raises the
// queue to hold one request and a margin; requests that 2,136 frames cover
// leave it as it is, and the largest is capped so the ring is never overrun.
TEST_F(AudioRender, ALargeRequestRaisesTheQueueItHolds) {
    const struct {
        uint32_t request, target, high_water;
    } cases[] = {
        {0, 2136, 4096},
        {2072, 2136, 4096},
        {2073, 2137, 4096},
        {4636, 4700, 5724},
        {kAudioMaxRequestFrames, 6592, 7616},
        {9000, 6592, 7616},
    };
    for (const auto &c : cases) {
        RtlSetAudioRequestFrames(c.request);
        EXPECT_EQ(RtlAudioTargetOccupancy(), c.target) << c.request;
        EXPECT_EQ(rtl_audio_producer_high_water(), c.high_water) << c.request;
        EXPECT_LE(c.high_water + kAudioFrameSamples, (uint32_t)kDspRingFrames);
    }
    // Priming waits for the raised target; a full request then plays whole.
    RtlSetAudioRequestFrames(4636);
    rtl_audio_reset_output();
    hold_frames(100);
    render(64); // the start state's fade-out
    hold_frames(4699);
    render(100);
    EXPECT_EQ(dsp_available(dsp), 4699u) << "still priming";
    hold_frames(4700);
    uint64_t underflows = stat(kAudioStatUnderflows);
    render(4636);
    EXPECT_EQ(stat(kAudioStatUnderflows), underflows);
    RtlSetAudioRequestFrames(0);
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

// The mean frequency of a square wave in cycles per sample: rising
// crossings of 0 (after the wave was below -1,000), placed between samples
// by linear interpolation, over the whole record.
double cycles_per_sample(const std::vector<int16_t> &wave) {
    double first = -1, last = -1;
    int rises = 0;
    bool low = false;
    for (size_t i = 1; i < wave.size(); i++) {
        if (wave[i] < -1000) low = true;
        if (low && wave[i - 1] < 0 && wave[i] >= 0) {
            double at = (double)(i - 1) + (double)-wave[i - 1] / (double)(wave[i] - wave[i - 1]);
            if (first < 0) first = at;
            last = at;
            rises++;
            low = false;
        }
    }
    return rises > 1 ? (rises - 1) / (last - first) : 0.0;
}

// The tone cartridge's steady tone through the audio pull, with a consumer
// that takes exactly the device rate's share of samples for every emulated
// frame (no device, no host clock): the tone leaves the pull at the
// frequency it has at the S-DSP, in the S-DSP's own samples per emulated
// second, within 0.1 %. The first three seconds let the steered resampler
// settle; the next three are measured.
TEST(AudioPitch, ToneKeepsItsFrequencyAtEveryDeviceRate) {
    const std::string rom = std::string(CORVATH_BINARY_DIR) + "/testroms/tone.sfc";
    const double kFramesPerSecond = 60.098811862;
    const int kSettleFrames = 180, kMeasuredFrames = 180;
    for (int rate : {32000, 44100, 48000}) {
        ASSERT_TRUE(headless_machine_start_file(rom.c_str()));
        RtlSetAudioOutputRate(rate);
        RtlApuLock();
        rtl_audio_reset_output();
        RtlApuUnlock();
        Dsp *dsp = g_snes->apu->dsp;
        std::vector<int16_t> source, output;
        uint64_t produced = 0;
        uint32_t left_in_ring = dsp_available(dsp);
        double owed = 0;
        for (int frame = 0; frame < kSettleFrames + kMeasuredFrames; frame++) {
            headless_machine_run_frame(0);
            bool measured = frame >= kSettleFrames;
            uint32_t available = dsp_available(dsp);
            for (uint32_t k = left_in_ring; k < available; k++) {
                int16_t l, r;
                dsp_peek(dsp, k, &l, &r);
                if (measured) source.push_back(l);
            }
            if (measured) produced += available - left_in_ring;
            owed += rate / kFramesPerSecond;
            int frames = (int)owed;
            owed -= frames;
            std::vector<int16_t> block(2 * (size_t)frames);
            RtlRenderAudio(block.data(), frames, 2);
            if (measured)
                for (int i = 0; i < frames; i++) output.push_back(block[2 * (size_t)i]);
            left_in_ring = dsp_available(dsp);
        }
        headless_machine_stop();
        double source_rate = produced / (kMeasuredFrames / kFramesPerSecond);
        double at_dsp = cycles_per_sample(source) * source_rate;
        double at_output = cycles_per_sample(output) * rate;
        ASSERT_GT(at_dsp, 100.0) << rate;
        EXPECT_NEAR(at_output / at_dsp, 1.0, 0.001)
            << rate << " Hz: " << at_output << " Hz out of " << at_dsp << " Hz at the S-DSP ("
            << source_rate << " samples a second)";
    }
    RtlSetAudioOutputRate(kAudioSourceRate);
}

} // namespace

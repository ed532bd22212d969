// The audio device's callback on a prepared S-DSP ring, without a device:
// priming at more than 2,135 waiting samples, unpriming once a render
// leaves 3 or fewer, a request served from several blocks, and the mixer
// volume, and a queue raised for a large request; plus the block size for a
// device rate and the buffer sizes the queue holds.
#include "host/audio_output.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/dsp.h"
#include "host/desktop_host.h"
#include "runtime/audio_render.h"
#include "support/test_console.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int kBlockFrames = 100;

class AudioCallback : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host_audio_prepare_block(kBlockFrames));
        RtlSetAudioOutputRate(kAudioSourceRate);
        rtl_audio_reset_output();
        g_mixer_volume = 128;
        for (uint32_t k = 0; k < kDspRingFrames; k++) {
            dsp->ring[k][0] = (int16_t)(1000 + k % 5000);
            dsp->ring[k][1] = (int16_t) - (1000 + k % 5000);
        }
        dsp->ringRead = dsp->ringWrite = 0;
    }
    void TearDown() override { g_mixer_volume = 128; }
    void hold(uint32_t frames) { dsp->ringWrite = dsp->ringRead + frames; }
    std::vector<int16_t> fill(int frames) {
        std::vector<int16_t> out(2 * frames, 0x5555);
        host_audio_fill((uint8_t *)out.data(), frames * 4);
        return out;
    }
    uint64_t stat(int word) {
        uint64_t stats[kAudioTraceStatWords];
        audio_trace_get_stats(stats);
        return stats[word];
    }
    // Primes the stream and runs the resampler past its start-up fade-out
    // and fade-in.
    void start_playing() {
        hold(3000);
        fill(kBlockFrames); // the resampler's fade-out of nothing
        fill(kBlockFrames); // the fade-in
    }

    TestConsole console;
    Dsp *dsp = console.snes()->apu->dsp;
};

TEST_F(AudioCallback, UnprimedPlaysSilenceUntilMoreThan2135Wait) {
    hold(2135);
    uint64_t underflows = stat(kAudioStatUnderflows), missing = stat(kAudioStatMissingFrames);
    uint64_t priming = stat(kAudioStatPriming);
    for (int16_t s : fill(kBlockFrames)) ASSERT_EQ(s, 0);
    EXPECT_EQ(stat(kAudioStatUnderflows), underflows + 1);
    EXPECT_EQ(stat(kAudioStatMissingFrames), missing + kBlockFrames);
    EXPECT_EQ(stat(kAudioStatPriming), priming) << "the runtime was not asked";
    EXPECT_EQ(dsp_available(dsp), 2135u);

    hold(2136);
    fill(kBlockFrames);
    EXPECT_EQ(stat(kAudioStatPriming), priming + 1) << "the runtime rendered the block";
    EXPECT_EQ(stat(kAudioStatUnderflows), underflows + 1);
}

// The ring holds a ramp (frame k: 1,000 + k), so consecutive output frames
// step by one frame (two now and then, as the steering speeds the
// consumption up) across block edges, and never repeat or jump.
TEST_F(AudioCallback, RequestLargerThanABlockComesFromConsecutiveBlocks) {
    start_playing();
    hold(3000);
    std::vector<int16_t> out = fill(5 * kBlockFrames + 30);
    for (int i = 1; i < 5 * kBlockFrames + 30; i++) {
        int step = out[2 * i] - out[2 * (i - 1)];
        ASSERT_TRUE(step == 1 || step == 2) << "frame " << i << " steps by " << step;
        ASSERT_EQ(out[2 * i + 1], -out[2 * i]);
    }
    // The rest of the sixth block is served next, before a new render.
    uint32_t read = dsp->ringRead;
    std::vector<int16_t> rest = fill(70);
    EXPECT_EQ(dsp->ringRead, read);
    int step = rest[0] - out[2 * (5 * kBlockFrames + 29)];
    EXPECT_TRUE(step == 1 || step == 2) << step;
}

TEST_F(AudioCallback, PrimedStreamRendersOnAndUnprimesWhenTheRingRunsDry) {
    start_playing();
    hold(150); // fewer than 2,136: primed streams keep rendering
    std::vector<int16_t> out = fill(kBlockFrames);
    EXPECT_NE(out[0], 0);
    EXPECT_EQ(dsp_available(dsp), 50u);
    fill(kBlockFrames); // renders what is left, then fades out: 3 or fewer remain
    hold(2000);
    uint64_t underflows = stat(kAudioStatUnderflows);
    for (int16_t s : fill(kBlockFrames)) ASSERT_EQ(s, 0);
    EXPECT_EQ(stat(kAudioStatUnderflows), underflows + 1) << "unprimed again";
}

TEST_F(AudioCallback, VolumeBelowFullMixesAtItsShare) {
    const struct {
        int volume;    // the Volume key
        int numerator; // expected share of each sample, over 128
    } cases[] = {{100, 128}, {50, 64}, {0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.volume);
        g_mixer_volume = (c.volume * 128 + 50) / 100;
        start_playing();
        hold(3000);
        uint32_t start = dsp->ringRead;
        std::vector<int16_t> out = fill(kBlockFrames);
        for (int i = 0; i < kBlockFrames; i++) {
            ASSERT_EQ(out[2 * i], dsp->ring[start + i][0] * c.numerator / 128) << i;
            ASSERT_EQ(out[2 * i + 1], dsp->ring[start + i][1] * c.numerator / 128) << i;
        }
        host_audio_reset_output();
        rtl_audio_reset_output();
    }
}

TEST(AudioBlock, FramesPerBlockFollowTheDeviceRate) {
    const struct {
        int rate, frames;
    } cases[] = {{44100, 735}, {48000, 800}, {32040, 534}, {32000, 533}, {11025, 184}};
    for (const auto &c : cases) EXPECT_EQ(host_audio_block_frames(c.rate), c.frames) << c.rate;
}

// The request of one device call, in ring frames: the device's frames and a
// block the callback may start anew for them, at the source rate, rounded
// up. AudioSamples is halved until its request fits the queue.
TEST(AudioBlock, LargeBuffersFitTheQueueOrAreHalved) {
    EXPECT_EQ(host_audio_request_source_frames(32000, 4096), 4635);
    EXPECT_EQ(host_audio_request_source_frames(32040, 512), 1046);
    const struct {
        int rate, samples, working;
    } cases[] = {{32000, 4096, 4096}, {32000, 8192, 4096}, {44100, 8192, 8192}, {48000, 8192, 8192},
                 {22050, 8192, 4096}, {11025, 2048, 2048}, {11025, 4096, 2048}, {11025, 512, 512}};
    for (const auto &c : cases) {
        EXPECT_EQ(host_audio_working_samples(c.rate, c.samples), c.working)
            << c.samples << " at " << c.rate;
        EXPECT_LE(host_audio_request_source_frames(c.rate, c.working), kAudioMaxRequestFrames);
    }
}

// A raised queue holds the device back until it holds its target.
TEST_F(AudioCallback, ARaisedQueuePrimesAtItsTarget) {
    RtlSetAudioRequestFrames(4636);
    hold(4699);
    for (int16_t s : fill(kBlockFrames)) ASSERT_EQ(s, 0);
    EXPECT_EQ(dsp_available(dsp), 4699u);
    hold(4700);
    uint64_t priming = stat(kAudioStatPriming);
    fill(kBlockFrames);
    EXPECT_EQ(stat(kAudioStatPriming), priming + 1) << "the runtime rendered the block";
    RtlSetAudioRequestFrames(0);
}

} // namespace

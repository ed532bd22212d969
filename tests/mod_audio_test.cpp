// Mod sound effects: registration limits, exact mixed samples (half-rate
// interpolation, channel conversion, gain and pitch clamps, clamping once
// per output sample), voice choice with the replace cursor, loops over many
// blocks, stale handles, refused mixes; then through the runtime on a
// running machine (the clip heard in RtlRenderAudio's block; reset, machine
// bring-up and state loads silencing it) and with a second thread rendering
// while the first plays.
#include "mods/mod_audio.h"

#include "console/apu.h"
#include "console/dsp.h"
#include "console/snes.h"
#include "runtime/audio_lock.h"
#include "runtime/audio_render.h"
#include "runtime/common_rtl.h"
#include "runtime/state_snapshot.h"
#include "support/host_files.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Interleaved 16-bit samples, used both as clip data handed to registration and as the buffer a
// mix writes into.
typedef std::vector<int16_t> Samples;

// Default rate for clips and mixes; it lies inside the 8,000 to 192,000 Hz range that the
// registration and mix cases below accept.
const uint32_t kRate = 32000;

// Empties every clip slot so that the lowest-empty-slot rule hands out id 1 first in the next
// test; unregistering an id with no clip is tolerated, as the registration test also relies on.
void forget_all_clips(void) {
    for (int id = 1; id <= kModAudioClipSlots; id++) snes_mod_audio_unregister(id);
}

// The low four bits of a handle carry the voice, counted from 1; the other bits change between
// plays on the same voice, which is how a stale handle is told apart.
int voice_number(int32_t handle) {
    return handle & 0xF;
}

// The mod audio state is global, so SetUp and TearDown both stop every voice (which also resets
// the replace cursor) and drop every clip; without this, ids, voices and the cursor would leak
// from one test into the next.
class ModAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        snes_mod_audio_stop_all();
        forget_all_clips();
    }
    void TearDown() override {
        snes_mod_audio_stop_all();
        forget_all_clips();
    }
    static int mono(const Samples &samples, uint32_t rate = kRate) {
        // Returns the new clip id, or 0 when registration refuses the clip.
        return snes_mod_audio_register_pcm_s16(samples.data(), (uint32_t)samples.size(), rate, 1);
    }
    // A mono clip of `frames` frames, each holding `value`.
    static int constant(uint32_t frames, int16_t value) { return mono(Samples(frames, value)); }
    // Mixes `frames` frames into a buffer that starts as `fill`.
    static Samples mix(int frames, int channels, int rate = kRate, int16_t fill = 0) {
        // The buffer is prefilled because the mix adds the voices onto what is already there, the
        // way it adds to the game's own sample; `fill` stands in for that sample.
        Samples buffer((size_t)frames * channels, fill);
        snes_mod_audio_mix(buffer.data(), frames, rate, channels);
        return buffer;
    }
};

// The accepted rates run from 8,000 to 192,000 Hz inclusive, channels must be 1 or 2, and a null
// pointer or zero frames is refused.
TEST_F(ModAudio, RegistrationRefusesBadClipsAndKeepsSixtyFourSlots) {
    Samples one(2, 100);
    struct Case {
        const int16_t *samples;
        uint32_t frames, rate, channels;
        bool accepted;
    } cases[] = {
        {nullptr, 1, kRate, 1, false},    {one.data(), 0, kRate, 1, false},
        {one.data(), 1, 7999, 1, false},  {one.data(), 1, 192001, 1, false},
        {one.data(), 1, kRate, 0, false}, {one.data(), 1, kRate, 3, false},
        {one.data(), 1, 8000, 1, true},   {one.data(), 1, 192000, 2, true},
    };
    for (const Case &c : cases) {
        int id = snes_mod_audio_register_pcm_s16(c.samples, c.frames, c.rate, c.channels);
        EXPECT_EQ(id != 0, c.accepted)
            << c.frames << " frames, " << c.rate << " Hz, " << c.channels << " channels";
        // Also called with id 0 after a refusal, which must do nothing.
        snes_mod_audio_unregister(id);
    }

    // Ids come out in order, 1 up to kModAudioClipSlots, because each registration takes the
    // lowest empty slot.
    for (int id = 1; id <= kModAudioClipSlots; id++) ASSERT_EQ(constant(1, 1), id);
    EXPECT_EQ(constant(1, 1), 0) << "all 64 slots taken";
    // Freeing slot 10 makes it unplayable at once, and the next registration fills that gap rather
    // than a slot past 64.
    snes_mod_audio_unregister(10);
    EXPECT_EQ(snes_mod_audio_play(10, 100), 0) << "removed clip";
    EXPECT_EQ(constant(1, 1), 10) << "the lowest empty slot";
    // Ids outside 1..64 are ignored by unregister and refused by play.
    for (int id : {0, -1, 65}) {
        snes_mod_audio_unregister(id);
        EXPECT_EQ(snes_mod_audio_play(id, 100), 0) << id;
    }
}

// 4,194,304 stereo frames × 2 channels × 2 bytes = 16,777,216 bytes, the whole budget; a one-frame
// mono clip adds 2 bytes and goes over it.
TEST_F(ModAudio, SixteenMebibytesOfClipsAtMost) {
    const uint32_t kFullFrames = 4194304; // stereo: exactly 16 MiB
    // One frame longer than the budget allows, so the same buffer serves the refused clip and the
    // full one.
    Samples big((size_t)2 * (kFullFrames + 1), 7);
    EXPECT_EQ(snes_mod_audio_register_pcm_s16(big.data(), kFullFrames + 1, kRate, 2), 0)
        << "one clip over 16 MiB";
    int full = snes_mod_audio_register_pcm_s16(big.data(), kFullFrames, kRate, 2);
    ASSERT_NE(full, 0);
    EXPECT_EQ(constant(1, 1), 0) << "two more bytes";
    // Unregistering returns the clip's bytes to the budget, so a small clip fits again, and then
    // the full clip no longer fits next to it.
    snes_mod_audio_unregister(full);
    int small = constant(1, 1);
    EXPECT_NE(small, 0) << "the removed clip's bytes are free again";
    EXPECT_EQ(snes_mod_audio_register_pcm_s16(big.data(), kFullFrames, kRate, 2), 0)
        << "16 MiB on top of two bytes";
}

// 8 frames at 16,000 Hz into 32,000 Hz stereo: each source frame, then the
// half-way value (rounded toward zero), the last frame twice; then nothing.
TEST_F(ModAudio, HalfRateClipGivesSixteenInterpolatedFramesThenEnds) {
    // The expected values fit source + (next − source) / 2 with the difference halved toward zero:
    // from 3000 to 101 the step −2899 halves to −1449, giving 1551, and from 7 to 32767 the step
    // 32760 gives 16387. The last frame has no next frame and is held.
    int clip = mono({0, 1000, -2000, 3000, 101, -101, 7, 32767}, 16000);
    int32_t handle = snes_mod_audio_play_voice(clip, 100);
    ASSERT_NE(handle, 0);
    Samples out = mix(20, 2);
    const Samples expected = {0,    500, 1000, -500,  -2000, 500,   3000, 1551, 101, 0,
                              -101, -47, 7,    16387, 32767, 32767, 0,    0,    0,   0};
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(out[2 * i], expected[i]) << "left, frame " << i;
        EXPECT_EQ(out[2 * i + 1], expected[i]) << "right, frame " << i;
    }
    // A one-shot voice frees itself once its clip is used up, so its handle then reads as
    // inactive.
    EXPECT_EQ(snes_mod_audio_voice_active(handle), 0);
}

TEST_F(ModAudio, ChannelConversionAndGainRoundTowardZero) {
    Samples stereo_frames = {100, 301, -100, -301, 1, 2, -7, 0};
    int stereo = snes_mod_audio_register_pcm_s16(stereo_frames.data(), 4, kRate, 2);
    int mono_clip = mono({1234, -7, 3});
    // Worked cases, with 5 already in every buffer sample: (100 + 301) / 2 = 200, plus 5 gives
    // 205; (−7 + 0) / 2 = −3, and at gain 150 that becomes −4.5, truncated to −4, plus 5 gives 1.
    // Averaging before the gain is what makes −4 rather than −5.
    struct Case {
        const char *what;
        int clip, gain, channels;
        Samples expected; // the buffer starts at 5 in every sample
    } cases[] = {
        {"stereo into mono: truncated average", stereo, 100, 1, {205, -195, 6, 2}},
        {"stereo into mono: average before the gain", stereo, 150, 1, {305, -295, 6, 1}},
        {"stereo into stereo", stereo, 50, 2, {55, 155, -45, -145, 5, 6, 2, 5}},
        {"mono into stereo: both channels", mono_clip, 100, 2, {1239, 1239, -2, -2, 8, 8}},
        {"mono into mono, gain 50", mono_clip, 50, 1, {622, 2, 6}},
    };
    for (const Case &c : cases) {
        ASSERT_NE(snes_mod_audio_play(c.clip, c.gain), 0) << c.what;
        int frames = (int)c.expected.size() / c.channels;
        EXPECT_EQ(mix(frames, c.channels, kRate, 5), c.expected) << c.what;
        // Clears the voice so that the next case starts from frame 0 of its own clip.
        snes_mod_audio_stop_all();
    }
}

// Gain 100 leaves samples unchanged and pitch 1024 is normal speed (see the step formula in
// LongLoopKeepsItsFractionAndBounds). Gains are clamped to 0..200 and pitches to 256..4096, so
// pitch 1536 steps 1.5 frames: the position 1.5 interpolates 400 and 800 to 600.
TEST_F(ModAudio, GainAndPitchAreClampedAsStored) {
    // 0, 400, 800 ...: a ramp shows where the position went.
    Samples ramp;
    for (int i = 0; i < 64; i++) ramp.push_back((int16_t)(400 * i));
    int clip = mono(ramp);
    // A sentinel far outside every tested value, meaning that the set call is skipped.
    const int kKeep = 1 << 30; // no change after the play
    struct Case {
        const char *what;
        int play_gain, set_gain, set_pitch;
        Samples expected;
    } cases[] = {
        {"gain 200 doubles", 200, kKeep, kKeep, {0, 800, 1600, 2400}},
        {"gain 300 is 200", 300, kKeep, kKeep, {0, 800, 1600, 2400}},
        {"gain -5 is 0", -5, kKeep, kKeep, {0, 0, 0, 0}},
        {"set gain 300 is 200", 100, 300, kKeep, {0, 800, 1600, 2400}},
        {"set gain -5 is 0", 100, -5, kKeep, {0, 0, 0, 0}},
        {"pitch 5000 is 4096", 100, kKeep, 5000, {0, 1600, 3200, 4800}},
        {"pitch 100 is 256", 100, kKeep, 100, {0, 100, 200, 300}},
        {"pitch -3 is 256", 100, kKeep, -3, {0, 100, 200, 300}},
        {"pitch 1536", 100, kKeep, 1536, {0, 600, 1200, 1800}},
    };
    for (const Case &c : cases) {
        int32_t handle = snes_mod_audio_play_voice(clip, c.play_gain);
        ASSERT_NE(handle, 0) << c.what;
        if (c.set_gain != kKeep) {
            EXPECT_EQ(snes_mod_audio_set_voice_gain(handle, c.set_gain), 1) << c.what;
        }
        if (c.set_pitch != kKeep) {
            EXPECT_EQ(snes_mod_audio_set_voice_pitch(handle, c.set_pitch), 1) << c.what;
        }
        EXPECT_EQ(mix(4, 1), c.expected) << c.what;
        // Stopping a voice deactivates its handle at once, with no mix needed.
        snes_mod_audio_stop_voice(handle);
        EXPECT_EQ(snes_mod_audio_voice_active(handle), 0) << c.what;
    }
}

// The sum of the game's sample and every voice is clamped once, at the end.
TEST_F(ModAudio, OutputSamplesClampOnceAfterAllVoices) {
    // Four-frame clips of which only the first frame is mixed, so every voice is still sounding
    // when the sample is taken.
    int loud = constant(4, 32767), quiet = constant(4, -32768), down = constant(4, -10000);
    int up = constant(4, 10000);
    struct Case {
        const char *what;
        std::vector<int> clips;
        int16_t game;
        int16_t expected;
    } cases[] = {
        {"two full-scale voices over full scale", {loud, loud}, 32767, 32767},
        {"two full-scale voices under full scale", {quiet, quiet}, -32768, -32768},
        {"overshoot taken back by a later voice", {up, down}, 30000, 30000},
        {"undershoot taken back by a later voice", {down, up}, -30000, -30000},
    };
    for (const Case &c : cases) {
        for (int clip : c.clips) ASSERT_NE(snes_mod_audio_play(clip, 100), 0);
        Samples out = mix(1, 2, kRate, c.game);
        EXPECT_EQ(out[0], c.expected) << c.what;
        EXPECT_EQ(out[1], c.expected) << c.what;
        snes_mod_audio_stop_all();
    }
}

// Voices 2 and 5 loop; two plays on a full set move the cursor to 2.
TEST_F(ModAudio, ReplaceCursorSkipsLoopingVoices) {
    // Long enough that no voice ends; nothing is mixed here, so voices are freed only by
    // replacement.
    int clip = constant(1000, 1);
    std::vector<int32_t> handles;
    for (int i = 0; i < kModAudioVoices; i++) {
        // While voices are free, each play takes the lowest free one, whether it loops or not.
        int32_t h = i == 2 || i == 5 ? snes_mod_audio_play_loop(clip, 100, 0, 0)
                                     : snes_mod_audio_play_voice(clip, 100);
        ASSERT_EQ(voice_number(h), i + 1) << "the lowest free voice";
        handles.push_back(h);
    }
    // With every voice busy, each one-shot play replaces the voice at the cursor, skipping looping
    // voices 2 and 5; after voice 7 the cursor wraps back to 0. The replaced handle goes stale.
    const int kTaken[] = {0, 1, 3, 4, 6, 7, 0};
    for (int voice : kTaken) {
        int32_t h = snes_mod_audio_play_voice(clip, 100);
        EXPECT_EQ(voice_number(h), voice + 1);
        EXPECT_EQ(snes_mod_audio_voice_active(handles[voice]), 0) << "the replaced play";
        handles[voice] = h;
    }
    EXPECT_EQ(snes_mod_audio_voice_active(handles[2]), 1);
    EXPECT_EQ(snes_mod_audio_voice_active(handles[5]), 1);

    // All eight looping: the cursor's own voice.
    snes_mod_audio_stop_all();
    // With no one-shot voice to prefer, a play takes the cursor's voice, and the cursor then moves
    // on: voices 0, 1, 2 in turn.
    for (int i = 0; i < kModAudioVoices; i++) snes_mod_audio_play_loop(clip, 100, 0, 0);
    for (int voice : {0, 1, 2})
        EXPECT_EQ(voice_number(snes_mod_audio_play_loop(clip, 100, 0, 0)), voice + 1);

    // Stop-all puts the cursor back to voice 0.
    snes_mod_audio_stop_all();
    for (int i = 0; i < kModAudioVoices; i++) snes_mod_audio_play(clip, 100);
    EXPECT_EQ(voice_number(snes_mod_audio_play_voice(clip, 100)), 1);
}

TEST_F(ModAudio, LoopBounds) {
    Samples ramp;
    for (int i = 0; i < 40; i++) ramp.push_back((int16_t)(10 * i));
    int clip = mono(ramp);
    struct Case {
        uint32_t start, end;
        bool accepted;
        int16_t after_end; // the frame that follows frame 39 (or the loop's end)
        int end_frame;     // where the first pass leaves the loop
    } cases[] =
        {
            {10, 11, false, 0, 0}, {39, 0, false, 0, 0}, {38, 0, true, 380, 40},
            {50, 0, true, 0, 40},  {5, 8, true, 50, 8},  {0, 400, true, 0, 40},
            {20, 20, true, 0, 20}, // start at the end: 0..20
        };
    for (const Case &c : cases) {
        int32_t h = snes_mod_audio_play_loop(clip, 100, c.start, c.end);
        ASSERT_EQ(h != 0, c.accepted) << c.start << ".." << c.end;
        if (!h) continue;
        // One frame past the first pass shows where the position went back to.
        Samples out = mix(c.end_frame + 1, 1);
        for (int i = 0; i < c.end_frame; i++) ASSERT_EQ(out[i], 10 * i) << "first pass";
        EXPECT_EQ(out[c.end_frame], c.after_end) << c.start << ".." << c.end;
        // A looping voice never ends on its own, so it is still active after the wrap.
        EXPECT_EQ(snes_mod_audio_voice_active(h), 1);
        snes_mod_audio_stop_voice(h);
    }
    // Clip id 99 is out of range, so the looping play is refused.
    EXPECT_EQ(snes_mod_audio_play_loop(99, 100, 0, 0), 0) << "no such clip";
}

// A loop up to the clip's end at a quarter of the rate: the last frame is
// used as it is (four times), then the loop goes on from its start.
TEST_F(ModAudio, LoopToTheClipsEndUsesItsLastFrameAsItIs) {
    // At 8,000 Hz into 32,000 Hz each frame lasts four outputs. Frame 3 is the clip's last, so
    // with nothing after it the value is held at 3000 rather than bent toward the loop start;
    // position 4.0 then wraps to 2.0, which is 2000.
    int clip = mono({0, 1000, 2000, 3000}, 8000);
    ASSERT_NE(snes_mod_audio_play_loop(clip, 100, 2, 0), 0);
    EXPECT_EQ(mix(20, 1), Samples({0,    250,  500,  750,  1000, 1250, 1500, 1750, 2000, 2250,
                                   2500, 2750, 3000, 3000, 3000, 3000, 2000, 2250, 2500, 2750}));
}

// An 11,025 Hz ramp looping over frames 3..7 at pitch 1,500 into 48,000 Hz
// for 600 blocks: each output frame is where the position stands, by the
// closed form start + (n x step - start) mod (end - start) once the loop was
// reached; a wrap that lost the fraction would drift from it.
TEST_F(ModAudio, LongLoopKeepsItsFractionAndBounds) {
    Samples ramp;
    for (int i = 0; i < 12; i++) ramp.push_back((int16_t)(1000 * i));
    int clip = mono(ramp, 11025);
    int32_t h = snes_mod_audio_play_loop(clip, 100, 3, 7);
    ASSERT_NE(h, 0);
    ASSERT_EQ(snes_mod_audio_set_voice_pitch(h, 1500), 1);
    // The step per output frame in 32.32 fixed point: the rate ratio 11025/48000 shifted up by 32
    // bits, then scaled by pitch/1024, about 0.3365 source frames per output frame.
    const uint64_t step = ((((uint64_t)11025 << 32) / 48000) * 1500) / 1024;
    // Loop start frame 3 and length 4 frames (3..7), in the same fixed point.
    const uint64_t start = (uint64_t)3 << 32, length = (uint64_t)4 << 32;
    // 600 blocks × 800 frames = 480,000 outputs, so a fraction lost on each wrap would add up to a
    // visible drift.
    const int kBlocks = 600, kFrames = 800;
    uint64_t n = 0;
    for (int block = 0; block < kBlocks; block++) {
        Samples out = mix(kFrames, 1, 48000);
        for (int i = 0; i < kFrames; i++, n++) {
            uint64_t position = n * step;
            // Once past the end, the position folds back into the loop while keeping its fraction.
            if (position >= start + length) position = start + (position - start) % length;
            uint64_t index = position >> 32, fraction = position & 0xFFFFFFFFu;
            // Neighbouring ramp frames differ by 1000, so interpolation is 1000 × index + 1000 ×
            // fraction. The formula takes frame 7 (7000) as the neighbour of frame 6, not the loop
            // start.
            int16_t expected = (int16_t)(1000 * index + ((1000 * fraction) >> 32));
            ASSERT_EQ(out[i], expected) << "block " << block << ", frame " << i;
            // Checked only once the loop has been reached; before that the first pass may stand
            // below frame 3.
            if (n * step >= start + length) {
                ASSERT_TRUE(out[i] >= 3000 && out[i] < 7000) << "inside the loop";
            }
        }
    }
    EXPECT_EQ(snes_mod_audio_voice_active(h), 1);
}

TEST_F(ModAudio, StaleAndMalformedHandlesAreRefused) {
    // A one-frame clip that ends after one mixed frame, and a long constant clip for the voice
    // that follows it.
    int blip = constant(1, 50), hum = constant(100, 9);
    int32_t first = snes_mod_audio_play_voice(blip, 100);
    ASSERT_EQ(voice_number(first), 1);
    EXPECT_EQ(mix(2, 1), Samples({50, 0}));
    EXPECT_EQ(snes_mod_audio_voice_active(first), 0) << "ended after its one frame";
    // The freed voice 1 is used again, but under a new handle, which leaves `first` stale.
    int32_t second = snes_mod_audio_play_voice(hum, 100);
    ASSERT_EQ(voice_number(second), 1) << "the same voice again";
    ASSERT_NE(second, first);
    EXPECT_EQ(snes_mod_audio_voice_active(first), 0);
    // A stale handle is refused by gain, pitch and active queries, and its stop leaves the voice's
    // new play alone.
    EXPECT_EQ(snes_mod_audio_set_voice_gain(first, 0), 0);
    EXPECT_EQ(snes_mod_audio_set_voice_pitch(first, 4096), 0);
    snes_mod_audio_stop_voice(first);
    EXPECT_EQ(snes_mod_audio_voice_active(second), 1) << "untouched by the stale handle";
    // Gain 0 from the stale call would have given 0 here.
    EXPECT_EQ(mix(2, 1), Samples({9, 9})) << "gain and pitch as they were";
    for (int32_t bad :
         {0, -1, (int32_t)0x80000001u, second & ~0xF, (second & ~0xF) | 9, second + 0x10}) {
        EXPECT_EQ(snes_mod_audio_voice_active(bad), 0) << bad;
        EXPECT_EQ(snes_mod_audio_set_voice_gain(bad, 0), 0) << bad;
    }
    // Removing a clip ends the voices playing it.
    snes_mod_audio_unregister(hum);
    EXPECT_EQ(snes_mod_audio_voice_active(second), 0) << "its clip was removed";
}

TEST_F(ModAudio, RefusedMixLeavesBufferAndVoices) {
    int clip = mono({111, 222, 333});
    int32_t h = snes_mod_audio_play_voice(clip, 100);
    struct Case {
        int frames, rate, channels;
    } cases[] = {{4, 7999, 2}, {4, 192001, 2}, {4, kRate, 3}, {4, kRate, 0}, {0, kRate, 2}};
    for (const Case &c : cases) {
        Samples buffer(8, 42);
        snes_mod_audio_mix(buffer.data(), c.frames, c.rate, c.channels);
        EXPECT_EQ(buffer, Samples(8, 42)) << c.rate << " Hz, " << c.channels << " channels";
    }
    // A null buffer is refused too.
    snes_mod_audio_mix(nullptr, 4, kRate, 2);
    // Refused mixes did not advance the voice, so the clip's first frame is still next.
    EXPECT_EQ(mix(1, 1), Samples({111})) << "the voice did not move";
    EXPECT_EQ(snes_mod_audio_voice_active(h), 1);
}

// Each stop-all adds exactly one to the reset generation, ends even looping voices, and keeps
// every registered clip.
TEST_F(ModAudio, StopAllCountsAndKeepsClips) {
    int clip = constant(10, 3);
    uint32_t before = snes_mod_audio_reset_generation();
    int32_t h = snes_mod_audio_play_loop(clip, 100, 0, 0);
    snes_mod_audio_stop_all();
    EXPECT_EQ(snes_mod_audio_reset_generation(), before + 1);
    EXPECT_EQ(snes_mod_audio_voice_active(h), 0);
    EXPECT_EQ(mix(1, 1), Samples({0}));
    EXPECT_EQ(snes_mod_audio_play(clip, 100), 1) << "the clip stayed";
}

// The machine of the tone cartridge with its tone in the S-DSP ring: 60
// frames run, the ring kept at 3,000 frames.
class ModAudioRuntime : public ModAudio {
  protected:
    // Each frame the S-DSP ring is trimmed back to 3,000 frames by advancing past the rest, so
    // after 60 frames a known backlog holding the tone is waiting to be rendered.
    void SetUp() override {
        ModAudio::SetUp();
        const std::string rom = std::string(CORVATH_BINARY_DIR) + "/testroms/tone.sfc";
        ASSERT_TRUE(headless_machine_start_file(rom.c_str()));
        for (int frame = 0; frame < 60; frame++) {
            headless_machine_run_frame(0);
            Dsp *dsp = g_snes->apu->dsp;
            uint32_t available = dsp_available(dsp);
            if (available > 3000) dsp_advance(dsp, available - 3000);
        }
    }
    void TearDown() override {
        // The output rate is global, and tests here set 48,000 Hz, so it is put back to the source
        // rate for the tests that follow.
        headless_machine_stop();
        RtlSetAudioOutputRate(kAudioSourceRate);
        ModAudio::TearDown();
    }
};

// The same 800-frame block rendered twice from the same ring: without a
// voice, then with a clip playing; the second is the first plus the clip.
TEST_F(ModAudioRuntime, RenderedBlockCarriesTheClipOverTheConsole) {
    const int kFrames = 800;
    RtlSetAudioOutputRate(48000);
    Dsp *dsp = g_snes->apu->dsp;
    uint32_t ring_read = dsp->ringRead;
    // Under the APU lock the ring's read position and the output state are put back to the same
    // start, so both runs render the same console audio. The first render is thrown away, and the
    // clip starts at the first frame of the second block.
    auto render_second_block = [&](int clip) {
        RtlApuLock();
        dsp->ringRead = ring_read;
        rtl_audio_reset_output();
        RtlApuUnlock();
        Samples block(2 * kFrames);
        RtlRenderAudio(block.data(), kFrames, 2); // primes
        if (clip) {
            EXPECT_EQ(snes_mod_audio_play(clip, 100), 1);
        }
        RtlRenderAudio(block.data(), kFrames, 2);
        return block;
    };
    Samples clip_frames;
    for (int i = 0; i < kFrames; i++) clip_frames.push_back((int16_t)((i % 50) * 300 - 7000));
    // Registered at the output rate, so each clip frame lines up with one output frame without
    // interpolation, and at gain 100 it is added unchanged.
    int clip = snes_mod_audio_register_pcm_s16(clip_frames.data(), kFrames, 48000, 1);

    Samples console = render_second_block(0);
    Samples both = render_second_block(clip);
    int loud = 0;
    for (int i = 0; i < kFrames; i++) {
        for (int c = 0; c < 2; c++) {
            int sum = console[2 * i + c] + clip_frames[i];
            int16_t expected = (int16_t)(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
            ASSERT_EQ(both[2 * i + c], expected) << "frame " << i << ", channel " << c;
        }
        // Counts frames where the console alone is loud, so the sum test cannot pass by adding the
        // clip to silence.
        if (abs(console[2 * i]) > 1000) loud++;
    }
    EXPECT_GT(loud, kFrames / 2) << "the console's tone is in the block";
}

TEST_F(ModAudioRuntime, ResetBringUpAndStateLoadsSilenceTheVoices) {
    int clip = constant(100, 5);
    // Called with no buffer, it returns the size a snapshot needs; the second call must write
    // exactly that many bytes.
    size_t size = RtlSaveSnapshotToMemory(nullptr, 0);
    std::vector<uint8_t> state(size);
    ASSERT_EQ(RtlSaveSnapshotToMemory(state.data(), size), size);
    TempDir folder;
    std::string path = folder.file("slot.sav");
    ASSERT_EQ(RtlSaveSnapshot(path.c_str()), 1);
    const std::string rom = std::string(CORVATH_BINARY_DIR) + "/testroms/tone.sfc";

    struct Case {
        const char *what;
        bool silences;
        std::function<void()> act;
    } cases[] = {
        {"reset", true, [] { RtlReset(0); }},
        {"machine bring-up", true, [&] { ASSERT_TRUE(headless_machine_start_file(rom.c_str())); }},
        {"state load from memory", true,
         [&] { ASSERT_EQ(RtlLoadSnapshotFromMemory(state.data(), state.size()), 1); }},
        {"state load from a file", true, [&] { ASSERT_EQ(RtlLoadSnapshot(path.c_str()), 1); }},
        {"failed state load", false,
         [&] { ASSERT_EQ(RtlLoadSnapshotFromMemory(state.data(), state.size() / 2), 0); }},
        {"frames", false, [] { headless_machine_run_frames(2); }},
    };
    for (const Case &c : cases) {
        // A new looping voice for each case; it would never end by itself, so only the act can
        // silence it.
        int32_t h = snes_mod_audio_play_loop(clip, 100, 0, 0);
        uint32_t before = snes_mod_audio_reset_generation();
        c.act();
        EXPECT_EQ(snes_mod_audio_voice_active(h), c.silences ? 0 : 1) << c.what;
        EXPECT_EQ(snes_mod_audio_reset_generation(), before + (c.silences ? 1 : 0)) << c.what;
        // Clears the voice left running by the cases that do not silence it.
        snes_mod_audio_stop_voice(h);
    }
}

// The audio thread renders blocks while this thread plays, changes gains
// and pitches and stops voices; afterwards every handle answers
// consistently: at most one live handle per voice, and a mix hears exactly
// the live ones.
TEST_F(ModAudio, PlayingWhileAnotherThreadRenders) {
    const int kRounds = 3000;
    // Both clips are constant 100, so every live voice adds exactly 100 to a frame at gain 100,
    // whatever its position or pitch.
    int short_clip = constant(300, 100), long_clip = constant(100000, 100);
    RtlSetAudioOutputRate(48000);
    std::thread audio([] {
        Samples block(2 * 256);
        // 3,000 renders of 256 frames run alongside the 3,000 rounds below, so plays and renders
        // interleave.
        for (int i = 0; i < kRounds; i++) RtlRenderAudio(block.data(), 256, 2);
    });
    std::vector<int32_t> handles;
    for (int i = 0; i < kRounds; i++) {
        // Every third play loops the long clip from frame 10 to its end, so those voices stay live
        // until they are replaced or stopped.
        int32_t h = i % 3 == 0 ? snes_mod_audio_play_loop(long_clip, 80, 10, 0)
                               : snes_mod_audio_play_voice(short_clip, 120);
        ASSERT_NE(h, 0);
        handles.push_back(h);
        // An earlier handle, often stale by now, so refusals are also exercised while the other
        // thread renders.
        int32_t other = handles[(size_t)(i * 7) % handles.size()];
        // The gains 0..200 and pitches 256..4095 stay inside the clamp ranges.
        snes_mod_audio_set_voice_gain(other, i % 201);
        snes_mod_audio_set_voice_pitch(other, 256 + i % 3840);
        if (i % 5 == 0) snes_mod_audio_stop_voice(handles[(size_t)(i * 3) % handles.size()]);
    }
    audio.join();
    RtlSetAudioOutputRate(kAudioSourceRate);

    // Indexed by voice number 1..kModAudioVoices; entry 0 is unused.
    int live_by_voice[kModAudioVoices + 1] = {};
    int live = 0;
    for (int32_t h : handles) {
        int active = snes_mod_audio_voice_active(h);
        // Gain and pitch setters accept a handle exactly when it reads as active.
        EXPECT_EQ(snes_mod_audio_set_voice_gain(h, 100), active);
        EXPECT_EQ(snes_mod_audio_set_voice_pitch(h, 1024), active);
        live_by_voice[voice_number(h)] += active;
        live += active;
    }
    for (int v = 1; v <= kModAudioVoices; v++) EXPECT_LE(live_by_voice[v], 1) << "voice " << v;
    // All gains are now 100 and all clips constant 100, so one frame is 100 per live voice; eight
    // voices give at most 800, far below the clamp.
    EXPECT_EQ(mix(1, 1), Samples({(int16_t)(100 * live)}));
}

} // namespace

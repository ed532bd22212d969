// The S-DSP: BRR decoding per filter and shift, a keyed-on voice through
// the Gaussian interpolator and the envelope into the output ring, the end
// flag, envelopes, an echo impulse through the FIR, and the ring's drop,
// trim, set-write, snapshot and save-state block.
#include "console/audio_trace.h"
#include "console/dsp.h"
#include "runtime/state_stream.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

namespace {

const uint16_t kDirectory = 0x0100, kSampleAt = 0x0200, kEchoAt = 0x8000;

class DspTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ram.assign(0x10000, 0);
        dsp = dsp_init(ram.data());
        ASSERT_NE(dsp, nullptr);
        dsp_reset(dsp);
    }
    void TearDown() override { dsp_free(dsp); }

    // Source 0 starts and loops at kSampleAt: one BRR block of 16 equal
    // nibbles with the given header.
    void put_sample(uint8_t header, uint8_t nibbles) {
        ram[kDirectory] = (uint8_t)kSampleAt;
        ram[kDirectory + 1] = kSampleAt >> 8;
        ram[kDirectory + 2] = (uint8_t)kSampleAt;
        ram[kDirectory + 3] = kSampleAt >> 8;
        ram[kSampleAt] = header;
        memset(&ram[kSampleAt + 1], nibbles, 8);
    }
    // Voice 0 at pitch $1000, volume 64 both sides, main volume 127, the
    // given GAIN, reset and mute off, echo writes off; keyed on.
    void play_voice0(uint8_t gain) {
        dsp_write(dsp, 0x5D, kDirectory >> 8);
        dsp_write(dsp, 0x00, 64);
        dsp_write(dsp, 0x01, 64);
        dsp_write(dsp, 0x02, 0x00);
        dsp_write(dsp, 0x03, 0x10);
        dsp_write(dsp, 0x04, 0);
        dsp_write(dsp, 0x05, 0x00);
        dsp_write(dsp, 0x07, gain);
        dsp_write(dsp, 0x0C, 127);
        dsp_write(dsp, 0x1C, 127);
        dsp_write(dsp, 0x6C, 0x20);
        dsp_write(dsp, 0x7C, 0);
        dsp_write(dsp, 0x4C, 0x01);
    }
    std::vector<int16_t> run_left(int samples) {
        std::vector<int16_t> left;
        for (int i = 0; i < samples; i++) {
            dsp_cycle(dsp);
            int16_t l, r;
            dsp_peek(dsp, dsp_available(dsp) - 1, &l, &r);
            left.push_back(l);
        }
        return left;
    }

    std::vector<uint8_t> ram;
    Dsp *dsp = nullptr;
};

// One block decoded the moment the pitch counter wraps: the first two
// decoded samples for each filter and shift, from hand computation.
TEST_F(DspTest, BrrDecodingPerFilterAndShift) {
    struct Case {
        const char *what;
        uint8_t header, data;
        int16_t p1, p2; // the two samples before the block
        int16_t first, second;
    };
    const Case cases[] = {
        {"shift 0: 7 and -8 halved", 0x00, 0x78, 0, 0, 3, -4},
        {"shift 12: 7 and -1", 0xC0, 0x7F, 0, 0, 14336, -2048},
        {"shift 13: positive 0, negative -2048", 0xD0, 0x7F, 0, 0, 0, -2048},
        {"shift 15 like 13", 0xF0, 0x7F, 0, 0, 0, -2048},
        {"filter 1: p1 - p1/16", 0x04, 0x00, 1000, 0, 937, 878},
        {"filter 2", 0x08, 0x00, 1000, 500, 1437, 2 * 1437 + (-3 * 1437 >> 5) - 1000 + (1000 >> 4)},
        {"filter 3", 0x0C, 0x00, 1000, 500, 1389,
         2 * 1389 + (-13 * 1389 >> 6) - 1000 + (3000 >> 4)},
        {"kept to 15 bits: 29,695 wraps to -3,073", 0xC4, 0x70, 16383, 0, -3073, -3073 + 192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dsp_reset(dsp);
        put_sample(c.header, c.data);
        DspVoice *v = &dsp->voices[0];
        v->brrAddress = kSampleAt;
        v->last = c.p1;
        v->beforeLast = c.p2;
        v->pitch = 0x1000;
        v->pitchCounter = 0xF000;
        dsp_cycle(dsp);
        EXPECT_EQ(v->decodeBuffer[3], c.first);
        EXPECT_EQ(v->decodeBuffer[4], c.second);
        EXPECT_EQ(v->brrAddress, kSampleAt + 9);
    }
}

// Direct gain $7F (level 2,032) on a block of 8,192s: silent until the
// pitch counter wraps, then the Gaussian ramp into the steady value.
TEST_F(DspTest, KeyedOnVoiceWithDirectGain) {
    put_sample(0xC3, 0x44); // shift 12, end + loop: every sample 8,192
    play_voice0(0x7F);
    std::vector<int16_t> left = run_left(20);
    for (int i = 0; i <= 15; i++) EXPECT_EQ(left[i], 0) << "sample " << i;
    // Interpolated 1,496, 6,716 and 8,196 (taps 374; 1,305 + 374; all
    // three), times 2,032 >> 11, times 64 >> 6, times 127 >> 7.
    EXPECT_EQ(left[16], 1472);
    EXPECT_EQ(left[17], 6610);
    EXPECT_EQ(left[18], 8067);
    EXPECT_EQ(left[19], 8067);
    EXPECT_EQ(dsp_read(dsp, 0x08), 2032 >> 4); // ENVX
    EXPECT_EQ(dsp_read(dsp, 0x09), 8131 >> 7); // OUTX
    EXPECT_EQ(dsp->voices[0].brrAddress, kSampleAt + 9);
}

TEST_F(DspTest, EndWithoutLoopSilencesAtOnceAndSetsEndx) {
    put_sample(0xC1, 0x44); // end without loop
    play_voice0(0x7F);
    std::vector<int16_t> left = run_left(31);
    EXPECT_EQ(dsp_read(dsp, 0x7C), 0) << "ENDX stays clear while the block plays";
    EXPECT_NE(left[30], 0);
    std::vector<int16_t> rest = run_left(9);
    left.insert(left.end(), rest.begin(), rest.end());
    // The next decode (sample 31) finds the end flag: release at level 0.
    for (int i = 31; i < 40; i++) EXPECT_EQ(left[i], 0) << "sample " << i;
    EXPECT_EQ(dsp_read(dsp, 0x7C), 0x01);
    EXPECT_EQ(dsp->voices[0].envState, kDspEnvRelease);
    EXPECT_EQ(dsp_read(dsp, 0x08), 0);
}

// Envelope levels a given number of samples after the key-on sample.
TEST_F(DspTest, EnvelopeSteps) {
    struct Case {
        const char *what;
        uint8_t adsr1, adsr2, gain;
        int after;
        int level;
        int state;
    };
    const Case cases[] = {
        {"direct gain", 0x00, 0x00, 0x40, 3, 0x40 * 16, kDspEnvAttack},
        {"gain linear up, period 1", 0x00, 0x00, 0xDF, 4, 32 * 5, kDspEnvAttack},
        {"gain linear up, capped", 0x00, 0x00, 0xDF, 80, 2047, kDspEnvDecay},
        {"gain bent line above 1,536", 0x00, 0x00, 0xFF, 49, 1536 + 8 * 2, kDspEnvAttack},
        {"ADSR attack 15 adds 1,024", 0x8F, 0xC0, 0x00, 0, 1024, kDspEnvAttack},
        {"ADSR attack reaches decay", 0x8F, 0xC0, 0x00, 1, 2047, kDspEnvDecay},
        // Decay rate 7 is period 2: one step of ((2,047 - 1) >> 8) + 1,
        // still above the sustain level 1,792.
        {"ADSR decay steps exponentially", 0xFF, 0xC0, 0x00, 3, 2047 - 8, kDspEnvDecay},
        {"ADSR sustain level 8 ends decay at once", 0xFF, 0xFF, 0x00, 1, 2047, kDspEnvSustain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dsp_reset(dsp);
        put_sample(0xC3, 0x44);
        play_voice0(c.gain);
        dsp_write(dsp, 0x05, c.adsr1);
        dsp_write(dsp, 0x06, c.adsr2);
        DspVoice *v = &dsp->voices[0];
        v->periodCounter = 0;
        while (v->keyOnPending) dsp_cycle(dsp);
        for (int i = 0; i < c.after; i++) dsp_cycle(dsp);
        EXPECT_EQ(v->envLevel, c.level);
        EXPECT_EQ(v->envState, c.state);
    }
}

// Only the echo path is audible (main volume 0): a voice starting at
// sample 16 reappears 512 samples later, through C7 = 127 and echo volume
// 127.
TEST_F(DspTest, EchoImpulseReturnsAfterOneDelay) {
    put_sample(0xC3, 0x44);
    play_voice0(0x7F);
    dsp_write(dsp, 0x0C, 0);
    dsp_write(dsp, 0x1C, 0);
    dsp_write(dsp, 0x2C, 127);
    dsp_write(dsp, 0x3C, 127);
    dsp_write(dsp, 0x4D, 0x01);
    dsp_write(dsp, 0x6D, kEchoAt >> 8);
    dsp_write(dsp, 0x7D, 1);
    dsp_write(dsp, 0x7F, 127);
    dsp_write(dsp, 0x6C, 0x00); // echo writes on
    std::vector<int16_t> left = run_left(540);
    for (int i = 0; i < 528; i++) ASSERT_EQ(left[i], 0) << "sample " << i;
    // Voice output 1,484 stored, halved into the history (742), times 127
    // >> 6 = 1,472, times 127 >> 7.
    EXPECT_EQ(left[528], 1460);
    // Steady voice output 8,131: stored 8,130, history 4,065, FIR 8,066.
    EXPECT_EQ(left[531], 8002);
    EXPECT_EQ((int16_t)(ram[kEchoAt + 4 * 18] | ram[kEchoAt + 4 * 18 + 1] << 8), 8130);
}

TEST_F(DspTest, FullRingDropsTheNewestFrame) {
    for (int i = 0; i < kDspRingFrames; i++) dsp_cycle(dsp);
    EXPECT_EQ(dsp_available(dsp), (uint32_t)kDspRingFrames);
    uint64_t before[kAudioTraceStatWords], after[kAudioTraceStatWords];
    audio_trace_get_stats(before);
    dsp_cycle(dsp);
    audio_trace_get_stats(after);
    EXPECT_EQ(dsp_output_ring_write(dsp), (uint32_t)kDspRingFrames);
    EXPECT_EQ(after[kAudioStatDropped] - before[kAudioStatDropped], 1u);
    EXPECT_EQ(after[kAudioStatProduced] - before[kAudioStatProduced], 1u);
}

TEST_F(DspTest, TrimAdvanceAndSetWrite) {
    for (int i = 0; i < 150; i++) dsp_cycle(dsp);
    EXPECT_EQ(dsp_trimSamples(dsp, 100), 50u);
    EXPECT_EQ(dsp_available(dsp), 100u);
    EXPECT_EQ(dsp_advance(dsp, 20), 20u);
    EXPECT_EQ(dsp_trimSamples(dsp, 100), 0u) << "80 held";
    EXPECT_EQ(dsp_advance(dsp, 500), 80u);
    EXPECT_EQ(dsp_advance(dsp, 5), 0u);
    dsp_output_ring_set_write(dsp, 10); // below the read counter (150)
    EXPECT_EQ(dsp_output_ring_write(dsp), 150u);
    EXPECT_EQ(dsp_available(dsp), 0u);
    dsp_output_ring_set_write(dsp, 170);
    EXPECT_EQ(dsp_available(dsp), 20u);
    dsp_output_ring_set_write(nullptr, 5);
    EXPECT_EQ(dsp_output_ring_write(nullptr), 0u);
}

TEST_F(DspTest, GetSamplesCopiesInterleaved) {
    put_sample(0xC3, 0x44);
    play_voice0(0x7F);
    dsp_write(dsp, 0x01, 32); // right at half the left
    for (int i = 0; i < 20; i++) dsp_cycle(dsp);
    dsp_advance(dsp, 18);
    int16_t frames[8] = {};
    EXPECT_EQ(dsp_getSamples(dsp, frames, 4), 2u);
    EXPECT_EQ(frames[0], 8067);
    EXPECT_EQ(frames[1], 127 * (8131 * 32 >> 6) >> 7);
    EXPECT_EQ(dsp_available(dsp), 0u);
}

// The save-state block and the ring snapshot carry everything needed to
// continue with the same samples.
TEST_F(DspTest, SaveBlockAndRingSnapshotResumeIdentically) {
    put_sample(0xC2, 0x37); // loop flag only: plays on into the next block
    memset(&ram[kSampleAt + 9], 0x4C, 1);
    memset(&ram[kSampleAt + 10], 0x91, 8);
    play_voice0(0xDC);
    dsp_write(dsp, 0x4D, 0x01);
    dsp_write(dsp, 0x6D, kEchoAt >> 8);
    dsp_write(dsp, 0x7D, 1);
    dsp_write(dsp, 0x0F, 60);
    dsp_write(dsp, 0x0D, 40);
    for (int i = 0; i < 100; i++) dsp_cycle(dsp);

    std::vector<uint8_t> block(kDspSaveBlockSize + 16);
    RtlStateStream save;
    RtlStateStreamInitMemory(&save, block.data(), block.size(), true);
    dsp_saveload(dsp, &save);
    ASSERT_EQ(save.position, (uint64_t)kDspSaveBlockSize);
    std::vector<uint8_t> ramThen = ram;
    std::vector<uint8_t> ring(kDspRingSnapshotSize);
    dsp_output_ring_save(dsp, ring.data());
    std::vector<int16_t> first = run_left(700);

    dsp_reset(dsp);
    ram = ramThen;
    dsp->ram = ram.data();
    RtlStateStream load;
    RtlStateStreamInitMemory(&load, block.data(), block.size(), false);
    dsp_saveload(dsp, &load);
    ASSERT_FALSE(RtlStateStreamFailed(&load));
    EXPECT_EQ(run_left(700), first);

    dsp_output_ring_restore(dsp, ring.data());
    EXPECT_EQ(dsp_output_ring_write(dsp), 100u);
}

// Voices all still stay so from clock to clock only until a register write
// or a loaded state: a rewritten ENVX is cleared again, and a loaded voice
// that plays moves on.
TEST_F(DspTest, AllStillVoicesWakeOnAWriteOrALoadedState) {
    put_sample(0xC3, 0x44);
    play_voice0(0x7F);
    run_left(8);
    std::vector<uint8_t> block(kDspSaveBlockSize + 16);
    RtlStateStream save;
    RtlStateStreamInitMemory(&save, block.data(), block.size(), true);
    dsp_saveload(dsp, &save);
    uint16_t counter = dsp->voices[0].pitchCounter;

    dsp_reset(dsp);
    run_left(3);
    dsp_write(dsp, 0x18, 0x55); // voice 1 ENVX
    run_left(1);
    EXPECT_EQ(dsp_read(dsp, 0x18), 0);
    run_left(3);
    RtlStateStream load;
    RtlStateStreamInitMemory(&load, block.data(), block.size(), false);
    dsp_saveload(dsp, &load);
    run_left(1);
    EXPECT_NE(dsp->voices[0].pitchCounter, counter);
}

TEST_F(DspTest, ResetHoldsEveryVoiceSilent) {
    put_sample(0xC3, 0x44);
    play_voice0(0x7F);
    dsp_write(dsp, 0x6C, 0xE0); // reset and mute again
    std::vector<int16_t> left = run_left(40);
    for (int16_t s : left) EXPECT_EQ(s, 0);
    EXPECT_EQ(dsp->voices[0].envLevel, 0);
}

// The envelope settings a voice takes from ADSR1, ADSR2 and GAIN.
std::vector<int> envelope_settings(const DspVoice &v) {
    return {v.attackPeriod, v.decayPeriod, v.sustainPeriod, v.gainPeriod,     v.sustainLevel,
            v.useGain,      v.gainMode,    v.directGain,    v.directGainValue};
}

// After a reset and after a loaded state each voice's envelope settings are
// what writing its ADSR1, ADSR2 and GAIN bytes gives: after the reset the
// bytes are 0 (GAIN in use, direct gain 0), so a voice keyed on with only
// GAIN $7F written plays at level 2,032; a loaded block whose voice records
// lost their settings gets them back from its register file.
TEST_F(DspTest, EnvelopeSettingsFollowTheRegistersAfterResetAndLoad) {
    std::vector<uint8_t> written_ram(0x10000, 0);
    Dsp *written = dsp_init(written_ram.data());
    ASSERT_NE(written, nullptr);
    dsp_reset(written);
    for (int v = 0; v < kDspVoiceCount; v++) {
        for (uint8_t reg : {0x05, 0x06, 0x07}) dsp_write(written, (uint8_t)(v << 4 | reg), 0);
        SCOPED_TRACE(v);
        EXPECT_EQ(envelope_settings(dsp->voices[v]), envelope_settings(written->voices[v]));
    }
    put_sample(0xC3, 0x44);
    // DIR, voice 1's volume left, pitch $1000 and GAIN, main volume left,
    // FLG (reset and mute off), KON voice 1.
    const uint8_t kWrites[][2] = {{0x5D, kDirectory >> 8},
                                  {0x10, 64},
                                  {0x13, 0x10},
                                  {0x17, 0x7F},
                                  {0x0C, 127},
                                  {0x6C, 0x20},
                                  {0x4C, 0x02}};
    for (const auto &w : kWrites) dsp_write(dsp, w[0], w[1]);
    std::vector<int16_t> left = run_left(40); // the first block decodes after 16
    EXPECT_EQ(dsp->voices[1].envLevel, 0x7F * 16);
    EXPECT_EQ(dsp_read(dsp, 0x18), 0x7F);
    EXPECT_NE(*std::max_element(left.begin(), left.end()), 0) << "voice 1 sounds";

    // Voice 2's settings in the block zeroed (offsets 56-75 of its record).
    dsp_write(written, 0x25, 0x8F);
    dsp_write(written, 0x26, 0xE3);
    dsp_write(written, 0x27, 0xC5);
    std::vector<uint8_t> block(kDspSaveBlockSize);
    RtlStateStream save;
    RtlStateStreamInitMemory(&save, block.data(), block.size(), true);
    dsp_saveload(written, &save);
    memset(&block[128 + 86 * 2 + 56], 0, 20);
    RtlStateStream load;
    RtlStateStreamInitMemory(&load, block.data(), block.size(), false);
    dsp_saveload(dsp, &load);
    ASSERT_FALSE(RtlStateStreamFailed(&load));
    for (int v = 0; v < kDspVoiceCount; v++) {
        SCOPED_TRACE(v);
        EXPECT_EQ(envelope_settings(dsp->voices[v]), envelope_settings(written->voices[v]));
    }
    dsp_free(written);
}

// A still voice (pitch 0, level 0 under the reset) still rewrites its
// ENVX and OUTX each sample, and a key-on at pitch 0 still runs its
// envelope.
TEST_F(DspTest, StillVoiceClearsItsReadoutsAndAKeyOnWakesIt) {
    dsp_write(dsp, 0x08, 0x55);
    dsp_write(dsp, 0x09, 0x66);
    dsp_cycle(dsp);
    EXPECT_EQ(dsp_read(dsp, 0x08), 0);
    EXPECT_EQ(dsp_read(dsp, 0x09), 0);
    put_sample(0xC3, 0x44);
    play_voice0(0x7F);
    dsp_write(dsp, 0x03, 0x00); // pitch 0
    run_left(3);
    EXPECT_EQ(dsp->voices[0].envLevel, 0x7F * 16);
    EXPECT_EQ(dsp_read(dsp, 0x08), 0x7F);
}

// Noise at period 1 from its reset value -16,384: the 15-bit shift halves
// it down to 2, whose bits 0 and 1 differ, feeding a 1 into bit 14
// (-16,383 as a signed 15-bit value); a noise voice plays the value.
TEST_F(DspTest, NoiseShiftsAndFeedsBack) {
    put_sample(0xC3, 0x44);
    play_voice0(0x7F);
    dsp_write(dsp, 0x3D, 0x01);      // voice 0 on noise
    dsp_write(dsp, 0x6C, 0x20 | 31); // noise period 1
    dsp_cycle(dsp);
    EXPECT_EQ(dsp->noise, 8192);
    for (int i = 0; i < 12; i++) dsp_cycle(dsp);
    EXPECT_EQ(dsp->noise, 2);
    dsp_cycle(dsp);
    EXPECT_EQ(dsp->noise, -16383);
    // Voice 0 played the value before this step: 2 x 2,032 >> 11 = 1.
    EXPECT_EQ(dsp->voices[0].output, 1);
}

// Voice 1's pitch scaled by voice 0's output: ((8,131 >> 4) + 1,024) x
// $0400 >> 10 = 1,532 per sample once voice 0 plays steadily.
TEST_F(DspTest, PitchModulationScalesByThePreviousVoice) {
    put_sample(0xC3, 0x44);
    play_voice0(0x7F);
    dsp_write(dsp, 0x12, 0x00);
    dsp_write(dsp, 0x13, 0x04);
    dsp_write(dsp, 0x2D, 0x03); // bit 0 (voice 0) has no previous voice
    for (int i = 0; i < 20; i++) dsp_cycle(dsp);
    EXPECT_EQ(dsp->voices[0].output, 8131);
    uint16_t before = dsp->voices[1].pitchCounter;
    uint16_t before0 = dsp->voices[0].pitchCounter;
    dsp_cycle(dsp);
    EXPECT_EQ((uint16_t)(dsp->voices[1].pitchCounter - before), 1532);
    EXPECT_EQ((uint16_t)(dsp->voices[0].pitchCounter - before0), 0x1000);
}

} // namespace

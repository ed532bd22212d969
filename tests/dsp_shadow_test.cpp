// The S-DSP shadow mixer: when QUARNEL_AUDIO_SHADOW creates it, the cubic
// voice mix against hand-computed samples, and the verifier driven through
// whole 65,536-sample periods: silence gives no verdict, a louder shadow
// calibrates its gain in three periods and then engages, and each degrade
// (with its standard-error line) doubles the passes needed to engage again.
#include "console/dsp.h"
#include "console/dsp_shadow.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const int kPeriod = kShadowWindowSamples * kShadowWindows; // 65,536 samples

DspShadow *create_with(const char *value) {
    if (value)
        setenv("QUARNEL_AUDIO_SHADOW", value, 1);
    else
        unsetenv("QUARNEL_AUDIO_SHADOW");
    return dsp_shadow_create();
}

TEST(DspShadow, CreatedForAnyValueButZero) {
    struct Case {
        const char *value; // null: unset
        bool created;
    } cases[] = {{nullptr, false}, {"0", false}, {"", true}, {"00", true}, {"1", true}};
    for (const Case &c : cases) {
        std::string what = c.value ? std::string("\"") + c.value + "\"" : "unset";
        testing::internal::CaptureStderr();
        DspShadow *shadow = create_with(c.value);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shadow != nullptr, c.created) << what;
        if (shadow) {
            EXPECT_EQ(err, "[audio] SNES S-DSP shadow mixer ARMED (verified-enhancement; reverts "
                           "to hardware mix on divergence)\n");
            EXPECT_EQ(shadow->enabled, 1u);
            EXPECT_EQ(shadow->gain, 1.0f);
            EXPECT_EQ(shadow->requiredPasses, 1u);
        } else {
            EXPECT_EQ(err, "") << what;
        }
        dsp_shadow_free(shadow);
        // The S-DSP's creation asks the same question.
        std::vector<uint8_t> ram(0x10000);
        testing::internal::CaptureStderr();
        Dsp *dsp = dsp_init(ram.data());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(dsp->shadow != nullptr, c.created) << what;
        dsp_free(dsp);
    }
    unsetenv("QUARNEL_AUDIO_SHADOW");
}

TEST(DspShadow, EngagedShadowReplacesTheSdspMainMix) {
    setenv("QUARNEL_AUDIO_SHADOW", "1", 1);
    std::vector<uint8_t> ram(0x10000);
    testing::internal::CaptureStderr();
    Dsp *dsp = dsp_init(ram.data());
    testing::internal::GetCapturedStderr();
    unsetenv("QUARNEL_AUDIO_SHADOW");
    ASSERT_NE(dsp->shadow, nullptr);
    dsp_reset(dsp);
    ASSERT_NE(dsp->shadow, nullptr) << "kept across a reset";
    // Voice 0 on the (stopped) noise at direct GAIN 2,032, volumes 64, main
    // volume 64: exact -16,384 x 2,032 >> 11 = -16,256, halved to -8,128.
    for (auto [reg, value] : {std::pair<int, int>{0x6C, 0x00},
                              {0x3D, 0x01},
                              {0x05, 0x00},
                              {0x07, 0x7F},
                              {0x00, 64},
                              {0x01, 64},
                              {0x0C, 64},
                              {0x1C, 64}})
        dsp_write(dsp, (uint8_t)reg, (uint8_t)value);
    dsp_cycle(dsp);
    dsp->shadow->engaged = 1;
    dsp->shadow->gain = 0.5f; // the shadow's own level, halved
    dsp_cycle(dsp);
    int16_t left, right;
    dsp_peek(dsp, 0, &left, &right);
    EXPECT_EQ(left, -8128);
    EXPECT_EQ(right, -8128);
    dsp_peek(dsp, 1, &left, &right);
    EXPECT_EQ(left, -4064);
    EXPECT_EQ(right, -4064);
    dsp_free(dsp);
}

// An S-DSP record whose voice 0 plays the noise value, so that the shadow mix
// is a steady level; the exact pair is given per sample.
class ShadowRig : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("QUARNEL_AUDIO_SHADOW");
        dsp = dsp_init(ram.data());
        DspVoice &v = dsp->voices[0];
        v.noiseOn = 1;
        v.envLevel = 2048; // unity, beyond the 11 bits the S-DSP keeps
        v.volumeLeft = v.volumeRight = 64;
        dsp->mainVolumeLeft = dsp->mainVolumeRight = 64;
        shadow = (DspShadow *)calloc(1, sizeof(DspShadow));
        shadow->enabled = 1;
        shadow_verifier_init(shadow);
    }
    void TearDown() override {
        dsp_free(dsp);
        dsp_shadow_free(shadow);
    }
    // The shadow's level before its gain: the noise value halved by the main
    // volume 64 / 128.
    void set_shadow_level(double level) { dsp->noise = (int16_t)(2 * level); }
    // One period of samples with the exact pair (e, e); the last output.
    std::pair<int, int> run_period(int e) {
        int left = 0, right = 0;
        for (int i = 0; i < kPeriod; i++) dsp_shadow_process(shadow, dsp, e, e, &left, &right);
        return {left, right};
    }

    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
    Dsp *dsp = nullptr;
    DspShadow *shadow = nullptr;
};

TEST_F(ShadowRig, SilenceNeverGivesAVerdict) {
    for (float level : {0.0f, 0.001f}) {
        for (int i = 0; i < 4 * kPeriod; i++)
            ASSERT_EQ(shadow_verifier_judge(shadow, level, -level, level, level), kShadowNoVerdict)
                << "level " << level << " sample " << i;
        EXPECT_EQ(shadow->engaged, 0);
        EXPECT_EQ(shadow->passes, 0u);
        EXPECT_EQ(shadow->calibrationCount, 0u);
    }
}

TEST_F(ShadowRig, LouderSteadyToneCalibratesInThreePeriodsThenPasses) {
    const int exact = 9830; // 0.3 of full scale
    set_shadow_level(exact * 1.3);
    for (int period = 1; period <= 3; period++) {
        std::pair<int, int> out = run_period(exact);
        EXPECT_EQ(out, std::make_pair(exact, exact)) << "period " << period << ": exact mix";
        EXPECT_EQ(shadow->engaged, 0) << period;
        EXPECT_EQ(shadow->calibrated, period == 3 ? 1 : 0) << period;
        EXPECT_NEAR(shadow->lastLevelRatio, 1.3, 0.01) << period;
    }
    EXPECT_NEAR(shadow->gain, 1 / 1.3, 0.005);
    std::pair<int, int> out = run_period(exact);
    EXPECT_EQ(shadow->engaged, 1);
    EXPECT_EQ(shadow->lastDoubt, 0);
    // Now the shadow is heard: its level times the calibrated gain.
    int heard = (int)(dsp->noise * 0.5 * shadow->gain);
    EXPECT_NEAR(out.first, heard, 1);
    EXPECT_NEAR(out.second, heard, 1);
    EXPECT_NE(heard, exact);
}

TEST_F(ShadowRig, TwoDegradesMakeFourPassesNecessary) {
    const int exact = 9830;
    auto agree = [&] { set_shadow_level(exact); };
    auto drift = [&] { set_shadow_level(300); }; // ratio about 0.03: a failure
    testing::internal::CaptureStderr();
    agree();
    run_period(exact);
    ASSERT_EQ(shadow->engaged, 1) << "one pass engages at first";
    for (int degrade = 1; degrade <= 2; degrade++) {
        drift();
        for (int strike = 1; strike <= 3; strike++) {
            std::pair<int, int> out = run_period(exact);
            if (strike == 3) break;
            EXPECT_EQ(shadow->engaged, 1);
            EXPECT_EQ(shadow->strikes, (uint32_t)strike);
            EXPECT_EQ(out.first, 300) << "the shadow is still heard";
        }
        EXPECT_EQ(shadow->engaged, 0);
        EXPECT_EQ(shadow->degradeCount, (uint64_t)degrade);
        EXPECT_EQ(shadow->requiredPasses, 2u << (degrade - 1));
        EXPECT_EQ(shadow->report[0], '\0') << "reported and cleared";
        agree();
        uint32_t needed = shadow->requiredPasses;
        for (uint32_t pass = 1; pass <= needed; pass++) {
            std::pair<int, int> out = run_period(exact);
            EXPECT_EQ(shadow->engaged, pass == needed ? 1 : 0)
                << "degrade " << degrade << " pass " << pass;
            int heard = pass < needed ? exact : dsp->noise / 2; // exact mix until engaged
            EXPECT_EQ(out.first, heard) << "degrade " << degrade << " pass " << pass;
        }
    }
    std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "[audio] SNES S-DSP shadow DEGRADED: shadow/canon correlation 1.00, "
                             "level ratio 0.03 (driver variant or unsupported feature)\n";
    EXPECT_EQ(err, line + line);
}

TEST_F(ShadowRig, CubicMixOfOneVoiceAgainstHandComputedSamples) {
    struct Case {
        const char *name;
        uint16_t pitchCounter;
        int16_t buffer[3]; // entries n + 1, n + 2, n + 3
        uint16_t env;
        int8_t volumeLeft, volumeRight, mainLeft, mainRight;
        int left, right;
    } cases[] = {
        // n 2, f 0.5: s = 1,531.25; v = 765.625; x 32/64 x 64/128 and
        // x -64/64 x 127/128
        {"midway", 2 * 4096 + 128 * 16, {1000, 2000, 4000}, 1024, 32, -64, 64, 127, 191, -759},
        // n 1, f 0.25: s = 444.140625; v = s x 2,047 / 2,048; x 127/64 x
        // 127/128 = 874.03 and x -128/64 x -128/128 = 887.85
        {"quarter", 1 * 4096 + 64 * 16, {-3000, 500, 1200}, 2047, 127, -128, 127, -128, 874, 887},
        // f 0: the sample is b / 2
        {"on a sample", 3 * 4096, {9999, -4000, 9999}, 2048, 64, 64, 64, 64, -1000, -1000},
    };
    for (const Case &c : cases) {
        shadow_verifier_init(shadow);
        shadow->engaged = 1;
        DspVoice &v = dsp->voices[0];
        v.noiseOn = 0;
        v.pitchCounter = c.pitchCounter;
        int n = c.pitchCounter / 4096;
        for (int i = 0; i < 3; i++) v.decodeBuffer[n + 1 + i] = c.buffer[i];
        v.envLevel = c.env;
        v.volumeLeft = c.volumeLeft;
        v.volumeRight = c.volumeRight;
        dsp->mainVolumeLeft = c.mainLeft;
        dsp->mainVolumeRight = c.mainRight;
        int left = 0, right = 0;
        dsp_shadow_process(shadow, dsp, 11, -11, &left, &right);
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(right, c.right) << c.name;
        // Not engaged, the exact pair passes through.
        shadow->engaged = 0;
        dsp_shadow_process(shadow, dsp, 11, -11, &left, &right);
        EXPECT_EQ(left, 11) << c.name;
        EXPECT_EQ(right, -11) << c.name;
    }
}

TEST_F(ShadowRig, EngagedMixSaturates) {
    shadow->engaged = 1;
    for (int i = 0; i < 2; i++) {
        DspVoice &v = dsp->voices[i];
        v.noiseOn = 1;
        v.envLevel = 2047;
        v.volumeLeft = 127;
        v.volumeRight = -127;
    }
    dsp->noise = -16384;
    dsp->mainVolumeLeft = dsp->mainVolumeRight = 127;
    int left = 0, right = 0;
    dsp_shadow_process(shadow, dsp, 0, 0, &left, &right);
    EXPECT_EQ(left, -32768);
    EXPECT_EQ(right, 32767);
}

} // namespace

// The S-DSP's shadow mixer and its verifier: an optional floating-point mix
// of the eight voices with cubic interpolation, computed beside the exact
// Gaussian output for every sample, that replaces the exact main mix only
// while a verifier finds the two loudness envelopes in agreement.
//
// The verifier smooths the absolute levels of both mixes, stores them every
// 64 samples, and judges each period of 1,024 such windows (65,536 samples,
// about two seconds): silence gives no verdict; otherwise the level ratio
// and the best envelope correlation over 29 lags pass, doubt or fail. The
// first consistent ratios of a correlated but differently loud shadow
// calibrate its gain once. Enough passes engage the shadow; more than two
// strikes while engaged revert to the exact mix with a "DEGRADED" line on
// standard error and double the passes needed next time (at most 16).
//
// Created with the S-DSP when QUARNEL_AUDIO_SHADOW is set to anything but
// "0"; without it the S-DSP pays one null test per sample. Runs under the
// audio lock wherever the S-DSP produces samples; not part of save states.
#pragma once

#include <stdint.h>

struct Dsp;

enum {
    kShadowWindowSamples = 64,
    kShadowWindows = 1024,
    kShadowMaxRequiredPasses = 16,
    kShadowReportSize = 160,
};

// shadow_verifier_judge's verdicts.
enum { kShadowNoVerdict = 0, kShadowPass = 1, kShadowDoubtOrFail = 2 };

struct DspShadow {
    float envelope[4];      // smoothed |exact left|, |exact right|, |shadow left|, |shadow right|
    uint32_t sampleCounter; // 0-63
    uint32_t windowIndex;   // 0-1,023
    float exactRing[kShadowWindows][2];
    float shadowRing[kShadowWindows][2];
    float gain; // 0.25-4
    uint8_t calibrated;
    float calibration[3]; // the last three ratios collected
    uint32_t calibrationCount;
    uint8_t engaged;
    uint32_t requiredPasses; // 1-16
    uint32_t passes;
    uint32_t strikes;
    uint64_t degradeCount;
    char report[kShadowReportSize]; // empty: nothing to report
    float lastCorrelation;
    float lastLevelRatio;
    uint8_t lastDoubt;
    uint32_t enabled;
};

// A new shadow, or null when QUARNEL_AUDIO_SHADOW is unset or exactly "0"
// (or memory is exhausted). Prints its "ARMED" line on standard error.
DspShadow *dsp_shadow_create(void);
void dsp_shadow_free(DspShadow *shadow);
// One output sample: *out_left/*out_right become the exact pair, or the
// shadow pair while the shadow is engaged. Judges the sample either way.
void dsp_shadow_process(DspShadow *shadow, const Dsp *dsp, int left, int right, int *out_left,
                        int *out_right);
// Verifier state back to the start: gain 1, one pass required.
void shadow_verifier_init(DspShadow *shadow);
// One sample pair of each mix in units of full scale (value / 32,768).
int shadow_verifier_judge(DspShadow *shadow, float exact_left, float exact_right, float shadow_left,
                          float shadow_right);
// Kept for the interface; they check nothing.
void dsp_shadow_verify_brr(DspShadow *shadow);
void dsp_shadow_verify_echo(DspShadow *shadow);

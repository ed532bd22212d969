// The S-DSP shadow mixer: the cubic voice mix and the envelope verifier that
// decides when it may be heard.
#include "console/dsp_shadow.h"

#include "console/dsp.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The envelopes are a one-pole smoother: each sample moves them 0.75 % of the way toward the new
// absolute level, which gives a time constant of about 133 samples (1 / 0.0075).
const float kEnvelopeRate = 0.0075f;
const double kSilence = 0.002;
const double kFlatVariance = 1e-10, kFlatChannel = 1e-12;
// The lags run 0, 2, …, 56 windows. At the largest lag the shadow side reads windows 56 to 1,023,
// so 1,024 − 28 × 2 = 968 windows fit at every lag.
const int kLags = 29, kLagStep = 2, kCorrelated = kShadowWindows - (kLags - 1) * kLagStep; // 968
const double kPassLow = 0.55, kPassHigh = 1.6;
const double kCalibratedLow = 0.85, kCalibratedHigh = 1.15;
const double kCollectLow = 0.2, kCollectHigh = 5.0;
const double kCalibrationSpread = 0.10;
// Only the first six out-of-band ratios may be collected, and the last three of them are kept for
// the spread test.
const uint32_t kCalibrationLimit = 6, kCalibrationKept = 3;
const double kCalibrationCorrelation = 0.7, kPassCorrelation = 0.5;
const uint32_t kMostStrikes = 2;
const float kMinGain = 0.25f, kMaxGain = 4.0f;

void restart_rings(DspShadow *s) {
    // Only the index is rewound; the next period overwrites every slot before it is judged, so the
    // rings need no clearing.
    s->windowIndex = 0;
}

double mean_of(const float (*ring)[2]) {
    double sum = 0;
    for (int i = 0; i < kShadowWindows; i++) sum += ring[i][0] + ring[i][1];
    return sum / (2.0 * (double)kShadowWindows);
}

double exact_variance(const DspShadow *s, double mean) {
    double sum = 0;
    for (int i = 0; i < kShadowWindows; i++)
        for (int c = 0; c < 2; c++)
            sum += (s->exactRing[i][c] - mean) * (s->exactRing[i][c] - mean);
    return sum / (2.0 * (double)kShadowWindows);
}

// Pearson correlation of exact windows [0, 968) with shadow windows
// [lag, lag + 968) on one channel; false when either side is flat.
bool channel_correlation(const DspShadow *s, int lag, int c, double *out) {
    double mx = 0, my = 0;
    for (int i = 0; i < kCorrelated; i++) {
        mx += s->exactRing[i][c];
        my += s->shadowRing[i + lag][c];
    }
    mx /= kCorrelated;
    my /= kCorrelated;
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < kCorrelated; i++) {
        double dx = s->exactRing[i][c] - mx, dy = s->shadowRing[i + lag][c] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // This rejects a near-constant side before the division, where sqrt(sxx * syy) would be close
    // to zero.
    if (sxx / kCorrelated <= kFlatChannel || syy / kCorrelated <= kFlatChannel) return false;
    *out = sxy / sqrt(sxx * syy);
    return true;
}

// The best lag's mean correlation over the usable channels; false when no
// lag has a usable channel.
bool best_correlation(const DspShadow *s, double *best) {
    bool any = false;
    for (int lag = 0; lag < kLags * kLagStep; lag += kLagStep) {
        double sum = 0, value = 0;
        int usable = 0;
        for (int c = 0; c < 2; c++)
            if (channel_correlation(s, lag, c, &value)) {
                sum += value;
                usable++;
            }
        if (usable == 0) continue;
        double mean = sum / usable;
        // The first usable lag seeds *best; after that only a strictly higher mean replaces it, so
        // the earliest lag wins a tie.
        if (!any || mean > *best) *best = mean;
        any = true;
    }
    return any;
}

bool within(double r, double low, double high) {
    return r >= low && r <= high;
}

void degrade(DspShadow *s, double c, double r) {
    snprintf(s->report, sizeof(s->report),
             "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported "
             "feature)",
             c, r);
    // Successive degrades need 2, 4, 8 and then 16 passes, and the count stays at 16 after that.
    s->requiredPasses *= 2;
    if (s->requiredPasses > kShadowMaxRequiredPasses) s->requiredPasses = kShadowMaxRequiredPasses;
    // With engaged cleared, dsp_shadow_process returns the exact pair from the next sample on, and
    // the filled report is printed there once.
    s->engaged = 0;
    s->passes = 0;
    s->strikes = 0;
    s->degradeCount++;
}

int pass(DspShadow *s) {
    if (s->engaged) {
        // While engaged, each pass forgives one strike, so only a third strike that no pass has
        // cancelled degrades.
        if (s->strikes > 0) s->strikes--;
    } else if (++s->passes >= s->requiredPasses) {
        s->engaged = 1;
        s->strikes = 0;
    }
    s->lastDoubt = 0;
    return kShadowPass;
}

// A doubt or a failure: a strike while engaged, else the passes restart.
int strike(DspShadow *s, double c, double r, bool doubt) {
    if (s->engaged) {
        if (++s->strikes > kMostStrikes) degrade(s, c, r);
    } else {
        // Before engaging, any doubt or failure restarts the count, so the required passes must
        // come in a row.
        s->passes = 0;
    }
    s->lastDoubt = doubt ? 1 : 0;
    return kShadowDoubtOrFail;
}

// Keeps the ratio among the last three; three within 10 % of their mean
// calibrate the gain.
int collect(DspShadow *s, double r) {
    // Slots are filled round-robin by calibrationCount % 3, so the mean below always covers the
    // three latest ratios.
    s->calibration[s->calibrationCount % kCalibrationKept] = (float)r;
    s->calibrationCount++;
    if (s->calibrationCount < kCalibrationKept) return kShadowNoVerdict;
    double mean = (s->calibration[0] + s->calibration[1] + s->calibration[2]) / 3.0;
    for (float value : s->calibration)
        if (fabs(value - mean) > kCalibrationSpread * mean) return kShadowNoVerdict;
    s->calibrated = 1;
    s->strikes = 0;
    // Dividing by the mean ratio cancels the loudness difference. For example, gain 1 with the
    // shadow twice as loud (mean 2.0) gives a gain of 0.5, clamped to 0.25 to 4.
    float gain = (float)(s->gain / mean);
    s->gain = gain < kMinGain ? kMinGain : gain > kMaxGain ? kMaxGain : gain;
    return kShadowNoVerdict;
}

int calibrate(DspShadow *s, double c, double r) {
    if (within(r, kCalibratedLow, kCalibratedHigh)) return pass(s);
    if (r < kCollectLow || r > kCollectHigh) return strike(s, c, r, false);
    // Below six collected ratios, a ratio between 0.2 and 5 but outside 0.85 to 1.15 gives no
    // verdict. After six without agreement, the ordinary 0.55 to 1.6 band decides.
    if (s->calibrationCount < kCalibrationLimit) return collect(s, r);
    return within(r, kPassLow, kPassHigh) ? pass(s) : strike(s, c, r, false);
}

// A full period of windows: the verdict.
int judge_period(DspShadow *s) {
    double m = mean_of(s->exactRing);
    double r = mean_of(s->shadowRing) / m;
    // Below 0.002 of full scale on average, the period is dropped. Passes, strikes and calibration
    // are left untouched, so silence neither helps nor hurts.
    if (m < kSilence) {
        restart_rings(s);
        return kShadowNoVerdict;
    }
    s->lastLevelRatio = (float)r;
    // A flat exact side skips correlation, and c stays 1.0, so it can still reach calibration and
    // is then judged on the level ratio alone.
    double c = 1.0;
    bool flat = exact_variance(s, m) <= kFlatVariance;
    if (!flat && !best_correlation(s, &c)) {
        restart_rings(s);
        s->lastCorrelation = 0;
        // No lag had a usable channel. In band this counts as a doubt, out of band as a failure.
        return within(r, kPassLow, kPassHigh) ? strike(s, 0, r, true) : strike(s, 0, r, false);
    }
    restart_rings(s);
    s->lastCorrelation = (float)c;
    if (!s->calibrated && c >= kCalibrationCorrelation) return calibrate(s, c, r);
    if (flat) return within(r, kPassLow, kPassHigh) ? pass(s) : strike(s, c, r, false);
    if (!within(r, kPassLow, kPassHigh)) return strike(s, c, r, false);
    // Both tests must hold to pass: a ratio in 0.55 to 1.6 and a correlation of at least 0.5. A
    // weak correlation is only a doubt.
    return c >= kPassCorrelation ? pass(s) : strike(s, c, r, true);
}

// The cubic through the voice's decode buffer at its pitch counter.
double voice_sample(const Dsp *dsp, const DspVoice *v) {
    if (v->noiseOn) return dsp->noise;
    // The counter's bits from 12 up pick the sample and bits 4 to 11 give the fraction. For
    // example, 0x1880 gives n = 1 and f = 136 / 256 = 0.53125.
    int n = v->pitchCounter / 4096;
    double f = ((v->pitchCounter >> 4) % 256) / 256.0;
    double a = v->decodeBuffer[n + 1], b = v->decodeBuffer[n + 2], c = v->decodeBuffer[n + 3];
    // The curve gives b / 2 at f = 0 and c / 2 at f = 1, so it runs at half the level of the
    // samples it passes through.
    return ((3 * b - a - 2 * c) * f * f * f + (2 * a - 5 * b + 3 * c) * f * f + (c - a) * f +
            2 * b) *
           0.25;
}

int saturate(double value) {
    // Outside the 32-bit range (or not a number) counts as -2^31.
    int whole = value >= -2147483648.0 && value < 2147483648.0 ? (int)value : INT32_MIN;
    // The result is then clamped to the signed 16-bit range.
    return whole < -32768 ? -32768 : whole > 32767 ? 32767 : whole;
}

} // namespace

DspShadow *dsp_shadow_create(void) {
    const char *value = getenv("QUARNEL_AUDIO_SHADOW");
    if (!value || strcmp(value, "0") == 0) return nullptr;
    DspShadow *shadow = (DspShadow *)calloc(1, sizeof(DspShadow));
    if (!shadow) return nullptr;
    // calloc leaves enabled at 0, and the init keeps it that way; the shadow is switched on only
    // on the next line.
    shadow_verifier_init(shadow);
    shadow->enabled = 1;
    fputs("[audio] SNES S-DSP shadow mixer ARMED (verified-enhancement; reverts to hardware mix "
          "on divergence)\n",
          stderr);
    return shadow;
}

void dsp_shadow_free(DspShadow *shadow) {
    free(shadow);
}

void shadow_verifier_init(DspShadow *s) {
    // enabled survives the reset, so re-initialising the verifier never switches the shadow on or
    // off.
    uint32_t enabled = s->enabled;
    memset(s, 0, sizeof(*s));
    s->enabled = enabled;
    s->gain = 1.0f;
    // With one pass required, the first passing period engages the shadow.
    s->requiredPasses = 1;
}

int shadow_verifier_judge(DspShadow *s, float exact_left, float exact_right, float shadow_left,
                          float shadow_right) {
    const float in[4] = {exact_left, exact_right, shadow_left, shadow_right};
    for (int i = 0; i < 4; i++) s->envelope[i] += (fabsf(in[i]) - s->envelope[i]) * kEnvelopeRate;
    if (++s->sampleCounter < kShadowWindowSamples) return kShadowNoVerdict;
    s->sampleCounter = 0;
    s->exactRing[s->windowIndex][0] = s->envelope[0];
    s->exactRing[s->windowIndex][1] = s->envelope[1];
    s->shadowRing[s->windowIndex][0] = s->envelope[2];
    s->shadowRing[s->windowIndex][1] = s->envelope[3];
    // Every path through judge_period rewinds windowIndex, so the rings are never written past
    // slot 1,023.
    if (++s->windowIndex < kShadowWindows) return kShadowNoVerdict;
    return judge_period(s);
}

void dsp_shadow_process(DspShadow *shadow, const Dsp *dsp, int left, int right, int *out_left,
                        int *out_right) {
    *out_left = left;
    *out_right = right;
    if (!shadow || !shadow->enabled) return;
    double mix[2] = {0, 0};
    for (const DspVoice &v : dsp->voices) {
        // The divisions map full values to unity. For example, envLevel 2048, volume 64 and main
        // volume 128 leave the interpolated sample unscaled apart from gain.
        double sample = voice_sample(dsp, &v) * v.envLevel / 2048.0;
        mix[0] += sample * v.volumeLeft / 64.0;
        mix[1] += sample * v.volumeRight / 64.0;
    }
    mix[0] *= dsp->mainVolumeLeft / 128.0 * shadow->gain;
    mix[1] *= dsp->mainVolumeRight / 128.0 * shadow->gain;
    // The verdict itself is not used here; its effects arrive through engaged and report.
    shadow_verifier_judge(shadow, left / 32768.0f, right / 32768.0f, (float)(mix[0] / 32768.0),
                          (float)(mix[1] / 32768.0));
    if (shadow->report[0]) {
        fprintf(stderr, "[audio] SNES S-DSP shadow DEGRADED: %s\n", shadow->report);
        shadow->report[0] = '\0';
    }
    if (shadow->enabled && shadow->engaged) {
        *out_left = saturate(mix[0]);
        *out_right = saturate(mix[1]);
    }
}

// These two functions check nothing.
void dsp_shadow_verify_brr(DspShadow *) {}

void dsp_shadow_verify_echo(DspShadow *) {}

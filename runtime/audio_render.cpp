// The audio pull: the steered resampler, its fades, the mixes and the
// fast-forward recovery.
#include "runtime/audio_render.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/dsp.h"
#include "console/msu1.h"
#include "console/snes.h"
#include "mods/mod_audio.h"
#include "runtime/audio_lock.h"
#include "runtime/common_rtl.h"

#include <math.h>

namespace {

// One device's output state: phase is the fractional source position carried between pulls, holdL
// and holdR the last rendered frame that a fade-out ramps down from, and the recovery fields drive
// the cross-fade after fast-forward.
struct AudioOutput {
    double outputRate;
    bool priming;
    double occupancyAverage; // < 0: unset
    double phase;
    bool starved; // the fade-in is pending or running
    int fadePos;
    int fadeOut;
    int16_t holdL, holdR;
    bool fastForward;
    int recoveryFrames;
    int recoveryRemaining;
    int16_t recoveryAnchorL, recoveryAnchorR;
    int16_t lastOutputL, lastOutputR;
};

const int kFadeFrames = 64;
const double kSteerGain = 0.05, kOccupancySmoothing = 0.05;
const double kMinSteer = 0.995, kMaxSteer = 1.005;
const int kRecoveryTrims = 30, kRecoveryCrossFade = 128;

// Starts priming: no sound until the ring first reaches the target occupancy.
AudioOutput s_output = {
    kAudioSourceRate, true, -1.0, 0.0, false, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0};

// The occupancy the queue keeps; more than one less ends priming. Kept over
// resets: it belongs to the device, not to the state.
uint32_t s_target_occupancy = kAudioTargetOccupancy;

Dsp *ring(void) {
    return g_snes && g_snes->apu ? g_snes->apu->dsp : nullptr;
}

// Fills frames [from, frames) by the fade-out rule.
void fade_out_rest(int16_t *buffer, int from, int frames) {
    AudioOutput &o = s_output;
    for (int i = from; i < frames; i++) {
        int16_t left = 0, right = 0;
        if (o.fadeOut > 0) {
            o.fadeOut--;
            left = (int16_t)(o.holdL * o.fadeOut / kFadeFrames);
            right = (int16_t)(o.holdR * o.fadeOut / kFadeFrames);
            if (o.fadeOut == 0) o.holdL = o.holdR = 0;
        }
        buffer[2 * i] = left;
        buffer[2 * i + 1] = right;
    }
}

double resample_step(void) {
    const double target = s_target_occupancy;
    // The smoothed occupancy's relative excess over the target nudges the step by 5% of it,
    // clamped to ±0.5%: an average 10% above target gives steer 1.005, reading the ring slightly
    // faster to drain it.
    double steer = 1.0 + kSteerGain * (s_output.occupancyAverage - target) / target;
    steer = steer < kMinSteer ? kMinSteer : steer > kMaxSteer ? kMaxSteer : steer;
    return (double)kAudioSourceRate / s_output.outputRate * steer;
}

int frames_renderable(uint32_t avail, int frames, double step, double phase) {
    // Output frame i interpolates source frames k and k + 1 with k = floor(i × step + phase), so
    // all frames fit when avail reaches the last k plus 2.
    if ((double)avail >= floor((frames - 1) * step + phase) + 2) return frames;
    double room = (double)avail - 2.0 - phase;
    if (room <= 0) return 0;
    // Otherwise the count whose last read stays inside the ring: avail 10, step 1.0, phase 0.5
    // gives room 7.5 and 8 frames, the last reading source frames 7 and 8.
    int n = (int)floor(room / step) + 1;
    return n < frames ? n : frames;
}

int16_t fade_in(int sample) {
    int pos = s_output.fadePos < kFadeFrames ? s_output.fadePos : kFadeFrames;
    return (int16_t)(sample * pos / kFadeFrames);
}

// Steps 2-8: resampled frames from the ring, fades on the edges.
void render_from_ring(Dsp *dsp, int16_t *buffer, int frames) {
    AudioOutput &o = s_output;
    uint32_t avail = dsp ? dsp_available(dsp) : 0;
    if (o.priming) {
        // Priming also lasts until a running fade-out has finished, so a restart never cuts into
        // it.
        if (avail < s_target_occupancy || o.fadeOut > 0) {
            fade_out_rest(buffer, 0, frames);
            audio_trace_on_output_priming(avail);
            return;
        }
        o.priming = false;
        o.starved = true;
        o.fadePos = 0;
        // Seeds the average with the current fill so steering does not start from a stale value.
        o.occupancyAverage = avail;
    }
    o.occupancyAverage =
        o.occupancyAverage < 0
            ? avail
            : o.occupancyAverage + kOccupancySmoothing * (avail - o.occupancyAverage);
    double step = resample_step();
    int n = frames_renderable(avail, frames, step, o.phase);
    for (int i = 0; i < n; i++) {
        // Linear interpolation between neighbouring source frames at fractional position f.
        double p = i * step + o.phase;
        uint32_t k = (uint32_t)p;
        double f = p - k;
        int16_t s0[2], s1[2];
        dsp_peek(dsp, k, &s0[0], &s0[1]);
        dsp_peek(dsp, k + 1, &s1[0], &s1[1]);
        for (int c = 0; c < 2; c++) {
            int sample = (int)(s0[c] + (s1[c] - s0[c]) * f);
            buffer[2 * i + c] = o.starved ? fade_in(sample) : (int16_t)sample;
        }
        if (o.starved && ++o.fadePos >= kFadeFrames) o.starved = false;
    }
    if (n > 0) {
        o.holdL = buffer[2 * (n - 1)];
        o.holdR = buffer[2 * (n - 1) + 1];
        // Only whole source frames are consumed; the fraction carries over: 512 frames at step
        // 1.02 from phase 0.3 end at 522.54, advancing 522 and keeping 0.54.
        double end = n * step + o.phase;
        uint32_t consumed = (uint32_t)end;
        dsp_advance(dsp, consumed);
        o.phase = end - consumed;
    }
    // Underflow: the rest of the buffer fades out from the last frame rendered, and priming starts
    // again with a fade-in pending.
    if (n < frames) {
        o.priming = true;
        o.starved = true;
        o.fadePos = 0;
        o.phase = 0;
        o.fadeOut = kFadeFrames;
        audio_trace_on_output_underflow(avail, (uint32_t)(frames - n));
        fade_out_rest(buffer, n, frames);
    }
}

// Blends from the anchor frame into the new output over 128 frames, possibly spread across calls:
// the first frame is 1/128 new and 127/128 anchor.
void cross_fade_recovery(int16_t *buffer, int frames) {
    AudioOutput &o = s_output;
    for (int i = 0; i < frames && o.recoveryRemaining > 0; i++) {
        int r = --o.recoveryRemaining;
        buffer[2 * i] =
            (int16_t)((buffer[2 * i] * (kRecoveryCrossFade - r) + o.recoveryAnchorL * r) /
                      kRecoveryCrossFade);
        buffer[2 * i + 1] =
            (int16_t)((buffer[2 * i + 1] * (kRecoveryCrossFade - r) + o.recoveryAnchorR * r) /
                      kRecoveryCrossFade);
    }
}

// The anchor is the last frame of the previous pull, so the cross-fade starts where the listener
// last heard.
void start_recovery(void) {
    AudioOutput &o = s_output;
    o.recoveryFrames = kRecoveryTrims;
    o.recoveryRemaining = kRecoveryCrossFade;
    o.recoveryAnchorL = o.lastOutputL;
    o.recoveryAnchorR = o.lastOutputR;
}

} // namespace

void RtlRenderAudio(int16_t *buffer, int frames, int channels) {
    RtlApuLock();
    if (frames > 0) render_from_ring(ring(), buffer, frames);
    // The MSU-1 and mod mixes go in before the recovery cross-fade, so the cross-fade covers the
    // whole mix.
    msu1_mix(buffer, frames);
    snes_mod_audio_mix(buffer, frames, (int)(s_output.outputRate + 0.5), channels);
    if (frames > 0) {
        cross_fade_recovery(buffer, frames);
        // Kept as the anchor a later recovery starts from.
        s_output.lastOutputL = buffer[2 * (frames - 1)];
        s_output.lastOutputR = buffer[2 * (frames - 1) + 1];
    }
    RtlApuUnlock();
}

void RtlSetAudioOutputRate(int hz) {
    // Rates outside the supported range leave the current rate unchanged.
    if (hz < kAudioMinOutputRate || hz > kAudioMaxOutputRate) return;
    RtlApuLock();
    s_output.outputRate = hz;
    RtlApuUnlock();
}

double RtlAudioOutputRate(void) {
    return s_output.outputRate;
}

void RtlAudioSetFastForward(bool on) {
    AudioOutput &o = s_output;
    if (on) {
        RtlApuLock();
        // Entering fast-forward cancels any running recovery.
        if (!o.fastForward) o.recoveryFrames = o.recoveryRemaining = 0;
        o.fastForward = true;
        RtlApuUnlock();
        return;
    }
    // With fast-forward already off and no trims pending this returns without taking the lock.
    if (!o.fastForward && o.recoveryFrames <= 0) return;
    RtlApuLock();
    if (o.fastForward) start_recovery();
    Dsp *dsp = ring();
    // Each call after fast-forward trims the ring back to the target occupancy; a trim that drops
    // frames restarts the recovery with 30 more trims, otherwise one trim is used up.
    uint32_t dropped = dsp ? dsp_trimSamples(dsp, s_target_occupancy) : 0;
    if (dropped > 0) {
        audio_trace_on_fast_forward_discard(dropped, dsp_available(dsp));
        start_recovery();
    } else {
        o.recoveryFrames--;
    }
    o.fastForward = false;
    RtlApuUnlock();
}

void RtlSetAudioRequestFrames(uint32_t frames) {
    // The request is capped, a margin added, and the target never falls below its default; the
    // producer's high water follows it with extra slack.
    if (frames > kAudioMaxRequestFrames) frames = kAudioMaxRequestFrames;
    uint32_t held = frames + kAudioRequestMargin;
    RtlApuLock();
    s_target_occupancy = held > kAudioTargetOccupancy ? held : (uint32_t)kAudioTargetOccupancy;
    rtl_audio_set_producer_high_water(s_target_occupancy + kAudioProducerSlack);
    RtlApuUnlock();
}

uint32_t RtlAudioTargetOccupancy(void) {
    return s_target_occupancy;
}

void RtlNetplayAudioReset(void) {}

void rtl_audio_reset_output(void) {
    double rate = s_output.outputRate;
    // Everything but the rate is cleared; the pending fade-out from a zeroed held frame keeps the
    // output silent for 64 frames before priming can end.
    s_output = AudioOutput{};
    s_output.outputRate = rate;
    s_output.priming = true;
    s_output.occupancyAverage = -1.0;
    s_output.starved = true;
    s_output.fadeOut = kFadeFrames;
}

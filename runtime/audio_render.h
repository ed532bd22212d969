// The audio output: the steered resampler from the S-DSP's output ring
// (taken as 32,040 Hz) to the device rate, its priming and underflow fades,
// the MSU-1 and mod mixes, and the cross-fade after fast-forward. Runs on
// the audio thread; every piece of state is touched only under RtlApuLock.
//
// Playback waits until more than 2,135 frames are buffered, then fades in
// over 64 frames and trims its consumption by up to 0.5 % either way to
// keep about 2,136 frames in the ring; when the ring runs dry mid-block the
// last frame fades to silence over 64 frames and priming starts again.
//
// A device that takes more in one request than those 2,136 frames cover
// would find the ring short at every request: the host tells the resampler
// the request's size (RtlSetAudioRequestFrames) and the queue grows to hold
// one request: the priming threshold, the occupancy steered towards and the
// audio lock's producer high water rise with it.
#pragma once

#include <stdint.h>

enum {
    kAudioSourceRate = 32040,
    kAudioTargetOccupancy = 2136, // least frames the resampler steers the ring towards
    kAudioFrameSamples = 534,     // frames one emulated frame adds to the ring
    // Frames kept over a request: the resampler's 0.5 % faster consumption
    // of the largest request and its two interpolation frames.
    kAudioRequestMargin = 64,
    kAudioProducerSlack = 1024, // frames over the target before the producer waits
    // The largest request the queue holds: with the margin, the producer's
    // slack and the emulated frame it adds before it waits, the 8,192-frame
    // ring is never overrun.
    kAudioMaxRequestFrames = 6528,
    kAudioMinOutputRate = 8000,
    kAudioMaxOutputRate = 192000,
};

// Fills `frames` stereo frames (left, right) of `buffer`; `channels` goes to
// the mod mixer. Takes RtlApuLock (nesting under the caller's).
void RtlRenderAudio(int16_t *buffer, int frames, int channels);
// Accepted when 8,000 <= hz <= 192,000, else ignored.
void RtlSetAudioOutputRate(int hz);
double RtlAudioOutputRate(void);
// The most ring frames (at the source rate) the device takes in one request.
// Sets the occupancy the queue keeps to max(2,136, frames + 64), which makes
// priming wait for more than that less one, and the producer's high water to
// max(4,096, that + 1,024). Frames above kAudioMaxRequestFrames count as
// that many; 0 puts the least queue back.
void RtlSetAudioRequestFrames(uint32_t frames);
// The occupancy the queue keeps (2,136 unless a large request raised it);
// priming ends above it less one.
uint32_t RtlAudioTargetOccupancy(void);
// On: the host runs frames faster than real time. Off trims the ring back
// to the target occupancy and cross-fades 128 frames from the last sample
// played; further calls with the switch off trim again while recovery
// frames remain.
void RtlAudioSetFastForward(bool on);
// Offered to netplay hosts; does nothing.
void RtlNetplayAudioReset(void);

// Back to the start state: fast-forward off, priming with the fade-in
// pending, phase 0, occupancy average unset, fade-out 64, no recovery
// cross-fade, last output 0. The caller holds RtlApuLock.
void rtl_audio_reset_output(void);

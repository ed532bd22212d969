// The audio output: the steered resampler from the S-DSP's output ring
// (taken as 32,040 Hz) to the device rate, its priming and underflow fades,
// the MSU-1 and mod mixes, and the cross-fade after fast-forward. Runs on
// the audio thread; every piece of state is touched only under RtlApuLock.
//
// Playback waits until more than 2,135 frames are buffered, then fades in
// over 64 frames and trims its consumption by up to 0.5 % either way to
// keep about 2,136 frames in the ring; when the ring runs dry mid-block the
// last frame fades to silence over 64 frames and priming starts again.
#pragma once

#include <stdint.h>

enum {
    kAudioSourceRate = 32040,
    kAudioTargetOccupancy = 2136, // frames the resampler steers the ring towards
    kAudioMinOutputRate = 8000,
    kAudioMaxOutputRate = 192000,
};

// Fills `frames` stereo frames (left, right) of `buffer`; `channels` goes to
// the mod mixer. Takes RtlApuLock (nesting under the caller's).
void RtlRenderAudio(int16_t *buffer, int frames, int channels);
// Accepted when 8,000 <= hz <= 192,000, else ignored.
void RtlSetAudioOutputRate(int hz);
double RtlAudioOutputRate(void);
// On: the host runs frames faster than real time. Off trims the ring back
// to 2,136 frames and cross-fades 128 frames from the last sample played;
// further calls with the switch off trim again while recovery frames remain.
void RtlAudioSetFastForward(bool on);
// Offered to netplay hosts; does nothing.
void RtlNetplayAudioReset(void);

// Back to the start state: fast-forward off, priming with the fade-in
// pending, phase 0, occupancy average unset, fade-out 64, no recovery
// cross-fade, last output 0. The caller holds RtlApuLock.
void rtl_audio_reset_output(void);

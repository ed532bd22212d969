// The audio output: the resampler from the S-DSP ring to the device rate,
// its priming and fades, and the cross-fade after fast-forward. Touched only
// under RtlApuLock.
//
// This is the least form of the audio output: its state and the reset to the
// start state; RtlRenderAudio and the fast-forward switch come with the full
// audio pull.
#pragma once

// Back to the start state: fast-forward off, priming with the fade-in pending,
// phase 0, occupancy average unset, fade-out 64, no recovery cross-fade.
// The caller holds RtlApuLock.
void rtl_audio_reset_output(void);

// The audio lock: one recursive mutex that serialises the APU, the S-DSP and
// its output ring, the audio output and snapshot streaming between the
// emulation thread and the audio thread, with a nesting depth per thread.
//
// The outermost release on a thread marked producer lets the audio device
// pace the emulation: while more than the high water (4,096 frames, more
// for a device that takes more in one request, RtlSetAudioRequestFrames)
// are buffered in the S-DSP ring it waits in 1 ms sleeps, at most 0.25 s
// once; then the thread is marked stalled and runs free until the host marks
// it producer again and the audio callback has run since.
//
// The lock exists from the start of the process; nothing needs creating.
#pragma once

#include <stdint.h>

enum {
    kAudioProducerHighWater = 4096, // least frames buffered before the producer waits
    kAudioProducerMaxWaitMs = 250,
};

void RtlApuLock(void);
void RtlApuUnlock(void);

// This thread's nesting depth.
int rtl_apu_lock_depth(void);
// The host marks the emulation thread as producer while pacing is on and an
// audio device is open; the mark is per thread and is cleared when the
// consumer stalls.
void rtl_audio_set_producer(bool active);
bool rtl_audio_producer_active(void);
// This thread gave up waiting for a consumer that did not consume.
bool rtl_audio_consumer_stalled(void);
// Frames buffered in the ring before the producer waits (at least
// kAudioProducerHighWater); set with the audio output's request size. The
// caller holds RtlApuLock.
void rtl_audio_set_producer_high_water(uint32_t frames);
uint32_t rtl_audio_producer_high_water(void);
// The host's audio callback notes each of its calls.
void rtl_audio_note_callback(void);

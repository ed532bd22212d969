// The audio lock: one recursive mutex that serialises the APU, the S-DSP and
// its output ring, the audio output and snapshot streaming between the
// emulation thread and the audio thread, with a nesting depth per thread.
//
// The outermost release on a thread marked producer lets the audio device
// pace the emulation: while more than 4,096 frames are buffered in the S-DSP
// ring it waits in 1 ms sleeps, at most 0.25 s once; then the thread is marked
// stalled and runs free until the host marks it producer again and the audio
// callback has run since.
//
// The lock exists from the start of the process; nothing needs creating.
#pragma once

#include <atomic>
#include <stdint.h>

enum {
    kAudioProducerHighWater = 4096, // frames buffered before the producer waits
    kAudioProducerMaxWaitMs = 250,
};

void RtlApuLock(void);
void RtlApuUnlock(void);

// Per thread: nesting depth, the producer mark (set by the host for the
// emulation thread while pacing is on and a device is open), the stalled mark
// and the callback count at which it was set.
extern thread_local int g_apu_lock_depth;
extern thread_local bool g_audio_producer_active;
extern thread_local bool g_audio_consumer_stalled;
extern thread_local uint64_t g_audio_stalled_callback;
// Advanced once per call by the host's audio callback.
extern std::atomic<uint64_t> g_audio_callback_count;

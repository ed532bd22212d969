// The recursive audio lock and the producer back-pressure of its outermost
// release.
#include "runtime/audio_lock.h"

#include "console/apu.h"
#include "console/dsp.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/interp816.h"

#include <atomic>
#include <mutex>
#include <time.h>

namespace {

// Recursive so a thread may nest RtlApuLock calls; the per-thread depth tells when the outermost
// release happens.
std::recursive_mutex g_audio_mutex;
thread_local int g_apu_lock_depth;
thread_local bool g_audio_producer_active;
thread_local bool g_audio_consumer_stalled;
// A stall lasts until this callback count changes, that is, until the audio callback has run
// again.
thread_local uint64_t g_audio_stalled_callback; // callback count when the stall was noted
std::atomic<uint64_t> g_audio_callback_count;
uint32_t g_audio_producer_high_water = kAudioProducerHighWater; // under the mutex

const uint64_t kMaxWaitNs = (uint64_t)kAudioProducerMaxWaitMs * 1000000u;

// Zero while the machine or its APU or S-DSP is missing, so the producer never waits then.
uint32_t frames_buffered(void) {
    if (!g_snes || !g_snes->apu || !g_snes->apu->dsp) return 0;
    return dsp_available(g_snes->apu->dsp);
}

void sleep_one_ms(void) {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

// Called with the mutex held once; may release and retake it while waiting.
void wait_for_consumer(void) {
    uint64_t callbacks = g_audio_callback_count.load(std::memory_order_relaxed);
    if (g_audio_consumer_stalled) {
        // Still stalled with no callback since: the wait is skipped at once.
        if (callbacks == g_audio_stalled_callback) return;
        g_audio_consumer_stalled = false;
    }
    uint64_t start = quarnel_host_now_ns();
    while (frames_buffered() > g_audio_producer_high_water) {
        // The mutex is released during each 1 ms sleep so the audio thread can take it and drain
        // the ring.
        g_audio_mutex.unlock();
        sleep_one_ms();
        g_audio_mutex.lock();
        if (quarnel_host_now_ns() - start >= kMaxWaitNs) {
            g_audio_consumer_stalled = true;
            g_audio_stalled_callback = g_audio_callback_count.load(std::memory_order_relaxed);
            // Clearing the producer mark makes later outermost releases skip waiting until the
            // host sets the mark again.
            g_audio_producer_active = false;
            return;
        }
    }
}

} // namespace

void RtlApuLock(void) {
    g_audio_mutex.lock();
    g_apu_lock_depth++;
}

void RtlApuUnlock(void) {
    // Depth drops first, so the wait runs only on the outermost release, with the mutex still held
    // once.
    g_apu_lock_depth--;
    if (g_apu_lock_depth == 0 && g_audio_producer_active) wait_for_consumer();
    g_audio_mutex.unlock();
}

int rtl_apu_lock_depth(void) {
    return g_apu_lock_depth;
}

void rtl_audio_set_producer(bool active) {
    g_audio_producer_active = active;
}

bool rtl_audio_producer_active(void) {
    return g_audio_producer_active;
}

bool rtl_audio_consumer_stalled(void) {
    return g_audio_consumer_stalled;
}

void rtl_audio_set_producer_high_water(uint32_t frames) {
    // Clamped to at least 4,096 frames: 3,000 gives 4,096, 6,000 stays 6,000.
    g_audio_producer_high_water =
        frames > kAudioProducerHighWater ? frames : (uint32_t)kAudioProducerHighWater;
}

uint32_t rtl_audio_producer_high_water(void) {
    return g_audio_producer_high_water;
}

void rtl_audio_note_callback(void) {
    g_audio_callback_count.fetch_add(1, std::memory_order_relaxed);
}

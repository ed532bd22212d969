// The audio output device: see audio_output.h.
#include "host/audio_output.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/dsp.h"
#include "console/snes.h"
#include "host/desktop_host.h"
#include "host/host_main.h"
#include "host/host_report.h"
#include "host/sdl_audio.h"
#include "host/sdl_platform.h"
#include "runtime/audio_lock.h"
#include "runtime/audio_render.h"
#include "runtime/common_rtl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

// At most this many device names go to the report, however many devices the platform lists.
const int kListedDevices = 8;
// Once rendering leaves this few samples or fewer waiting in the DSP, output unprimes and plays
// silence until the target occupancy is reached again.
const uint32_t kUnprimeAtOrBelow = 3;
// Mixer volume at or above this copies blocks unchanged; below it, each span is mixed into silence
// at that volume.
const int kFullVolume = 128;

uint32_t g_audio_device;
int g_audio_rate;
int g_frames_per_block;
int16_t *g_audiobuffer;
int g_audiobuffer_cur; // byte positions in the block; cur = end: used up
int g_audiobuffer_end;
// Hysteresis flag: set when waiting samples reach the target occupancy, cleared when a render
// leaves at most kUnprimeAtOrBelow.
uint8_t g_audio_primed;
// Atomic because it is tested in the device callback; only the first callback's compare-exchange
// succeeds.
std::atomic<bool> g_first_callback_seen;
// Scratch that a fill assembles under the APU lock; it only grows, and close frees it and zeroes
// its size.
uint8_t *g_audio_stream_buffer;
int g_audio_stream_buffer_size;

int block_bytes(void) {
    return g_frames_per_block * kHostAudioChannels * (int)sizeof(int16_t);
}

// Zero when no console or APU exists, so refill_block then writes silence rather than rendering.
uint32_t samples_waiting(void) {
    return g_snes && g_snes->apu ? dsp_available(g_snes->apu->dsp) : 0;
}

// Grows the scratch buffer to `length`; false when memory runs out.
bool grow_scratch(int length) {
    if (length <= g_audio_stream_buffer_size) return true;
    uint8_t *grown = (uint8_t *)realloc(g_audio_stream_buffer, (size_t)length);
    if (!grown) return false;
    g_audio_stream_buffer = grown;
    g_audio_stream_buffer_size = length;
    return true;
}

void refill_block(void) {
    uint32_t waiting = samples_waiting();
    // A primed output keeps rendering even below the target, so short dips do not cut the sound in
    // and out.
    if (g_audio_primed || waiting >= RtlAudioTargetOccupancy()) {
        g_audio_primed = 1;
        RtlRenderAudio(g_audiobuffer, g_frames_per_block, kHostAudioChannels);
        if (samples_waiting() <= kUnprimeAtOrBelow) g_audio_primed = 0;
    } else {
        // Underflow: a block of silence, and the shortfall goes to the audio trace.
        memset(g_audiobuffer, 0, (size_t)block_bytes());
        audio_trace_on_output_underflow(waiting, (uint32_t)g_frames_per_block);
    }
    // Whichever branch ran, the block is now full and unread: cur 0, end one block of bytes.
    g_audiobuffer_cur = 0;
    g_audiobuffer_end = block_bytes();
}

void report_no_device(void) {
    printf("Failed to open audio device: %s\n"
           "To play without sound, set EnableAudio = 0 in config.ini.\n",
           host_sdl_error());
}

void list_devices(void) {
    int count = host_sdl_audio_device_count();
    host_report_breadcrumb("audio outputs: %d device(s)", count);
    for (int i = 0; i < count && i < kListedDevices; i++)
        host_report_breadcrumb("audio output[%d]: %s", i, host_sdl_audio_device_name(i));
}

} // namespace

int host_audio_block_frames(int rate) {
    // Adding half the source rate before dividing rounds the block's frame count to the nearest
    // whole frame.
    return (rate * kAudioFrameSamples + kAudioSourceRate / 2) / kAudioSourceRate;
}

int host_audio_request_source_frames(int rate, int samples) {
    if (rate <= 0) return 0;
    // A request may start one fresh block, so its need is the requested frames plus one block,
    // converted to source frames and rounded up.
    int64_t device_frames = (int64_t)samples + host_audio_block_frames(rate);
    return (int)((device_frames * kAudioSourceRate + rate - 1) / rate);
}

int host_audio_working_samples(int rate, int samples) {
    int working = samples;
    // Halves until the request fits the limit, e.g. 4096, then 2048, then 1024; at 1 it stops even
    // if that still does not fit.
    while (working > 1 && host_audio_request_source_frames(rate, working) > kAudioMaxRequestFrames)
        working /= 2;
    return working;
}

bool host_audio_prepare_block(int frames_per_block) {
    free(g_audiobuffer);
    g_frames_per_block = frames_per_block;
    g_audiobuffer =
        (int16_t *)calloc((size_t)frames_per_block * kHostAudioChannels, sizeof(int16_t));
    // cur = end marks the new block used up, so the next fill renders before reading.
    g_audiobuffer_cur = g_audiobuffer_end = 0;
    g_audio_primed = 0;
    return g_audiobuffer != nullptr;
}

bool host_audio_start_driver(void) {
    if (host_sdl_audio_init()) return true;
    host_report_breadcrumb("SDL audio init FAILED: %s", host_sdl_error());
    report_no_device();
    return false;
}

bool host_audio_open(int freq, int samples) {
    list_devices();
    int working = host_audio_working_samples(freq, samples);
    if (working != samples)
        fprintf(stderr,
                "[Sound] AudioSamples = %d is more than the sound queue holds at %d Hz; "
                "using %d\n",
                samples, freq, working);
    int rate = 0, request = 0;
    // The device reports the rate and request size it actually granted; those, not freq and
    // working, size the queue and block.
    g_audio_device =
        host_sdl_audio_open(freq, kHostAudioChannels, working, host_audio_fill, &rate, &request);
    if (!g_audio_device) {
        host_report_breadcrumb("audio device open FAILED: %s", host_sdl_error());
        report_no_device();
        return false;
    }
    g_audio_rate = rate;
    RtlSetAudioOutputRate(rate);
    // The queue holds what the device takes in one request: its frames and
    // the block the callback may start anew for them.
    RtlSetAudioRequestFrames((uint32_t)host_audio_request_source_frames(rate, request));
    // The block must exist before the callback's first fill reads it.
    if (!host_audio_prepare_block(host_audio_block_frames(rate))) Die("No memory for audio");
    host_report_breadcrumb("audio device opened: freq=%d (want %d) ch=%d samples=%d "
                           "frames_per_block=%d",
                           rate, freq, kHostAudioChannels, working, g_frames_per_block);
    return true;
}

void host_audio_close(void) {
    if (!g_audio_device) return;
    // Pausing before closing stops further fills before the globals they read are freed.
    host_sdl_audio_pause(g_audio_device, true);
    host_sdl_audio_close(g_audio_device);
    g_audio_device = 0;
    g_audio_rate = 0;
    free(g_audiobuffer);
    g_audiobuffer = nullptr;
    free(g_audio_stream_buffer);
    g_audio_stream_buffer = nullptr;
    // With the size at zero, the next fill reallocates the scratch from null.
    g_audio_stream_buffer_size = 0;
}

bool host_audio_is_open(void) {
    return g_audio_device != 0;
}

int host_audio_rate(void) {
    return g_audio_rate;
}

int host_audio_frames_per_block(void) {
    return g_frames_per_block;
}

void host_audio_pause(bool paused) {
    host_sdl_audio_pause(g_audio_device, paused);
}

void host_audio_reset_output(void) {
    // The lock's outermost release on the emulation thread may wait for the
    // device to drain the ring, as every release by the producer does.
    RtlApuLock();
    // Unprimed output waits for the target occupancy again before rendering.
    g_audio_primed = 0;
    // Discards what remained of the current block; the next fill renders anew.
    g_audiobuffer_cur = g_audiobuffer_end;
    RtlApuUnlock();
    // SDL 2's callback keeps no queue of ours: there is no stream to clear.
}

void host_audio_fill(uint8_t *stream, int length) {
    if (length <= 0) return;
    // On allocation failure the device still gets a full buffer of silence.
    if (!grow_scratch(length)) {
        memset(stream, 0, (size_t)length); // silence, never stale bytes
        return;
    }
    bool expected = false;
    if (g_first_callback_seen.compare_exchange_strong(expected, true))
        host_report_breadcrumb("first audio callback (len=%d)", length);
    // The lock is held for the whole fill, so a reset cannot change cur, end or the primed flag
    // midway.
    RtlApuLock();
    rtl_audio_note_callback();
    int filled = 0;
    while (filled < length) {
        if (g_audiobuffer_cur >= g_audiobuffer_end) refill_block();
        int left = g_audiobuffer_end - g_audiobuffer_cur;
        // Copies whichever is smaller: what remains of the block or what the stream still needs.
        int n = left < length - filled ? left : length - filled;
        const uint8_t *from = (const uint8_t *)g_audiobuffer + g_audiobuffer_cur;
        if (g_mixer_volume >= kFullVolume) {
            memcpy(g_audio_stream_buffer + filled, from, (size_t)n);
        } else {
            memset(g_audio_stream_buffer + filled, 0, (size_t)n);
            host_sdl_audio_mix(g_audio_stream_buffer + filled, from, n, g_mixer_volume);
        }
        g_audiobuffer_cur += n;
        filled += n;
    }
    RtlApuUnlock();
    // The device stream is written only after the lock is released.
    memcpy(stream, g_audio_stream_buffer, (size_t)length);
}

// The audio output device: plays the S-DSP's output ring through SDL's
// audio device (host/sdl_audio.h). SDL's audio thread asks for bytes; the
// callback refills a block of one emulated frame's samples at the device
// rate from the runtime's audio pull (RtlRenderAudio) under the audio lock,
// holds playback back until the ring holds the queue's target occupancy
// (more than 2,135 samples, more for a device that takes more in one
// request), and applies the mixer volume (g_mixer_volume).
//
// The block, its read position and the primed flag are touched only under
// RtlApuLock; the emulation side takes the same lock, and its outermost
// release may wait for the callback to drain the ring, so the device paces
// the emulation.
#pragma once

#include <stdint.h>

enum { kHostAudioChannels = 2 };

// Starts the sound driver, with sound on only (sound off needs none). False
// when it cannot start: breadcrumb "SDL audio init FAILED: %s" and, as for a
// device that does not open, "Failed to open audio device: %s" with the
// line saying how to play without sound on standard output; the caller ends
// with code 1.
bool host_audio_start_driver(void);
// Opens the default playback device at `freq` Hz (AudioFreq, already
// limited) with `samples` frames per SDL buffer (AudioSamples), paused, and
// tells the runtime the rate and the frames the device takes in one request.
// A size whose request the queue cannot hold at `freq` is refused with the
// line "[Sound] AudioSamples = N is more than the sound queue holds at F Hz;
// using M" (standard error) and the largest that fits is used. Leaves the
// start-up breadcrumbs. False when no device opens: breadcrumb "audio device
// open FAILED: %s" and "Failed to open audio device: %s" on standard output;
// the caller ends with code 1.
bool host_audio_open(int freq, int samples);
// Pauses, closes and frees the block; nothing when no device is open.
void host_audio_close(void);
bool host_audio_is_open(void);
// The device's rate (0 without a device) and frames per block.
int host_audio_rate(void);
int host_audio_frames_per_block(void);
void host_audio_pause(bool paused);
// Marks the stream unprimed and drops the rest of the current block, so
// playback restarts only after the ring has refilled to the target.
void host_audio_reset_output(void);
// The device callback: fills `length` bytes of interleaved signed 16-bit
// stereo samples.
void host_audio_fill(uint8_t *stream, int length);
// Frames per block for a device rate: one emulated frame's 534 samples at
// 32,040 Hz scaled to the rate and rounded (735 at 44,100 Hz).
int host_audio_block_frames(int rate);
// The most ring frames (at 32,040 Hz, rounded up) one request of `samples`
// frames at `rate` Hz takes: the request and the block it may start anew.
int host_audio_request_source_frames(int rate, int samples);
// `samples` halved until its request fits the queue (kAudioMaxRequestFrames).
int host_audio_working_samples(int rate, int samples);
// Sets up the block for `frames_per_block` frames without a device, as an
// open device would have it (tests drive host_audio_fill directly).
bool host_audio_prepare_block(int frames_per_block);

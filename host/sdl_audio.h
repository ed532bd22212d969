// The host's SDL audio layer: the only host file that calls SDL's audio
// functions. It lists the playback devices, opens the default one in
// callback mode and pauses, resumes and closes it, and mixes samples at a
// volume.
//
// Written against SDL 2: where the program's design names an SDL 3 device
// stream, SDL 2's audio device callback is used instead; the callback fills
// the bytes SDL asks for itself, SDL_PauseAudioDevice pauses and resumes,
// and SDL_MixAudioFormat applies a volume below full.
#pragma once

#include <stdint.h>

// Called on SDL's audio thread with the bytes to fill.
typedef void HostAudioFill(uint8_t *stream, int length);

// Starts SDL's audio part (its driver: SDL_AUDIODRIVER or the first that
// works). False with the reason in host_sdl_error(). SDL's quit stops it.
bool host_sdl_audio_init(void);
// Playback devices SDL knows of, and the name of device `index` (or "").
int host_sdl_audio_device_count(void);
const char *host_sdl_audio_device_name(int index);
// Opens the default playback device for signed 16-bit little-endian samples
// with `channels` channels at `freq` Hz, `samples` frames per SDL buffer,
// fed by `fill`; starts paused. Returns the device id (0 on failure, with
// the reason in host_sdl_error()), the rate the device really runs at and
// the frames it asks for in one call of `fill`.
uint32_t host_sdl_audio_open(int freq, int channels, int samples, HostAudioFill *fill,
                             int *freq_out, int *samples_out);
void host_sdl_audio_pause(uint32_t device, bool paused);
void host_sdl_audio_close(uint32_t device);
// Mixes `length` bytes of signed 16-bit samples from `source` onto
// `destination` at `volume` (0..128, 128 = unchanged).
void host_sdl_audio_mix(uint8_t *destination, const uint8_t *source, int length, int volume);

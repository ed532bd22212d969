// SDL 2's audio device for the host: see sdl_audio.h.
#include "host/sdl_audio.h"

#include <SDL.h>

namespace {

// The fill function of the latest host_sdl_audio_open; audio_callback forwards every request here,
// so a second open also redirects the first device's callback.
HostAudioFill *s_fill;

void audio_callback(void *, Uint8 *stream, int length) {
    s_fill(stream, length);
}

} // namespace

bool host_sdl_audio_init(void) {
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

int host_sdl_audio_device_count(void) {
    return SDL_GetNumAudioDevices(0);
}

const char *host_sdl_audio_device_name(int index) {
    const char *name = SDL_GetAudioDeviceName(index, 0);
    return name ? name : "";
}

uint32_t host_sdl_audio_open(int freq, int channels, int samples, HostAudioFill *fill,
                             int *freq_out, int *samples_out) {
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = freq;
    want.format = AUDIO_S16LSB;
    want.channels = (Uint8)channels;
    want.samples = (Uint16)samples;
    want.callback = audio_callback;
    s_fill = fill;
    // With no allowed changes SDL converts to the requested format itself; the values in have are
    // passed back, and both outputs are 0 when the open fails.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    *freq_out = device ? have.freq : 0;
    *samples_out = device ? have.samples : 0;
    return device;
}

void host_sdl_audio_pause(uint32_t device, bool paused) {
    if (device) SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

void host_sdl_audio_close(uint32_t device) {
    if (device) SDL_CloseAudioDevice(device);
}

void host_sdl_audio_mix(uint8_t *destination, const uint8_t *source, int length, int volume) {
    // The volume ranges from 0 to SDL_MIX_MAXVOLUME (128); source samples are added onto
    // destination with clipping.
    SDL_MixAudioFormat(destination, source, AUDIO_S16LSB, (Uint32)length, volume);
}

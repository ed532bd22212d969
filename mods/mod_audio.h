// Mod sound effects: 16-bit PCM clips that game code and mod plugins
// register at run time and play on eight voices, mixed into the game's audio
// output by the runtime's audio render.
//
// Up to 64 clips (clip ids 1 to 64) of at most 16 MiB of samples together;
// each clip is mono or interleaved stereo (left first) at 8,000 to 192,000
// Hz, copied at registration. Each voice plays one clip once or in a loop
// with its own gain (percent, 0 to 200) and pitch (1024 = the clip's own
// rate, 256 to 4096 after a change). A play takes the lowest free voice, else
// replaces the first voice that does not loop from a cursor that moves past
// the voice it took (the cursor's voice when all eight loop).
//
// A voice handle names one play: bits 0-3 hold the voice number (1 to 8),
// bits 4-30 the low 27 bits of the play's generation; it is never 0 and
// stays valid until the voice ends, is stopped or is taken by a later play.
//
// Every refusal is a result of 0 (or no effect); nothing is printed. All
// state is shared between the thread that plays and the audio thread that
// mixes: every entry point but the mixer and snes_mod_audio_reset_generation
// takes RtlApuLock (which nests, so callers may already hold it); the mixer
// runs under the lock its caller holds and allocates nothing.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kModAudioClipSlots = 64,
    kModAudioVoices = 8,
    kModAudioMaxBytes = 16777216, // all clips together, frames x channels x 2
    kModAudioMinRate = 8000,
    kModAudioMaxRate = 192000,
    kModAudioUnitGain = 100,
    kModAudioMaxGain = 200,
    kModAudioUnitPitch = 1024,
    kModAudioMinPitch = 256,
    kModAudioMaxPitch = 4096,
};

// Copies `frames` frames of `channels` (1 or 2) interleaved samples at `rate`
// Hz: the clip id (1 to 64), or 0 for null samples, no frames, a rate or
// channel count out of range, a clip that would take the total past 16 MiB,
// no free slot or no memory for the copy.
int snes_mod_audio_register_pcm_s16(const int16_t *samples, uint32_t frames, uint32_t rate,
                                    uint32_t channels);
// Stops the voices playing the clip and releases it; other ids do nothing.
void snes_mod_audio_unregister(int clip_id);

// Plays the clip once from its first frame at `gain` percent (clamped to
// 0..200) and pitch 1024: 1 when a voice started, else 0 (no such clip).
int snes_mod_audio_play(int clip_id, int gain);
// The same, answering the voice handle (0 when refused).
int32_t snes_mod_audio_play_voice(int clip_id, int gain);
// Plays the clip from its first frame up to `loop_end`, then repeats frames
// loop_start..loop_end - 1. A loop end of 0 or at or past the clip's end means
// the clip's end; a start at or past the end means 0. The handle, or 0 when
// the clip does not exist or the loop is shorter than 2 frames.
int32_t snes_mod_audio_play_loop(int clip_id, int gain, uint32_t loop_start, uint32_t loop_end);

// Sets the handle's gain (clamped to 0..200): 1, or 0 for a stale handle.
int snes_mod_audio_set_voice_gain(int32_t handle, int gain);
// Sets the handle's pitch (clamped to 256..4096, 1024 = 1.0): 1, or 0 for a
// stale handle.
int snes_mod_audio_set_voice_pitch(int32_t handle, int pitch);
// Frees the handle's voice; a stale handle does nothing.
void snes_mod_audio_stop_voice(int32_t handle);
// 1 while the handle's voice plays, else 0.
int snes_mod_audio_voice_active(int32_t handle);

// Frees every voice, puts the replace cursor back to voice 0 and counts the
// call; clips stay registered. The runtime calls it on reset, when its host
// pacing is reset and after a save state was loaded.
void snes_mod_audio_stop_all(void);
// How many times snes_mod_audio_stop_all ran (wrapping at 2^32); takes no
// lock and may be read from any thread.
uint32_t snes_mod_audio_reset_generation(void);

// Adds the voices into `frames` frames of the interleaved buffer at `rate` Hz
// with `channels` (1 or 2) channels, clamping every sample to 16 bits, and
// advances them; a null buffer, no frames, a rate outside 8,000..192,000 or
// another channel count leaves buffer and voices as they are. The caller
// holds RtlApuLock.
void snes_mod_audio_mix(int16_t *buffer, int frames, int rate, int channels);

#ifdef __cplusplus
}
#endif

// Mod sound effects: the clip table, the eight voices and the mixer.
//
// Positions are 32.32 fixed point in unsigned 64 bits (frame index above,
// fraction below); everything the mixer computes is integer arithmetic with
// divisions rounding toward zero, so a block mixes to the same samples on
// every machine.
#include "mods/mod_audio.h"

#include "runtime/audio_lock.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

struct ModAudioClip {
    int16_t *samples; // the module's own copy; null for an empty slot
    uint32_t frames;
    uint32_t rate;
    uint32_t channels;
};

// All fields 0 while the voice is free.
struct ModAudioVoice {
    int32_t clip_id;   // 1 to 64; 0: free
    uint64_t position; // 32.32 frames
    int32_t gain;      // percent
    int32_t pitch;     // 1024 = 1.0
    int32_t loop;
    uint32_t loop_start;
    uint32_t loop_end; // one past the loop's last frame
    uint32_t generation;
};

const uint32_t kHandleGenerationMask = 0x07FFFFFFu; // the generation bits a handle keeps
const int kMinLoopFrames = 2;

ModAudioClip s_clips[kModAudioClipSlots];
ModAudioVoice s_voices[kModAudioVoices];
uint64_t s_clip_bytes;
uint32_t s_voice_generation;
int s_replace_cursor;
// Read without the lock, possibly on another thread than the one that
// counts under it.
std::atomic<uint32_t> s_reset_generation;

class AudioLockHeld {
  public:
    AudioLockHeld() { RtlApuLock(); }
    ~AudioLockHeld() { RtlApuUnlock(); }
    AudioLockHeld(const AudioLockHeld &) = delete;
    AudioLockHeld &operator=(const AudioLockHeld &) = delete;
};

uint64_t clip_bytes(uint32_t frames, uint32_t channels) {
    return (uint64_t)frames * channels * sizeof(int16_t);
}

// The registered clip of an id, or null.
const ModAudioClip *clip_of(int clip_id) {
    if (clip_id < 1 || clip_id > kModAudioClipSlots) return nullptr;
    const ModAudioClip *clip = &s_clips[clip_id - 1];
    return clip->samples ? clip : nullptr;
}

int clamp_int(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

void free_voice(ModAudioVoice *voice) {
    *voice = ModAudioVoice{};
}

int32_t handle_of(int index) {
    uint32_t generation_bits = (s_voices[index].generation << 4) & (kHandleGenerationMask << 4);
    return (int32_t)((uint32_t)(index + 1) | generation_bits);
}

// The busy voice a handle still names, or null.
ModAudioVoice *voice_of(int32_t handle) {
    if (handle <= 0) return nullptr;
    int number = handle & 0xF;
    if (number < 1 || number > kModAudioVoices) return nullptr;
    ModAudioVoice *voice = &s_voices[number - 1];
    if (voice->clip_id == 0) return nullptr;
    if ((voice->generation & kHandleGenerationMask) != (uint32_t)handle >> 4) return nullptr;
    return voice;
}

// The lowest free voice; else the first voice from the replace cursor that
// does not loop; else the cursor's voice. Taking a busy voice moves the
// cursor past it.
int choose_voice(void) {
    for (int i = 0; i < kModAudioVoices; i++)
        if (s_voices[i].clip_id == 0) return i;
    int taken = s_replace_cursor;
    for (int k = 0; k < kModAudioVoices; k++) {
        int i = (s_replace_cursor + k) % kModAudioVoices;
        if (!s_voices[i].loop) {
            taken = i;
            break;
        }
    }
    s_replace_cursor = (taken + 1) % kModAudioVoices;
    return taken;
}

// Starts the clip on a voice from frame 0 at pitch 1024; the caller holds
// the lock and checked the clip. Answers the handle.
int32_t start_voice(int clip_id, int gain, bool loop, uint32_t loop_start, uint32_t loop_end) {
    int index = choose_voice();
    ModAudioVoice *voice = &s_voices[index];
    voice->clip_id = clip_id;
    voice->position = 0;
    voice->gain = clamp_int(gain, 0, kModAudioMaxGain);
    voice->pitch = kModAudioUnitPitch;
    voice->loop = loop ? 1 : 0;
    voice->loop_start = loop_start;
    voice->loop_end = loop_end;
    voice->generation = ++s_voice_generation;
    return handle_of(index);
}

// One busy voice during a mix: what stays fixed for the block, read once.
struct MixingVoice {
    ModAudioVoice *voice;
    const int16_t *samples;
    uint32_t frames;
    uint32_t clip_channels;
    uint64_t step; // 32.32 frames per output frame
    uint64_t position;
};

// floor(clip rate x 2^32 / output rate), then x pitch / 1024 (a pitch of 0
// or less counting as 1024).
uint64_t step_of(const ModAudioClip *clip, const ModAudioVoice *voice, uint32_t output_rate) {
    uint64_t step = ((uint64_t)clip->rate << 32) / output_rate;
    uint64_t pitch = voice->pitch > 0 ? (uint64_t)voice->pitch : (uint64_t)kModAudioUnitPitch;
    return step * pitch / kModAudioUnitPitch;
}

// Frees the busy voices whose clip is gone and lists the others with their
// step at this output rate; the count.
int gather_voices(MixingVoice *list, uint32_t output_rate) {
    int count = 0;
    for (ModAudioVoice &voice : s_voices) {
        if (voice.clip_id == 0) continue;
        const ModAudioClip *clip = clip_of(voice.clip_id);
        if (!clip) {
            free_voice(&voice);
            continue;
        }
        list[count++] = {&voice,
                         clip->samples,
                         clip->frames,
                         clip->channels,
                         step_of(clip, &voice, output_rate),
                         voice.position};
    }
    return count;
}

// The clip's channel at the 32.32 position: the frame's sample, moved
// toward the next frame's by the fraction (64-bit product, division toward
// zero); the last frame as it is.
int64_t sample_at(const MixingVoice &m, uint32_t index, uint32_t fraction, uint32_t channel) {
    const int16_t *at = m.samples + (size_t)index * m.clip_channels + channel;
    int64_t sample = at[0];
    if (index + 1 < m.frames) {
        int64_t next = at[m.clip_channels];
        sample += (next - sample) * (int64_t)fraction / ((int64_t)1 << 32);
    }
    return sample;
}

int64_t scaled(int64_t sample, int32_t gain) {
    return sample * gain / kModAudioUnitGain;
}

// Adds one output frame of the voice into the sums and advances it. False
// when the voice ended (it is then free).
bool mix_one_frame(MixingVoice &m, int channels, int64_t *left, int64_t *right) {
    ModAudioVoice *voice = m.voice;
    uint32_t index = (uint32_t)(m.position >> 32);
    if (index >= m.frames) {
        free_voice(voice);
        return false;
    }
    uint32_t fraction = (uint32_t)m.position;
    int64_t first = sample_at(m, index, fraction, 0);
    if (m.clip_channels == 2 && channels == 1) {
        *left += scaled((first + sample_at(m, index, fraction, 1)) / 2, voice->gain);
    } else {
        *left += scaled(first, voice->gain);
        if (channels == 2) {
            int64_t second = m.clip_channels == 2 ? sample_at(m, index, fraction, 1) : first;
            *right += scaled(second, voice->gain);
        }
    }
    if (m.position > UINT64_MAX - m.step) {
        free_voice(voice);
        return false;
    }
    m.position += m.step;
    index = (uint32_t)(m.position >> 32);
    if (voice->loop) {
        if (index >= voice->loop_end) {
            m.position -= (uint64_t)(voice->loop_end - voice->loop_start) << 32;
            index = (uint32_t)(m.position >> 32);
            if (index < voice->loop_start || index >= voice->loop_end)
                m.position = (uint64_t)voice->loop_start << 32;
        }
    } else if (index >= m.frames) {
        free_voice(voice);
        return false;
    }
    return true;
}

int16_t clamp_sample(int64_t sum) {
    return (int16_t)(sum < INT16_MIN ? INT16_MIN : sum > INT16_MAX ? INT16_MAX : sum);
}

} // namespace

int snes_mod_audio_register_pcm_s16(const int16_t *samples, uint32_t frames, uint32_t rate,
                                    uint32_t channels) {
    if (!samples || frames == 0) return 0;
    if (rate < kModAudioMinRate || rate > kModAudioMaxRate) return 0;
    if (channels != 1 && channels != 2) return 0;
    uint64_t size = clip_bytes(frames, channels);
    if (size > kModAudioMaxBytes) return 0;
    AudioLockHeld held;
    if (s_clip_bytes + size > kModAudioMaxBytes) return 0;
    for (int slot = 0; slot < kModAudioClipSlots; slot++) {
        ModAudioClip *clip = &s_clips[slot];
        if (clip->samples) continue;
        int16_t *copy = (int16_t *)malloc((size_t)size);
        if (!copy) return 0;
        memcpy(copy, samples, (size_t)size);
        *clip = {copy, frames, rate, channels};
        s_clip_bytes += size;
        return slot + 1;
    }
    return 0;
}

void snes_mod_audio_unregister(int clip_id) {
    AudioLockHeld held;
    const ModAudioClip *found = clip_of(clip_id);
    if (!found) return;
    ModAudioClip *clip = &s_clips[clip_id - 1];
    for (ModAudioVoice &voice : s_voices)
        if (voice.clip_id == clip_id) free_voice(&voice);
    s_clip_bytes -= clip_bytes(clip->frames, clip->channels);
    free(clip->samples);
    *clip = ModAudioClip{};
}

int snes_mod_audio_play(int clip_id, int gain) {
    return snes_mod_audio_play_voice(clip_id, gain) != 0 ? 1 : 0;
}

int32_t snes_mod_audio_play_voice(int clip_id, int gain) {
    AudioLockHeld held;
    if (!clip_of(clip_id)) return 0;
    return start_voice(clip_id, gain, false, 0, 0);
}

int32_t snes_mod_audio_play_loop(int clip_id, int gain, uint32_t loop_start, uint32_t loop_end) {
    AudioLockHeld held;
    const ModAudioClip *clip = clip_of(clip_id);
    if (!clip) return 0;
    uint32_t end = loop_end != 0 && loop_end < clip->frames ? loop_end : clip->frames;
    uint32_t start = loop_start < end ? loop_start : 0;
    if (end - start < (uint32_t)kMinLoopFrames) return 0;
    return start_voice(clip_id, gain, true, start, end);
}

int snes_mod_audio_set_voice_gain(int32_t handle, int gain) {
    AudioLockHeld held;
    ModAudioVoice *voice = voice_of(handle);
    if (!voice) return 0;
    voice->gain = clamp_int(gain, 0, kModAudioMaxGain);
    return 1;
}

int snes_mod_audio_set_voice_pitch(int32_t handle, int pitch) {
    AudioLockHeld held;
    ModAudioVoice *voice = voice_of(handle);
    if (!voice) return 0;
    voice->pitch = clamp_int(pitch, kModAudioMinPitch, kModAudioMaxPitch);
    return 1;
}

void snes_mod_audio_stop_voice(int32_t handle) {
    AudioLockHeld held;
    ModAudioVoice *voice = voice_of(handle);
    if (voice) free_voice(voice);
}

int snes_mod_audio_voice_active(int32_t handle) {
    AudioLockHeld held;
    return voice_of(handle) ? 1 : 0;
}

void snes_mod_audio_stop_all(void) {
    AudioLockHeld held;
    s_reset_generation.fetch_add(1, std::memory_order_relaxed);
    for (ModAudioVoice &voice : s_voices) free_voice(&voice);
    s_replace_cursor = 0;
}

uint32_t snes_mod_audio_reset_generation(void) {
    return s_reset_generation.load(std::memory_order_relaxed);
}

void snes_mod_audio_mix(int16_t *buffer, int frames, int rate, int channels) {
    if (!buffer || frames < 1) return;
    if (rate < kModAudioMinRate || rate > kModAudioMaxRate) return;
    if (channels != 1 && channels != 2) return;
    MixingVoice playing[kModAudioVoices];
    int count = gather_voices(playing, (uint32_t)rate);
    // Voices that end leave the list; the sums do not depend on its order.
    for (int i = 0; i < frames && count > 0; i++) {
        int16_t *frame = buffer + (size_t)i * channels;
        int64_t left = frame[0], right = channels == 2 ? frame[1] : 0;
        for (int k = 0; k < count;) {
            if (mix_one_frame(playing[k], channels, &left, &right))
                k++;
            else
                playing[k] = playing[--count];
        }
        frame[0] = clamp_sample(left);
        if (channels == 2) frame[1] = clamp_sample(right);
    }
    for (int k = 0; k < count; k++) playing[k].voice->position = playing[k].position;
}

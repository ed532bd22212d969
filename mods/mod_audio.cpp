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

// One busy voice during a mix: the clip and the voice's settings, read once
// (nothing changes them while the caller holds the lock), and its position.
struct MixingVoice {
    ModAudioVoice *voice;
    const int16_t *samples;
    uint32_t frames;
    uint32_t clip_channels;
    uint64_t step; // 32.32 frames per output frame
    uint64_t position;
    int32_t gain;
    bool loop;
    uint32_t loop_start, loop_end;
};

// Frames mixed per pass. The sums of a pass are 32-bit: eight voices at gain
// 200 add at most 8 x 65,535 to a 16-bit sample.
const int kMixPassFrames = 512;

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
                         voice.position,
                         voice.gain,
                         voice.loop != 0,
                         voice.loop_start,
                         voice.loop_end};
    }
    return count;
}

// The clip's channel at the 32.32 position: the frame's sample, moved
// toward the next frame's by the fraction (64-bit product, division toward
// zero); the last frame as it is. AtEdge: the next frame may be missing.
template <int ClipChannels, bool AtEdge>
int32_t channel_at(const MixingVoice &m, uint32_t index, uint32_t fraction, int channel) {
    const int16_t *at = m.samples + (size_t)index * ClipChannels + channel;
    int64_t sample = at[0];
    if (!AtEdge || index + 1 < m.frames)
        sample += ((int64_t)at[ClipChannels] - sample) * (int64_t)fraction / ((int64_t)1 << 32);
    return (int32_t)sample;
}

int32_t scaled(int32_t sample, int32_t gain) {
    return sample * gain / kModAudioUnitGain;
}

// Adds the voice's sample at its position into one frame of the sums: a
// stereo clip into mono as the truncated average of its channels before the
// gain, a mono clip into stereo on both channels.
template <int ClipChannels, int Channels, bool AtEdge>
void add_frame(const MixingVoice &m, int32_t *frame) {
    uint32_t index = (uint32_t)(m.position >> 32);
    uint32_t fraction = (uint32_t)m.position;
    int32_t first = channel_at<ClipChannels, AtEdge>(m, index, fraction, 0);
    if constexpr (ClipChannels == 2 && Channels == 1) {
        int32_t second = channel_at<ClipChannels, AtEdge>(m, index, fraction, 1);
        frame[0] += scaled((first + second) / 2, m.gain);
    } else if constexpr (ClipChannels == 2) {
        frame[0] += scaled(first, m.gain);
        frame[1] += scaled(channel_at<ClipChannels, AtEdge>(m, index, fraction, 1), m.gain);
    } else {
        int32_t sample = scaled(first, m.gain);
        frame[0] += sample;
        if constexpr (Channels == 2) frame[1] += sample;
    }
}

// Moves the voice one output frame on: false when it ended (a position past
// 2^64, or a voice that does not loop past its clip's end). A looping voice
// at or past its loop end goes back by the loop's length, keeping the
// fraction, and to the loop start exactly when that is still outside.
bool advance(MixingVoice &m) {
    if (m.position > UINT64_MAX - m.step) return false;
    m.position += m.step;
    uint32_t index = (uint32_t)(m.position >> 32);
    if (!m.loop) return index < m.frames;
    if (index >= m.loop_end) {
        m.position -= (uint64_t)(m.loop_end - m.loop_start) << 32;
        index = (uint32_t)(m.position >> 32);
        if (index < m.loop_start || index >= m.loop_end) m.position = (uint64_t)m.loop_start << 32;
    }
    return true;
}

// How many of the next `most` frames lie clear of every edge: each reads a
// frame that has a next one, and its advance neither reaches the loop end
// nor the clip's end (so it cannot pass 2^64 either).
int frames_clear_of_edges(const MixingVoice &m, int most) {
    uint64_t last_frame = (uint64_t)(m.frames - 1) << 32;
    uint64_t end = (uint64_t)(m.loop ? m.loop_end : m.frames) << 32;
    if (m.step == 0 || end <= m.step) return 0;
    uint64_t limit = last_frame < end - m.step ? last_frame : end - m.step;
    if (m.position >= limit) return 0;
    uint64_t clear = (limit - m.position + m.step - 1) / m.step;
    return clear < (uint64_t)most ? (int)clear : most;
}

// Adds `frames` output frames of the voice into the sums, advancing it after
// each: false when it ended. Runs of frames clear of the edges skip the
// edge checks, which give the same samples there.
template <int ClipChannels, int Channels>
bool mix_voice(MixingVoice &voice, int32_t *sums, int frames) {
    // A copy that the stores into the sums cannot alias, kept in registers.
    MixingVoice m = voice;
    // A voice that advanced stays inside its clip (a loop ends at or before
    // the clip's end), so only the position it came in with needs checking.
    bool playing = (uint32_t)(m.position >> 32) < m.frames;
    int i = 0;
    while (playing && i < frames) {
        for (int run = frames_clear_of_edges(m, frames - i); run > 0; run--, i++) {
            add_frame<ClipChannels, Channels, false>(m, sums + (size_t)i * Channels);
            m.position += m.step;
        }
        if (i == frames) break;
        add_frame<ClipChannels, Channels, true>(m, sums + (size_t)i * Channels);
        playing = advance(m);
        i++;
    }
    voice.position = m.position;
    return playing;
}

bool mix_voice_pass(MixingVoice &m, int channels, int32_t *sums, int frames) {
    if (m.clip_channels == 1)
        return channels == 1 ? mix_voice<1, 1>(m, sums, frames) : mix_voice<1, 2>(m, sums, frames);
    return channels == 1 ? mix_voice<2, 1>(m, sums, frames) : mix_voice<2, 2>(m, sums, frames);
}

int16_t clamp_sample(int32_t sum) {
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
    // Each voice adds a pass of frames into the sums in turn (the voices are
    // independent and the sums do not depend on their order); the sums are
    // clamped once, after all voices.
    int32_t sums[2 * kMixPassFrames];
    for (int done = 0; done < frames && count > 0; done += kMixPassFrames) {
        int pass = frames - done < kMixPassFrames ? frames - done : kMixPassFrames;
        int16_t *samples = buffer + (size_t)done * channels;
        int length = pass * channels;
        for (int i = 0; i < length; i++) sums[i] = samples[i];
        for (int k = 0; k < count;) {
            if (mix_voice_pass(playing[k], channels, sums, pass)) {
                k++;
            } else {
                free_voice(playing[k].voice);
                playing[k] = playing[--count];
            }
        }
        for (int i = 0; i < length; i++) samples[i] = clamp_sample(sums[i]);
    }
    for (int k = 0; k < count; k++) playing[k].voice->position = playing[k].position;
}

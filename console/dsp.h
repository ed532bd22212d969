// The S-DSP of the APU with its output ring of 8,192 stereo frames.
//
// Eight voices play BRR-compressed samples from audio RAM through a pitch
// counter with Gaussian interpolation and an ADSR or GAIN envelope; beside
// them stand a noise generator, pitch modulation and an echo unit with an
// 8-tap FIR filter whose buffer lives in audio RAM. Each dsp_cycle (once per
// 32 APU cycles) produces one stereo 16-bit sample into the output ring; the
// runtime's audio pull consumes it. Every audio-RAM address the S-DSP forms
// (directory entry, BRR address, echo buffer) wraps at 16 bits.
//
// The emulation thread produces and the audio thread consumes, both only
// under RtlApuLock. A full ring drops the newest frames; the producer never
// blocks.
#pragma once

#include <stdint.h>

struct RtlStateStream;
struct DspShadow; // the optional shadow mixer (console/dsp_shadow.h)

enum {
    kDspRegisterCount = 128,
    kDspVoiceCount = 8,
    kDspRingFrames = 8192,
    kDspDecodeSamples = 19, // the last 3 of the previous BRR block, then 16
    kDspFirTaps = 8,
    // dsp_saveload's block and dsp_output_ring_save's buffer.
    kDspSaveBlockSize = 33664,
    kDspRingSnapshotSize = 32776,
};

// Envelope states.
enum { kDspEnvAttack = 0, kDspEnvDecay = 1, kDspEnvSustain = 2, kDspEnvRelease = 4 };

struct DspVoice {
    uint16_t pitch; // 14 bits
    uint16_t pitchCounter;
    uint8_t pitchModulation;
    int16_t decodeBuffer[kDspDecodeSamples];
    uint8_t source;
    uint16_t brrAddress; // of the next block's header
    uint8_t brrFlags;    // end/loop flags of the last block header
    int16_t last;        // last decoded sample
    int16_t beforeLast;  // the sample before it
    uint8_t noiseOn;
    uint16_t attackPeriod, decayPeriod, sustainPeriod, gainPeriod; // in samples, 0 = never
    uint16_t periodCounter;
    uint8_t envState;
    uint16_t sustainLevel; // (SL + 1) x 256
    uint8_t useGain;       // ADSR1 bit 7 clear
    uint8_t gainMode;      // 0-3
    uint8_t directGain;
    uint16_t directGainValue; // (GAIN & $7F) x 16
    uint16_t envLevel;        // 0-2,047
    uint8_t keyOnPending;
    uint8_t keyOff;
    int16_t output;
    int8_t volumeLeft, volumeRight;
    uint8_t echoOn;
};

struct Dsp {
    uint8_t *ram;      // the APU's audio RAM
    DspShadow *shadow; // null: the shadow mixer is off
    uint8_t regs[kDspRegisterCount];
    DspVoice voices[kDspVoiceCount];
    uint16_t directory; // DIR x 256
    uint8_t evenSample;
    uint8_t mute;
    uint8_t reset;
    uint8_t allStill; // every voice was still on the last clock and no register was written since;
                      // not saved
    int8_t mainVolumeLeft, mainVolumeRight;
    int16_t noise;
    uint16_t noisePeriod; // in samples, 0 = stopped
    uint16_t noiseCounter;
    uint8_t echoWrites;
    int8_t echoVolumeLeft, echoVolumeRight;
    int8_t echoFeedback;
    uint16_t echoAddress;    // ESA x 256
    uint16_t echoLength;     // frames: EDL x 512, 1 when EDL is 0
    uint16_t echoFramesLeft; // in the current pass
    uint16_t echoOffset;
    uint8_t firIndex;
    int8_t fir[kDspFirTaps];
    int16_t firHistory[2][kDspFirTaps]; // left, right
    int16_t ring[kDspRingFrames][2];    // left, right
    uint32_t ringWrite;                 // free-running counters
    uint32_t ringRead;
};

// A zeroed S-DSP over the audio RAM, or null when memory is exhausted. It
// carries a shadow mixer when QUARNEL_AUDIO_SHADOW asks for one.
Dsp *dsp_init(uint8_t *ram);
void dsp_free(Dsp *dsp);
// Registers 0 except ENDX ($7C) = $FF; voices zeroed, then given the
// envelope settings of ADSR1, ADSR2 and GAIN = 0 (GAIN in use, direct gain
// 0); reset and mute on; volumes, FIR and echo cleared (echo length 1);
// noise -16,384; ring empty.
void dsp_reset(Dsp *dsp);
uint8_t dsp_read(Dsp *dsp, uint8_t reg);
// Register (reg & $7F) = value, decoded into the voice and global state; a
// write to ENDX ($7C) clears it.
void dsp_write(Dsp *dsp, uint8_t reg, uint8_t value);
// One S-DSP clock: one stereo sample into the ring.
void dsp_cycle(Dsp *dsp);
// The voice's interpolated sample at decode-buffer position `index` with the
// 8-bit `fraction`.
int dsp_getSample(Dsp *dsp, int voice, int index, int fraction);
// The 33,664-byte state block: registers, voice and echo state, the output
// ring and its two counters. A load then sets every voice's envelope
// settings from its ADSR1, ADSR2 and GAIN bytes, as writing them would.
void dsp_saveload(Dsp *dsp, RtlStateStream *stream);

// Stereo frames buffered in the ring (write - read).
uint32_t dsp_available(Dsp *dsp);
// The frame at (read + offset) mod 8,192, unchecked against the write counter.
void dsp_peek(Dsp *dsp, uint32_t offset, int16_t *left, int16_t *right);
// Consumes min(n, available) frames; returns how many.
uint32_t dsp_advance(Dsp *dsp, uint32_t n);
// Like dsp_advance, copying the consumed frames interleaved (left, right).
uint32_t dsp_getSamples(Dsp *dsp, int16_t *buffer, uint32_t n);
// Drops the oldest frames so that at most `keep` remain; returns how many.
uint32_t dsp_trimSamples(Dsp *dsp, uint32_t keep);

// Ring snapshot for rollback and rewind: the 32,768 ring bytes, then the
// write and read counters (kDspRingSnapshotSize bytes, little-endian). Null
// pointers are ignored.
void dsp_output_ring_save(Dsp *dsp, uint8_t *buffer);
void dsp_output_ring_restore(Dsp *dsp, const uint8_t *buffer);
// The ring's write counter (0 for null).
uint32_t dsp_output_ring_write(Dsp *dsp);
// Write counter = w, never below the read counter.
void dsp_output_ring_set_write(Dsp *dsp, uint32_t w);

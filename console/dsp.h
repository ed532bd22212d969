// The S-DSP of the APU with its output ring of 8,192 stereo frames.
//
// This is the least form of the S-DSP: a register file that the sound CPU
// writes and an output ring that nothing fills, so no sound is produced and
// the ring stays empty; the voices, the echo unit and the sample production
// come with the full S-DSP. Its save-state block already has the full
// layout: the voice and echo state it does not keep yet is streamed as
// zeros.
#pragma once

#include <stdint.h>

struct RtlStateStream;

enum { kDspRegisterCount = 128, kDspRingFrames = 8192 };

struct Dsp {
    uint8_t *ram; // the APU's audio RAM
    uint8_t regs[kDspRegisterCount];
    int16_t ring[kDspRingFrames][2]; // left, right
    uint32_t ringWrite;              // free-running counters
    uint32_t ringRead;
};

// A zeroed S-DSP over the audio RAM, or null when memory is exhausted.
Dsp *dsp_init(uint8_t *ram);
void dsp_free(Dsp *dsp);
// Registers 0 except ENDX ($7C) = $FF; the ring empty.
void dsp_reset(Dsp *dsp);
uint8_t dsp_read(Dsp *dsp, uint8_t reg);
// Register (reg & $7F) = value; a write to ENDX ($7C) clears it.
void dsp_write(Dsp *dsp, uint8_t reg, uint8_t value);
// One S-DSP clock (every 32 APU cycles); produces no sample yet.
void dsp_cycle(Dsp *dsp);
// The 33,664-byte state block: registers, voice and echo state, the output
// ring and its two counters.
void dsp_saveload(Dsp *dsp, RtlStateStream *stream);
// Stereo frames buffered in the ring (write - read).
uint32_t dsp_available(Dsp *dsp);
// The frame at (read + offset) mod 8,192, unchecked against the write counter.
void dsp_peek(Dsp *dsp, uint32_t offset, int16_t *left, int16_t *right);
// The ring's write counter (0 for null).
uint32_t dsp_output_ring_write(Dsp *dsp);

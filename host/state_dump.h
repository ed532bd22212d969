// The machine-state dump set: one snapshot of work RAM, video memory,
// battery RAM, the PPU and DMA registers, the frame's PPU write log, the DMA,
// SuperFX and APU-port events and the picture, written as files that share a
// base name (NAME.wram.bin, NAME.regs.json, ...). The test script's `dump`
// command writes one.
//
// Main thread only, between frames.
#pragma once

#include <stdint.h>

// Writes the set into `directory` (the working directory when null or
// empty). `frame_buffer` may be null (no picture files); `pitch` is its row
// pitch in bytes, `first_column` the pixel offset of the first dumped column
// (the widescreen margin). Returns 0 when every raw-memory and picture file
// was written completely, else -1; the other files' failures are only
// reported ("state_dump: cannot open '%s'" on standard error).
int snes_state_dump(const char *directory, const char *base_name, const uint8_t *frame_buffer,
                    int pitch, int first_column, int height, uint32_t frame);

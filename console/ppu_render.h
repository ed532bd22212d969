// The scanline driver: turns the PPU's register state into rows of the
// host's frame buffer, one line at a time.
//
// Least form: `ppu_runLine` keeps the bookkeeping every line owes the rest
// of the PPU (the write log's line stamp, the field start of line 0) and
// draws no pixels yet.
#pragma once

struct Ppu;

// Line 0 starts a field; line L (1-224) would draw row L - 1.
void ppu_runLine(Ppu *ppu, int line);

// The scanline driver: turns the PPU's current register state into one row
// of the host's frame buffer.
//
// Line 0 starts a field: it builds the horizontal mosaic table, toggles the
// interlace field, restarts the mosaic and clears the sprite overflow flags
// of $213E. Line L (1-239; the draw step uses 1-224) draws row L - 1 of the
// render target bound by PpuBeginDrawing, as 32-bit pixels 0x00RRGGBB: the
// row holds 256 + 2E pixels (E the widescreen extra width per side) and
// screen x 0 lies at column E. Forced blank writes a black row.
//
// The line is composed in line buffers of 16-bit words (depth byte << 8 |
// CGRAM index, a greater word in front): sprites first, then the background
// layers of the mode (console/ppu_compose.h), the sub screen when colour
// math needs it, and finally the colour stage, which turns each word into a
// pixel span by span of the colour window (clip to black, colour math with
// add, subtract and half, brightness through tables rebuilt only when
// INIDISP's brightness changes). Nothing allocates; without a render target
// the line is composed but no pixel is written.
#pragma once

struct Ppu;

void ppu_runLine(Ppu *ppu, int line);

// The fast renderer's part of a line after the sprites are drawn (overlay
// rows, forced blank, backgrounds, sub screen, colour stage). ppu_runLine
// calls it when render flag bit 0 is set.
void ppu_render_line_fast(Ppu *ppu, int line);

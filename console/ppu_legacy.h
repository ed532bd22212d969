// The per-pixel line renderer, chosen when render flag bit 0 is clear: every
// pixel of a line is resolved on its own by walking the (layer, priority)
// entries of the mode from front to back until one gives an opaque pixel,
// then the colour window, clipping, colour math and brightness are applied.
//
// It draws everything the console shows, among it what the line renderer
// leaves out: modes 4, 5 and 6 with their own bit depths, the hires picture
// of modes 5 and 6 (the main screen samples the odd, the sub screen the even
// columns of the 512-wide picture; one output pixel per screen x), interlace
// in modes 5 and 6, offset-per-tile in modes 2, 4 and 6, direct colour for
// every 8bpp layer, mosaic in every mode, the extended background of Mode 7
// and the console's own object order in modes 2 and 3. Sprites are not
// evaluated here: the object line that ppu_runLine prepared is read.
//
// Speed is not a goal (up to twelve layer entries with full tile addressing
// per pixel), but nothing allocates. Main thread only.
#pragma once

#include <stdint.h>

struct Ppu;

// Layers a resolved pixel can come from.
enum {
    kPpuLegacyLayerObj = 4,       // objects with palettes 4-7
    kPpuLegacyLayerBackdrop = 5,  // CGRAM 0
    kPpuLegacyLayerObjNoMath = 6, // objects with palettes 0-3
};

// Draws row line - 1 of the render target: screen x from -left extra to
// 256 + right extra - 1, pixel x at column E + x (E the extra width per
// side), as 0x00RRGGBB. At the start of a Mode 7 line it stores the line's
// plane start point in the record (m7_start_x, m7_start_y), with or
// without a render target.
void ppu_draw_whole_line_legacy(Ppu *ppu, int line);

// The colour of screen x on the main (screen 0) or sub (screen 1) screen of
// the line as three 5-bit components, and the layer that gave it: 0-3
// BG1-BG4, or one of the layers above. A Mode 7 line reads the start point
// stored by ppu_draw_whole_line_legacy.
int ppu_resolve_pixel(const Ppu *ppu, int x, int line, int screen, int *red, int *green, int *blue);

// Whether x lies inside the combined window of `window` (0-3 BG1-BG4, 4
// objects, 5 the colour window).
bool ppu_window_contains(const Ppu *ppu, int window, int x);

// The BG3 tilemap word at (BG3 horizontal scroll + column x 8, BG3
// vertical scroll + row x 8), with BG3's tile size and screen layout: the
// offset-per-tile entries.
uint16_t ppu_read_offset(const Ppu *ppu, int column, int row);

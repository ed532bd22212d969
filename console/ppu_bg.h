// Background layer renderers of the line renderer: one member per tile
// format and special case (2bpp, 4bpp, mosaic, 16 x 16 tiles, offset-per-tile
// of Mode 2 with its capture, the 8bpp BG1 of Mode 3) and the fill-policy
// members that pick one of them for modes 0 and 1.
//
// Every member draws one layer of one line of one screen (0 main, 1 sub)
// into a line buffer and writes a pixel only where it is in front of what
// the buffer holds: a non-zero pixel p with the tile's depth word D (the
// first word for tiles with the priority bit, the second for the others)
// and palette offset P becomes D + P + p where the word already there is
// below D + P. So the layers may be drawn in any order and the sprites may
// be copied in first. Nothing is drawn unless the layer is on in TM (main)
// or TS (sub) and in g_snes_ppu_dbg_layer_mask; masked window segments are
// skipped. VRAM indexes wrap inside the 32,768 words.
#pragma once

#include <stdint.h>

struct Ppu;

void PpuDrawBackground_4bpp(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                            uint16_t depth_hi, uint16_t depth_lo);
void PpuDrawBackground_2bpp(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                            uint16_t depth_hi, uint16_t depth_lo);
// Mosaic: the line rounded down by the mosaic table; blocks of the mosaic
// size aligned in screen x show the pixel of their first column in the span.
void PpuDrawBackground_4bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                                   uint16_t depth_hi, uint16_t depth_lo);
void PpuDrawBackground_2bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                                   uint16_t depth_hi, uint16_t depth_lo);
// 16 x 16 tiles of 2 or 4 bit planes, optionally with mosaic in x and y.
void PpuDrawBackgroundBig(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                          uint16_t depth_hi, uint16_t depth_lo, int bpp, bool mosaic);
// Mode 2: 4bpp with the offsets read from BG3's tilemap, and the Mode 2
// capture planes on the main screen.
void PpuDrawBackground_4bpp_opt(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                                uint16_t depth_hi, uint16_t depth_lo);
// Modes 0 and 1: choose how the layer's side columns are filled, then draw
// with Big (16 x 16 tiles), the mosaic member or the plain member.
void PpuDrawBackground_4bpp_policy(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                                   uint16_t depth_hi, uint16_t depth_lo, bool mosaic);
void PpuDrawBackground_2bpp_policy(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                                   uint16_t depth_hi, uint16_t depth_lo, bool mosaic);
// Mode 1 with the Mode 2 capture on: fills the capture planes, draws nothing.
void PpuCaptureBackground_4bpp(Ppu *ppu, int line, int screen, int layer);

// Mode 3 BG1: 8 bit planes, 8 x 8 or 16 x 16 tiles; the pixel is the CGRAM
// index (the entry's palette bits are not used, direct colour is not
// applied).
void ppu_draw_background_8bpp(Ppu *ppu, uint16_t *dst, int line, int screen, uint16_t depth_hi,
                              uint16_t depth_lo);

// Mode 7 of the line renderer: BG1 as a rotated and scaled 1,024 x 1,024
// plane of 128 x 128 tiles, one line at a time.
//
// The line's start point follows the console's fixed-point arithmetic: the
// centre and offsets are signed 13-bit values, the offset differences are
// cut to signed 10 bits, every matrix product is truncated to a multiple of
// 64, and plane coordinates are taken with arithmetic shifts (floor), so
// negative coordinates wrap like the console's. A non-zero pixel p is
// written as $5000 + p without comparison; the extended background (BG2) is
// not drawn here.
#pragma once

#include <stdint.h>

struct Ppu;

// The console's fixed-point steps of the line start, shared with the
// per-pixel renderer: a 13-bit register value as a signed number; an offset
// difference kept to its signed low 10 bits (a negative one keeps them with
// all higher bits set); a matrix product truncated to a multiple of 64.
inline int32_t ppu_m7_signed13(int16_t value) {
    return ((value & 0x1FFF) ^ 0x1000) - 0x1000;
}
inline int32_t ppu_m7_clip10(int32_t value) {
    return value < 0 ? (value | ~0x3FF) : (value & 0x3FF);
}
inline int32_t ppu_m7_truncate64(int32_t value) {
    return value & ~63;
}

// Draws BG1 of Mode 7 on line `line` into `dst` over the layer's window
// spans; nothing unless BG1 is on for the screen.
void ppu_draw_mode7(Ppu *ppu, uint16_t *dst, int line, int screen);

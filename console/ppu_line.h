// Shared pieces of the line renderer: where a screen x lies in a line
// buffer, the depth words that order the layers, and the small widescreen
// queries (extents, bands, HUD lines) that the driver, the sprite unit, the
// window unit and the background renderers all ask. Everything here is
// inline and allocation-free.
#pragma once

#include "console/ppu.h"

#include <stdint.h>
#include <string.h>

// A line buffer entry is (depth byte << 8) | CGRAM index; a greater word is in
// front. The backdrop is what a cleared line holds.
enum : uint16_t {
    kPpuBackdropWord = 0x0500,
};

// Depth bytes of the objects by priority; palettes 0-3 add 2 so that their
// layer nibble (6) keeps them out of colour math.
enum : uint8_t {
    kPpuObjDepthBase = 0x24,
    kPpuObjDepthStep = 0x40,
    kPpuObjNoMathBit = 0x02,
};

// Layer numbers of the depth byte's low nibble.
enum {
    kPpuLayerObj = 4,
    kPpuLayerBackdrop = 5,
    kPpuLayerObjNoMath = 6,
    kPpuLayerColourWindow = 5, // window number of the colour window
};

// Screen x covered by a line buffer: kPpuLineFirstX .. kPpuLineEndX - 1.
enum {
    kPpuLineFirstX = -kPpuLineGuard,
    kPpuLineEndX = kPpuLineEntries - kPpuLineGuard,
};

inline uint16_t *ppu_line_at(uint16_t *line, int x) {
    return line + x + kPpuLineGuard;
}
inline const uint16_t *ppu_line_at(const uint16_t *line, int x) {
    return line + x + kPpuLineGuard;
}

// Fills screen x from `from` to `to` - 1, rounded outward to groups of four
// entries and kept inside the buffer.
inline void ppu_fill_line(uint16_t *line, int from, int to, uint16_t value) {
    int first = (from + kPpuLineGuard) & ~3;
    int last = (to + kPpuLineGuard + 3) & ~3;
    if (first < 0) first = 0;
    if (last > kPpuLineEntries) last = kPpuLineEntries;
    uint64_t four = value * 0x0001000100010001ull;
    for (int i = first; i < last; i += 4) memcpy(&line[i], &four, sizeof(four));
}

inline int ppu_extra_left(const Ppu *ppu) {
    return ppu->extra_left;
}
inline int ppu_extra_right(const Ppu *ppu) {
    return ppu->extra_right;
}
inline int ppu_extra(const Ppu *ppu) {
    return ppu->extra_per_side;
}

// A band [low, high) is in force on a line only when low < high.
inline bool ppu_band_holds(uint8_t low, uint8_t high, int line) {
    return low < high && line >= low && line < high;
}

inline bool ppu_hud_always_visible(const Ppu *ppu) {
    return (ppu->hud_lines & 0x80) != 0;
}

// The top lines that belong to the HUD (none when the count is 0).
inline bool ppu_line_in_hud(const Ppu *ppu, int line) {
    int count = ppu->hud_lines & 0x7F;
    return count != 0 && line < count;
}

inline bool ppu_oam_shift_range_set(const Ppu *ppu) {
    return ppu->oam_shift1_count != 0 || ppu->oam_shift2_count != 0;
}

// A line on which HUD sprites may be moved into the side areas.
inline bool ppu_hud_sprite_line(const Ppu *ppu, int line) {
    int h = ppu->hud_sprite_threshold;
    return h != 0 && (line < h || line >= 224) && ppu_oam_shift_range_set(ppu);
}

// The anchor band slot of a layer in force on the line, or -1.
inline int ppu_anchor_slot(const Ppu *ppu, int layer, int line) {
    for (int slot = 0; slot < 2; slot++) {
        const PpuAnchorBand *band = &ppu->anchor_bands[slot][layer];
        if (ppu_band_holds(band->low, band->high, line) && band->x0 != 0 && band->x0 < band->x1)
            return slot;
    }
    return -1;
}

inline bool ppu_layer_enabled(const Ppu *ppu, int layer, int screen) {
    uint8_t designation = screen ? ppu->regs.ts : ppu->regs.tm;
    return ((designation & g_snes_ppu_dbg_layer_mask) >> layer) & 1;
}

inline bool ppu_layer_windowed(const Ppu *ppu, int layer, int screen) {
    uint8_t designation = screen ? ppu->regs.tsw : ppu->regs.tmw;
    return (designation >> layer) & 1;
}

inline int ppu_mosaic_size(const Ppu *ppu) {
    return (ppu->regs.mosaic >> 4) + 1;
}

// x rounded down to a multiple of the size, for negative x as well.
inline int ppu_floor_to(int x, int size) {
    int r = x % size;
    return r < 0 ? x - r - size : x - r;
}

// Bit planes to packed pixels: entry b spreads the bits of one plane byte
// over eight bytes, leftmost pixel (bit 7) in byte 0.
struct PpuPlaneSpread {
    uint64_t bytes[256];
};

constexpr PpuPlaneSpread ppu_make_plane_spread() {
    PpuPlaneSpread t{};
    for (int b = 0; b < 256; b++)
        for (int i = 0; i < 8; i++)
            if ((b >> (7 - i)) & 1) t.bytes[b] |= (uint64_t)1 << (8 * i);
    return t;
}

inline constexpr PpuPlaneSpread kPpuPlaneSpread = ppu_make_plane_spread();

// Eight pixels of two planes held in one VRAM word (plane 0 low byte).
inline uint64_t ppu_planes_of_word(uint16_t word) {
    return kPpuPlaneSpread.bytes[word & 0xFF] | kPpuPlaneSpread.bytes[word >> 8] << 1;
}

// A row of packed pixels mirrored left to right.
inline uint64_t ppu_flip_pixels(uint64_t pixels) {
    return __builtin_bswap64(pixels);
}

// Eight packed pixels as one vector of bytes, eight line entries as one
// vector of words.
typedef uint8_t PpuPixelBytes __attribute__((vector_size(8)));
typedef uint16_t PpuPixelWords __attribute__((vector_size(16)));

// Writes base + p at d[i] for every non-zero pixel p of the group where the
// entry there is below `below` (0x10000 and above: everywhere).
inline void ppu_put_group(uint16_t *d, uint64_t pixels, uint16_t base, uint32_t below) {
    PpuPixelBytes bytes;
    PpuPixelWords current;
    memcpy(&bytes, &pixels, sizeof(bytes));
    memcpy(&current, d, sizeof(current));
    PpuPixelWords p = __builtin_convertvector(bytes, PpuPixelWords);
    PpuPixelWords take = p != 0;
    if (below <= 0xFFFF) take &= current < (uint16_t)below;
    PpuPixelWords result = ((p + base) & take) | (current & ~take);
    memcpy(d, &result, sizeof(result));
}

// PLOT's way into the pixel caches, inline so that the GSU's step runs it
// without a call: the transparency test, dither, and the tile-row key that
// keeps a pixel in the primary cache or moves the primary row into the
// secondary cache (writing the secondary to RAM first when it holds
// pixels). PLOT advances R1 whether it draws or not. Writing rows to RAM
// and RPIX are in superfx_plot.cpp.
#pragma once

#include "coprocessors/superfx.h"

enum {
    kPorTransparent = 0x01, // plot transparent pixels too
    kPorDither = 0x02,
    kPorFreezeHigh = 0x08,
    kPorObj = 0x10,
};

// Colour depth code: 0 2 bpp, 1 and 2 4 bpp, 3 8 bpp.
static inline uint32_t superfx_depth(const SuperFx *gsu) {
    return gsu->scmr & 3;
}

// The primary row moves into the secondary cache (written out first when it
// holds pixels); the primary is then empty.
static inline void superfx_retire_primary(SuperFx *gsu) {
    superfx_flush_pixel_cache(gsu, &gsu->secondary);
    gsu->secondary = gsu->primary;
    gsu->primary.key = 0xFFFF;
    gsu->primary.mask = 0;
}

static inline bool superfx_transparent(const SuperFx *gsu, uint8_t colour) {
    if (gsu->por & kPorTransparent) return false;
    if (superfx_depth(gsu) != 3) return (colour & 0x0F) == 0;
    if (gsu->por & kPorFreezeHigh) return (colour & 0x0F) == 0;
    return colour == 0;
}

// PLOT's pixel into the pixel caches; `retire` moves the primary row into
// the secondary cache (superfx_retire_primary, or the same with the caller's
// own bookkeeping around it).
// The screen is at most 256 pixels wide: the pixel is at the low bytes of R1
// and R2, so that the tile-row key (13 bits) names exactly one row of the
// screen and RPIX of the same registers reads the same pixel.
template <class Retire>
static inline __attribute__((always_inline)) void superfx_plot_pixel(SuperFx *gsu, Retire retire) {
    uint32_t x = gsu->r[1] & 0xFF;
    uint32_t y = gsu->r[2] & 0xFF;
    gsu->r[1] = (uint16_t)(gsu->r[1] + 1);
    gsu->written[1] = 1;
    uint8_t colour = gsu->colr;
    if (superfx_transparent(gsu, colour)) return;
    if ((gsu->por & kPorDither) && superfx_depth(gsu) != 3) {
        colour = ((x ^ y) & 1) ? (uint8_t)(colour >> 4) : (uint8_t)(colour & 0x0F);
    }
    uint16_t key = (uint16_t)(y << 5 | x >> 3);
    uint32_t slot = 7 - (x & 7);
    if (key == gsu->primary.key) {
        gsu->primary.colour[slot] = colour;
        gsu->primary.mask |= (uint8_t)(1u << slot);
        if (gsu->primary.mask == 0xFF) retire();
        return;
    }
    retire();
    gsu->primary.key = key;
    gsu->primary.mask = (uint8_t)(1u << slot);
    gsu->primary.colour[slot] = colour;
}

static inline __attribute__((always_inline)) void superfx_plot_inline(SuperFx *gsu) {
    if (__builtin_expect(gsu->ws.plotRedirect, 0)) {
        superfx_plot_redirected(gsu);
        return;
    }
    superfx_plot_pixel(gsu, [gsu] { superfx_retire_primary(gsu); });
}

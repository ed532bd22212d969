// The GSU's pixels: PLOT through the two pixel caches, RPIX, and the pixel
// address of the three tile layouts (128, 160 or 192 lines in columns of
// tiles, or the OBJ layout of 16 x 16-tile quadrants).
//
// PLOT collects a tile row of 8 pixels in the primary cache; a full row, or a
// pixel of another row, moves it into the secondary cache, which is first
// written to RAM when it still holds pixels. Writing a row costs one memory
// access per plane byte, and a row with gaps reads each byte first.
#include "coprocessors/superfx_cost.h"
#include "coprocessors/superfx_plot_inline.h"

#include <string.h>

// Bit planes of a tile for depth codes 0-3 (2, 4, 4 and 8 bits per pixel).
static inline uint32_t planes_of(const SuperFx *gsu) {
    static const uint8_t kPlanes[4] = {2, 4, 4, 8};
    return kPlanes[superfx_depth(gsu)];
}

static inline uint32_t pixel_address(const SuperFx *gsu, uint32_t x, uint32_t y) {
    uint32_t height_code = ((gsu->scmr >> 5) & 1) * 2 + ((gsu->scmr >> 2) & 1);
    uint32_t tile;
    if ((gsu->por & kPorObj) || height_code == 3) {
        tile = (((y >> 3) << 4) & 0xF0) | ((x >> 3) & 0x0F) | (((x >> 7) << 8) & 0x100) |
               (((y >> 7) << 9) & 0x200);
    } else {
        static const uint8_t kColumnTiles[3] = {16, 20, 24};
        tile = (y >> 3) + (x >> 3) * kColumnTiles[height_code];
    }
    return 0x700000u + (uint32_t)gsu->scbr * 1024 + (y & 7) * 2 + tile * planes_of(gsu) * 8;
}

uint32_t superfx_pixel_address(const SuperFx *gsu, uint32_t x, uint32_t y) {
    return pixel_address(gsu, x, y);
}

void superfx_flush_pixel_cache(SuperFx *gsu, SuperFxPixelCache *cache) {
    if (cache->mask == 0) return;
    uint32_t x = (uint32_t)(cache->key & 0x1F) << 3;
    uint32_t y = cache->key >> 5;
    uint32_t base = pixel_address(gsu, x, y);
    uint32_t planes = planes_of(gsu);
    uint8_t mask = cache->mask;
    // The row's plane bytes lie within 50 bytes of its base: when all of them
    // are in banks $70-$71 and land in RAM without wrapping (a RAM of a
    // power-of-two size), they are written there directly.
    uint8_t *row = nullptr;
    uint32_t offset = base - 0x700000u;
    if (base >= 0x700000u && offset + 49 < 0x20000 && gsu->ramSize &&
        (gsu->ramSize & gsu->ramMask) == 0 && ((offset & gsu->ramMask) + 49) < gsu->ramSize) {
        row = gsu->ram + (offset & gsu->ramMask);
    }
    // Colour j in byte j; bit i of every byte gathered into one plane byte
    // (bit j from colour j) by one multiply.
    uint64_t colours;
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "colour j must load into byte j");
    memcpy(&colours, cache->colour, sizeof colours);
    int32_t cost = superfx_memory_cost(gsu);
    // A row written straight into RAM while the RAM buffer is idle and the
    // ROM buffer (if busy) completes within the first access: one charge for
    // all plane bytes (and the reads of a row with gaps) ends with the same
    // buffers, owed clocks and RAM as one charge per access.
    if (row && gsu->ramBufferClocks <= 0 && gsu->romBufferClocks <= cost) {
        bool whole = mask == 0xFF;
        superfx_charge_inline(gsu, cost * (int32_t)planes * (whole ? 1 : 2));
        for (uint32_t i = 0; i < planes; i++) {
            uint64_t plane = (colours >> i) & 0x0101010101010101ull;
            uint8_t bits = (uint8_t)((plane * 0x0102040810204080ull) >> 56);
            uint8_t *byte = row + (i & 1) + (i >> 1) * 16;
            if (!whole) bits = (uint8_t)((*byte & ~mask) | (bits & mask));
            *byte = bits;
        }
        cache->key = 0xFFFF;
        cache->mask = 0;
        return;
    }
    for (uint32_t i = 0; i < planes; i++) {
        uint32_t address = base + (i & 1) + (i >> 1) * 16;
        uint64_t plane = (colours >> i) & 0x0101010101010101ull;
        uint8_t bits = (uint8_t)((plane * 0x0102040810204080ull) >> 56);
        if (mask != 0xFF) {
            superfx_charge_inline(gsu, superfx_memory_cost(gsu));
            uint8_t old = superfx_bus_read_inline(gsu, address);
            bits = (uint8_t)((old & ~mask) | (bits & mask));
        }
        superfx_charge_inline(gsu, superfx_memory_cost(gsu));
        if (row) {
            row[address - base] = bits;
        } else {
            superfx_bus_write(gsu, address, bits);
        }
    }
    cache->key = 0xFFFF;
    cache->mask = 0;
}

void superfx_plot(SuperFx *gsu) {
    superfx_plot_inline(gsu);
}

uint8_t superfx_rpix(SuperFx *gsu) {
    if (gsu->ws.plotRedirect) return superfx_rpix_redirected(gsu);
    superfx_flush_pixel_cache(gsu, &gsu->secondary);
    superfx_flush_pixel_cache(gsu, &gsu->primary);
    uint32_t x = gsu->r[1] & 0xFF; // the pixel PLOT draws for these registers
    uint32_t y = gsu->r[2] & 0xFF;
    uint32_t base = superfx_pixel_address(gsu, x, y);
    uint32_t planes = planes_of(gsu);
    uint32_t bit = 7 - (x & 7);
    uint8_t colour = 0;
    for (uint32_t i = 0; i < planes; i++) {
        superfx_charge_inline(gsu, superfx_memory_cost(gsu));
        uint8_t byte = superfx_bus_read_inline(gsu, base + (i & 1) + (i >> 1) * 16);
        colour |= (uint8_t)(((byte >> bit) & 1) << i);
    }
    return colour;
}

uint8_t superfx_peek_pixel(const SuperFx *gsu, uint32_t x, uint32_t y) {
    uint32_t base = superfx_pixel_address(gsu, x, y);
    uint32_t planes = planes_of(gsu);
    uint32_t bit = 7 - (x & 7);
    uint8_t colour = 0;
    for (uint32_t i = 0; i < planes; i++) {
        uint8_t byte = superfx_bus_read_inline(gsu, base + (i & 1) + (i >> 1) * 16);
        colour |= (uint8_t)(((byte >> bit) & 1) << i);
    }
    return colour;
}

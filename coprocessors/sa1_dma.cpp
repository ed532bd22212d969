// The SA-1's DMA unit: the normal DMA between ROM, BW-RAM and I-RAM, and
// the two character conversions that turn packed bitmaps into the planar
// tiles the picture processor reads.
//
// Normal DMA runs whole at the DDA write that starts it; its cost (1 cycle
// a byte from ROM to I-RAM, 2 otherwise) goes to the extra cycles, and its
// end marks the DMA IRQ pending.
//
// Type 1 converts a BW-RAM bitmap as the main CPU reads it: each read of a
// tile's first byte rebuilds that tile in I-RAM at DDA (the same area every
// time), and every BW-RAM read answers from there until $2231 bit 7 ends
// the conversion. Type 2 converts one row of the bitmap register file per
// write of $2247 or $224F into a two-tile buffer at DDA.
//
// Planar layout of a tile (depth e: 0 8 bpp, 1 4 bpp, 2 2 bpp): line y's
// plane p lies at 2y + (p & 1) + (p >> 1) x 16, and plane p's bit (7 - k)
// is bit p of pixel k.
#include "coprocessors/sa1_internal.h"

namespace {

uint8_t dma_source_byte(const Sa1 *sa1, uint32_t address) {
    switch (sa1->reg.dmaSource) {
    case 0: return sa1_rom_read(sa1, (uint8_t)(address >> 16), (uint16_t)address, sa1->dataBus);
    case 1: return sa1_bwram_read(sa1, address, sa1->dataBus);
    case 2: return sa1->iram[address & (kSa1IramSize - 1)];
    default: return sa1->dataBus;
    }
}

// Plane p of a line of 8 pixels.
uint8_t plane_byte(const uint8_t pixels[8], unsigned p) {
    uint8_t plane = 0;
    for (unsigned k = 0; k < 8; k++) plane |= (uint8_t)(((pixels[k] >> p) & 1) << (7 - k));
    return plane;
}

// Writes the planes of one line of a tile whose first byte is I-RAM `tile`.
void store_line_planes(Sa1 *sa1, uint32_t tile, unsigned line, const uint8_t pixels[8],
                       unsigned planes) {
    for (unsigned p = 0; p < planes; p++) {
        uint32_t at = tile + 2 * line + (p & 1) + (p >> 1) * 16;
        sa1->iram[at & (kSa1IramSize - 1)] = plane_byte(pixels, p);
    }
}

// Rebuilds the tile that BW-RAM offset d stands for in I-RAM at DDA.
void convert_tile(Sa1 *sa1, uint32_t d, uint8_t open_bus) {
    const Sa1Registers &r = sa1->reg;
    unsigned depth = r.cdmaDepth, width = r.cdmaWidth;
    unsigned bpp = 8u >> depth;                   // bytes per tile line, too
    uint32_t line_bytes = (8u << width) >> depth; // one line of the bitmap
    uint32_t o = d - r.sda;
    if (sa1_has_bwram(sa1)) o = sa1_wrap(o, sa1->bwramSize);
    uint32_t tile = o >> (6 - depth);
    uint32_t column = tile & ((1u << width) - 1);
    uint32_t row = tile >> width;
    uint32_t first = r.sda + row * 8 * line_bytes + column * bpp;
    for (unsigned line = 0; line < 8; line++) {
        uint64_t packed = 0;
        for (unsigned b = 0; b < bpp; b++) {
            // Wrapped into the BW-RAM; the open-bus byte without one.
            uint8_t byte = sa1_bwram_read(sa1, first + line * line_bytes + b, open_bus);
            packed |= (uint64_t)byte << (8 * b);
        }
        uint8_t pixels[8];
        for (unsigned k = 0; k < 8; k++) {
            pixels[k] = (uint8_t)((packed >> (k * bpp)) & ((1u << bpp) - 1));
        }
        store_line_planes(sa1, r.dda, line, pixels, bpp);
    }
}

} // namespace

void sa1_dma_run(Sa1 *sa1) {
    Sa1Registers &r = sa1->reg;
    uint32_t count = r.dtc ? r.dtc : 0x10000;
    bool to_bwram = r.dmaDestination != 0;
    uint32_t cost = r.dmaSource == 0 && !to_bwram ? 1 : 2;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t value = dma_source_byte(sa1, r.sda);
        if (to_bwram) {
            sa1_bwram_write(sa1, r.dda, value);
        } else {
            sa1->iram[r.dda & (kSa1IramSize - 1)] = value;
        }
        r.sda = (r.sda + 1) & 0xFFFFFF;
        r.dda = (r.dda + 1) & 0xFFFFFF;
    }
    r.dtc = 0;
    r.dmaIrqPending = 1;
    sa1->extraCycles += count * cost;
}

uint8_t sa1_conversion_read(Sa1 *sa1, uint32_t offset, uint8_t open_bus) {
    uint32_t within = offset & ((64u >> sa1->reg.cdmaDepth) - 1);
    if (within == 0) convert_tile(sa1, offset, open_bus);
    return sa1->iram[(sa1->reg.dda + within) & (kSa1IramSize - 1)];
}

void sa1_conversion_row(Sa1 *sa1) {
    const Sa1Registers &r = sa1->reg;
    if (!r.dmaEnable || !r.dmaConversion || r.dmaType1) return;
    unsigned row = sa1->type2Row & 15;
    unsigned depth = r.cdmaDepth;
    unsigned planes = 8u >> depth;
    uint32_t base = (r.dda & (kSa1IramSize - 1)) & ~((1u << (7 - depth)) - 1);
    uint32_t tile = base + (row & 8) * planes; // rows 8-15 fill the second tile
    store_line_planes(sa1, tile, row & 7, &r.brf[row & 1 ? 8 : 0], planes);
    sa1->type2Row = (uint8_t)((row + 1) & 15);
}

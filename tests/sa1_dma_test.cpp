// The SA-1's DMA unit on a bare chip: normal DMA (its length, sources,
// protection and cost), and both character conversions checked against
// planar tiles worked out by hand for 2, 4 and 8 bpp.
#include "coprocessors/sa1.h"
#include "support/bare_chip.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

std::vector<uint8_t> patterned_rom(uint32_t size) {
    std::vector<uint8_t> rom(size);
    for (uint32_t i = 0; i < size; i++) rom[i] = (uint8_t)(i ^ (i >> 8) ^ (i >> 16));
    return rom;
}

void sa1_write(Sa1 *sa1, uint16_t address, uint8_t value) {
    sa1_bus_write(sa1, address, value);
}

void set_sda(Sa1 *sa1, uint32_t sda) {
    for (int i = 0; i < 3; i++) sa1_write(sa1, (uint16_t)(0x2232 + i), (uint8_t)(sda >> (8 * i)));
}

void set_dtc(Sa1 *sa1, uint16_t dtc) {
    sa1_write(sa1, 0x2238, (uint8_t)dtc);
    sa1_write(sa1, 0x2239, (uint8_t)(dtc >> 8));
}

TEST(Sa1Dma, CountZeroMoves65536BytesAndRaisesTheDmaIrq) {
    BareChip chip(ChipKind::kSa1, patterned_rom(0x100000), 0x20000);
    Sa1 *sa1 = chip.as<Sa1>();
    sa1_cpu_write(sa1, 0x00, 0x2226, 0x80); // SBWE
    sa1_write(sa1, 0x2230, 0x84);           // enabled, ROM -> BW-RAM
    set_sda(sa1, 0xC00000);
    set_dtc(sa1, 0);
    sa1_cpu_write(sa1, 0x00, 0x2235, 0x00);
    sa1_cpu_write(sa1, 0x00, 0x2236, 0x00);
    EXPECT_EQ(chip.ram[0], 0) << "a BW-RAM destination starts with the high byte";
    sa1_cpu_write(sa1, 0x00, 0x2237, 0x00);
    EXPECT_EQ(memcmp(chip.ram.data(), chip.rom.data(), 0x10000), 0);
    EXPECT_EQ(chip.ram[0x10000], 0) << "not one byte more";
    EXPECT_EQ(sa1->reg.dtc, 0);
    EXPECT_EQ(sa1->reg.sda, 0xC10000u);
    EXPECT_EQ(sa1->reg.dda, 0x010000u);
    EXPECT_EQ(sa1_bus_read(sa1, 0x002301) & 0x20, 0x20) << "DMA IRQ pending (CFR bit 5)";
    EXPECT_EQ(sa1->extraCycles, 0x10000u * 2) << "ROM to BW-RAM: 2 cycles a byte";
}

// Started by the SA-1 the cost lands on its instruction: STA $2236 (4
// cycles) moving 16 bytes from ROM to I-RAM takes (4 + 16) x 2 master
// clocks. A DMA the main CPU started before is not charged.
TEST(Sa1Dma, RomToIramStartedByTheSa1CostsOneCycleAByte) {
    std::vector<uint8_t> rom = patterned_rom(0x8000);
    rom[0] = 0x8D, rom[1] = 0x36, rom[2] = 0x22; // $00:8000 STA $2236
    BareChip chip(ChipKind::kSa1, rom, 0x2000);
    Sa1 *sa1 = chip.as<Sa1>();
    chip.sync(0);
    sa1_write(sa1, 0x2230, 0x80); // enabled, ROM -> I-RAM
    set_sda(sa1, 0xC00200);
    set_dtc(sa1, 8);
    sa1_cpu_write(sa1, 0x00, 0x2235, 0x00);
    sa1_cpu_write(sa1, 0x00, 0x2236, 0x00); // the main CPU's DMA: 8 bytes
    EXPECT_EQ(sa1->extraCycles, 8u);
    set_sda(sa1, 0xC00100);
    set_dtc(sa1, 16);
    sa1_cpu_write(sa1, 0x00, 0x2235, 0x40);
    sa1_cpu_write(sa1, 0x00, 0x2203, 0x00); // CRV $8000
    sa1_cpu_write(sa1, 0x00, 0x2204, 0x80);
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x00); // released; A = 0 is DDA's middle byte
    chip.sync(1);
    EXPECT_EQ(sa1_instructions_executed(sa1), 1u);
    EXPECT_EQ(sa1_master_clock(sa1), (4u + 16u) * 2);
    EXPECT_EQ(memcmp(sa1->iram + 0x40, chip.rom.data() + 0x100, 16), 0);
    EXPECT_EQ(memcmp(sa1->iram, chip.rom.data() + 0x200, 8), 0);
}

// Sources other than ROM cost 2 cycles a byte; a BW-RAM destination keeps
// its protection (BWPA 0 protects the first 256 bytes while SBWE and CBWE
// are clear); source 3 moves the data-bus byte.
TEST(Sa1Dma, SourcesAndProtectedDestination) {
    BareChip chip(ChipKind::kSa1, patterned_rom(0x8000), 0x2000);
    Sa1 *sa1 = chip.as<Sa1>();
    for (int i = 0; i < 16; i++) sa1->iram[0x300 + i] = (uint8_t)(0xC0 + i);
    sa1_cpu_write(sa1, 0x00, 0x2228, 0x00); // BWPA 0
    sa1_write(sa1, 0x2230, 0x86);           // I-RAM -> BW-RAM
    set_sda(sa1, 0x000300);
    set_dtc(sa1, 16);
    sa1_write(sa1, 0x2235, 0xF8);
    sa1_write(sa1, 0x2236, 0x00);
    sa1_write(sa1, 0x2237, 0x00);
    EXPECT_EQ(chip.ram[0xF8], 0) << "protected";
    EXPECT_EQ(chip.ram[0xFF], 0);
    EXPECT_EQ(chip.ram[0x100], 0xC8);
    EXPECT_EQ(chip.ram[0x107], 0xCF);
    EXPECT_EQ(sa1->extraCycles, 32u);

    sa1_write(sa1, 0x2230, 0x87); // source 3: the data-bus byte
    set_dtc(sa1, 2);
    sa1_write(sa1, 0x2235, 0x10);
    sa1_write(sa1, 0x2236, 0x01);
    sa1_write(sa1, 0x2237, 0x6B); // puts $6B on the bus; DDA wraps to $0110
    EXPECT_EQ(chip.ram[0x110], 0x6B);
    EXPECT_EQ(chip.ram[0x111], 0x6B);

    sa1_write(sa1, 0x2230, 0x81); // BW-RAM -> I-RAM
    set_sda(sa1, 0x000100);
    set_dtc(sa1, 3);
    sa1_write(sa1, 0x2235, 0x00);
    sa1_write(sa1, 0x2236, 0x05);
    EXPECT_EQ(sa1->iram[0x500], 0xC8);
    EXPECT_EQ(sa1->iram[0x502], 0xCA);
}

// ---------------------------------------------------------------- character conversion

// One tile per depth: line y's 8 pixels and the planar tile they make,
// worked out by hand (plane p of a line: bit 7 - k is bit p of pixel k;
// line y's planes at 2y + (p & 1) + (p >> 1) x 16).
struct TileCase {
    uint8_t depth; // 0: 8 bpp, 1: 4 bpp, 2: 2 bpp
    std::vector<uint8_t> (*pixels)(int y);
    std::vector<uint8_t> planar;
};

// 2 bpp: pixels y & 3, y >> 2, 2, 3, 0, 1, 2, 3.
std::vector<uint8_t> pixels_2bpp(int y) {
    return {(uint8_t)(y & 3), (uint8_t)(y >> 2), 2, 3, 0, 1, 2, 3};
}
// 4 bpp: pixels y, 1, 2, ..., 7.
std::vector<uint8_t> pixels_4bpp(int y) {
    return {(uint8_t)y, 1, 2, 3, 4, 5, 6, 7};
}
// 8 bpp: pixels 1 | y << 4, 2, 4, ..., 128.
std::vector<uint8_t> pixels_8bpp(int y) {
    return {(uint8_t)(1 | y << 4), 2, 4, 8, 16, 32, 64, 128};
}

const TileCase kTiles[] = {
    {2,
     pixels_2bpp,
     {0x15, 0x33, 0x95, 0x33, 0x15, 0xB3, 0x95, 0xB3, 0x55, 0x33, 0xD5, 0x33, 0x55, 0xB3, 0xD5,
      0xB3}},
    {1, pixels_4bpp, {0x55, 0x33, 0xD5, 0x33, 0x55, 0xB3, 0xD5, 0xB3, 0x55, 0x33, 0xD5,
                      0x33, 0x55, 0xB3, 0xD5, 0xB3, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00,
                      0x0F, 0x00, 0x8F, 0x00, 0x8F, 0x00, 0x8F, 0x00, 0x8F, 0x00}},
    {0, pixels_8bpp, {0x80, 0x40, 0x80, 0x40, 0x80, 0x40, 0x80, 0x40, 0x80, 0x40, 0x80, 0x40, 0x80,
                      0x40, 0x80, 0x40, 0x20, 0x10, 0x20, 0x10, 0x20, 0x10, 0x20, 0x10, 0x20, 0x10,
                      0x20, 0x10, 0x20, 0x10, 0x20, 0x10, 0x08, 0x04, 0x88, 0x04, 0x08, 0x84, 0x88,
                      0x84, 0x08, 0x04, 0x88, 0x04, 0x08, 0x84, 0x88, 0x84, 0x02, 0x01, 0x02, 0x01,
                      0x02, 0x01, 0x02, 0x01, 0x82, 0x01, 0x82, 0x01, 0x82, 0x01, 0x82, 0x01}},
};

// Packs a line of pixels as the bitmap holds it: pixel k in bits k x bpp
// upward of the little-endian line.
std::vector<uint8_t> packed_line(const std::vector<uint8_t> &pixels, unsigned bpp) {
    std::vector<uint8_t> bytes(bpp, 0);
    for (unsigned k = 0; k < 8; k++) {
        unsigned bit = k * bpp;
        bytes[bit / 8] |= (uint8_t)(pixels[k] << (bit % 8));
    }
    return bytes;
}

// Type 1: width code 1 (two tiles per bitmap line). The main CPU reads the
// fourth tile (row 1, column 1) through banks $40-$4F; its first byte
// rebuilds the tile in I-RAM at DDA and every byte comes from there.
TEST(Sa1CharacterConversion, Type1TileFromTheBitmapAsTheCpuReadsIt) {
    for (const TileCase &t : kTiles) {
        SCOPED_TRACE(testing::Message() << "depth " << (int)t.depth);
        BareChip chip(ChipKind::kSa1, patterned_rom(0x8000), 0x2000);
        Sa1 *sa1 = chip.as<Sa1>();
        memset(chip.ram.data(), 0xFF, chip.ram.size());
        const unsigned bpp = 8u >> t.depth, tile_size = 64u >> t.depth;
        const uint32_t sda = 0x100, line_bytes = 2 * bpp;
        for (int y = 0; y < 8; y++) {
            std::vector<uint8_t> line = packed_line(t.pixels(y), bpp);
            memcpy(&chip.ram[sda + 8 * line_bytes + bpp + y * line_bytes], line.data(), bpp);
        }
        sa1_write(sa1, 0x2230, 0xB0); // enabled, conversion, type 1
        sa1_write(sa1, 0x2231, (uint8_t)(t.depth | 1 << 2));
        set_sda(sa1, sda);
        sa1_cpu_write(sa1, 0x00, 0x2201, 0x20); // conversion IRQ enabled
        sa1_cpu_write(sa1, 0x00, 0x2235, 0x00);
        sa1_cpu_write(sa1, 0x00, 0x2236, 0x02); // DDA $0200: starts the conversion
        EXPECT_EQ(sa1_cpu_read(sa1, 0x00, 0x2300, 0) & 0x20, 0x20) << "SFR bit 5";
        EXPECT_EQ(sa1_cpu_irq_pending(sa1), 1);
        std::vector<uint8_t> read(tile_size);
        uint32_t d = sda + 3 * tile_size;
        for (unsigned i = 0; i < tile_size; i++) {
            read[i] = sa1_cpu_read(sa1, 0x40, (uint16_t)(d + i), 0x5A);
        }
        EXPECT_EQ(read, t.planar);
        EXPECT_EQ(std::vector<uint8_t>(sa1->iram + 0x200, sa1->iram + 0x200 + tile_size), t.planar);
        sa1_cpu_write(sa1, 0x00, 0x2231, 0x80); // the main CPU ends it
        EXPECT_EQ(sa1_cpu_read(sa1, 0x40, (uint16_t)d, 0x5A), 0xFF) << "BW-RAM again";
    }
}

// Without BW-RAM the open-bus byte stands for every bitmap byte (and
// nothing divides by a size of 0): $FF gives planes of $FF.
TEST(Sa1CharacterConversion, Type1WithoutBwramReadsOpenBus) {
    BareChip chip(ChipKind::kSa1, patterned_rom(0x8000), 0);
    Sa1 *sa1 = chip.as<Sa1>();
    sa1_write(sa1, 0x2230, 0xB0);
    sa1_write(sa1, 0x2231, 0x02 | 5 << 2); // 2 bpp, width code 5
    set_sda(sa1, 0x123456);
    sa1_cpu_write(sa1, 0x00, 0x2236, 0x01);
    for (uint16_t i = 0; i < 16; i++) {
        EXPECT_EQ(sa1_cpu_read(sa1, 0x41, (uint16_t)(0x1230 + i), 0xFF), 0xFF);
    }
    EXPECT_EQ(sa1->iram[0x100], 0xFF);
}

// Type 2: each write of $2247 (even rows, BRF 0-7) or $224F (odd rows,
// BRF 8-15) converts one line; rows 8-15 fill the second tile of the
// buffer at DDA.
TEST(Sa1CharacterConversion, Type2RowsFromTheBitmapRegisterFile) {
    for (const TileCase &t : kTiles) {
        SCOPED_TRACE(testing::Message() << "depth " << (int)t.depth);
        BareChip chip(ChipKind::kSa1, patterned_rom(0x8000), 0x2000);
        Sa1 *sa1 = chip.as<Sa1>();
        const unsigned tile_size = 64u >> t.depth;
        sa1_write(sa1, 0x2230, 0xA0); // enabled, conversion, type 2
        sa1_write(sa1, 0x2231, t.depth);
        sa1_write(sa1, 0x2235, 0x80);
        sa1_write(sa1, 0x2236, 0x01); // DDA $0180
        for (int row = 0; row < 16; row++) {
            std::vector<uint8_t> pixels = t.pixels(row & 7);
            uint16_t first = row & 1 ? 0x2248 : 0x2240;
            for (int k = 0; k < 8; k++) sa1_write(sa1, (uint16_t)(first + k), pixels[k]);
        }
        EXPECT_EQ(std::vector<uint8_t>(sa1->iram + 0x180, sa1->iram + 0x180 + tile_size), t.planar);
        EXPECT_EQ(
            std::vector<uint8_t>(sa1->iram + 0x180 + tile_size, sa1->iram + 0x180 + 2 * tile_size),
            t.planar);
        EXPECT_EQ(sa1->type2Row, 0) << "16 rows wrap the counter";
        sa1_write(sa1, 0x2240, 0x00); // not a row's last register: nothing
        sa1_write(sa1, 0x2247, 0x00);
        EXPECT_EQ(sa1->type2Row, 1);
        sa1_write(sa1, 0x2230, 0x20); // DMA off: row counter back to 0
        EXPECT_EQ(sa1->type2Row, 0);
        sa1_write(sa1, 0x2247, 0x00);
        EXPECT_EQ(sa1->type2Row, 0) << "no conversion while DMA is off";
    }
}

} // namespace

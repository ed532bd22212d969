// The SA-1's register block in its saved form: every named field lands at
// its offset of the 128-byte layout and comes back, and a loaded block is
// taken to the widths its fields document.
#include "coprocessors/sa1.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

// The register block: every field at its offset, and back.
TEST(Sa1RegisterBlock, EveryFieldAtItsOffsetAndBack) {
    // The struct is zeroed first, so any field not assigned below packs from 0.
    Sa1Registers r = {};
    struct Field {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Each value is the field's own byte offset, with wider fields written little-endian; for
    // example, crv 0x0A09 must put 0x09 at offset 8 and 0x0A at offset 9, so any misplaced byte
    // shows up as a wrong number.
    r.irqToSa1 = 1, r.sa1Wait = 2, r.sa1Reset = 3, r.nmiToSa1 = 4, r.messageToSa1 = 5;
    r.sa1IrqToCpuEnable = 6, r.conversionIrqEnable = 7, r.nmiDelivered = 8;
    r.crv = 0x0A09, r.cnv = 0x0C0B, r.civ = 0x0E0D;
    r.irqToCpu = 0x0F, r.sivSelect = 0x10, r.snvSelect = 0x11, r.messageToCpu = 0x12;
    r.irqFromCpuEnable = 0x13, r.timerIrqEnable = 0x14, r.dmaIrqEnable = 0x15;
    r.nmiFromCpuEnable = 0x16, r.snv = 0x1817, r.siv = 0x1A19;
    r.timerLinear = 0x1B, r.timerVEnable = 0x1C, r.timerHEnable = 0x1D;
    r.hcnt = 0x1F1E, r.vcnt = 0x2120;
    for (int i = 0; i < 4; i++)
        r.bankFollows[i] = (uint8_t)(0x22 + i), r.bank[i] = (uint8_t)(4 + i);
    r.bmaps = 0x2A, r.bmapBitmap = 0x2B, r.bmap = 0x2C, r.sbwe = 0x2D, r.cbwe = 0x2E;
    // bwpa is 0x0F rather than its offset 0x2F because the field holds only 15 at most.
    r.bwpa = 0x0F, r.siwp = 0x30, r.ciwp = 0x31;
    r.dmaEnable = 0x32, r.dmaPriority = 0x33, r.dmaConversion = 0x34, r.dmaType1 = 0x35;
    r.dmaDestination = 0x36, r.dmaSource = 0x37, r.cdmaEnd = 0x38, r.cdmaWidth = 0x39;
    // The 24-bit addresses take three bytes each, and the fourth byte of each 32-bit slot (offsets
    // 63 and 67) must pack as 0.
    r.cdmaDepth = 0x3A, r.sda = 0x3E3D3C, r.dda = 0x424140, r.dtc = 0x4544, r.bitmap2bpp = 0x46;
    for (int i = 0; i < 16; i++) r.brf[i] = (uint8_t)(0x47 + i);
    r.mathCumulative = 0x57, r.mathDivide = 0x58, r.ma = 0x5B5A, r.mb = 0x5D5C;
    // The 40-bit mr fills offsets 96 to 100, with offsets 101 to 103 packed as 0. bitOffset uses
    // 7, its largest value.
    r.mr = 0x6463626160ull, r.overflow = 0x68, r.vbdAutoIncrement = 0x69, r.vbdLength = 0x6A;
    r.bitOffset = 7, r.vda = 0x6E6D6C;
    r.irqToCpuPending = 0x70, r.conversionIrqPending = 0x71, r.irqFromCpuPending = 0x72;
    r.timerIrqPending = 0x73, r.dmaIrqPending = 0x74, r.nmiFromCpuPending = 0x75;
    r.hcrLatch = 0x7776, r.vcrLatch = 0x7978;

    uint8_t block[kSa1RegisterBlockSize];
    // Filling the block with 0xEE means a byte pack failed to write shows up as 0xEE, so the
    // table's zeros prove pack writes the gaps.
    memset(block, 0xEE, sizeof(block));
    sa1_registers_pack(&r, block);
    // The spans are consecutive (0, 14, 26, 34, 42, 50, 60, 71, 87, 96, 112) and end at 128.
    const Field fields[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}},
        {14, {0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A}},
        {26, {0x1B, 0x1C, 0x1D, 0, 0x1E, 0x1F, 0x20, 0x21}},
        {34, {0x22, 0x23, 0x24, 0x25, 4, 5, 6, 7}},
        {42, {0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x0F, 0x30, 0x31}},
        {50, {0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0}},
        {60, {0x3C, 0x3D, 0x3E, 0, 0x40, 0x41, 0x42, 0, 0x44, 0x45, 0x46}},
        {71,
         {0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55,
          0x56}},
        {87, {0x57, 0x58, 0, 0x5A, 0x5B, 0x5C, 0x5D, 0, 0}},
        {96, {0x60, 0x61, 0x62, 0x63, 0x64, 0, 0, 0, 0x68, 0x69, 0x6A, 7, 0x6C, 0x6D, 0x6E, 0}},
        {112, {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0, 0, 0, 0, 0, 0}},
    };
    size_t covered = 0;
    for (const Field &f : fields) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(std::vector<uint8_t>(block + f.offset, block + f.offset + f.bytes.size()),
                  f.bytes);
        covered += f.bytes.size();
    }
    // With consecutive spans, a total of 128 means every byte of the block was checked.
    EXPECT_EQ(covered, kSa1RegisterBlockSize) << "the table covers the whole block";

    // Values within their widths come back as they went.
    Sa1Registers back = {};
    // The first unpack narrows sa1Wait from 2 to 0, so `again` differs from `block`. Only the
    // second pack/unpack pair has to reproduce its input exactly, which the memcmp checks.
    sa1_registers_unpack(&back, block);
    uint8_t again[kSa1RegisterBlockSize];
    sa1_registers_pack(&back, again);
    Sa1Registers back2 = {};
    sa1_registers_unpack(&back2, again);
    uint8_t third[kSa1RegisterBlockSize];
    sa1_registers_pack(&back2, third);
    EXPECT_EQ(memcmp(again, third, sizeof(again)), 0);
    EXPECT_EQ(back.sda, r.sda);
    EXPECT_EQ(back.mr, r.mr);
    EXPECT_EQ(back.vcrLatch, r.vcrLatch);
    EXPECT_EQ(back.hcnt, r.hcnt);
    EXPECT_EQ(back.siwp, r.siwp);
    EXPECT_EQ(back.brf[15], r.brf[15]);
    EXPECT_EQ(back.irqToSa1, 1);
    // The one-bit field keeps the low bit of 2, which is 0; it is not held at 1.
    EXPECT_EQ(back.sa1Wait, 0) << "2 taken to one bit";
}

// A block of all ones (a foreign or damaged save) loads with every field at
// its documented width: nothing can shift by 255 or index past a table.
TEST(Sa1RegisterBlock, LoadedFieldsTakeTheirDocumentedWidths) {
    uint8_t block[kSa1RegisterBlockSize];
    // All ones gives every field its largest stored pattern, so each field's width decides the
    // value it loads.
    memset(block, 0xFF, sizeof(block));
    Sa1Registers r = {};
    sa1_registers_unpack(&r, block);
    // Each expected value is the largest the field can hold after loading; depth and width code
    // come out as 2 and 5, not as all-ones bit masks.
    const struct {
        const char *name;
        uint64_t value, expected;
    } kWidths[] = {
        {"CCNT reset", r.sa1Reset, 1},
        {"NMI delivered", r.nmiDelivered, 1},
        {"message to SA-1", r.messageToSa1, 15},
        {"message to CPU", r.messageToCpu, 15},
        {"NMI pending", r.nmiFromCpuPending, 1},
        {"bank", r.bank[3], 7},
        {"BMAPS", r.bmaps, 31},
        {"BMAP block", r.bmap, 127},
        {"BWPA", r.bwpa, 15},
        {"DMA source", r.dmaSource, 3},
        {"depth", r.cdmaDepth, 2},
        {"width code", r.cdmaWidth, 5},
        {"SDA", r.sda, 0xFFFFFF},
        {"DDA", r.dda, 0xFFFFFF},
        {"VDA", r.vda, 0xFFFFFF},
        {"MR", r.mr, 0xFFFFFFFFFFull},
        {"bit length", r.vbdLength, 15},
        {"bit offset", r.bitOffset, 7},
        {"HCNT", r.hcnt, 0xFFFF},
    };
    for (const auto &w : kWidths) EXPECT_EQ(w.value, w.expected) << w.name;
    // Offset 106 is vbdLength. A stored 0 loads as 16 and a stored 16 stays 16, while the earlier
    // 0xFF loaded as 15.
    block[106] = 0;
    sa1_registers_unpack(&r, block);
    EXPECT_EQ(r.vbdLength, 16) << "a length of 0 means 16";
    block[106] = 16;
    sa1_registers_unpack(&r, block);
    EXPECT_EQ(r.vbdLength, 16);
}

} // namespace

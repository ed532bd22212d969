// The SA-1's register block in its saved form: 128 bytes with every field
// of Sa1Registers at its own offset, little-endian, and the bytes between
// fields 0. Unpacking takes every field to its documented width, so a block
// written elsewhere (or damaged) cannot shift by 255, index past a table or
// set SFR and CFR bits a flag does not own. One routine walks the layout in
// both directions, so packing and unpacking cannot disagree about an offset.
#include "coprocessors/block_pass.h"
#include "coprocessors/sa1.h"

#include <string.h>

namespace {

// Each call ties a field to its byte offset in the block, and the gap to the next offset is the
// room left for that field: mr at 96 has eight bytes before overflow at 104, and sda, dda and vda
// have four each. A new field needs a free offset below 128. An offset once used must not move, or
// blocks already saved would read into the wrong fields.
void walk_layout(Sa1Registers *r, BlockPass &p) {
    p.field(0, &r->irqToSa1);
    p.field(1, &r->sa1Wait);
    p.field(2, &r->sa1Reset);
    p.field(3, &r->nmiToSa1);
    p.field(4, &r->messageToSa1);
    p.field(5, &r->sa1IrqToCpuEnable);
    p.field(6, &r->conversionIrqEnable);
    p.field(7, &r->nmiDelivered);
    p.field(8, &r->crv);
    p.field(10, &r->cnv);
    p.field(12, &r->civ);
    p.field(14, &r->irqToCpu);
    p.field(15, &r->sivSelect);
    p.field(16, &r->snvSelect);
    p.field(17, &r->messageToCpu);
    p.field(18, &r->irqFromCpuEnable);
    p.field(19, &r->timerIrqEnable);
    p.field(20, &r->dmaIrqEnable);
    p.field(21, &r->nmiFromCpuEnable);
    p.field(22, &r->snv);
    p.field(24, &r->siv);
    p.field(26, &r->timerLinear);
    p.field(27, &r->timerVEnable);
    p.field(28, &r->timerHEnable);
    p.field(30, &r->hcnt);
    p.field(32, &r->vcnt);
    // Arrays go as runs of bytes: the four bankFollows flags fill 34-37 and the four bank numbers
    // fill 38-41.
    p.bytes(34, r->bankFollows, 4);
    p.bytes(38, r->bank, 4);
    p.field(42, &r->bmaps);
    p.field(43, &r->bmapBitmap);
    p.field(44, &r->bmap);
    p.field(45, &r->sbwe);
    p.field(46, &r->cbwe);
    p.field(47, &r->bwpa);
    p.field(48, &r->siwp);
    p.field(49, &r->ciwp);
    p.field(50, &r->dmaEnable);
    p.field(51, &r->dmaPriority);
    p.field(52, &r->dmaConversion);
    p.field(53, &r->dmaType1);
    p.field(54, &r->dmaDestination);
    p.field(55, &r->dmaSource);
    p.field(56, &r->cdmaEnd);
    p.field(57, &r->cdmaWidth);
    p.field(58, &r->cdmaDepth);
    p.field(60, &r->sda);
    p.field(64, &r->dda);
    p.field(68, &r->dtc);
    p.field(70, &r->bitmap2bpp);
    // The sixteen BRF bytes fill 71-86, one for each register $2240-$224F.
    p.bytes(71, r->brf, 16);
    p.field(87, &r->mathCumulative);
    p.field(88, &r->mathDivide);
    p.field(90, &r->ma);
    p.field(92, &r->mb);
    p.field(96, &r->mr);
    p.field(104, &r->overflow);
    p.field(105, &r->vbdAutoIncrement);
    p.field(106, &r->vbdLength);
    p.field(107, &r->bitOffset);
    p.field(108, &r->vda);
    p.field(112, &r->irqToCpuPending);
    p.field(113, &r->conversionIrqPending);
    p.field(114, &r->irqFromCpuPending);
    p.field(115, &r->timerIrqPending);
    p.field(116, &r->dmaIrqPending);
    p.field(117, &r->nmiFromCpuPending);
    p.field(118, &r->hcrLatch);
    p.field(120, &r->vcrLatch);
}

} // namespace

void sa1_registers_pack(const Sa1Registers *reg, uint8_t block[kSa1RegisterBlockSize]) {
    // Zeroing first leaves every byte between fields at 0, as the layout promises.
    memset(block, 0, kSa1RegisterBlockSize);
    // The shared walk takes a writable record because unpacking writes through it, so packing
    // walks a copy and the caller's record stays untouched.
    Sa1Registers copy = *reg;
    BlockPass pass = {block, true};
    walk_layout(&copy, pass);
}

void sa1_registers_unpack(Sa1Registers *reg, const uint8_t block[kSa1RegisterBlockSize]) {
    uint8_t copy[kSa1RegisterBlockSize];
    // The walk needs a writable buffer, and a copy keeps the caller's const block as it was.
    memcpy(copy, block, sizeof(copy));
    BlockPass pass = {copy, false};
    walk_layout(reg, pass);
    // One-bit flags.
    uint8_t *flags[] = {&reg->irqToSa1,
                        &reg->sa1Wait,
                        &reg->sa1Reset,
                        &reg->nmiToSa1,
                        &reg->sa1IrqToCpuEnable,
                        &reg->conversionIrqEnable,
                        &reg->nmiDelivered,
                        &reg->irqToCpu,
                        &reg->sivSelect,
                        &reg->snvSelect,
                        &reg->irqFromCpuEnable,
                        &reg->timerIrqEnable,
                        &reg->dmaIrqEnable,
                        &reg->nmiFromCpuEnable,
                        &reg->timerLinear,
                        &reg->timerVEnable,
                        &reg->timerHEnable,
                        &reg->bankFollows[0],
                        &reg->bankFollows[1],
                        &reg->bankFollows[2],
                        &reg->bankFollows[3],
                        &reg->bmapBitmap,
                        &reg->sbwe,
                        &reg->cbwe,
                        &reg->dmaEnable,
                        &reg->dmaPriority,
                        &reg->dmaConversion,
                        &reg->dmaType1,
                        &reg->dmaDestination,
                        &reg->cdmaEnd,
                        &reg->bitmap2bpp,
                        &reg->mathCumulative,
                        &reg->mathDivide,
                        &reg->overflow,
                        &reg->vbdAutoIncrement,
                        &reg->irqToCpuPending,
                        &reg->conversionIrqPending,
                        &reg->irqFromCpuPending,
                        &reg->timerIrqPending,
                        &reg->dmaIrqPending,
                        &reg->nmiFromCpuPending};
    // Each flag keeps only bit 0. A stored 2 in snvSelect, shifted left by 4 into SFR, would
    // otherwise land on bit 5, the conversion IRQ bit.
    for (uint8_t *flag : flags) *flag &= 1;
    // Fields used as shift counts, indexes or register bits.
    reg->messageToSa1 &= 0x0F;
    // Both message fields are ORed into the low four bits of SFR or CFR.
    reg->messageToCpu &= 0x0F;
    // This is the same mask the $2220-$2223 writes apply.
    for (uint8_t &bank : reg->bank) bank &= 7;
    reg->bmaps &= 0x1F;
    reg->bmap &= 0x7F;
    // bwpa is a shift count in the protection rule: 256 << 10 is 262,144, already past any offset
    // masked to 18 bits, so from bwpa 10 up the whole 256 KiB is protected.
    reg->bwpa &= 0x0F;
    reg->dmaSource &= 3;
    // Depth and width take the limits the $2231 write gives them: a depth of 3 becomes 2, and a
    // width of 6 or 7 becomes 5.
    if (reg->cdmaDepth > 2) reg->cdmaDepth = 2;
    if (reg->cdmaWidth > 5) reg->cdmaWidth = 5;
    // The DMA and bit reader addresses are 24 bits wide.
    reg->sda &= 0xFFFFFF;
    reg->dda &= 0xFFFFFF;
    reg->vda &= 0xFFFFFF;
    // MR is 40 bits, the five bytes that $2306-$230A expose.
    reg->mr &= 0xFFFFFFFFFFull;
    // Bit length 1-16, as VBD's four bits give it (0 means 16).
    if (reg->vbdLength == 0 || reg->vbdLength > 16) {
        // Values 1-16 stay as they are. A 0 or a larger value keeps its low four bits, with 0
        // again meaning 16, so 20 becomes 4 and 32 becomes 16.
        uint8_t low = reg->vbdLength & 0x0F;
        reg->vbdLength = low ? low : 16;
    }
    // The bit offset is 0-7, and the bit reader shifts its window by it.
    reg->bitOffset &= 7;
}

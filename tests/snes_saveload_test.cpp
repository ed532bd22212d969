// The machine's section of a save state: the pieces in order with their
// version gates, the old layout of version 7 and older, and the E flag.
#include "console/apu.h"
#include "console/cart.h"
#include "console/cpu_regs.h"
#include "console/dma.h"
#include "console/dsp.h"
#include "console/joypad.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "console/snes_saveload.h"
#include "console/spc.h"
#include "runtime/common_rtl.h"
#include "runtime/state_stream.h"
#include "support/cart_fixture.h"
#include "support/guest_machine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Piece sizes of the current layout before the cartridge.
const size_t kCpuBytes = 24, kApuBytes = 65576 + 33664 + 15, kDmaBytes = 222;
// The PPU piece opens with its four-byte "PPU0" tag. With these sizes, the DMA piece starts at 24
// + 99255 = 99279 and the cartridge at 99279 + 222 + 66664 = 166165.
const size_t kPpuBytes = 8 + 66656, kDmaAt = kCpuBytes + kApuBytes;
const size_t kCartAt = kDmaAt + kDmaBytes + kPpuBytes;

class SnesSaveloadTest : public ::testing::Test {
  protected:
    SnesSaveloadTest() : machine_(read_testrom("state_resume")) {}
    // Resets the version so that a test which loaded at an older version leaves no gate behind for
    // the next test.
    ~SnesSaveloadTest() override { snes_saveload_set_version(kSnesSaveloadVersion); }

    Bytes save(void) {
        RtlStateStream count;
        // Counting pass: with no buffer, the stream only advances its position, which yields the
        // section's exact size.
        RtlStateStreamInitMemory(&count, nullptr, 0, true);
        // Set before each save, because an earlier load may have left an older version in force.
        snes_saveload_set_version(kSnesSaveloadVersion);
        snes_saveload(g_snes, &count);
        Bytes bytes(count.position);
        RtlStateStream stream;
        // Second pass writes into a buffer of exactly the counted size, so any overrun or
        // shortfall shows up as a failure or a position mismatch.
        RtlStateStreamInitMemory(&stream, bytes.data(), bytes.size(), true);
        snes_saveload(g_snes, &stream);
        EXPECT_FALSE(RtlStateStreamFailed(&stream));
        EXPECT_EQ(stream.position, bytes.size());
        return bytes;
    }

    // Loads at `version` and expects the stream to be used up exactly.
    void load(Bytes bytes, int version) {
        RtlStateStream stream;
        RtlStateStreamInitMemory(&stream, bytes.data(), bytes.size(), false);
        snes_saveload_set_version(version);
        // Every gated field must be read, and nothing more, for the position to land on the end of
        // the bytes.
        snes_saveload(g_snes, &stream);
        EXPECT_FALSE(RtlStateStreamFailed(&stream)) << "version " << version;
        EXPECT_EQ(stream.position, bytes.size()) << "version " << version;
    }

    size_t cart_bytes(void) {
        RtlStateStream count;
        RtlStateStreamInitMemory(&count, nullptr, 0, true);
        // Measures the cartridge piece alone, because its length depends on the loaded cartridge
        // and is not a fixed constant.
        cart_saveload(g_snes->cart, &count);
        return count.position;
    }

    // Changes something in every piece of the section.
    void perturb(uint8_t seed) {
        // Each field is offset by the seed, so two seeds give two machines that differ in every
        // piece.
        Snes *snes = g_snes;
        snes->cpu->a = (uint16_t)(0x1100 + seed);
        snes->cpu->e = 1;
        snes->apu->ram[0x1234] = seed;
        snes->apu->dsp->regs[0x0C] = seed;
        snes->apu->spc->a = seed;
        snes->dma->channel[3].size = (uint16_t)(0x200 + seed);
        snes->dma->dmaTimer = 40u + seed;
        g_ppu->vram[0x100] = (uint16_t)(0x7000 + seed);
        g_sram[5] = seed;
        snes->hPos = (uint16_t)(100 + seed);
        snes->irqCount = 7u + seed;
        snes->multiplyA = seed;
        snes->ram[0x1FFFF] = seed;
        snes->ramAdr = 0x10000u + seed;
        snes->joyLatch2 = (uint16_t)(0x0800 + seed);
        joypad_set_pad(5, (uint16_t)(0x300 + seed));
        // An odd seed sets the NMI flag to 0x80 and an even seed clears it, so seed 1 gives 0x80.
        snes->nmiFlag = seed & 1 ? 0x80 : 0;
    }

  private:
    GuestMachine machine_;
};

TEST_F(SnesSaveloadTest, SectionHasTheDocumentedSizeAndClearsE) {
    g_snes->cpu->e = 1;
    Bytes bytes = save();
    // The tail after the cartridge is the 96-byte console block, 131072 bytes from WRAM onward, 4
    // bytes, the 7 serial joypad bytes, the 58-byte joypad block and the 1-byte NMI flag.
    EXPECT_EQ(bytes.size(), kCartAt + cart_bytes() + 96 + 131072 + 4 + 7 + 58 + 1);
    EXPECT_EQ(g_snes->cpu->e, 0) << "a save clears E";
    EXPECT_EQ(memcmp(&bytes[kDmaAt + kDmaBytes], "PPU0", 4), 0);
}

TEST_F(SnesSaveloadTest, EveryPieceRoundTripsByteForByte) {
    perturb(1);
    Bytes first = save();
    perturb(2);
    Bytes second = save();
    ASSERT_EQ(first.size(), second.size());
    // Every piece differs somewhere between the two machines.
    size_t pieces[] = {
        0, kCpuBytes, kDmaAt, kDmaAt + kDmaBytes, kCartAt, kCartAt + cart_bytes(), first.size()};
    // Six pieces are checked: CPU, APU, DMA, PPU, cartridge and everything after it. Each must
    // differ somewhere.
    for (size_t i = 0; i + 1 < sizeof(pieces) / sizeof(pieces[0]); i++)
        EXPECT_NE(memcmp(&first[pieces[i]], &second[pieces[i]], pieces[i + 1] - pieces[i]), 0)
            << "piece starting at " << pieces[i];
    // Setting E beforehand shows that the clear comes from the load, not from the earlier save.
    g_snes->cpu->e = 1;
    load(first, 10);
    EXPECT_EQ(g_snes->cpu->e, 0) << "a load clears E";
    EXPECT_EQ(save(), first);
    EXPECT_EQ(g_snes->nmiFlag, 0x80);
}

TEST_F(SnesSaveloadTest, OlderVersionsLoadWithTheFieldsTheyHad) {
    perturb(1);
    Bytes v10 = save();
    perturb(2);
    // Values come from seed 1, so after the load joyLatch2 is 0x0801 and pad 5 is 0x301,
    // overwriting seed 2's values.
    Bytes v9(v10.begin(), v10.end() - 1); // no NMI flag
    load(v9, 9);
    EXPECT_EQ(g_snes->nmiFlag, 0) << "a version 9 load clears the NMI flag";
    EXPECT_EQ(g_snes->joyLatch2, 0x0801);
    EXPECT_EQ(joypad_get_pad(5), 0x301);

    perturb(2);
    // The joypad block is absent, so pad 5 keeps seed 2's 0x302 while joyLatch2 still comes from
    // the stream.
    Bytes v7(v9.begin(), v9.end() - 58); // no joypad block
    load(v7, 7);
    EXPECT_EQ(g_snes->joyLatch2, 0x0801);
    EXPECT_EQ(joypad_get_pad(5), 0x302) << "the joypad block stays as it was";

    perturb(2);
    // Dropping the 7 serial bytes leaves the version 6 section; the loader zeroes those fields
    // instead of keeping seed 2's.
    Bytes v6(v7.begin(), v7.end() - 7); // no serial joypad fields
    load(v6, 6);
    EXPECT_EQ(g_snes->joyLatch2, 0) << "the serial fields are cleared";
    EXPECT_EQ(joypad_get_pad(5), 0x302);
    EXPECT_EQ(g_snes->hPos, 101) << "the console block is read from version 6";
    EXPECT_EQ(g_snes->ram[0x1FFFF], 1);
}

// Version 7 with the 216-byte DMA piece: the console block is 40 bytes after
// the cartridge.
TEST_F(SnesSaveloadTest, OldLayoutReadsTheShortDmaAndConsoleBlocks) {
    perturb(1);
    Bytes v10 = save();
    size_t cart = cart_bytes();
    size_t console_at = kCartAt + cart;
    Bytes old(v10.begin(), v10.begin() + kDmaAt);
    // The old DMA piece keeps only the first 208 channel bytes of the current 222-byte piece,
    // followed by an 8-byte tail.
    old.insert(old.end(), v10.begin() + kDmaAt, v10.begin() + kDmaAt + 208); // channels
    // Two 4-byte little-endian words: 0x2C + 0x01 * 256 = 300 for the timer, then 7 for busy.
    uint8_t dma_tail[8] = {0x2C, 0x01, 0, 0, 7, 0, 0, 0}; // timer 300, busy (7 means 1)
    old.insert(old.end(), dma_tail, dma_tail + 8);
    old.insert(old.end(), v10.begin() + kDmaAt + kDmaBytes, v10.begin() + console_at);
    Bytes block(v10.begin() + console_at, v10.begin() + console_at + 26); // hPos ... irqFlag
    // Old console block fields after the first 26 bytes, little-endian: inVblank 1 and autoJoyRead
    // 1, autoJoyTimer 0x1234, two 9s, multiplyResult 0x5678, divideA 0x9ABC, divideResult 0xDEF0,
    // and two zero bytes.
    uint8_t rest[14] = {1, 1, 0x34, 0x12, 9, 9, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE, 0, 0};
    block.insert(block.end(), rest, rest + 14);
    old.insert(old.end(), block.begin(), block.end());
    // Skips the current 96-byte console block and drops the joypad block and NMI flag, which the
    // old layout lacks.
    old.insert(old.end(), v10.begin() + console_at + 96, v10.end() - 58 - 1); // wram ... serial

    perturb(2);
    // Non-zero presets, so reading 0 afterwards shows the load cleared them.
    g_snes->dma->hdmaInitRequested = 0x0F;
    g_snes->ppuLatch = 5;
    load(old, 7);
    EXPECT_EQ(g_snes->dma->dmaTimer, 300u);
    EXPECT_EQ(g_snes->dma->dmaBusy, 1);
    EXPECT_EQ(g_snes->dma->hdmaInitRequested, 0);
    EXPECT_EQ(g_snes->dma->channel[3].size, 0x201);
    EXPECT_EQ(g_snes->hPos, 101);
    EXPECT_EQ(g_snes->inVblank, 1);
    EXPECT_EQ(g_snes->autoJoyRead, 1);
    EXPECT_EQ(g_snes->autoJoyTimer, 0x1234);
    EXPECT_EQ(g_snes->multiplyResult, 0x5678);
    EXPECT_EQ(g_snes->divideA, 0x9ABC);
    EXPECT_EQ(g_snes->divideResult, 0xDEF0);
    EXPECT_EQ(g_snes->irqCount, 0u) << "fields the old block lacks become 0";
    EXPECT_EQ(g_snes->multiplyA, 0);
    EXPECT_EQ(g_snes->ppuLatch, 0);
    EXPECT_EQ(g_ppu->vram[0x100], 0x7001);
    EXPECT_EQ(g_snes->ram[0x1FFFF], 1);
    EXPECT_EQ(g_snes->joyLatch2, 0x0801);
}

TEST_F(SnesSaveloadTest, JoypadBlobIsTheStreamedBlock) {
    joypad_set_pad(2, 0x0ABC);
    Bytes section = save();
    int size = 0;
    const uint8_t *blob = joypad_state_blob(&size);
    ASSERT_EQ(size, 58);
    // The blob sits just before the final NMI byte.
    EXPECT_EQ(memcmp(blob, &section[section.size() - 1 - 58], 58), 0);
    // Pad 2's value reads back little-endian from blob bytes 4 and 5.
    EXPECT_EQ(blob[4] | blob[5] << 8, 0x0ABC);
}

} // namespace

// The PPU record: register ports and latches, lifecycle, the "PPU0" save
// section and the rollback residue.
#include "console/ppu.h"

#include "console/ppu_raster.h"
#include "console/ppu_render.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/state_stream.h"
#include "support/ppu_console.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// The layer-mask switch is read on the first PpuBeginDrawing of the process,
// so it is set before any test runs.
const bool kLayerMaskSet = setenv("QUARNEL_LAYER_MASK", "0x10F", 1) == 0;

// These tests drive the PPU through its CPU-facing ports and then inspect the Ppu record directly.
// The helpers w, w16 and r pass only the low byte of each $21xx register to ppu_write and
// ppu_read. The inherited ppu and snes give each test a console to work on. The tests cover VRAM,
// OAM and CGRAM port addressing, the scroll, Mode 7 and multiply latches, the beam counters and
// status bits, and the raw register-file layout. They also cover what init and reset keep, the
// byte layout of the "PPU0" save section and the rollback residue. Several tests call ppu_reset
// between cases, because the latches carry state from one write to the next.
class PpuTest : public PpuConsoleTest {
  protected:
    // The log hook is installed without a Ppu argument, so it outlives a test; clearing it here
    // keeps record_hook from appending to g_hook_calls in later tests, even when a test fails
    // before clearing it.
    void TearDown() override {
        ppu_set_vram_write_log_hook(nullptr);
        PpuConsoleTest::TearDown();
    }
    void w(uint8_t reg, uint8_t value) { ppu_write(ppu, reg, value); }
    // Writes the low byte and then the high byte, the order the latched double-write registers
    // (scroll, Mode 7, CGRAM) expect.
    void w16(uint8_t reg, uint16_t value) {
        w(reg, value & 0xFF);
        w(reg, value >> 8);
    }
    uint8_t r(uint8_t reg) { return ppu_read(ppu, reg); }
    // Writes $2116 then $2117; the second write also refills the VRAM read latch, as the remap
    // test relies on.
    void set_vram_address(uint16_t address) {
        w(0x16, address & 0xFF);
        w(0x17, address >> 8);
    }
};

// --- VRAM port -------------------------------------------------------------

struct VmainCase {
    uint8_t vmain;
    // The five cases show VMAIN bits 0-1 choosing a step of 1, 32, 128 or 128, and bit 7 choosing
    // whether $2119 or $2118 advances the address.
    uint16_t after_low;  // VRAM address after $2118
    uint16_t after_high; // after $2119
    uint16_t word_0;     // VRAM word $1000 afterwards
    uint16_t word_next;  // the word at after_low
};

TEST_F(PpuTest, VramAddressAdvancesAfterTheByteVmainNames) {
    // Case $00 traced: $2118 advances $1000 to $1001, so $BB lands in the high half of $1001
    // ($BB00) while $1000 keeps only $00AA, and $2119 leaves the address at $1001.
    const VmainCase cases[] = {
        {0x80, 0x1000, 0x1001, 0xBBAA, 0xBBAA}, {0x00, 0x1001, 0x1001, 0x00AA, 0xBB00},
        {0x01, 0x1020, 0x1020, 0x00AA, 0xBB00}, {0x82, 0x1000, 0x1080, 0xBBAA, 0xBBAA},
        {0x83, 0x1000, 0x1080, 0xBBAA, 0xBBAA},
    };
    for (const VmainCase &c : cases) {
        SCOPED_TRACE(c.vmain);
        // Cleared per case so that word_0 and word_next see only this case's two bytes.
        memset(ppu->vram, 0, sizeof(ppu->vram));
        w(0x15, c.vmain);
        set_vram_address(0x1000);
        w(0x18, 0xAA);
        EXPECT_EQ(ppu->vram_address, c.after_low);
        w(0x19, 0xBB);
        EXPECT_EQ(ppu->vram_address, c.after_high);
        EXPECT_EQ(ppu->vram[0x1000], c.word_0);
        EXPECT_EQ(ppu->vram[c.after_low], c.word_next);
    }
}

// mode is VMAIN bits 2-3, address the programmed word address, and word the VRAM index the write
// actually lands on.
struct RemapCase {
    uint8_t mode;
    uint16_t address;
    uint16_t word;
};

TEST_F(PpuTest, RemapModesTranslateTheWordAddressForWritesAndReads) {
    // Modes 1, 2 and 3 rotate the low 8, 9 or 10 address bits left by 3, moving the top three of
    // those bits to the bottom. Example: mode 1, $12E3 has low byte $E3, whose bits 5-7 are 7 and
    // bits 0-4 are 3, giving 3<<3|7 = $1F and so $121F. Bit 15 is dropped, so $8005 lands on
    // $0005.
    const RemapCase cases[] = {
        {0, 0x0001, 0x0001}, {1, 0x0001, 0x0008}, {1, 0x0020, 0x0001}, {1, 0x12E3, 0x121F},
        {2, 0x0001, 0x0008}, {2, 0x0040, 0x0001}, {3, 0x0001, 0x0008}, {3, 0x0080, 0x0001},
        {0, 0x8005, 0x0005}, {1, 0xFFFF, 0x7FFF}, {3, 0xC3FF, 0x43FF},
    };
    for (const RemapCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " address " << c.address);
        memset(ppu->vram, 0, sizeof(ppu->vram));
        // Bit 7 makes only the $2119 write advance; the mode sits in bits 2-3.
        w(0x15, 0x80 | c.mode << 2);
        set_vram_address(c.address);
        w(0x18, 0x34);
        w(0x19, 0x12);
        EXPECT_EQ(ppu->vram[c.word], 0x1234);
        // The stored address keeps the unremapped value, so $FFFF wraps to $0000 through the
        // uint16_t cast.
        EXPECT_EQ(ppu->vram_address, uint16_t(c.address + 1)); // the stored address advances

        set_vram_address(c.address); // refills the read latch from the remapped word
        EXPECT_EQ(r(0x39), 0x34);
        EXPECT_EQ(r(0x3A), 0x12);
    }
}

// A read returns a byte of the prefetched word. The read that advances first refills the latch
// from the current address and then steps it. So after $2116/$2117 load $1234, the first $213A
// read refills from $10 again and the next pair repeats $1234.
TEST_F(PpuTest, VramReadsReturnTheLatchAndRefillItBeforeAdvancing) {
    ppu->vram[0x10] = 0x1234;
    ppu->vram[0x11] = 0x5678;
    w(0x15, 0x80);
    set_vram_address(0x10);
    EXPECT_EQ(r(0x39), 0x34);
    EXPECT_EQ(ppu->vram_address, 0x10); // the low byte does not advance with VMAIN bit 7
    EXPECT_EQ(r(0x3A), 0x12);
    EXPECT_EQ(ppu->vram_address, 0x11);
    // The refill read the old address, so the next pair repeats the word.
    EXPECT_EQ(r(0x39), 0x34);
    EXPECT_EQ(r(0x3A), 0x12);
    EXPECT_EQ(r(0x39), 0x78);
    EXPECT_EQ(r(0x3A), 0x56);

    // With bit 7 clear the roles swap: $2139 advances and $213A only returns the latch.
    w(0x15, 0x00);
    set_vram_address(0x11);
    EXPECT_EQ(r(0x3A), 0x56);
    EXPECT_EQ(ppu->vram_address, 0x11);
    EXPECT_EQ(r(0x39), 0x78);
    EXPECT_EQ(ppu->vram_address, 0x12);
}

// Snapshot of one hook call: word_seen and address_seen record the VRAM word and stored address as
// the hook saw them, to prove the store comes before the notification and the advance comes after.
struct HookCall {
    uint32_t byte_address;
    uint8_t value;
    uint16_t word_seen;
    uint16_t address_seen;
};
std::vector<HookCall> g_hook_calls;

// byte_address is twice the remapped word index, plus 1 for the high byte, so halving it finds the
// word that was just written.
void record_hook(uint32_t byte_address, uint8_t value, uint8_t value_again, Ppu *ppu) {
    EXPECT_EQ(value, value_again);
    g_hook_calls.push_back({byte_address, value, ppu->vram[byte_address / 2], ppu->vram_address});
}

// $C123 drops bit 15 to word $4123, whose low byte is at byte address $8246. word_seen of $0011
// shows the byte was stored before the hook ran.
TEST_F(PpuTest, VramWriteStoresAndNotifiesBeforeTheAddressAdvances) {
    g_hook_calls.clear();
    ppu_set_vram_write_log_hook(record_hook);
    w(0x15, 0x80);
    set_vram_address(0xC123); // beyond VRAM: word $4123
    w(0x18, 0x11);
    w(0x19, 0x22);
    ASSERT_EQ(g_hook_calls.size(), 2u);
    EXPECT_EQ(g_hook_calls[0].byte_address, 0x8246u);
    EXPECT_EQ(g_hook_calls[0].word_seen, 0x0011);
    EXPECT_EQ(g_hook_calls[0].address_seen, 0xC123);
    EXPECT_EQ(g_hook_calls[1].byte_address, 0x8247u);
    EXPECT_EQ(g_hook_calls[1].value, 0x22);
    EXPECT_EQ(g_hook_calls[1].word_seen, 0x2211);
    EXPECT_EQ(g_hook_calls[1].address_seen, 0xC123); // not yet advanced
    EXPECT_EQ(ppu->vram_address, 0xC124);

    // Once the hook is cleared, further writes do not notify, so the count stays at 2.
    ppu_set_vram_write_log_hook(nullptr);
    w(0x18, 0x33);
    EXPECT_EQ(g_hook_calls.size(), 2u);
}

// --- OAM port ----------------------------------------------------------------

TEST_F(PpuTest, OamWalkFillsLowTableThenHighTableAndItsMirrors) {
    // Writing $2102 and $2103 with 0 starts the walk at low-table word 0.
    w(0x02, 0);
    w(0x03, 0);
    // Each pair of $2104 bytes forms one word, first byte low. After 512 bytes the 256 words are
    // full, and the port moves to the high table at address 0.
    for (int i = 0; i < 512; i++) w(0x04, uint8_t(i * 7));
    EXPECT_TRUE(ppu->oam_port.in_high);
    EXPECT_EQ(ppu->oam_port.address, 0);
    for (int n = 0; n < 256; n++) {
        ASSERT_EQ(ppu->oam[n], uint16_t(uint8_t((2 * n + 1) * 7) << 8 | uint8_t(2 * n * 7)));
    }

    for (int i = 0; i < 32; i++) w(0x04, uint8_t(0x80 + i));
    for (int i = 0; i < 32; i++) ASSERT_EQ(ppu->high_oam[i], 0x80 + i);
    EXPECT_TRUE(ppu->oam_port.in_high);
    // 32 high-table bytes advance the address by 16, so the address counts byte pairs there as
    // well.
    EXPECT_EQ(ppu->oam_port.address, 16);

    // Addresses 16-255 mirror the 32-byte table; the last 16 land on it again.
    for (int i = 0; i < 480; i++) w(0x04, uint8_t(i));
    EXPECT_FALSE(ppu->oam_port.in_high);
    EXPECT_EQ(ppu->oam_port.address, 0);
    // Of the 480 mirrored bytes, values 448 to 479 are the last to reach each of the 32 bytes, so
    // they are what remains.
    for (int i = 0; i < 32; i++) ASSERT_EQ(ppu->high_oam[i], uint8_t(448 + i));

    // After the walk wraps, the next pair lands on word 0 again.
    w(0x04, 0x01);
    w(0x04, 0x02);
    EXPECT_EQ(ppu->oam[0], 0x0201);
}

TEST_F(PpuTest, OamReadsWalkTheSameWay) {
    // Word n holds 255-n in its low byte and n in its high byte, so the two reads of each word
    // return 255-n first and then n.
    for (int n = 0; n < 256; n++) ppu->oam[n] = uint16_t(n << 8 | (255 - n));
    for (int i = 0; i < 32; i++) ppu->high_oam[i] = uint8_t(0xC0 + i);
    w(0x02, 0);
    w(0x03, 0);
    for (int n = 0; n < 256; n++) {
        ASSERT_EQ(r(0x38), 255 - n);
        ASSERT_EQ(r(0x38), n);
    }
    EXPECT_TRUE(ppu->oam_port.in_high);
    // The 512 high-table reads cover addresses 0 to 255 of the high region, cycling through the 32
    // bytes 16 times before the port returns to the low table.
    for (int i = 0; i < 512; i++) ASSERT_EQ(r(0x38), 0xC0 + i % 32);
    EXPECT_FALSE(ppu->oam_port.in_high);
    EXPECT_EQ(ppu->oam_port.address, 0);
}

TEST_F(PpuTest, OamAddressWritesAndVblankReloadThePort) {
    w(0x04, 0x55); // leaves the toggle set
    // Writing $2103 zeroes the address here, takes bit 0 as the high-table choice and clears the
    // byte toggle.
    w(0x03, 0x81);
    EXPECT_EQ(ppu->oam_port.address, 0);
    EXPECT_TRUE(ppu->oam_port.in_high);
    EXPECT_FALSE(ppu->oam_port.second);
    w(0x02, 0x09);
    EXPECT_EQ(ppu->oam_port.address, 9);
    EXPECT_TRUE(ppu->oam_port.in_high);

    // The initializer order is address, in_high, second, buffer, as the residue test also shows.
    ppu->oam_port = {0x30, false, true, 0x12};
    w(0x00, 0x80); // forced blank: the port is left alone
    // INIDISP bit 7 (forced blank) stops the vblank reload, so the planted address survives.
    ppu_handleVblank(ppu);
    EXPECT_EQ(ppu->oam_port.address, 0x30);
    w(0x00, 0x0F);
    // Without forced blank, vblank restores the address 9 and table choice last written through
    // $2102/$2103 and clears the toggle.
    ppu_handleVblank(ppu);
    EXPECT_EQ(ppu->oam_port.address, 9);
    EXPECT_TRUE(ppu->oam_port.in_high);
    EXPECT_FALSE(ppu->oam_port.second);
}

// --- Scroll and Mode 7 -------------------------------------------------------

struct ScrollCase {
    const char *name;
    // Up to three (register, value) pairs applied in order; each case starts from ppu_reset so no
    // latch leaks in.
    uint8_t writes[3][2]; // register, value; register 0 ends the list
    bool horizontal;
    int layer;
    uint16_t scroll;
};

TEST_F(PpuTest, ScrollRegistersCombineTheirLatches) {
    // Horizontal scroll is value<<8 | (shared previous byte & ~7) | (own latch & 7). For "keeps
    // low bits": $07 sets the horizontal latch, $F8 becomes the shared byte, and $02 gives $200 |
    // $F8 | 7 = $2FF. Vertical scroll is value<<8 | previous byte. Both keep 10 bits, so $1234
    // becomes $234.
    const ScrollCase cases[] = {
        {"BG2HOFS $12 $01", {{0x0F, 0x12}, {0x0F, 0x01}}, true, 1, 0x112},
        {"BG3VOFS $FF $03", {{0x11 + 1, 0xFF}, {0x12, 0x03}}, false, 2, 0x3FF},
        {"vertical latch feeds horizontal", {{0x14, 0xA5}, {0x13, 0x01}}, true, 3, 0x1A0},
        {"horizontal latch keeps low bits",
         {{0x13, 0x07}, {0x14, 0xF8}, {0x13, 0x02}},
         true,
         3,
         0x2FF},
        {"BG1HOFS", {{0x0D, 0x34}, {0x0D, 0x12}}, true, 0, 0x234},
    };
    for (const ScrollCase &c : cases) {
        SCOPED_TRACE(c.name);
        ppu_reset(ppu);
        for (const auto &wr : c.writes) {
            if (wr[0]) w(wr[0], wr[1]);
        }
        uint16_t got = c.horizontal ? ppu->regs.hscroll[c.layer] : ppu->regs.vscroll[c.layer];
        EXPECT_EQ(got, c.scroll);
    }
}

// The Mode 7 copies keep 13 bits: $F234 becomes $1234, M7X $FFFF becomes $1FFF and M7Y $2345
// becomes $0345. Meanwhile vscroll[0] keeps its own 10 bits ($278).
TEST_F(PpuTest, Bg1OffsetsAlsoSetTheMode7Offsets) {
    w(0x0D, 0x34);
    w(0x0D, 0xF2);
    EXPECT_EQ(ppu->regs.m7matrix[kPpuM7Hofs], 0x1234);
    w(0x0E, 0x78);
    w(0x0E, 0x16);
    EXPECT_EQ(ppu->regs.m7matrix[kPpuM7Vofs], 0x1678);
    EXPECT_EQ(ppu->regs.vscroll[0], 0x278);
    // The Mode 7 latch is shared: M7A takes BG1VOFS's last byte as its low half.
    w(0x1B, 0x80);
    EXPECT_EQ(uint16_t(ppu->regs.m7matrix[kPpuM7A]), 0x8016);
    w16(0x1F, 0xFFFF);
    EXPECT_EQ(ppu->regs.m7matrix[kPpuM7X], 0x1FFF);
    w16(0x20, 0x2345);
    EXPECT_EQ(ppu->regs.m7matrix[kPpuM7Y], 0x0345);
}

struct ProductCase {
    // a is M7A as a signed 16-bit value, b_high is M7B's high byte as a signed 8-bit value, and
    // product is their two's-complement product in 24 bits.
    uint16_t a;
    uint8_t b_high;
    uint32_t product; // 24 bits
};

TEST_F(PpuTest, MultiplyPortsGiveM7aTimesTheHighByteOfM7b) {
    // Example: $FFFF is -1 and $7F is 127, so the product is -127, which is $FFFF81 in 24 bits.
    // $8000 times $80 is -32768 times -128, which is $400000.
    const ProductCase cases[] = {
        {0x0100, 0x02, 0x000200}, {0xFFFF, 0x7F, 0xFFFF81}, {0x8000, 0x80, 0x400000},
        {0x1234, 0xFF, 0xFFEDCC}, {0x7FFF, 0x7F, 0x3F7F81}, {0x1234, 0x00, 0x000000},
    };
    for (const ProductCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " x " << int(c.b_high));
        // M7A goes through the same two-write latch as the other Mode 7 registers.
        w16(0x1B, c.a);
        w(0x1C, 0x5A); // the low byte of M7B plays no part
        w(0x1C, c.b_high);
        EXPECT_EQ(r(0x34), c.product & 0xFF);
        EXPECT_EQ(r(0x35), (c.product >> 8) & 0xFF);
        EXPECT_EQ(r(0x36), (c.product >> 16) & 0xFF);
    }
}

// --- Counters and status ---------------------------------------------------

TEST_F(PpuTest, CounterLatchTakesTheBeamPosition) {
    // The H counter latched by reading $2137 is hPos divided by 4: 800 gives 200 and 1363 gives
    // 340. Each counter register returns the low byte on the first read and the high bit on the
    // second.
    snes.vPos = 100;
    snes.hPos = 800;
    EXPECT_EQ(r(0x37), 0);
    EXPECT_EQ(r(0x3C), 200);
    EXPECT_EQ(r(0x3C), 0);
    EXPECT_EQ(r(0x3D), 100);
    EXPECT_EQ(r(0x3D), 0);
    // $213F bit 6 reports a pending latch.
    EXPECT_EQ(r(0x3F) & 0x40, 0x40);
    EXPECT_EQ(r(0x3F) & 0x40, 0); // the status read cleared it

    snes.vPos = 261;
    snes.hPos = 1363;
    r(0x37);
    EXPECT_EQ(r(0x3C), 340 & 0xFF);
    r(0x3F); // clears the read toggles
    // The read at $213F reset the toggle, so the low byte of 340 ($54) comes back before the high
    // bit.
    EXPECT_EQ(r(0x3C), 340 & 0xFF);
    EXPECT_EQ(r(0x3C), 1);
    EXPECT_EQ(r(0x3D), 261 & 0xFF);
    EXPECT_EQ(r(0x3D), 1);
}

TEST_F(PpuTest, StatusRegistersReportFlagsAndField) {
    // $213E carries fixed low bits $01, with range_over in bit 6 and time_over in bit 7. $213F
    // carries $03, with the interlace field in bit 7.
    EXPECT_EQ(r(0x3E), 0x01);
    ppu->range_over = true;
    EXPECT_EQ(r(0x3E), 0x41);
    ppu->time_over = true;
    EXPECT_EQ(r(0x3E), 0xC1);
    EXPECT_EQ(r(0x3F), 0x03);
    ppu_runLine(ppu, 0); // field start toggles the interlace field, clears the flags
    EXPECT_EQ(r(0x3F), 0x83);
    EXPECT_EQ(r(0x3E), 0x01);
    ppu_runLine(ppu, 0);
    EXPECT_EQ(r(0x3F), 0x03);
    // These write-only registers read back as 0.
    for (uint8_t reg : {0x00, 0x04, 0x18, 0x21, 0x33}) EXPECT_EQ(r(reg), 0) << int(reg);
}

// --- CGRAM and fixed colour ----------------------------------------------------

TEST_F(PpuTest, CgramKeepsBit15AndReadsMaskIt) {
    // $2122 latches its first byte and stores the whole 16-bit word on the second, bit 15
    // included. A $213B read pair masks the high byte to 7 bits and advances the address by one.
    w(0x21, 5);
    w(0x22, 0xFF);
    EXPECT_EQ(ppu->cgram[5], 0); // the first byte waits in the latch
    w(0x22, 0xFF);
    EXPECT_EQ(ppu->cgram[5], 0xFFFF);
    w(0x21, 5);
    EXPECT_EQ(r(0x3B), 0xFF);
    EXPECT_EQ(r(0x3B), 0x7F);
    EXPECT_EQ(ppu->cgram_address, 6);

    // Address 255 wraps to 0 after a complete pair.
    w(0x21, 255);
    w16(0x22, 0x1234);
    w16(0x22, 0x5678);
    EXPECT_EQ(ppu->cgram[255], 0x1234);
    EXPECT_EQ(ppu->cgram[0], 0x5678);
}

TEST_F(PpuTest, ColdataSetsTheNamedComponents) {
    // COLDATA bits 5, 6 and 7 select red, green and blue, and bits 0-4 give the intensity written
    // into each selected field. $83 puts 3 into blue ($0C00). $40 zeroes green in $7FFF, giving
    // $7C1F. Bit 15 is kept, and $1F with no component bits changes nothing.
    const struct {
        uint16_t before;
        uint8_t value;
        uint16_t after;
    } cases[] = {
        {0x0000, 0xFF, 0x7FFF}, {0x0000, 0x83, 0x0C00}, {0x7FFF, 0x40, 0x7C1F},
        {0x8000, 0x25, 0x8005}, {0x1234, 0x1F, 0x1234},
    };
    for (const auto &c : cases) {
        ppu->regs.fixed_color = c.before;
        w(0x32, c.value);
        EXPECT_EQ(ppu->regs.fixed_color, c.after) << int(c.value);
    }
}

// --- Register file ---------------------------------------------------------

TEST_F(PpuTest, PlainRegistersLandInTheirRegisterFileByte) {
    // Each case resets, writes $A5 and requires exactly that one byte of the raw register file to
    // change, which pins the layout. Note that $2131 sits at 62 before $2130 at 63, and $2126
    // skips offset 51.
    const struct {
        uint8_t reg;
        int offset;
    } cases[] = {
        {0x00, 0},  {0x01, 1},  {0x05, 4},  {0x06, 5},  {0x07, 6},  {0x08, 7},  {0x09, 8},
        {0x0A, 9},  {0x0B, 10}, {0x0C, 11}, {0x1A, 12}, {0x33, 13}, {0x23, 48}, {0x24, 49},
        {0x25, 50}, {0x26, 52}, {0x27, 53}, {0x28, 54}, {0x29, 55}, {0x2A, 56}, {0x2B, 57},
        {0x2C, 58}, {0x2D, 59}, {0x2E, 60}, {0x2F, 61}, {0x31, 62}, {0x30, 63},
    };
    for (const auto &c : cases) {
        ppu_reset(ppu);
        w(c.reg, 0xA5);
        uint8_t bytes[kPpuRegisterFileBytes];
        memcpy(bytes, &ppu->regs, sizeof(bytes));
        for (int i = 0; i < kPpuRegisterFileBytes; i++) {
            ASSERT_EQ(bytes[i], i == c.offset ? 0xA5 : 0) << "register " << int(c.reg);
        }
    }
}

TEST_F(PpuTest, MosaicRestartsTheMosaicAndHighRegistersChangeNothing) {
    ppu->mosaic_start_line = 7;
    w(0x06, 0x31);
    EXPECT_EQ(ppu->mosaic_start_line, 0);

    // A second Ppu holds a byte snapshot, so that writes to $2134-$21FF can be shown to leave the
    // whole record identical.
    Ppu *before = ppu_init();
    memcpy(before, ppu, sizeof(Ppu));
    for (int reg = 0x34; reg <= 0xFF; reg++) w(uint8_t(reg), 0xFF);
    EXPECT_EQ(memcmp(before, ppu, sizeof(Ppu)), 0);
    ppu_free(before);
}

// --- Lifecycle ---------------------------------------------------------------

TEST_F(PpuTest, InitStartsZeroedWithSpriteHistoryOn) {
    Ppu *fresh = ppu_init();
    EXPECT_EQ(fresh->oam_history_on, 1);
    EXPECT_EQ(fresh->history_line, -1);
    // ppu_init leaves the step at 0; ppu_reset sets it to 1, as the next test checks.
    EXPECT_EQ(fresh->vram_increment, 0);
    EXPECT_EQ(fresh->render_target, nullptr);
    ppu_free(fresh);
}

TEST_F(PpuTest, ResetKeepsTheHostBindingsOnly) {
    uint32_t frame[4];
    uint32_t overlay[4];
    uint32_t hd[4];
    PpuBeginDrawing(ppu, frame, 1024, kPpuRenderNewRenderer | kPpuRenderNoSpriteLimits);
    // The initializer fills pixels, pitch, width, height and scale, in the order checked below.
    ppu->mode7_hd = {hd, 4096, 512, 224, 2};
    ppu->overlay_pitch[3] = 2048;
    ppu->overlay_pixels[3] = overlay;
    ppu->extra_per_side = 64;
    ppu->extra_left = 64;
    ppu->overlay_captures[4] = {-10, 10, 0, 20, 1, 0, 128, 0};
    ppu->line_enhancer_context = 99;
    ppu->oam_history_on = 0;
    ppu->history_line = 12;
    w(0x2C, 0x1F);
    w(0x15, 0x80);
    ppu->vram[77] = 0x7777;

    ppu_reset(ppu);
    // The host bindings survive reset: the render target, pitch, flags, Mode 7 HD buffer and
    // overlay buffers.
    EXPECT_EQ(ppu->render_target, frame);
    EXPECT_EQ(ppu->render_pitch, 1024u);
    EXPECT_EQ(ppu->render_flags, kPpuRenderNewRenderer | kPpuRenderNoSpriteLimits);
    EXPECT_EQ(ppu->mode7_hd.pixels, hd);
    EXPECT_EQ(ppu->mode7_hd.pitch, 4096u);
    EXPECT_EQ(ppu->mode7_hd.width, 512u);
    EXPECT_EQ(ppu->mode7_hd.height, 224u);
    EXPECT_EQ(ppu->mode7_hd.scale, 2u);
    EXPECT_EQ(ppu->overlay_pitch[3], 2048u);
    EXPECT_EQ(ppu->overlay_pixels[3], overlay);

    // Widescreen extents, overlay captures, the enhancer context, registers and VRAM are cleared,
    // and the increment and sprite-history fields return to their init values.
    EXPECT_EQ(ppu->extra_per_side, 0);
    EXPECT_EQ(ppu->extra_left, 0);
    EXPECT_EQ(ppu->overlay_captures[4].x1, 0);
    EXPECT_EQ(ppu->line_enhancer_context, 0u);
    EXPECT_EQ(ppu->regs.tm, 0);
    EXPECT_FALSE(ppu->vram_increment_on_high);
    EXPECT_EQ(ppu->vram[77], 0);
    EXPECT_EQ(ppu->vram_increment, 1);
    EXPECT_EQ(ppu->oam_history_on, 1);
    EXPECT_EQ(ppu->history_line, -1);
}

TEST_F(PpuTest, BeginDrawingReadsTheLayerMaskSwitchOnce) {
    // The switch is read once per process, so the value set at static initialization is the one
    // used, whichever test draws first.
    ASSERT_TRUE(kLayerMaskSet);
    uint32_t frame[4];
    PpuBeginDrawing(ppu, frame, 3200, 1);
    // "0x10F" is read as hex and only its low byte $0F is kept.
    EXPECT_EQ(g_snes_ppu_dbg_layer_mask, 0x0Fu); // low byte only
    setenv("QUARNEL_LAYER_MASK", "3", 1);
    // A changed environment variable is ignored, while pitch and flags are still replaced on every
    // call.
    PpuBeginDrawing(ppu, frame, 3200, 1);
    EXPECT_EQ(g_snes_ppu_dbg_layer_mask, 0x0Fu);
    EXPECT_EQ(ppu->render_pitch, 3200u);
    EXPECT_EQ(ppu->render_flags, 1u);
}

TEST_F(PpuTest, FrameCallsLatchOverscanAndInterlace) {
    // SETINI bit 2 is returned by ppu_checkOverscan and bit 0 by ppu_handleVblank, and each call
    // stores its bit in the matching latched field.
    w(0x33, 0x04);
    EXPECT_EQ(ppu_checkOverscan(ppu), 1);
    EXPECT_EQ(ppu_handleVblank(ppu), 0);
    w(0x33, 0x01);
    EXPECT_EQ(ppu_checkOverscan(ppu), 0);
    EXPECT_EQ(ppu_handleVblank(ppu), 1);
    EXPECT_EQ(ppu->interlace_latched, 1);
    EXPECT_EQ(ppu->overscan_latched, 0);
}

TEST_F(PpuTest, LatchBypassDefaultsToOff) {
    EXPECT_EQ(g_ppu_scanout_latch_bypass, 0);
}

// --- Save section --------------------------------------------------------------

void fill_memories(Ppu *ppu, uint32_t seed) {
    // Every element depends on the seed, so seeds 1 and 9 differ by 8 in every word and byte, and
    // a successful load must overwrite each one.
    for (int i = 0; i < kPpuVramWords; i++) ppu->vram[i] = uint16_t(i * 31 + seed);
    for (int i = 0; i < kPpuCgramWords; i++) ppu->cgram[i] = uint16_t(i * 131 + seed);
    for (int i = 0; i < kPpuOamWords; i++) ppu->oam[i] = uint16_t(i * 17 + seed);
    for (int i = 0; i < kPpuHighOamBytes; i++) ppu->high_oam[i] = uint8_t(i * 3 + seed);
    uint8_t regs[kPpuRegisterFileBytes];
    for (int i = 0; i < kPpuRegisterFileBytes; i++) regs[i] = uint8_t(i * 5 + seed);
    memcpy(&ppu->regs, regs, sizeof(regs));
}

TEST_F(PpuTest, SaveSectionRoundTripsMemoriesAndRegistersOnly) {
    fill_memories(ppu, 1);
    // The section is an 8-byte head followed by the 64-byte register file, 512 bytes of CGRAM, 512
    // of OAM, 32 of high OAM and 65536 of VRAM, for 66656 payload bytes. That payload is $10460,
    // which the head stores little-endian after "PPU0".
    std::vector<uint8_t> buffer(8 + kPpuSaveSectionLength);
    RtlStateStream s;
    // The final argument selects writing here and reading at the second init below.
    RtlStateStreamInitMemory(&s, buffer.data(), buffer.size(), true);
    ppu_saveload(ppu, &s);
    ASSERT_FALSE(s.failed);
    EXPECT_EQ(s.position, buffer.size());

    const uint8_t head[8] = {'P', 'P', 'U', '0', 0x60, 0x04, 0x01, 0x00};
    EXPECT_EQ(memcmp(buffer.data(), head, 8), 0);
    EXPECT_EQ(buffer[8 + 14], ppu->regs.hscroll[0] & 0xFF); // little-endian fields
    EXPECT_EQ(buffer[8 + 15], ppu->regs.hscroll[0] >> 8);
    EXPECT_EQ(buffer[72], ppu->cgram[0] & 0xFF);
    EXPECT_EQ(buffer[584 + 3], ppu->oam[1] >> 8);
    EXPECT_EQ(buffer[1096 + 31], ppu->high_oam[31]);
    EXPECT_EQ(buffer[1128 + 2 * 0x7FFF + 1], ppu->vram[0x7FFF] >> 8);

    Ppu *other = ppu_init();
    ppu_reset(other);
    fill_memories(other, 9);
    other->vram_address = 0x4321;
    other->oam_port = {0x21, true, true, 0x44};
    RtlStateStreamInitMemory(&s, buffer.data(), buffer.size(), false);
    ppu_saveload(other, &s);
    ASSERT_FALSE(s.failed);
    // Only the memories and registers are loaded, so the other Ppu's VRAM address and OAM port
    // keep their own values.
    EXPECT_EQ(memcmp(&other->regs, &ppu->regs, sizeof(PpuRegisterFile)), 0);
    EXPECT_EQ(memcmp(other->vram, ppu->vram, sizeof(ppu->vram)), 0);
    EXPECT_EQ(memcmp(other->cgram, ppu->cgram, sizeof(ppu->cgram)), 0);
    EXPECT_EQ(memcmp(other->oam, ppu->oam, sizeof(ppu->oam)), 0);
    EXPECT_EQ(memcmp(other->high_oam, ppu->high_oam, sizeof(ppu->high_oam)), 0);
    EXPECT_EQ(other->vram_address, 0x4321);
    EXPECT_EQ(other->oam_port.address, 0x21);
    EXPECT_TRUE(other->oam_port.second);
    ppu_free(other);
}

// --- Rollback residue --------------------------------------------------------

TEST_F(PpuTest, ResidueHasItsByteLayoutAndRoundTrips) {
    // The residue layout is: bytes 0-3 for the OAM port fields; bytes 4-5 for history_line as
    // little-endian 16 bits; from 6, each sprite_last_x in two bytes; bytes 262-263 skipped; from
    // 264, signatures in four bytes each; from 776, the 16 history-valid bytes; and from 792, the
    // countdowns.
    ppu->oam_port = {0x42, true, false, 0x99};
    ppu->history_line = -1;
    for (int i = 0; i < kPpuSpriteCount; i++) {
        ppu->sprite_last_x[i] = int16_t(i - 300);
        ppu->sprite_signature[i] = 0x01020304u * uint32_t(i + 1);
        ppu->sprite_countdown[i] = uint8_t(i % 5);
    }
    for (int i = 0; i < 16; i++) ppu->sprite_history_valid[i] = uint8_t(0xF0 + i);

    // Filled with $EE so that bytes the getter skips can be told apart.
    std::vector<uint8_t> residue(kPpuRbResidueBytes, 0xEE);
    ppu_rb_residue_get(ppu, residue.data());
    const uint8_t head[6] = {0x42, 1, 0, 0x99, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(residue.data(), head, 6), 0);
    EXPECT_EQ(residue[6], uint8_t(-300 & 0xFF));
    EXPECT_EQ(residue[7], uint8_t((-300 >> 8) & 0xFF));
    EXPECT_EQ(residue[262], 0xEE); // not written
    EXPECT_EQ(residue[263], 0xEE);
    EXPECT_EQ(residue[264], 0x04);
    EXPECT_EQ(residue[267], 0x01);
    EXPECT_EQ(residue[776], 0xF0);
    EXPECT_EQ(residue[792 + 127], 127 % 5);

    residue[1] = 7; // any nonzero flag restores as set
    Ppu *other = ppu_init();
    ppu_rb_residue_set(other, residue.data());
    EXPECT_EQ(other->oam_port.address, 0x42);
    EXPECT_TRUE(other->oam_port.in_high);
    EXPECT_FALSE(other->oam_port.second);
    EXPECT_EQ(other->oam_port.buffer, 0x99);
    EXPECT_EQ(other->history_line, -1);
    EXPECT_EQ(memcmp(other->sprite_last_x, ppu->sprite_last_x, sizeof(ppu->sprite_last_x)), 0);
    EXPECT_EQ(memcmp(other->sprite_signature, ppu->sprite_signature, sizeof(ppu->sprite_signature)),
              0);
    EXPECT_EQ(memcmp(other->sprite_history_valid, ppu->sprite_history_valid, 16), 0);
    EXPECT_EQ(memcmp(other->sprite_countdown, ppu->sprite_countdown, kPpuSpriteCount), 0);
    std::vector<uint8_t> again(kPpuRbResidueBytes, 0xEE);
    ppu_rb_residue_get(other, again.data());
    // The getter writes the flag back as 1 whatever nonzero value was loaded.
    EXPECT_EQ(again[1], 1);

    // A null Ppu or buffer makes either call do nothing, and the source Ppu is left as it was.
    ppu_rb_residue_get(nullptr, residue.data());
    ppu_rb_residue_get(ppu, nullptr);
    ppu_rb_residue_set(nullptr, residue.data());
    ppu_rb_residue_set(ppu, nullptr);
    EXPECT_EQ(ppu->oam_port.address, 0x42);
    ppu_free(other);
}

TEST_F(PpuTest, ResettingTheSpriteHistoryClearsItAndIgnoresNull) {
    ppu->oam_history_on = 0;
    ppu->history_line = 50;
    ppu->sprite_last_x[3] = 9;
    ppu->sprite_signature[3] = 9;
    ppu->sprite_history_valid[0] = 1;
    ppu->sprite_countdown[3] = 4;
    ppu->oam_left_hints_valid = 1;
    // The call clears the per-sprite history arrays and turns history back on at line -1, leaving
    // oam_left_hints_valid as it was. A null Ppu is accepted.
    PpuResetWidescreenOamHistory(ppu);
    EXPECT_EQ(ppu->oam_history_on, 1);
    EXPECT_EQ(ppu->history_line, -1);
    EXPECT_EQ(ppu->sprite_last_x[3], 0);
    EXPECT_EQ(ppu->sprite_signature[3], 0u);
    EXPECT_EQ(ppu->sprite_history_valid[0], 0);
    EXPECT_EQ(ppu->sprite_countdown[3], 0);
    EXPECT_EQ(ppu->oam_left_hints_valid, 1); // hints are settings, not history
    PpuResetWidescreenOamHistory(nullptr);
}

} // namespace

// The direct sound-program upload: blocks copied into audio RAM with the
// 16-bit wrap, the program started in place of the boot ROM and run by the
// sound CPU, the registers the game's routine would leave, and the streams
// that are refused untouched (no terminator in 513 blocks, a block past the
// end of the ROM image).
#include "runtime/spc_upload.h"

#include "console/apu.h"
#include "console/spc.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "support/guest_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Tests the direct sound-program upload by building a block stream, placing it in the ROM image,
// pointing a 24-bit direct-page pointer at it and calling the upload routines. Each block is a
// little-endian 16-bit length and destination followed by its data; a zero-length block ends the
// stream and carries the entry address. The fixture's machine provides the g_cpu, g_ram and apu
// state that every test reads and writes. The tests check copying with the 16-bit wrap, the sound
// CPU started at the entry address, the registers left behind, and refused streams that write
// nothing and print one line.
const uint16_t kDirectPage = 0x0040;

class SpcUpload : public ::testing::Test {
  protected:
    // Points the direct page's 24-bit pointer at the LoROM address of the
    // ROM offset and puts the stream there.
    void put_stream(uint32_t rom_offset, const std::vector<uint8_t> &stream) {
        machine.poke_rom(rom_offset, stream);
        // LoROM bank 0 maps ROM offset 0 to $8000, so offset 0x1000 becomes 00:9000; this only
        // holds for offsets below 0x8000.
        uint32_t address = 0x8000 + rom_offset; // bank 0
        // The pointer sits at D, D+1 and D+2 as low, high and bank bytes.
        g_cpu.D = kDirectPage;
        g_ram[kDirectPage] = (uint8_t)address;
        g_ram[kDirectPage + 1] = (uint8_t)(address >> 8);
        g_ram[kDirectPage + 2] = 0;
    }
    // The header is four bytes: length low, length high, destination low, destination high.
    static void add_block(std::vector<uint8_t> &s, uint16_t destination,
                          const std::vector<uint8_t> &data) {
        s.insert(s.end(), {(uint8_t)data.size(), (uint8_t)(data.size() >> 8), (uint8_t)destination,
                           (uint8_t)(destination >> 8)});
        s.insert(s.end(), data.begin(), data.end());
    }
    // A zero length marks the end, and the destination field then holds the entry address.
    static void add_end(std::vector<uint8_t> &s, uint16_t entry) {
        s.insert(s.end(), {0, 0, (uint8_t)entry, (uint8_t)(entry >> 8)});
    }

    GuestMachine machine{lorom_image(0)};
    Apu *apu = machine.snes()->apu;
};

TEST_F(SpcUpload, CopiesBlocksAndStartsTheProgramInPlaceOfTheBootRom) {
    std::vector<uint8_t> s;
    add_block(s, 0x0300, {0x8F, 0x5A, 0xF7, 0x2F, 0xFE}); // MOV $F7,#$5A; BRA -2
    // With destination $FFFF, the first byte lands at $FFFF and the second wraps to $0000.
    add_block(s, 0xFFFF, {0x11, 0x22});                   // wraps to $0000
    add_end(s, 0x0300);
    put_stream(0x1000, s);
    // A nonzero value here shows that the upload clears port 2.
    apu->inPorts[2] = 0x77;
    ASSERT_EQ(RtlUploadSpcImageFromDp(&g_cpu), 1);
    EXPECT_EQ(apu->ram[0xFFFF], 0x11);
    EXPECT_EQ(apu->ram[0x0000], 0x22);
    EXPECT_EQ(apu->iplVisible, 0);
    EXPECT_EQ(apu->inPorts[2], 0);
    EXPECT_EQ(apu->spc->pc, 0x0300);
    EXPECT_EQ(apu->spc->sp, 0xEF);
    // 200 cycles give the program time to run MOV $F7,#$5A, which the host side reads back as port
    // 3.
    for (int i = 0; i < 200; i++) apu_cycle(apu);
    EXPECT_EQ(apu->outPorts[3], 0x5A) << "the uploaded program ran";
}

TEST_F(SpcUpload, HandleSetsTheRegistersTheUploadRoutineLeaves) {
    std::vector<uint8_t> s;
    add_block(s, 0x0400, {1, 2, 3});
    add_end(s, 0);
    put_stream(0x2000, s);
    // Each register starts away from its expected result, so every check sees a change: A keeps
    // 0x12 in its high byte while its low byte becomes 0.
    g_cpu.A = 0x12FF;
    g_cpu.X = g_cpu.Y = 0x55;
    g_cpu.N = 1;
    g_cpu.Z = 0;
    g_cpu.P = 0x80;
    ASSERT_EQ(RtlHandleSpcUpload(&g_cpu), 1);
    EXPECT_EQ(g_cpu.A, 0x1200);
    EXPECT_EQ(g_cpu.X, 0);
    EXPECT_EQ(g_cpu.Y, 0);
    EXPECT_EQ(g_cpu.N, 0);
    EXPECT_EQ(g_cpu.Z, 1);
    EXPECT_EQ(g_cpu.P, 0x02);
    EXPECT_EQ(apu->ram[0x0402], 3);
}

TEST_F(SpcUpload, BadStreamsAreRefusedUntouched) {
    struct Case {
        const char *what;
        uint32_t rom_offset;
        int data_blocks;
        bool terminated;
        uint32_t block_length;
        bool accepted;
    };
    // 0x7FF0 plus a 4-byte header and 0x100 data bytes runs past 0x8000, and at 0x7FFE only two
    // bytes remain, which is too few for a header.
    const Case cases[] = {
        {"512 blocks and the terminator", 0x1000, 512, true, 1, true},
        {"513 blocks before the terminator", 0x1000, 513, true, 1, false},
        {"a block past the end of the image", 0x7FF0, 1, true, 0x100, false},
        {"a header past the end of the image", 0x7FFE, 0, true, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> s;
        for (int b = 0; b < c.data_blocks; b++)
            add_block(s, 0x2000, std::vector<uint8_t>(c.block_length, (uint8_t)(b + 1)));
        if (c.terminated) add_end(s, 0);
        // The stream is cut at the end of the 32 KiB image, so the loader sees the image end
        // rather than the missing bytes.
        s.resize(std::min<size_t>(s.size(), 0x8000 - c.rom_offset));
        put_stream(c.rom_offset, s);
        // The sentinel at the blocks' destination shows whether a refused stream wrote anything.
        apu->ram[0x2000] = 0xEE;
        CaptureStderr();
        int result = RtlUploadSpcImageFromDp(&g_cpu);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(result, c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(apu->ram[0x2000], 0x00) << "block 512 wrote last"; // (512 + 1) & 255
        } else {
            char line[64];
            snprintf(line, sizeof(line), "[apu] bad SPC upload stream at 00:%04X\n",
                     0x8000 + c.rom_offset);
            EXPECT_EQ(err, line);
            EXPECT_EQ(apu->ram[0x2000], 0xEE);
        }
    }
}

} // namespace

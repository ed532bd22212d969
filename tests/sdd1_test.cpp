// The S-DD1 chip: registers, the memory controller and the LoROM window,
// the DMA and CPU-read decompression paths with their edge cases, the
// 118-byte save block, the debug lines, and two test cartridges over blocks
// made by the test compressor: sdd1_dma, whose DMA decompresses them into
// work RAM and VRAM, and sdd1_cpu_read, whose code reads one with LDA long.
#include "coprocessors/sdd1.h"
#include "coprocessors/sdd1_decoder.h"

#include "console/cart.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "support/bare_chip.h"
#include "support/cart_fixture.h"
#include "support/sdd1_encoder.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A bare chip over `rom_size` bytes of ROM, numbered so that each byte
// differs from its neighbours.
struct Chip {
    explicit Chip(uint32_t rom_size) : bare(ChipKind::kSdd1, numbered(rom_size), 0x2000) {}
    static std::vector<uint8_t> numbered(uint32_t size) {
        std::vector<uint8_t> rom(size);
        for (uint32_t i = 0; i < size; i++) rom[i] = (uint8_t)(i * 7 + (i >> 8));
        return rom;
    }
    Sdd1 *sdd1() const { return bare.as<Sdd1>(); }
    void place(uint32_t offset, const std::vector<uint8_t> &bytes) {
        memcpy(bare.as<Sdd1>()->rom + offset, bytes.data(), bytes.size());
    }
    // The CPU-read copy of a channel's source and size, as $43n2-$43n6.
    void channel_registers(int channel, uint32_t source, uint16_t size) {
        const uint8_t bytes[5] = {(uint8_t)source, (uint8_t)(source >> 8), (uint8_t)(source >> 16),
                                  (uint8_t)size, (uint8_t)(size >> 8)};
        for (int i = 0; i < 5; i++) {
            sdd1_dma_channel_write(sdd1(), (uint16_t)(0x4302 + channel * 0x10 + i), bytes[i]);
        }
    }
    void enable(uint8_t dma, uint8_t decompress) {
        sdd1_write(sdd1(), 0x4800, dma);
        sdd1_write(sdd1(), 0x4801, decompress);
    }
    std::vector<uint8_t> dma(int channel, uint32_t source, uint32_t count) {
        sdd1_dma_init(sdd1(), channel, source, count);
        std::vector<uint8_t> out;
        while (sdd1_dma_active(sdd1(), channel)) out.push_back(sdd1_dma_get_byte(sdd1(), channel));
        return out;
    }
    BareChip bare;
};

TEST(Sdd1Registers, StoredValuesAndTheRegistersThatReadZero) {
    Chip c(0x10000);
    sdd1_write(c.sdd1(), 0x4804, 0xFF);
    EXPECT_EQ(sdd1_read(c.sdd1(), 0x4804), 0x8F);
    for (uint16_t a : {0x4800, 0x4801, 0x4802, 0x4803, 0x4808, 0x480C, 0x480F}) {
        sdd1_write(c.sdd1(), a, 0x5A);
    }
    for (uint16_t a = 0x4802; a <= 0x480F; a++) {
        if (a >= 0x4804 && a <= 0x4807) continue;
        EXPECT_EQ(sdd1_read(c.sdd1(), a), 0) << std::hex << a;
    }
    EXPECT_EQ(sdd1_read(c.sdd1(), 0x4800), 0x5A);
    EXPECT_EQ(sdd1_read(c.sdd1(), 0x4801), 0x5A);
    EXPECT_EQ(sdd1_read(c.sdd1(), 0x4805), 0x01) << "$4808-$480F do not alias $4800-$4807";
    sdd1_reset(c.sdd1());
    const uint8_t kAfterReset[] = {0, 0, 0, 0, 0, 1, 2, 3};
    for (int i = 0; i < 8; i++) EXPECT_EQ(sdd1_read(c.sdd1(), 0x4800 + i), kAfterReset[i]) << i;
}

TEST(Sdd1Mapping, BankPagesAndTheLoRomWindow) {
    Chip c(0x400000); // 4 MiB
    sdd1_write(c.sdd1(), 0x4805, 0x83);
    sdd1_write(c.sdd1(), 0x4807, 0x0F); // page beyond the ROM
    const struct {
        uint32_t address;
        int32_t offset;
    } kMmc[] = {{0xC00000, 0x000000}, {0xCFFFFF, 0x0FFFFF}, {0xD12345, 0x312345},
                {0xE0ABCD, 0x20ABCD}, {0xF00000, -1},       {0x123456, 0x323456}};
    // (bank $12 lies in the quarter of $D0-$DF: address bits 20-21 choose)
    for (const auto &m : kMmc) {
        EXPECT_EQ(sdd1_mmc_offset(c.sdd1(), m.address), m.offset) << std::hex << m.address;
        uint8_t byte = m.offset < 0 ? 0 : c.bare.rom[(size_t)m.offset];
        EXPECT_EQ(sdd1_mmc_read(c.sdd1(), m.address), byte) << std::hex << m.address;
    }
    // $4805 bit 7 set: banks $20-$3F fold onto $00-$1F; $4807 bit 7 clear:
    // banks $A0-$BF stay where LoROM puts them.
    const struct {
        uint8_t bank;
        uint16_t address;
        int32_t offset;
    } kWindow[] = {{0x20, 0x8000, 0x000000}, {0x3F, 0xFFFF, 0x0FFFFF}, {0x1F, 0x8000, 0x0F8000},
                   {0xA0, 0x8000, 0x100000}, {0x81, 0x8123, 0x008123}, {0x00, 0x7FFF, -1},
                   {0x40, 0x8000, -1},       {0xC0, 0x8000, -1}};
    for (const auto &w : kWindow) {
        EXPECT_EQ(sdd1_lorom_window_offset(c.sdd1(), w.bank, w.address), w.offset)
            << std::hex << (int)w.bank << ":" << w.address;
    }
    sdd1_write(c.sdd1(), 0x4805, 0x03);
    EXPECT_EQ(sdd1_lorom_window_offset(c.sdd1(), 0x20, 0x8000), 0x100000);
    sdd1_write(c.sdd1(), 0x4807, 0x80);
    EXPECT_EQ(sdd1_lorom_window_offset(c.sdd1(), 0xA0, 0x8000), 0x000000);
    Chip small(0x10000);
    EXPECT_EQ(sdd1_lorom_window_offset(small.sdd1(), 0x02, 0x8000), -1) << "beyond a 64 KiB ROM";
}

TEST(Sdd1Dma, CountZeroDeliversAWholeBankThenClearsTheChannelBit) {
    Chip c(0x40000);
    std::vector<uint8_t> data = sdd1_tile_like_data(0x10000, 5);
    std::vector<uint8_t> packed = sdd1_encode(data, 0x90);
    ASSERT_LT(packed.size(), 0x20000u);
    c.place(0x10000, packed);
    c.enable(0x81, 0x81);
    EXPECT_EQ(c.dma(7, 0xC10000, 0), data);
    EXPECT_EQ(sdd1_read(c.sdd1(), 0x4801), 0x01) << "channel 7's bit cleared, channel 0's kept";
    EXPECT_EQ(sdd1_dma_src_addr(c.sdd1(), 7), 0xC10000u);
    const Sdd1DmaChannel &ch = c.sdd1()->dma_ch[7];
    EXPECT_FALSE(ch.armed);
    EXPECT_LE(ch.cursor, 0xC10000u + packed.size()) << "the cursor stops inside the data";
    EXPECT_GE(ch.cursor, 0xC10000u + packed.size() - 8);
    EXPECT_EQ(sdd1_dma_src_addr(c.sdd1(), 8), 0u);
}

TEST(Sdd1Dma, TheCursorEndsOnTheByteOfTheNextCodeBit) {
    Chip c(0x10000);
    c.place(0x1234, {0xCE, 0x80}); // seven code bits, worked out by hand
    c.enable(0x01, 0x01);
    EXPECT_EQ(c.dma(0, 0xC01234, 1), std::vector<uint8_t>{0xAB});
    EXPECT_EQ(c.sdd1()->dma_ch[0].cursor, 0xC01235u);
}

TEST(Sdd1Dma, ArmingNeedsBothEnableBitsAndARom) {
    Chip c(0x10000);
    c.enable(0x02, 0x01);
    sdd1_dma_init(c.sdd1(), 0, 0xC00000, 16);
    EXPECT_FALSE(sdd1_dma_active(c.sdd1(), 0)) << "no $4800 bit: the A bus answers";
    sdd1_dma_init(c.sdd1(), 1, 0xC00000, 16);
    EXPECT_FALSE(sdd1_dma_active(c.sdd1(), 1)) << "no $4801 bit";
    sdd1_dma_init(c.sdd1(), 9, 0xC00000, 16);
    EXPECT_EQ(sdd1_dma_get_byte(c.sdd1(), 0), 0);
    BareChip no_rom(ChipKind::kSdd1, {}, 0);
    sdd1_write(no_rom.as<Sdd1>(), 0x4800, 1);
    sdd1_write(no_rom.as<Sdd1>(), 0x4801, 1);
    sdd1_dma_init(no_rom.as<Sdd1>(), 0, 0xC00000, 16);
    EXPECT_FALSE(sdd1_dma_active(no_rom.as<Sdd1>(), 0));
}

// A source in the last bytes of the ROM: the stream reads 0 past its end
// (the sanitizer build checks that nothing reads beyond the image).
TEST(Sdd1Dma, SourceAtTheEndOfTheRomReadsZerosBeyondIt) {
    Chip c(0x10000);
    c.place(0xFFFE, {0x3F, 0xFF});
    c.enable(0x01, 0x01);
    std::vector<uint8_t> out = c.dma(0, 0xC0FFFE, 4096);
    EXPECT_EQ(out.size(), 4096u);
    EXPECT_EQ(sdd1_read(c.sdd1(), 0x4801), 0);
}

// A block that runs over the end of a 1 MiB page goes on in the page of the
// next bank register: the same output and cursor as the exact input manager
// over the bytes as the memory controller maps them.
TEST(Sdd1Dma, ABlockAcrossAPageBoundaryFollowsTheNextBankRegister) {
    Chip c(0x400000);
    std::vector<uint8_t> data = sdd1_tile_like_data(2048, 9);
    std::vector<uint8_t> packed = sdd1_encode(data, 0x80);
    ASSERT_GT(packed.size(), 40u);
    c.place(0x0FFFF0, std::vector<uint8_t>(packed.begin(), packed.begin() + 16));
    c.place(0x300000, std::vector<uint8_t>(packed.begin() + 16, packed.end()));
    sdd1_write(c.sdd1(), 0x4805, 0x03);
    c.enable(0x01, 0x01);
    EXPECT_EQ(c.dma(0, 0xCFFFF0, 2048), data);

    std::vector<uint8_t> out(2048);
    Sdd1InputBuffer in = {packed.data(), (uint32_t)packed.size()};
    Sdd1Decoder exact;
    sdd1_prepareDecomp(&exact, sdd1_read_from_buf, &in, 0, 2048);
    sdd1_ol_launch(&exact, out.data());
    EXPECT_EQ(c.sdd1()->dma_ch[0].cursor, 0xCFFFF0u + exact.byte_ptr);
}

TEST(Sdd1CpuRead, ExactAddressChannelsInOrderAndRelease) {
    Chip c(0x10000);
    c.place(0x8000, {0x08, 0x00, 0x00}); // $AA $00 ...
    c.place(0x9000, {0xCE, 0x80});       // $AB
    c.channel_registers(2, 0xC08000, 3);
    c.channel_registers(5, 0xC08000, 1);
    c.channel_registers(6, 0xC09000, 1);
    uint8_t byte = 0;
    c.enable(0x64, 0x00);
    EXPECT_FALSE(sdd1_cpu_read(c.sdd1(), 0xC08000, &byte)) << "no $4801 bits: not taken";
    c.enable(0x64, 0x64);
    EXPECT_FALSE(sdd1_cpu_read(c.sdd1(), 0xC08001, &byte)) << "only the source itself";
    std::vector<uint8_t> got;
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(sdd1_cpu_read(c.sdd1(), 0xC08000, &byte)) << i;
        got.push_back(byte);
    }
    // Channel 2's three bytes, then channel 5 (same source) starts over.
    EXPECT_EQ(got, (std::vector<uint8_t>{0xAA, 0x00, 0x00, 0xAA}));
    EXPECT_EQ(sdd1_read(c.sdd1(), 0x4801), 0x40) << "bits 2 and 5 cleared with their blocks";
    EXPECT_FALSE(sdd1_cpu_read(c.sdd1(), 0xC08000, &byte));
    ASSERT_TRUE(sdd1_cpu_read(c.sdd1(), 0xC09000, &byte));
    EXPECT_EQ(byte, 0xAB);
}

TEST(Sdd1CpuRead, ClearingTheChannelBitMidBlockReleasesTheBlock) {
    Chip c(0x10000);
    c.place(0x8000, {0x08, 0x00, 0x00});
    c.channel_registers(0, 0xC08000, 0); // 65,536 bytes
    c.enable(0x01, 0x01);
    uint8_t byte = 0;
    ASSERT_TRUE(sdd1_cpu_read(c.sdd1(), 0xC08000, &byte));
    EXPECT_EQ(byte, 0xAA);
    EXPECT_EQ(c.sdd1()->cpu_ch[0].buf_len, 0x10000u);
    sdd1_write(c.sdd1(), 0x4801, 0x00);
    EXPECT_EQ(c.sdd1()->cpu_ch[0].buf, nullptr);
    EXPECT_FALSE(c.sdd1()->cpu_ch[0].enabled);
    EXPECT_FALSE(sdd1_cpu_read(c.sdd1(), 0xC08000, &byte)) << "the bank mapping answers";
    sdd1_write(c.sdd1(), 0x4801, 0x01);
    ASSERT_TRUE(sdd1_cpu_read(c.sdd1(), 0xC08000, &byte));
    EXPECT_EQ(byte, 0xAA) << "a new block from the start";
}

TEST(Sdd1Offered, DecompressToBufAndTestDecompressFollowTheBanks) {
    Chip c(0x200000);
    std::vector<uint8_t> data = sdd1_tile_like_data(3000, 9);
    c.place(0x1F0000, sdd1_encode(data, 0x40));
    sdd1_write(c.sdd1(), 0x4806, 0x01); // $E0-$EF show the second megabyte
    std::vector<uint8_t> out(4000, 0xEE);
    EXPECT_EQ(sdd1_decompress_to_buf(c.sdd1(), 0xEF0000, 3000, out.data(), 4000), 3000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_EQ(out[3000], 0xEE) << "nothing written past the length";
    std::vector<uint8_t> small(2000);
    EXPECT_EQ(sdd1_test_decompress(c.sdd1(), 0xEF0000, 3000, small.data(), 2000), 2000u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), data.begin()));
    EXPECT_EQ(sdd1_decompress_to_buf(c.sdd1(), 0xEF0000, 0, out.data(), 4000), 0u);
    EXPECT_EQ(sdd1_decompress_to_buf(c.sdd1(), 0xEF0000, 10, nullptr, 4000), 0u);
    EXPECT_EQ(sdd1_test_decompress(c.sdd1(), 0xEF0000, 10, out.data(), 0), 0u);
}

// Random ROM bytes through every offered decoder, into exact-size buffers,
// from places near the end of the ROM and beyond it.
TEST(Sdd1Offered, RandomInputStaysInsideItsBuffers) {
    Chip c(0x10000);
    std::mt19937 random(11);
    for (uint8_t &byte : c.bare.rom) byte = (uint8_t)random();
    for (uint32_t address : {0xC00000u, 0xC0FF00u, 0xC0FFFFu, 0xC20000u}) {
        for (uint32_t length : {1u, 300u, 5000u}) {
            std::vector<uint8_t> out(length);
            EXPECT_EQ(sdd1_test_decompress(c.sdd1(), address, length, out.data(), length), length);
            EXPECT_EQ(sdd1_decompress_to_buf(c.sdd1(), address, length, out.data(), length),
                      length);
            std::vector<uint8_t> input(c.bare.rom.begin() + 0xFF00, c.bare.rom.end());
            sdd1_decompress(out.data(), input.data(), (uint32_t)input.size(), (uint16_t)length);
        }
    }
}

TEST(Sdd1Save, TheBlockIs118BytesInItsOrder) {
    Chip c(0x10000);
    c.enable(0x11, 0x11);
    sdd1_write(c.sdd1(), 0x4804, 0x85);
    sdd1_write(c.sdd1(), 0x4807, 0x02);
    sdd1_dma_init(c.sdd1(), 4, 0xC01234, 0x0300);
    std::vector<uint8_t> block = c.bare.save();
    ASSERT_EQ(block.size(), (size_t)kSdd1SaveBytes);
    const std::vector<uint8_t> kRegisters = {0x11, 0x11, 0x85, 0x01, 0x02, 0x02};
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 6), kRegisters);
    // Channel 4: armed, src, cursor, remaining, decoded at 6 + 4 x 14.
    const std::vector<uint8_t> kChannel4 = {1,    0x34, 0x12, 0xC0, 0,    0x34, 0x12,
                                            0xC0, 0,    0x00, 0x03, 0x00, 0x00, 0};
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 62, block.begin() + 76), kChannel4);

    // Loaded into a fresh chip, the transfer goes on from the saved state.
    Chip other(0x10000);
    ASSERT_TRUE(other.bare.load(block));
    EXPECT_TRUE(sdd1_dma_active(other.sdd1(), 4));
    EXPECT_EQ(other.bare.save(), block);
}

TEST(Sdd1Save, AllOnesLoadsAsBooleansAndMaskedBanks) {
    Chip c(0x10000);
    ASSERT_TRUE(c.bare.load(std::vector<uint8_t>(kSdd1SaveBytes, 0xFF)));
    EXPECT_EQ(sdd1_read(c.sdd1(), 0x4804), 0x8F);
    std::vector<uint8_t> again = c.bare.save();
    EXPECT_EQ(again[6], 1) << "armed taken as 1";
    EXPECT_EQ(again[19], 0) << "no block comes with a state: not decoded";
    // Channel 0 is armed with 2^32 - 1 bytes: its block, decoded on the
    // first byte, is at most one bank.
    sdd1_dma_get_byte(c.sdd1(), 0);
    EXPECT_TRUE(c.sdd1()->dma_ch[0].decoded);
    EXPECT_EQ(c.sdd1()->dma_ch[0].buf_len, 0x10000u);
}

// A state saved between arming and the first byte, loaded into another
// chip, gives the bytes of the unbroken transfer; so does one whose channel
// is marked decoded (the block is not in the state, so it is decoded again
// from the source, wherever the cursor was left).
TEST(Sdd1Save, ALoadedTransferGivesTheBytesOfTheUnbrokenOne) {
    std::vector<uint8_t> data = sdd1_tile_like_data(0x800, 3);
    std::vector<uint8_t> packed = sdd1_encode(data, 0x90);
    auto chip = [&packed] {
        auto c = std::make_unique<Chip>(0x20000);
        c->place(0x10000, packed);
        return c;
    };
    auto unbroken = chip();
    unbroken->enable(0x04, 0x04);
    sdd1_dma_init(unbroken->sdd1(), 2, 0xC10000, 0x800);
    const std::vector<uint8_t> saved = unbroken->bare.save();
    std::vector<uint8_t> expected;
    while (sdd1_dma_active(unbroken->sdd1(), 2))
        expected.push_back(sdd1_dma_get_byte(unbroken->sdd1(), 2));
    ASSERT_EQ(expected, data);

    // Channel 2 at 6 + 2 x 14: armed, src, cursor (+5), remaining, decoded (+13).
    std::vector<uint8_t> decoded = saved;
    decoded[34 + 13] = 1;
    decoded[34 + 5] = 0x00;
    decoded[34 + 6] = 0x90; // cursor $C19000, past the data
    for (const std::vector<uint8_t> &block : {saved, decoded}) {
        SCOPED_TRACE(block[34 + 13] ? "saved as decoded" : "saved before the first byte");
        auto loaded = chip();
        ASSERT_TRUE(loaded->bare.load(block));
        EXPECT_FALSE(loaded->sdd1()->dma_ch[2].decoded);
        std::vector<uint8_t> bytes;
        while (sdd1_dma_active(loaded->sdd1(), 2))
            bytes.push_back(sdd1_dma_get_byte(loaded->sdd1(), 2));
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(sdd1_read(loaded->sdd1(), 0x4801), 0x00) << "the transfer ended";
    }
}

// The debug lines, in a child process: the switch is read once per process
// and every family has its own limit.
void print_debug_line_counts(void) {
    setenv("QUARNEL_SDD1_DEBUG", "", 1);
    Chip c(0x10000);
    c.place(0x8000, {0xCE, 0x80});
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; i++) sdd1_write(c.sdd1(), 0x4800, 0x01);
    sdd1_write(c.sdd1(), 0x4801, 0x01);
    c.channel_registers(0, 0xC08000, 1);
    for (int i = 0; i < 10; i++) c.channel_registers(1, 0xC08000, 1);
    uint8_t byte;
    for (int i = 0; i < 25; i++) sdd1_cpu_read(c.sdd1(), 0xC09000, &byte);
    sdd1_write(c.sdd1(), 0x4801, 0x01);
    sdd1_cpu_read(c.sdd1(), 0xC08000, &byte);
    for (int i = 0; i < 60; i++) sdd1_mmc_read(c.sdd1(), 0xC00000);
    c.enable(0x01, 0x01);
    c.dma(0, 0xC08000, 1);
    uint8_t out[2];
    const uint8_t kStream[] = {0x08, 0x00};
    sdd1_decompress(out, kStream, 2, 2);
    std::string said = testing::internal::GetCapturedStderr();
    const std::map<std::string, std::string> kFirstLines = {
        {"[SDD1_WRITE]", "[SDD1_WRITE] $4800=$01 (raw=$4800)"},
        {"[SDD1_CH_WRITE]", "[SDD1_CH_WRITE] ch0 $4302=$00"},
        {"[SDD1_CPU_READ]", "[SDD1_CPU_READ] addr=C09000 en=$01 r4800=$01 r4801=$01"},
        {"[SDD1_MMC_READ]", "[SDD1_MMC_READ] addr24=C08000 -> linear_off=008000 rom_size=65536 "
                            "byte=CE (r4804=00 r4805=01 r4806=02 r4807=03)"},
        {"[SDD1_CPU_DECOMP]", "[SDD1_CPU_DECOMP] ch0 addr=C08000 size=1 first16: AB "},
        {"[SDD1_DECOMP]", "[SDD1_DECOMP] ch0 src=C08000 size=1 decomp=1 first16: AB "},
        {"[SDD1_DECOMP_TEST]", "[SDD1_DECOMP_TEST] len=2 first16: AA 00 "},
    };
    std::map<std::string, int> counts;
    int wrong_texts = 0;
    size_t start = 0;
    while (start < said.size()) {
        size_t end = said.find('\n', start);
        std::string line = said.substr(start, end - start);
        start = end + 1;
        std::string tag = line.substr(0, line.find(']') + 1);
        if (counts[tag]++ == 0 && kFirstLines.count(tag) && kFirstLines.at(tag) != line) {
            fprintf(stdout, "unexpected: %s\n", line.c_str());
            wrong_texts++;
        }
    }
    fprintf(stderr, "write=%d channel=%d cpu=%d cpu_decomp=%d decomp=%d test=%d mmc=%d wrong=%d\n",
            counts["[SDD1_WRITE]"], counts["[SDD1_CH_WRITE]"], counts["[SDD1_CPU_READ]"],
            counts["[SDD1_CPU_DECOMP]"], counts["[SDD1_DECOMP]"], counts["[SDD1_DECOMP_TEST]"],
            counts["[SDD1_MMC_READ]"], wrong_texts);
    exit(0);
}

TEST(Sdd1Debug, EveryFamilyStopsAtItsLimit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(print_debug_line_counts(), testing::ExitedWithCode(0),
                "^write=30 channel=30 cpu=20 cpu_decomp=1 decomp=1 test=1 mmc=50 wrong=0\n$");
}

// ---------------------------------------------------------------- the test cartridge

const uint32_t kWramBlockOffset = 0x10000; // $C1:0000
const uint32_t kTileBlockOffset = 0x18000; // $C1:8000
const uint32_t kTilesPackedFlag = 0x8000;  // $01:8000

struct CartridgeRun {
    std::vector<uint8_t> wram_block, raw_copy, picture;
    std::vector<uint16_t> vram_tiles;
    uint8_t done, r4801;
};

// A ROM offset of a test cartridge and the bytes the test writes there.
struct RomPoke {
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

// Starts the S-DD1 test cartridge `name` with `pokes` written into its image
// and runs six frames; false (a failure added) when it did not start. The
// caller stops the machine.
bool run_sdd1_cartridge(const char *name, const std::vector<RomPoke> &pokes) {
    std::vector<uint8_t> image = read_testrom(name);
    EXPECT_EQ(image.size(), 0x20000u);
    for (const RomPoke &poke : pokes) {
        if (poke.offset + poke.bytes.size() > image.size()) {
            ADD_FAILURE() << "a block beyond the image";
            return false;
        }
        memcpy(&image[poke.offset], poke.bytes.data(), poke.bytes.size());
    }
    testing::internal::CaptureStdout();
    bool started = headless_machine_start(image.data(), image.size());
    testing::internal::GetCapturedStdout();
    if (!started) {
        ADD_FAILURE() << name << " did not start";
        return false;
    }
    EXPECT_EQ(g_snes->cart->type, kCartSdd1);
    headless_machine_run_frames(6);
    return true;
}

CartridgeRun run_sdd1_dma(const std::vector<uint8_t> &wram_stream,
                          const std::vector<uint8_t> &tile_bytes, bool tiles_packed) {
    CartridgeRun run = {};
    if (!run_sdd1_cartridge("sdd1_dma", {{kWramBlockOffset, wram_stream},
                                         {kTileBlockOffset, tile_bytes},
                                         {kTilesPackedFlag, {(uint8_t)(tiles_packed ? 1 : 0)}}})) {
        return run;
    }
    run.done = g_ram[0x20];
    run.r4801 = g_ram[0x40];
    run.wram_block.assign(g_ram + 0x2000, g_ram + 0x3000);
    run.raw_copy.assign(g_ram + 0x3000, g_ram + 0x3010);
    run.vram_tiles.assign(g_ppu->vram, g_ppu->vram + 1024);
    for (int row = 0; row < kHeadlessHeight; row++) {
        const uint8_t *pixels = (const uint8_t *)headless_machine_row(row);
        run.picture.insert(run.picture.end(), pixels, pixels + kHeadlessWidth * 4);
    }
    headless_machine_stop();
    return run;
}

TEST(Sdd1Cartridge, DmaDecompressesIntoWorkRamAndVram) {
    std::vector<uint8_t> wram_data = sdd1_tile_like_data(4096, 21);
    std::vector<uint8_t> tiles = sdd1_tile_like_data(2048, 22);
    std::vector<uint8_t> wram_stream = sdd1_encode(wram_data, 0x80 | 0x10);
    std::vector<uint8_t> tile_stream = sdd1_encode(tiles, 0x00 | 0x30);
    ASSERT_LE(wram_stream.size(), 0x8000u);
    ASSERT_LE(tile_stream.size(), 0x8000u);

    CartridgeRun packed = run_sdd1_dma(wram_stream, tile_stream, true);
    EXPECT_EQ(packed.done, 0xA5);
    EXPECT_EQ(packed.wram_block, wram_data);
    EXPECT_EQ(packed.raw_copy, std::vector<uint8_t>(wram_stream.begin(), wram_stream.begin() + 16))
        << "a channel without its $4800 bit reads the ROM as it is";
    EXPECT_EQ(packed.r4801, 0x04);
    std::vector<uint16_t> tile_words(1024);
    for (int i = 0; i < 1024; i++) tile_words[i] = (uint16_t)(tiles[2 * i] | tiles[2 * i + 1] << 8);
    EXPECT_EQ(packed.vram_tiles, tile_words);

    // The same picture as the tiles moved by a plain DMA from ROM.
    CartridgeRun plain = run_sdd1_dma(wram_stream, tiles, false);
    EXPECT_EQ(plain.vram_tiles, tile_words);
    EXPECT_TRUE(packed.picture == plain.picture) << "the decompressed tiles draw the same picture";
    std::set<uint32_t> colours;
    for (size_t i = 0; i < packed.picture.size(); i += 4) {
        uint32_t colour;
        memcpy(&colour, &packed.picture[i], 4);
        colours.insert(colour);
    }
    EXPECT_EQ(colours.size(), 4u) << "backdrop and the three tile colours";
}

// The CPU-read path from guest code: the cartridge names the block in
// channel 5's DMA registers, enables the channel and reads the block with
// LDA long from its unchanging source address.
TEST(Sdd1Cartridge, LongReadsFromTheSourceAddressDecompressIntoWorkRam) {
    std::vector<uint8_t> data = sdd1_tile_like_data(2048, 23);
    std::vector<uint8_t> stream = sdd1_encode(data, 0x40 | 0x20);
    ASSERT_LE(stream.size(), 0x8000u);
    ASSERT_NE(stream[0], data[0]) << "the raw ROM byte must differ from the first decompressed one";
    if (!run_sdd1_cartridge("sdd1_cpu_read", {{kTileBlockOffset, stream}})) return; // $C1:8000
    EXPECT_EQ(g_ram[0x20], 0xA5);
    EXPECT_EQ(g_ram[0x40], 0x20) << "$4801 before the reads";
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x2000, g_ram + 0x2800), data);
    EXPECT_EQ(g_ram[0x41], 0x00) << "the chip clears the channel's bit after the last byte";
    EXPECT_EQ(g_ram[0x42], stream[0]) << "after the block the address reads the ROM";
    headless_machine_stop();
}

} // namespace

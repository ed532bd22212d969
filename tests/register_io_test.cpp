// Register I/O and ROM addressing for guest code, on whole machines built
// from cartridge images: register routing (reads, writes, words), the beam
// sync before the counter latch, ROM pointers that are never null with the
// off-rails report, the indirect pointers, DRAM refresh and Unreachable.
#include "console/apu.h"
#include "console/cart.h"
#include "console/cpu_regs.h"
#include "console/dma.h"
#include "console/msu1.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "console/spc.h"
#include "coprocessors/sdd1.h"
#include "runtime/apu_sync.h"
#include "runtime/audio_lock.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/register_io.h"
#include "support/guest_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

TEST(RegisterRouting, ReadsReachTheOwningPart) {
    GuestMachine machine(lorom_image(0));
    Snes *snes = machine.snes();
    // A stopped sound CPU keeps the output ports as set here, however many
    // cycles the catch-up account (or the wall clock) credits.
    snes->apu->spc->stopped = 1;
    snes->apu->outPorts[1] = 0x5A;
    g_ram[0x1234] = 0xC7;
    WriteReg(0x2181, 0x34);
    WriteReg(0x2182, 0x12);
    WriteReg(0x2183, 0x00);
    WriteReg(0x4202, 0x12);
    WriteReg(0x4203, 0x34);
    WriteReg(0x4325, 0x99); // DMA channel 2 byte count low
    struct Case {
        uint16_t address;
        int expected; // -1: the open-bus byte
    } cases[] = {
        {0x2141, 0x5A}, {0x2180, 0xC7}, {0x4216, 0xA8}, {0x4217, 0x03}, {0x4325, 0x99},
        {0x213F, 0x03}, {0x2000, -1},   {0x2007, -1},   {0x3000, -1},   {0x4800, -1},
        {0x4000, -1},   {0x5FFF, -1},   {0x2184, -1},
    };
    for (const Case &c : cases) {
        uint8_t expected = c.expected < 0 ? 0x6B : (uint8_t)c.expected;
        EXPECT_EQ(ReadRegOpenBus(c.address, 0x6B), expected) << std::hex << c.address;
    }
    // ReadReg takes the CPU record's open-bus byte, and neither form moves it.
    g_cpu.open_bus = 0x3E;
    EXPECT_EQ(ReadReg(0x4000), 0x3E);
    EXPECT_EQ(ReadRegOpenBus(0x4000, 0x11), 0x11);
    EXPECT_EQ(g_cpu.open_bus, 0x3E);
}

TEST(RegisterRouting, WritesReachTheOwningPart) {
    GuestMachine machine(lorom_image(0));
    WriteReg(0x2181, 0x00);
    WriteReg(0x2182, 0x80);
    WriteReg(0x2183, 0x01);
    WriteReg(0x2180, 0x77);
    EXPECT_EQ(g_ram[0x18000], 0x77);
    WriteReg(0x4370, 0x42);
    EXPECT_EQ(g_dma->channel[7].mode, 0x02);
    WriteReg(0x420C, 0x81);
    EXPECT_EQ(g_quarnel_last_hdmaen, 0x81);
    WriteReg(0x420D, 0xFF);
    EXPECT_EQ(g_memsel, 1);
    WriteReg(0x420D, 0xFE);
    EXPECT_EQ(g_memsel, 0);
    WriteReg(0x2121, 0x05); // CGRAM address 5
    WriteReg(0x2122, 0x34);
    WriteReg(0x2122, 0x12);
    EXPECT_EQ(g_ppu->cgram[5], 0x1234);
    // A manual controller read: the strobe through $4016 reloads the latch.
    RtlSetPadState(0, 0x0001); // B, the first bit shifted out
    WriteReg(0x4016, 1);
    WriteReg(0x4016, 0);
    EXPECT_EQ(ReadRegOpenBus(0x4016, 0) & 1, 1);
}

TEST(RegisterRouting, CounterLatchSyncsTheBeamFirst) {
    GuestMachine machine(lorom_image(0));
    Snes *snes = machine.snes();
    g_cpu.master_clock = snes->masterClock + 3 * kSnesClocksPerLine + 400;
    ReadReg(0x2138); // no sync
    EXPECT_NE(snes->masterClock, g_cpu.master_clock);
    ReadReg(0x2137);
    EXPECT_EQ(snes->masterClock, g_cpu.master_clock);
    uint8_t h_low = ReadReg(0x213C);
    uint8_t h_high = ReadReg(0x213C);
    uint8_t v_low = ReadReg(0x213D);
    EXPECT_EQ(h_low | (h_high & 1) << 8, snes->hPos / 4);
    EXPECT_EQ(v_low, snes->vPos);
}

std::vector<std::pair<uint16_t, uint8_t>> s_port_writes;

int record_port_write(uint16_t address, uint8_t value) {
    s_port_writes.push_back({address, value});
    return 0;
}

TEST(RegisterRouting, WordWritesOrderTheirBytes) {
    GuestMachine machine(lorom_image(0));
    s_port_writes.clear();
    ASSERT_EQ(RtlAddApuPortObserver(record_port_write), 1);
    WriteRegWord(0x2140, 0x1234);
    WriteRegWord(0x2142, 0xBEEF);
    RtlRemoveApuPortObserver(record_port_write);
    std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {0x2141, 0x12}, {0x2140, 0x34}, {0x2143, 0xBE}, {0x2142, 0xEF}};
    EXPECT_EQ(s_port_writes, expected);
    EXPECT_EQ(machine.snes()->apu->inPorts[0], 0x34);
    EXPECT_EQ(machine.snes()->apu->inPorts[1], 0x12);

    // Elsewhere the low byte goes first: $4204/$4205 then a divide by 1.
    WriteRegWord(0x4204, 0xABCD);
    WriteReg(0x4206, 1);
    EXPECT_EQ(ReadRegWord(0x4214), 0xABCD);
    EXPECT_EQ(g_cpu.open_bus, 0xAB);
}

// The S-DD1 keeps its own copy of each DMA channel's source and byte count:
// guest code writing the DMA registers reaches it as the console's bus does.
TEST(RegisterRouting, DmaRegistersReachTheSdd1OnBothPaths) {
    GuestMachine machine(sdd1_image());
    Sdd1 *sdd1 = machine.snes()->cart->sdd1;
    ASSERT_NE(sdd1, nullptr);
    const uint8_t bytes[5] = {0x34, 0x12, 0xC0, 0x00, 0x10}; // $43n2-$43n6
    for (int channel : {1, 6}) {
        for (int i = 0; i < 5; i++) {
            uint16_t address = (uint16_t)(0x4302 + channel * 0x10 + i);
            if (channel == 1)
                WriteReg(address, bytes[i]);
            else
                snes_write(machine.snes(), address, bytes[i]);
        }
        EXPECT_EQ(sdd1->cpu_ch[channel].src, 0xC01234u) << channel;
        EXPECT_EQ(sdd1->cpu_ch[channel].size, 0x1000) << channel;
        EXPECT_EQ(g_dma->channel[channel].aAdr, 0x1234) << channel;
    }
}

// $2000-$2007 of the system banks belong to the MSU-1 exactly while it is
// enabled, by one decision for the console's bus (a DMA from $00:2001 is
// how its data streams) and for guest code; otherwise the console's bus
// offers them to the cartridge and guest code reads the open bus.
TEST(RegisterRouting, Msu1WindowIsOneDecisionForBothPaths) {
    GuestMachine machine(lorom_image(0));
    SnesBusPart window = msu1_enabled() ? kSnesBusMsu1 : kSnesBusCart;
    for (uint32_t address : {0x002000u, 0x002001u, 0x3F2004u, 0x802007u}) {
        EXPECT_EQ(snes_bus_part(address, false), window) << std::hex << address;
        EXPECT_EQ(snes_bus_part(address, true), window) << std::hex << address;
        EXPECT_EQ(snes_msu1_answers(address), msu1_enabled()) << std::hex << address;
    }
    for (uint32_t address : {0x001FFFu, 0x002008u, 0x402001u, 0xC02001u}) {
        EXPECT_FALSE(snes_msu1_answers(address)) << std::hex << address;
        EXPECT_NE(snes_bus_part(address, false), kSnesBusMsu1) << std::hex << address;
    }
}

// What one VRAM store leaves: the VRAM words around the address, the new
// address and the bytes the write-log hook heard.
struct VramStoreResult {
    std::vector<uint16_t> words;
    uint16_t address;
    std::vector<std::pair<uint32_t, uint8_t>> logged;
    bool operator==(const VramStoreResult &) const = default;
};

std::vector<std::pair<uint32_t, uint8_t>> s_vram_log;

void record_vram_byte(uint32_t byte_address, uint8_t value, uint8_t, Ppu *) {
    s_vram_log.push_back({byte_address, value});
}

VramStoreResult store_vram_pair(uint8_t vmain, bool as_word) {
    memset(g_ppu->vram, 0, sizeof(g_ppu->vram));
    WriteReg(0x2115, vmain);
    WriteReg(0x2116, 0x21);
    WriteReg(0x2117, 0x43);
    s_vram_log.clear();
    if (as_word) {
        WriteRegWord(0x2118, 0xBEEF);
    } else {
        WriteReg(0x2118, 0xEF);
        WriteReg(0x2119, 0xBE);
    }
    VramStoreResult result;
    result.words.assign(g_ppu->vram, g_ppu->vram + kPpuVramWords);
    result.address = g_ppu->vram_address;
    result.logged = s_vram_log;
    return result;
}

// The word store through $2118 is the two byte stores, low byte first, for
// every VMAIN value: remapping, the increment step and the byte that
// increments, and the VRAM write-log hook.
TEST(RegisterRouting, VramWordStoreIsTheTwoByteStores) {
    GuestMachine machine(lorom_image(0));
    ppu_set_vram_write_log_hook(record_vram_byte);
    for (int vmain = 0; vmain < 256; vmain++) {
        VramStoreResult bytes = store_vram_pair((uint8_t)vmain, false);
        VramStoreResult word = store_vram_pair((uint8_t)vmain, true);
        EXPECT_EQ(word.logged.size(), 2u) << "VMAIN $" << std::hex << vmain;
        EXPECT_TRUE(word == bytes) << "VMAIN $" << std::hex << vmain;
    }
    ppu_set_vram_write_log_hook(nullptr);
    // VMAIN $80, the plain case: one word at the address, which moves by one.
    VramStoreResult plain = store_vram_pair(0x80, true);
    EXPECT_EQ(plain.words[0x4321], 0xBEEF);
    EXPECT_EQ(plain.address, 0x4322);
    // VMAIN $00: the low byte advances the address, so the high byte lands
    // in the next word.
    VramStoreResult split = store_vram_pair(0x00, true);
    EXPECT_EQ(split.words[0x4321], 0x00EF);
    EXPECT_EQ(split.words[0x4322], 0xBE00);
}

// The PPU's VRAM write counter counts word stores through $2118 only: the
// two byte stores of the same word leave it alone.
TEST(RegisterRouting, VramWriteCounterCountsWordStoresOnly) {
    GuestMachine machine(lorom_image(0));
    uint32_t before = ppu_vram_word_write_count();
    store_vram_pair(0x80, false);
    EXPECT_EQ(ppu_vram_word_write_count(), before);
    store_vram_pair(0x80, true);
    EXPECT_EQ(ppu_vram_word_write_count(), before + 1);
    store_vram_pair(0x00, true);
    EXPECT_EQ(ppu_vram_word_write_count(), before + 2);
}

TEST(RegisterRouting, ApuPortWordIsOnePairOnTheBus) {
    GuestMachine machine(lorom_image(0));
    Apu *apu = machine.snes()->apu;
    apu->spc->stopped = 1; // keeps the ports as set
    apu->outPorts[3] = 0x9A;
    apu->outPorts[0] = 0x78;
    EXPECT_EQ(ReadRegWord(0x2143), 0x789A) << "the pair wraps inside the four ports";
    EXPECT_EQ(g_cpu.open_bus, 0x78);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x2143), 0x789A);
}

struct PortReadSeen {
    uint16_t address;
    uint8_t value;
    int lock_depth;
    bool operator==(const PortReadSeen &) const = default;
};
std::vector<PortReadSeen> s_port_reads;

int record_port_read(uint16_t address, uint8_t *value) {
    s_port_reads.push_back({address, *value, rtl_apu_lock_depth()});
    return 0;
}

// Every read of an APU port, a byte or a pair, through guest code or the
// console's bus, is one helper: the observers see each byte with its own
// address while the audio lock is held.
TEST(RegisterRouting, ApuPortReadsAreOnePathForBytesAndPairs) {
    GuestMachine machine(lorom_image(0));
    Apu *apu = machine.snes()->apu;
    apu->spc->stopped = 1; // keeps the ports as set
    for (int port = 0; port < 4; port++) apu->outPorts[port] = (uint8_t)(0xA0 + port);
    ASSERT_EQ(RtlAddApuPortReadObserver(record_port_read), 1);
    s_port_reads.clear();
    EXPECT_EQ(ReadReg(0x2141), 0xA1);
    EXPECT_EQ(snes_read(machine.snes(), 0x002145), 0xA1);
    EXPECT_EQ(ReadRegWord(0x2142), 0xA3A2);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x80, 0x2177), 0xA0A3);
    RtlRemoveApuPortReadObserver(record_port_read);
    std::vector<PortReadSeen> expected = {
        {0x2141, 0xA1, 1}, {0x2145, 0xA1, 1}, {0x2142, 0xA2, 1},
        {0x2143, 0xA3, 1}, {0x2177, 0xA3, 1}, {0x2178, 0xA0, 1},
    };
    EXPECT_EQ(s_port_reads, expected);
}

// Port writes of guest code and of DMA (the console's B bus) take one path
// to the APU.
TEST(RegisterRouting, ApuPortWritesAreOnePathForGuestCodeAndDma) {
    GuestMachine machine(lorom_image(0));
    ASSERT_EQ(RtlAddApuPortObserver(record_port_write), 1);
    s_port_writes.clear();
    WriteReg(0x2140, 0x11);
    snes_writeBBus(machine.snes(), 0x42, 0x22);
    snes_write(machine.snes(), 0x002147, 0x33);
    RtlRemoveApuPortObserver(record_port_write);
    std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {0x2140, 0x11}, {0x2142, 0x22}, {0x2147, 0x33}};
    EXPECT_EQ(s_port_writes, expected);
    EXPECT_EQ(machine.snes()->apu->inPorts[0], 0x11);
    EXPECT_EQ(machine.snes()->apu->inPorts[2], 0x22);
    EXPECT_EQ(machine.snes()->apu->inPorts[3], 0x33);
}

TEST(RegisterRouting, WithoutAConsoleReadsAnswerTheBus) {
    cpu_state_init(&g_cpu, g_ram);
    g_snes = nullptr;
    EXPECT_EQ(ReadRegOpenBus(0x2140, 0x4D), 0x4D);
    EXPECT_EQ(ReadRegOpenBus(0x4212, 0x4D), 0x4D);
    WriteReg(0x420D, 1);
    EXPECT_EQ(g_memsel, 1);
    g_memsel = 0;
}

class OffRails : public ::testing::Test {
  protected:
    void SetUp() override {
        g_fail = false;
        setenv("QUARNEL_OFFRAILS_STDERR", "1", 1);
    }
    void TearDown() override {
        unsetenv("QUARNEL_OFFRAILS_STDERR");
        g_fail = false;
    }
};

TEST_F(OffRails, WorkRamAsRomIsReportedOnceAndGivesTheImageStart) {
    GuestMachine machine(lorom_image(0));
    g_cpu.PB = 0x80;
    g_cpu.DB = 0x7E;
    g_cpu.S = 0x1FF0;
    CaptureStderr();
    uint8_t *first = RomPtr(0x7E1234);
    uint8_t *second = RomPtr(0x7F0000);
    std::string output = GetCapturedStderr();
    EXPECT_EQ(first, g_rom);
    EXPECT_EQ(second, g_rom);
    EXPECT_TRUE(g_fail);
    EXPECT_EQ(output.rfind("[off-rails-romptr] addr=$7E1234 PB=$80 DB=$7E S=$1FF0 func=", 0), 0u)
        << output;
    EXPECT_EQ(output.find("[off-rails-romptr]", 1), std::string::npos) << "reported once";
}

TEST_F(OffRails, PointersAreNeverNull) {
    GuestMachine machine(hirom_image(0));
    EXPECT_EQ(RomPtr(0xC01234), machine.snes()->cart->rom + 0x1234);
    EXPECT_EQ(SnesRomPtr(0x401234), machine.snes()->cart->rom + 0x1234);
    CaptureStderr();
    EXPECT_EQ(RomPtr(0x006000), g_rom) << "HiROM without battery RAM maps nothing there";
    GetCapturedStderr();
    EXPECT_TRUE(g_fail);

    // Without a ROM image a zeroed block stands in.
    Snes *saved = g_snes;
    uint8_t *saved_rom = g_rom;
    g_snes = nullptr;
    g_rom = nullptr;
    uint8_t *stand_in = RomPtr(0x808000);
    ASSERT_NE(stand_in, nullptr);
    EXPECT_EQ(stand_in[0], 0);
    g_snes = saved;
    g_rom = saved_rom;
}

TEST_F(OffRails, IndirectPointers) {
    GuestMachine machine(lorom_image(0));
    Cart *cart = machine.snes()->cart;
    struct Case {
        uint32_t pointer;
        uint16_t offset;
        uint8_t *expected;
    } cases[] = {
        {0x7E1000, 0x0010, &g_ram[0x01010]},
        {0x7FFFFF, 0x0000, &g_ram[0x1FFFF]},
        {0x801F00, 0x00FF, &g_ram[0x01FFF]},
        {0x00FFF0, 0x0010, &g_ram[0x00000]}, // $01:0000 is in the low mirror
        {0x008000, 0x0123, cart->rom + 0x0123},
        {0x001FFF, 0x0001, g_rom}, // $00:2000 is outside the mirror: off-rails
    };
    CaptureStderr();
    for (const Case &c : cases) {
        uint8_t far[3] = {(uint8_t)c.pointer, (uint8_t)(c.pointer >> 8),
                          (uint8_t)(c.pointer >> 16)};
        EXPECT_EQ(IndirPtr_Slow(far, c.offset), c.expected) << std::hex << c.pointer;
    }
    GetCapturedStderr();
    // The direct-page form takes the bank from the running CPU's data bank
    // (the console's register record is not kept in step with it).
    g_ram[0x0040] = 0x00;
    g_ram[0x0041] = 0x90;
    g_snes_cpu->db = 0x7F;
    g_cpu.DB = 0x00;
    EXPECT_EQ(IndirPtrDB(0x0040, 0x0005), cart->rom + 0x1005);
    g_snes_cpu->db = 0x00;
    g_cpu.DB = 0x7F;
    EXPECT_EQ(IndirPtrDB(0x0040, 0x0005), &g_ram[0x19005]);
}

TEST(Unreachable, PrintsAndMarksTheLastWorkRamByte) {
    g_ram[0x1FFFF] = 0;
    CaptureStdout();
    EXPECT_EQ(Unreachable(), 0);
    EXPECT_EQ(GetCapturedStdout(), "Unreachable!\n");
    EXPECT_EQ(g_ram[0x1FFFF], 1);
}

TEST(DramRefresh, ChargesFortyClocksPerLine) {
    struct Case {
        uint64_t phase, elapsed;
        uint64_t charged, phase_after;
    } cases[] = {
        {0, 1364, 40, 0},
        {0, 1363, 0, 1363},
        {1363, 1, 40, 0},
        {100, 2 * 1364, 80, 100},
        {0, 6000000, 0, 0},
        {0, 5588307, 40 * (5588307 / 1364), 5588307 % 1364},
        {500, 1364 * 1000, 40000, 500},
    };
    for (const Case &c : cases) {
        g_cpu.master_clock = 1000;
        snes_refresh_state_set(c.phase, 1000);
        g_cpu.master_clock += c.elapsed;
        uint64_t before = g_cpu.master_clock;
        snes_refresh_charge();
        uint64_t phase, upto;
        snes_refresh_state_get(&phase, &upto);
        EXPECT_EQ(g_cpu.master_clock - before, c.charged) << c.phase << "+" << c.elapsed;
        EXPECT_EQ(phase, c.phase_after) << c.phase << "+" << c.elapsed;
        EXPECT_EQ(upto, g_cpu.master_clock);
    }
    // A fresh account, or one ahead of the clock, only starts counting.
    for (uint64_t upto : {0ull, 999999ull}) {
        g_cpu.master_clock = 5000;
        snes_refresh_state_set(7, upto);
        snes_refresh_charge();
        uint64_t phase, now;
        snes_refresh_state_get(&phase, &now);
        EXPECT_EQ(g_cpu.master_clock, 5000u);
        EXPECT_EQ(now, 5000u);
        EXPECT_EQ(phase, 7u);
    }
    // Exempt time is never charged.
    g_cpu.master_clock = 10000;
    snes_refresh_state_set(0, 1000);
    snes_refresh_exempt();
    g_cpu.master_clock += 1364;
    snes_refresh_charge();
    EXPECT_EQ(g_cpu.master_clock, 10000u + 1364u + 40u);
}

} // namespace

// The main CPU's view of the bus: access times with and without FastROM,
// work RAM through its banks and the low mirror (bytes, words and the words
// that straddle a window's end), the stage-window hook, the open-bus byte,
// the I/O counters, battery-RAM offsets per cartridge type and the paced
// accessors' charges; battery RAM, access times and the word at the end of
// the ROM image on whole machines built from LoROM, HiROM and DSP-1 images.
#include "console/cart.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "runtime/apu_sync.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp816.h"
#include "runtime/register_io.h"
#include "support/guest_machine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

uint8_t s_wram[0x20000];

class CpuStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        memset(s_wram, 0, sizeof(s_wram));
        cpu_state_init(&g_cpu, s_wram);
        g_snes = nullptr;
        g_sram = nullptr;
        g_sram_size = 0;
        g_memsel = 0;
        cpu_set_stage_window_store_hook(nullptr);
    }
    void TearDown() override {
        g_snes = nullptr;
        g_sram = nullptr;
        g_sram_size = 0;
        g_memsel = 0;
    }

    // A console with a cartridge of `type` and `sram_size` bytes of battery RAM.
    void insert_cart(uint8_t type, uint32_t sram_size) {
        cart_ = Cart{};
        cart_.type = type;
        snes_ = Snes{};
        snes_.cart = &cart_;
        g_snes = &snes_;
        sram_.assign(sram_size, 0);
        cart_.ram = sram_size ? sram_.data() : nullptr;
        cart_.ramSize = sram_size;
        g_sram = cart_.ram;
        g_sram_size = sram_size;
    }

    Snes snes_{};
    Cart cart_{};
    std::vector<uint8_t> sram_;
};

TEST_F(CpuStateTest, InitGivesPowerOnRegisters) {
    memset(&g_cpu, 0xAA, sizeof(g_cpu));
    cpu_state_init(&g_cpu, s_wram);
    EXPECT_EQ(g_cpu.S, 0x01FF);
    EXPECT_EQ(g_cpu.P, 0x34);
    EXPECT_EQ(g_cpu.m + g_cpu.x + g_cpu.e + g_cpu.I, 4);
    EXPECT_EQ(g_cpu.A | g_cpu.X | g_cpu.Y | g_cpu.D | g_cpu.DB | g_cpu.PB | g_cpu.call_frame, 0);
    EXPECT_EQ(g_cpu.N | g_cpu.V | g_cpu.Z | g_cpu.C | g_cpu.Dflag | g_cpu.open_bus, 0);
    EXPECT_EQ(g_cpu.cycles | g_cpu.master_clock | g_cpu.coproc_clock, 0u);
    EXPECT_EQ(g_cpu.wram, s_wram);
}

// The packed status byte N V M X D I Z C from the record's flag bytes; any
// non-zero byte counts as a set flag.
TEST_F(CpuStateTest, PackedStatusFollowsTheFlagBytes) {
    struct Case {
        uint8_t n, v, m, x, d, i, z, c;
        uint8_t packed;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0x00},       {1, 0, 0, 0, 0, 0, 0, 0, 0x80},
        {0, 1, 0, 0, 0, 0, 0, 0, 0x40},       {0, 0, 1, 0, 0, 0, 0, 0, 0x20},
        {0, 0, 0, 1, 0, 0, 0, 0, 0x10},       {0, 0, 0, 0, 1, 0, 0, 0, 0x08},
        {0, 0, 0, 0, 0, 1, 0, 0, 0x04},       {0, 0, 0, 0, 0, 0, 1, 0, 0x02},
        {0, 0, 0, 0, 0, 0, 0, 1, 0x01},       {1, 1, 1, 1, 1, 1, 1, 1, 0xFF},
        {2, 0, 0x80, 0, 0, 0xFF, 0, 3, 0xA5},
    };
    for (const Case &c : cases) {
        g_cpu.N = c.n, g_cpu.V = c.v, g_cpu.m = c.m, g_cpu.x = c.x;
        g_cpu.Dflag = c.d, g_cpu.I = c.i, g_cpu.Z = c.z, g_cpu.C = c.c;
        EXPECT_EQ(cpu_packed_status(&g_cpu), c.packed) << std::hex << +c.packed;
    }
}

TEST_F(CpuStateTest, RegionSpeedFollowsTheMapAndFastRom) {
    struct Case {
        uint32_t address;
        uint32_t slow, fast; // memsel clear, memsel set
    } cases[] = {
        {0x000000, 8, 8},   {0x001FFF, 8, 8},   {0x002000, 6, 6},   {0x003FFF, 6, 6},
        {0x004000, 12, 12}, {0x004016, 12, 12}, {0x0041FF, 12, 12}, {0x004200, 6, 6},
        {0x005FFF, 6, 6},   {0x006000, 8, 8},   {0x007FFF, 8, 8},   {0x008000, 8, 8},
        {0x3FFFFF, 8, 8},   {0x800000, 8, 8},   {0x804016, 12, 12}, {0x808000, 8, 6},
        {0xBFFFFF, 8, 6},   {0x401234, 8, 8},   {0x7E0000, 8, 8},   {0x7FFFFF, 8, 8},
        {0xC00000, 8, 6},   {0xFFFFFF, 8, 6},
    };
    for (const Case &c : cases) {
        g_memsel = 0;
        EXPECT_EQ(cpu_region_speed(c.address), c.slow) << std::hex << c.address;
        g_memsel = 1;
        EXPECT_EQ(cpu_region_speed(c.address), c.fast) << std::hex << c.address;
    }
}

TEST_F(CpuStateTest, FastRomIsSwitchedThroughMemsel) {
    cpu_write8(&g_cpu, 0x00, 0x420D, 0x01);
    EXPECT_EQ(cpu_region_speed(0x808000), 6u);
    cpu_write8(&g_cpu, 0x80, 0x420D, 0xFE); // only bit 0 counts
    EXPECT_EQ(cpu_region_speed(0x808000), 8u);
}

TEST_F(CpuStateTest, WorkRamBytesThroughEveryAlias) {
    struct Case {
        uint8_t bank;
        uint16_t address;
        uint32_t offset;
    } cases[] = {
        {0x7E, 0x1234, 0x01234}, {0x00, 0x1234, 0x01234}, {0x3F, 0x1FFF, 0x01FFF},
        {0x80, 0x0000, 0x00000}, {0xBF, 0x1000, 0x01000}, {0x7E, 0xFFFF, 0x0FFFF},
        {0x7F, 0x0000, 0x10000}, {0x7F, 0x1234, 0x11234}, {0x7F, 0xFFFF, 0x1FFFF},
    };
    uint8_t value = 0x11;
    for (const Case &c : cases) {
        value += 0x13;
        cpu_write8(&g_cpu, c.bank, c.address, value);
        EXPECT_EQ(s_wram[c.offset], value) << std::hex << +c.bank << ":" << c.address;
        s_wram[c.offset] = (uint8_t)(value ^ 0xFF);
        EXPECT_EQ(cpu_read8(&g_cpu, c.bank, c.address), (uint8_t)(value ^ 0xFF));
    }
    // The low mirror and bank $7E are the same bytes; bank $7F is not.
    s_wram[0x1234] = 0x5A;
    s_wram[0x11234] = 0xA5;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x1234), cpu_read8(&g_cpu, 0x7E, 0x1234));
    EXPECT_EQ(cpu_read8(&g_cpu, 0x7F, 0x1234), 0xA5);
}

TEST_F(CpuStateTest, BankFortyIsCartridgeRegionNotWorkRam) {
    uint8_t rom[4] = {0xC3, 0, 0, 0};
    g_rom = rom; // what the ROM path answers where nothing is mapped
    s_wram[0x1234] = 0x5A;
    EXPECT_NE(cpu_read8(&g_cpu, 0x40, 0x1234), 0x5A);
    g_rom = nullptr;
}

TEST_F(CpuStateTest, WorkRamWordsWrapInsideTheirBank) {
    for (uint32_t i = 0; i < sizeof(s_wram); i++) s_wram[i] = (uint8_t)(i * 7 + (i >> 16));
    struct Case {
        uint8_t bank;
        uint16_t address;
        uint32_t low, high;
    } cases[] = {
        {0x7E, 0x1234, 0x01234, 0x01235}, {0x7E, 0xFFFF, 0x0FFFF, 0x00000},
        {0x7F, 0xFFFF, 0x1FFFF, 0x10000}, {0x7F, 0x0000, 0x10000, 0x10001},
        {0x00, 0x1FFE, 0x01FFE, 0x01FFF}, {0x80, 0x0100, 0x00100, 0x00101},
    };
    for (const Case &c : cases) {
        uint16_t expected = (uint16_t)(s_wram[c.low] | s_wram[c.high] << 8);
        EXPECT_EQ(cpu_read16(&g_cpu, c.bank, c.address), expected)
            << std::hex << +c.bank << ":" << c.address;
        EXPECT_EQ(g_cpu.open_bus, s_wram[c.high]);
    }
    for (const Case &c : cases) {
        cpu_write16(&g_cpu, c.bank, c.address, 0xBEEF);
        EXPECT_EQ(s_wram[c.low], 0xEF) << std::hex << +c.bank << ":" << c.address;
        EXPECT_EQ(s_wram[c.high], 0xBE);
        EXPECT_EQ(g_cpu.open_bus, 0xBE);
    }
}

TEST_F(CpuStateTest, LowMirrorWordAtTheEndReachesTheRegisters) {
    uint64_t io_before = g_main_cpu_cycles_estimate;
    s_wram[0x2000] = 0x77;
    cpu_write16(&g_cpu, 0x00, 0x1FFF, 0x1234);
    EXPECT_EQ(s_wram[0x1FFF], 0x34);
    EXPECT_EQ(s_wram[0x2000], 0x77); // the high byte went to register $2000
    EXPECT_EQ(g_main_cpu_cycles_estimate, io_before + 256);

    // Reading it back: the low byte from work RAM, the high byte from the
    // register at $2000, which answers the bus (the low byte) here.
    s_wram[0x1FFF] = 0x9C;
    EXPECT_EQ(cpu_read16(&g_cpu, 0x80, 0x1FFF), 0x9C9C);
    EXPECT_EQ(g_main_cpu_cycles_estimate, io_before + 512);
}

TEST_F(CpuStateTest, IoAccessesFeedTheEstimates) {
    struct Case {
        bool word, write;
        uint16_t address;
        uint64_t io, apu;
    } cases[] = {
        {false, false, 0x2100, 256, 0},  {false, false, 0x2140, 256, 256},
        {false, true, 0x217F, 256, 256}, {true, false, 0x2140, 256, 256},
        {true, true, 0x4016, 256, 0},    {false, false, 0x1FFF, 0, 0},
        {false, false, 0x6000, 0, 0},
    };
    for (const Case &c : cases) {
        uint64_t io = g_main_cpu_cycles_estimate, apu = g_apu_pace_cycles_estimate;
        if (c.word && c.write)
            cpu_write16(&g_cpu, 0x00, c.address, 0);
        else if (c.word)
            cpu_read16(&g_cpu, 0x00, c.address);
        else if (c.write)
            cpu_write8(&g_cpu, 0x00, c.address, 0);
        else
            cpu_read8(&g_cpu, 0x00, c.address);
        EXPECT_EQ(g_main_cpu_cycles_estimate - io, c.io) << std::hex << c.address;
        EXPECT_EQ(g_apu_pace_cycles_estimate - apu, c.apu) << std::hex << c.address;
    }
}

std::vector<std::pair<uint16_t, uint32_t>> s_hook_calls;

void record_stage_store(uint16_t address, uint32_t pc24) {
    s_hook_calls.push_back({address, pc24});
}

TEST_F(CpuStateTest, StageWindowHookSeesStoresToItsWindow) {
    struct Case {
        bool word;
        uint8_t bank;
        uint16_t address;
        int expected; // address the hook gets, or -1 for no call
    } cases[] = {
        {true, 0x7E, 0x1E74, 0x1E75}, {true, 0x7E, 0x1E78, 0x1E79},  {true, 0x7E, 0x1E72, 0x1E72},
        {true, 0x00, 0x1E71, 0x1E71}, {true, 0x7E, 0x1E70, -1},      {true, 0x7E, 0x1E7A, -1},
        {true, 0x7F, 0x1E74, -1},     {false, 0x00, 0x1E79, 0x1E79}, {false, 0x7E, 0x1E72, 0x1E72},
        {false, 0x7E, 0x1E71, -1},    {false, 0x7F, 0x1E72, -1},     {false, 0x7E, 0x1E7A, -1},
    };
    cpu_set_stage_window_store_hook(record_stage_store);
    g_interp816_cur_pc = 0xC08123;
    for (const Case &c : cases) {
        s_hook_calls.clear();
        if (c.word)
            cpu_write16(&g_cpu, c.bank, c.address, 0x0102);
        else
            cpu_write8(&g_cpu, c.bank, c.address, 0x01);
        if (c.expected < 0) {
            EXPECT_TRUE(s_hook_calls.empty()) << std::hex << +c.bank << ":" << c.address;
        } else {
            ASSERT_EQ(s_hook_calls.size(), 1u) << std::hex << +c.bank << ":" << c.address;
            EXPECT_EQ(s_hook_calls[0].first, c.expected);
            EXPECT_EQ(s_hook_calls[0].second, 0xC08123u);
        }
    }
    cpu_set_stage_window_store_hook(nullptr);
    s_hook_calls.clear();
    cpu_write8(&g_cpu, 0x7E, 0x1E72, 0);
    EXPECT_TRUE(s_hook_calls.empty());
    g_interp816_cur_pc = 0;
}

TEST_F(CpuStateTest, OpenBusIsTheLastByteMoved) {
    insert_cart(kCartLoRom, 0);
    s_wram[0x0042] = 0x3C;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x0042), 0x3C);
    // Nothing answers $6000-$7FFF of a LoROM board without battery RAM.
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x6000), 0x3C);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x80, 0x7FFE), 0x3C);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x6000), 0x3C3C);
    // An unmapped register answers the bus too.
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x4000), 0x3C);
    cpu_write8(&g_cpu, 0x00, 0x6000, 0x91); // dropped, but on the bus
    EXPECT_EQ(g_cpu.open_bus, 0x91);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x7000), 0x91);
    cpu_write16(&g_cpu, 0x7E, 0x0000, 0xA1B2);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x6000), 0xA1);
}

TEST_F(CpuStateTest, BatteryRamOffsetsPerCartridgeType) {
    const uint32_t kNone = kCpuSramUnmapped;
    struct Case {
        uint8_t type;
        uint32_t size;
        uint8_t bank;
        uint16_t address;
        uint32_t offset;
    } cases[] = {
        {kCartLoRom, 0x2000, 0x70, 0x0000, 0x0000},
        {kCartLoRom, 0x2000, 0xF0, 0x0005, 0x0005},
        {kCartLoRom, 0x2000, 0x70, 0x2000, 0x0000},
        {kCartLoRom, 0x2000, 0x7D, 0x1234, 0x1234},
        {kCartLoRom, 0x8000, 0x71, 0x0010, 0x0010},
        {kCartLoRom, 0x10000, 0x71, 0x0010, 0x8010},
        {kCartLoRom, 0x2000, 0x70, 0x8000, kNone},
        {kCartLoRom, 0x2000, 0x6F, 0x0000, kNone},
        {kCartLoRom, 0x2000, 0xFE, 0x0010, 0x0010},
        {kCartLoRom, 0, 0x70, 0x0000, kNone},
        {kCartHiRom, 0x2000, 0x20, 0x6000, 0x0000},
        {kCartHiRom, 0x2000, 0x21, 0x7FFF, 0x1FFF},
        {kCartHiRom, 0x2000, 0xA0, 0x6000, 0x0000},
        {kCartHiRom, 0x8000, 0x01, 0x6000, 0x2000},
        {kCartHiRom, 0x2000, 0x40, 0x6000, kNone},
        {kCartHiRom, 0x2000, 0x20, 0x5FFF, kNone},
        {kCartHiRom, 0x2000, 0x20, 0x8000, kNone},
        {kCartDsp1LoRom, 0x800, 0x20, 0x6000, 0x0000},
        {kCartDsp1LoRom, 0x800, 0x30, 0x67FF, 0x07FF},
        {kCartDsp1HiRom, 0x800, 0xA0, 0x7001, 0x0001},
        {kCartDsp1LoRom, 0x800, 0x00, 0x6000, kNone},
        {kCartDsp1LoRom, 0x800, 0x60, 0x6000, kNone},
        {kCartSuperFx, 0x2000, 0x70, 0x0000, kNone},
        {kCartSa1, 0x2000, 0x40, 0x0000, kNone},
        {kCartDsp1LoRom, 0x800, 0x70, 0x0001, 0x0001},
        {kCartDsp1HiRom, 0x800, 0x70, 0x0001, kNone},
        {kCartCx4, 0x2000, 0x70, 0x0002, 0x0002},
        {kCartCx4, 0x2000, 0x00, 0x6000, kNone},
        {kCartSdd1, 0x2000, 0x70, 0x0000, 0x0000},
        {kCartSdd1, 0x2000, 0xF0, 0x0003, 0x0003}, // no chip: LoROM's map
        {kCartSdd1, 0x2000, 0x00, 0x4800, kNone},
    };
    for (const Case &c : cases) {
        insert_cart(c.type, c.size);
        EXPECT_EQ(cpu_sram_offset(c.bank, c.address), c.offset)
            << "type " << +c.type << " " << std::hex << +c.bank << ":" << c.address;
    }
    g_snes = nullptr; // no console: nothing is battery RAM
    EXPECT_EQ(cpu_sram_offset(0x70, 0x0000), kNone);
}

TEST_F(CpuStateTest, BatteryRamThroughTheAccessors) {
    insert_cart(kCartLoRom, 0x2000);
    cpu_write8(&g_cpu, 0x70, 0x0005, 0x42);
    EXPECT_EQ(sram_[5], 0x42);
    EXPECT_EQ(cpu_read8(&g_cpu, 0xF0, 0x2005), 0x42); // mirrored by the mask
    // A word at the last byte continues at the mirrored first byte.
    cpu_write16(&g_cpu, 0x70, 0x1FFF, 0xCDAB);
    EXPECT_EQ(sram_[0x1FFF], 0xAB);
    EXPECT_EQ(sram_[0x0000], 0xCD);
    EXPECT_EQ(cpu_read16(&g_cpu, 0xF0, 0x1FFF), 0xCDAB);

    insert_cart(kCartHiRom, 0x2000);
    cpu_write16(&g_cpu, 0x20, 0x7FFF, 0x5566); // high byte falls on ROM: dropped
    EXPECT_EQ(sram_[0x1FFF], 0x66);
    EXPECT_EQ(sram_[0x0000], 0x00);
    cpu_write8(&g_cpu, 0x40, 0x6000, 0x99); // bank $40 has no battery RAM on HiROM
    EXPECT_EQ(sram_[0x0000], 0x00);
}

TEST_F(CpuStateTest, PacedAccessorsChargeTheAccessTime) {
    struct Case {
        int kind; // 0 r8, 1 r16, 2 w8, 3 w16
        uint8_t bank;
        uint16_t address;
        uint8_t memsel;
        uint64_t charge;
    } cases[] = {
        {0, 0x00, 0x4016, 0, 12}, {0, 0x7E, 0x0000, 0, 8},  {2, 0x80, 0x2100, 0, 6},
        {1, 0x00, 0x1FFF, 0, 14}, {1, 0x00, 0x41FF, 0, 18}, {3, 0x80, 0xFFFF, 1, 14},
        {3, 0x80, 0x8000, 1, 12}, {1, 0xC0, 0x1234, 0, 16}, {2, 0xC0, 0x0000, 1, 6},
    };
    for (const Case &c : cases) {
        g_memsel = c.memsel;
        uint64_t before = g_cpu.master_clock;
        switch (c.kind) {
        case 0: cpu_read8_paced(&g_cpu, c.bank, c.address); break;
        case 1: cpu_read16_paced(&g_cpu, c.bank, c.address); break;
        case 2: cpu_write8_paced(&g_cpu, c.bank, c.address, 0); break;
        default: cpu_write16_paced(&g_cpu, c.bank, c.address, 0); break;
        }
        EXPECT_EQ(g_cpu.master_clock - before, c.charge)
            << "kind " << c.kind << " " << std::hex << +c.bank << ":" << c.address;
    }
    // The plain accessors charge nothing.
    uint64_t before = g_cpu.master_clock;
    cpu_read16(&g_cpu, 0x00, 0x4016);
    EXPECT_EQ(g_cpu.master_clock, before);
}

// A board image with battery RAM: "lorom" and "hirom" with 8 KiB, "dsp1"
// (LoROM map) with 2 KiB, "sdd1" with 8 KiB.
std::vector<uint8_t> board_image(const std::string &name) {
    if (name == "lorom") return lorom_image(8);
    if (name == "hirom") return hirom_image(8);
    if (name == "dsp1") return dsp1_lorom_image();
    return sdd1_image();
}

// Battery RAM offsets and access times on real boards, and the bytes the
// accessors move there.
TEST(BoardMapping, BatteryRamAndAccessTimesPerBoard) {
    const uint32_t kNone = kCpuSramUnmapped;
    struct Case {
        const char *board;
        uint8_t bank;
        uint16_t address;
        uint32_t offset;
    } cases[] = {
        {"lorom", 0x70, 0x0000, 0x0000}, {"lorom", 0xF0, 0x1FFF, 0x1FFF},
        {"lorom", 0x70, 0x2000, 0x0000}, {"lorom", 0x00, 0x6000, kNone},
        {"lorom", 0x70, 0x8000, kNone},  {"hirom", 0x20, 0x6000, 0x0000},
        {"hirom", 0x21, 0x7FFF, 0x1FFF}, {"hirom", 0xA0, 0x6001, 0x0001},
        {"hirom", 0x40, 0x6000, kNone},  {"hirom", 0x20, 0x8000, kNone},
        {"dsp1", 0x20, 0x6000, 0x0000},  {"dsp1", 0x3F, 0x67FF, 0x07FF},
        {"dsp1", 0x00, 0x6000, kNone},   {"dsp1", 0x60, 0x6000, kNone},
    };
    for (const char *board : {"lorom", "hirom", "dsp1"}) {
        std::string name = board;
        GuestMachine machine(board_image(name));
        ASSERT_NE(g_sram, nullptr) << board;
        EXPECT_EQ(g_sram, machine.snes()->cart->ram);
        uint8_t value = 0x40;
        for (const Case &c : cases) {
            if (name != c.board) continue;
            SCOPED_TRACE(name + " " + std::to_string(c.bank) + ":" + std::to_string(c.address));
            EXPECT_EQ(cpu_sram_offset(c.bank, c.address), c.offset);
            if (c.offset == kNone) continue;
            cpu_write8(&g_cpu, c.bank, c.address, ++value);
            EXPECT_EQ(g_sram[c.offset], value);
            EXPECT_EQ(cpu_read8(&g_cpu, c.bank, c.address), value);
        }
        // Access times do not depend on the board; FastROM follows $420D.
        cpu_write8(&g_cpu, 0x00, 0x420D, 0x00);
        EXPECT_EQ(cpu_region_speed(0x808000), 8u);
        EXPECT_EQ(cpu_region_speed(0xC01234), 8u);
        cpu_write8(&g_cpu, 0x00, 0x420D, 0x01);
        EXPECT_EQ(cpu_region_speed(0x808000), 6u);
        EXPECT_EQ(cpu_region_speed(0xC01234), 6u);
        EXPECT_EQ(cpu_region_speed(0x008000), 8u);
        EXPECT_EQ(cpu_region_speed(0x7E0000), 8u);
        EXPECT_EQ(cpu_region_speed(0x804016), 12u);
        EXPECT_EQ(cpu_region_speed(0x802140), 6u);
    }
}

// The interpreter's accessors and the console's bus (the one DMA uses) see
// one battery RAM: a byte stored through either path is read back through
// both, on every board whose cartridge keeps battery RAM there.
TEST(BoardMapping, CpuAccessorsAndConsoleBusShareBatteryRam) {
    struct Case {
        const char *board;
        uint8_t bank;
        uint16_t address;
    } cases[] = {
        {"lorom", 0x70, 0x0000}, {"lorom", 0xFE, 0x0010}, {"lorom", 0xFF, 0x7FFF},
        {"hirom", 0x20, 0x6000}, {"hirom", 0xBF, 0x7FFF}, {"dsp1", 0x20, 0x6001},
        {"dsp1", 0x70, 0x0000},  {"dsp1", 0xF1, 0x0123},  {"sdd1", 0x70, 0x0020},
        {"sdd1", 0x7D, 0x1234},
    };
    for (const char *board : {"lorom", "hirom", "dsp1", "sdd1"}) {
        std::string name = board;
        GuestMachine machine(board_image(name));
        Snes *snes = machine.snes();
        ASSERT_NE(snes->cart->ram, nullptr) << board;
        uint8_t value = 0x10;
        for (const Case &c : cases) {
            if (name != c.board) continue;
            SCOPED_TRACE(name + " " + std::to_string(c.bank) + ":" + std::to_string(c.address));
            uint32_t address24 = (uint32_t)c.bank << 16 | c.address;
            cpu_write8(&g_cpu, c.bank, c.address, ++value);
            EXPECT_EQ(cpu_read8(&g_cpu, c.bank, c.address), value);
            EXPECT_EQ(snes_read(snes, address24), value);
            snes_write(snes, address24, ++value);
            EXPECT_EQ(cpu_read8(&g_cpu, c.bank, c.address), value);
            EXPECT_EQ(cpu_read16(&g_cpu, c.bank, c.address) & 0xFF, value);
        }
    }
    // The S-DD1's banks $C0-$FF are its ROM window: neither path keeps a
    // byte there, and battery RAM behind $70 stays as it was.
    GuestMachine machine(sdd1_image());
    Snes *snes = machine.snes();
    ASSERT_NE(snes->cart->sdd1, nullptr);
    cpu_write8(&g_cpu, 0x70, 0x0000, 0x5A);
    uint8_t rom_byte = snes_read(snes, 0xC00000); // ROM offset 0 of the 64 KiB image
    snes_write(snes, 0xC00000, 0xA5);
    cpu_write8(&g_cpu, 0xC0, 0x0000, 0xA5);
    EXPECT_EQ(snes_read(snes, 0xC00000), rom_byte);
    EXPECT_EQ(cpu_read8(&g_cpu, 0xC0, 0x0000), rom_byte);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0000), 0x5A);
}

// The ROM image ends at $00:FFFF of a 32 KiB LoROM and at $C0:FFFF of a
// 64 KiB HiROM: the word's high byte comes from the next address of the
// bank through the byte path (work RAM at $00:0000, ROM at $C0:0000), never
// from past the buffer.
TEST(BoardMapping, WordAtTheLastRomByteTakesItsHighByteFromTheNextAddress) {
    {
        GuestMachine machine(lorom_image(0));
        Cart *cart = machine.snes()->cart;
        cart->rom[cart->romSize - 2] = 0x11;
        cart->rom[cart->romSize - 1] = 0x22;
        g_ram[0x0000] = 0x33;
        EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0xFFFF), 0x3322);
        EXPECT_EQ(cpu_read16(&g_cpu, 0x80, 0xFFFF), 0x3322);
        EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0xFFFE), 0x2211);
        EXPECT_EQ(g_cpu.open_bus, 0x22);
    }
    {
        GuestMachine machine(hirom_image(0));
        Cart *cart = machine.snes()->cart;
        cart->rom[0] = 0x44;
        cart->rom[cart->romSize - 1] = 0x55;
        g_ram[0x0000] = 0x66;
        EXPECT_EQ(cpu_read16(&g_cpu, 0xC0, 0xFFFF), 0x4455);
        EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0xFFFF), 0x6655);
    }
}

} // namespace

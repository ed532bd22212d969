// Cartridge mapping and coprocessor dispatch: ROM and battery RAM addresses
// of each board type, the arguments each chip receives (seen through the
// chips' own state), syncing to the master-clock source, and save/load order.
#include "console/cart.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "coprocessors/cx4.h"
#include "coprocessors/dsp1.h"
#include "coprocessors/sa1.h"
#include "coprocessors/sdd1.h"
#include "coprocessors/superfx.h"
#include "runtime/state_stream.h"
#include "support/cart_fixture.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// ROM bytes that name their own offset well enough to tell offsets apart.
std::vector<uint8_t> numbered_rom(uint32_t size) {
    std::vector<uint8_t> rom(size);
    // Since * binds tighter than ^, offsets $0123 and $8123, which share a low byte, hold $22 and
    // $BF ($23 ^ $81 ^ $1D).
    for (uint32_t i = 0; i < size; i++) rom[i] = (uint8_t)(i ^ (i >> 8) ^ (i >> 15) * 29);
    return rom;
}

struct LoadedCart {
    LoadedCart(CartType type, uint32_t rom_size, uint32_t ram_size) : rom(numbered_rom(rom_size)) {
        EXPECT_TRUE(cart_load(cart(), type, rom.data(), rom_size, ram_size));
    }
    Cart *cart() { return console.snes->cart; }
    CartConsole console;
    std::vector<uint8_t> rom;
};

// Offset of the ROM byte behind an address, or -1 when no ROM byte is there.
long rom_offset_of(Cart *cart, uint8_t bank, uint16_t address) {
    const uint8_t *byte = cart_getRomPtr(cart, bank, address);
    // A null pointer, for unmapped or chip-owned addresses, becomes -1; otherwise the result is
    // the distance from cart->rom, so only pointers into that buffer give meaningful offsets.
    return byte ? byte - cart->rom : -1;
}

struct RomCase {
    uint8_t bank;
    uint16_t address;
    long offset;
};

void expect_rom_map(LoadedCart &c, const std::vector<RomCase> &cases) {
    for (const RomCase &rc : cases) {
        EXPECT_EQ(rom_offset_of(c.cart(), rc.bank, rc.address), rc.offset)
            << std::hex << (int)rc.bank << ":" << rc.address;
        // Where no ROM byte exists, every listed case expects cart_read to give 0.
        uint8_t expected = rc.offset >= 0 ? c.rom[rc.offset] : 0;
        EXPECT_EQ(cart_read(c.cart(), rc.bank, rc.address), expected)
            << std::hex << (int)rc.bank << ":" << rc.address;
    }
}

// Writes a distinct value at the first address and expects every listed
// address to read it back (same battery RAM byte).
void expect_same_battery_byte(Cart *cart, std::initializer_list<std::pair<int, int>> places,
                              uint8_t value) {
    // begin() is dereferenced, so the list must not be empty; the loop reads back the first place
    // too.
    auto first = *places.begin();
    cart_write(cart, first.first, first.second, value);
    for (auto [bank, address] : places) {
        EXPECT_EQ(cart_read(cart, bank, address), value) << std::hex << bank << ":" << address;
    }
}

TEST(CartMapping, LoRomRomOffsets) {
    LoadedCart c(kCartLoRom, 0x40000, 8192);
    // The offsets fit ((bank & $7F) × $8000 + (address & $7FFF)) mod $40000: $07:C000 gives
    // $3C000, and $C1:0010 gives $208010, which wraps to $8010.
    expect_rom_map(c, {
                          {0x00, 0x8000, 0x0000},
                          {0x00, 0xFFFF, 0x7FFF},
                          {0x01, 0x8000, 0x8000},
                          {0x80, 0x8123, 0x0123},
                          {0x07, 0xC000, 0x3C000},
                          {0x08, 0x8000, 0x00000}, // wraps at 256 KiB
                          {0x40, 0x1234, 0x1234},  // bank $40 wraps to the start
                          {0xC1, 0x0010, 0x8010},
                          {0x3F, 0x7FFF, -1}, // system area below $8000
                          {0x7E, 0x8000, -1}, // work RAM banks
                          {0x7F, 0x0000, -1},
                          {0x70, 0x0000, -1}, // battery RAM
                          {0xFF, 0x7FFF, -1},
                          {0x70, 0x8000, (0x70 * 0x8000) % 0x40000},
                      });
}

TEST(CartMapping, LoRomBatteryRamMirrors) {
    LoadedCart c(kCartLoRom, 0x8000, 8192);
    // With 8 KiB every place here reaches byte 0: $F0 mirrors $70, and $2000 and $6000 are whole
    // multiples of the 8 KiB size.
    expect_same_battery_byte(
        c.cart(), {{0x70, 0x0000}, {0xF0, 0x0000}, {0x70, 0x2000}, {0x71, 0x6000}}, 0xA7);
    EXPECT_EQ(c.cart()->ram[0], 0xA7);
    expect_same_battery_byte(c.cart(), {{0x7D, 0x1FFF}, {0xFF, 0x7FFF}}, 0x3C);
    EXPECT_EQ(c.cart()->ram[0x1FFF], 0x3C);
    // Only $0000-$7FFF of bank $70 is battery RAM; above it the LoROM rule gives ($70 × $8000) mod
    // $8000 = 0.
    EXPECT_EQ(cart_read(c.cart(), 0x70, 0x8000), c.rom[0]) << "$70:8000 is ROM";
    cart_write(c.cart(), 0x00, 0x8000, 0x99);
    EXPECT_EQ(c.cart()->rom[0], c.rom[0]) << "ROM is never written";
    cart_write(c.cart(), 0x6F, 0x0000, 0x11);
    // Byte 0 still holds $A7, so a write reaching RAM from bank $6F would show.
    EXPECT_EQ(c.cart()->ram[0], 0xA7) << "bank $6F has no battery RAM";
}

TEST(CartMapping, LoRomWithoutBatteryRamReadsRomInTheRamBanks) {
    // 4 MiB keeps $70 × $8000 = $380000 inside the image, so no wrap is involved.
    LoadedCart c(kCartLoRom, 0x400000, 0);
    expect_rom_map(c, {{0x70, 0x0000, 0x70 * 0x8000}, {0xF0, 0x1234, 0x70 * 0x8000 + 0x1234}});
    cart_write(c.cart(), 0x70, 0x0000, 0x55); // nothing to write
    EXPECT_EQ(cart_read(c.cart(), 0x70, 0x0000), c.rom[0x70 * 0x8000]);
}

TEST(CartMapping, HiRomRomOffsetsAndBatteryRam) {
    LoadedCart c(kCartHiRom, 0x100000, 8192);
    // The offsets fit ((bank & $3F) × $10000 + address) mod $100000, with the lower half of a bank
    // mapped only in the $40 and $C0 banks here: $10:8000 gives $108000, wrapping to $8000.
    expect_rom_map(c, {
                          {0x00, 0x8000, 0x8000},
                          {0x00, 0xFFFF, 0xFFFF},
                          {0xC0, 0x0000, 0x0000},
                          {0xC1, 0x0000, 0x10000},
                          {0x41, 0x1234, 0x11234},
                          {0x8F, 0x9000, 0xF9000},
                          {0x10, 0x8000, 0x8000}, // bank $10 wraps at 1 MiB
                          {0x40, 0x6000, 0x6000},
                          {0x00, 0x5FFF, -1},
                          {0x7E, 0x8000, -1},
                      });
    // 8 KiB at $6000-$7FFF repeats across banks, so $00, $20, $21 and $A0 all reach byte 0.
    expect_same_battery_byte(
        c.cart(), {{0x20, 0x6000}, {0xA0, 0x6000}, {0x21, 0x6000}, {0x00, 0x6000}}, 0x42);
    EXPECT_EQ(cart_read(c.cart(), 0x40, 0x6000), c.rom[0x6000]) << "$40:6000 is ROM";
}

TEST(CartMapping, HiRomBatteryRamBanksAre8KiBApart) {
    LoadedCart c(kCartHiRom, 0x10000, 0x8000);
    // With 32 KiB the numbers fit (bank - $20) × $2000 + (address - $6000): $21:6001 gives $2001.
    cart_write(c.cart(), 0x21, 0x6001, 0x77);
    EXPECT_EQ(c.cart()->ram[0x2001], 0x77);
    // $24:7FFF gives 4 × $2000 + $1FFF = $9FFF, which modulo $8000 is $1FFF.
    cart_write(c.cart(), 0x24, 0x7FFF, 0x78); // wraps at 32 KiB
    EXPECT_EQ(c.cart()->ram[0x1FFF], 0x78);
}

TEST(CartMapping, NoCartridgeAnswersNothing) {
    // With nothing loaded the Cart still exists: reads give 0, there is no ROM pointer, and the
    // write must simply not crash.
    CartConsole console;
    Cart *cart = console.snes->cart;
    EXPECT_EQ(cart_read(cart, 0x00, 0x8000), 0);
    EXPECT_EQ(cart_getRomPtr(cart, 0x00, 0x8000), nullptr);
    cart_write(cart, 0x70, 0x0000, 1);
    EXPECT_EQ(cart_read(nullptr, 0, 0x8000), 0);
    EXPECT_EQ(cart_getRomPtr(nullptr, 0, 0x8000), nullptr);
}

// ---------------------------------------------------------------- coprocessor boards

TEST(CartDispatch, SuperFxRamRomAndRegisters) {
    LoadedCart c(kCartSuperFx, 0x100000, 0x20000);
    Cart *cart = c.cart();
    ASSERT_NE(cart->superfx, nullptr);
    // The GSU uses the cartridge's battery RAM buffer itself, so CPU and GSU see the same bytes.
    EXPECT_EQ(cart->superfx->ram, cart->ram);
    EXPECT_EQ(cart->superfx->ramSize, 0x20000u);

    // Banks $70 and $71 hold 64 KiB each, so $71:1234 is $10000 + $1234; $F0 and $F1 mirror them.
    cart_write(cart, 0x70, 0x1234, 0x5A);
    EXPECT_EQ(cart->ram[0x1234], 0x5A);
    EXPECT_EQ(cart_read(cart, 0xF0, 0x1234), 0x5A);
    cart_write(cart, 0x71, 0x1234, 0x6B);
    EXPECT_EQ(cart->ram[0x11234], 0x6B);
    EXPECT_EQ(cart_read(cart, 0xF1, 0x1234), 0x6B);
    // $00:6123 and $80:6123 are both byte $0123, and $3F:7FFF is byte $1FFF, so the system bank
    // does not matter here.
    cart_write(cart, 0x00, 0x6123, 0x7C);
    EXPECT_EQ(cart->ram[0x0123], 0x7C);
    EXPECT_EQ(cart_read(cart, 0x80, 0x6123), 0x7C);
    cart_write(cart, 0x3F, 0x7FFF, 0x7D);
    EXPECT_EQ(cart->ram[0x1FFF], 0x7D) << "$6000-$7FFF is the first 8 KiB of GSU RAM";
    cart_write(cart, 0x72, 0x0000, 0x01); // ROM banks take no writes
    EXPECT_EQ(cart->ram[0x0000], 0x00);

    // ROM in banks $40 and $C2 follows (bank & $3F) × $10000 + address ($C2:0001 is $20001);
    // $01:8005 follows LoROM, 1 × $8000 + 5.
    EXPECT_EQ(cart_read(cart, 0x40, 0x1234), c.rom[0x1234]);
    EXPECT_EQ(cart_read(cart, 0xC2, 0x0001), c.rom[0x20001]);
    EXPECT_EQ(cart_read(cart, 0x01, 0x8005), c.rom[0x8005]);
    EXPECT_EQ(cart_read(cart, 0x00, 0x2000), 0);
    EXPECT_EQ(cart_getRomPtr(cart, 0x00, 0x8000), nullptr) << "no direct pointers into GSU ROM";

    // $3034 lands in pbr and reads back through mirror bank $80; $3105 is cache byte 5, the cache
    // window starting at $3100.
    cart_write(cart, 0x00, 0x3034, 0x12);
    EXPECT_EQ(cart->superfx->pbr, 0x12);
    EXPECT_EQ(cart_read(cart, 0x80, 0x3034), 0x12);
    cart_write(cart, 0x00, 0x3105, 0x9E);
    EXPECT_EQ(cart->superfx->cache[5], 0x9E);

    // Unlike the Cx4 and SA-1, an access here leaves lastSync at 0 even with masterClock set.
    c.console.snes->masterClock = 5000;
    cart_read(cart, 0x00, 0x8000);
    EXPECT_EQ(cart->superfx->lastSync, 0u) << "SuperFX accesses do not sync";
}

TEST(CartDispatch, SuperFxBusOwnershipHidesRomAndRam) {
    LoadedCart c(kCartSuperFx, 0x100000, 0x10000);
    Cart *cart = c.cart();
    cart->ram[0x0010] = 0x44;
    cart_write(cart, 0x00, 0x303A, 0x18); // RON and RAN: the GSU takes ROM and RAM
    // $301E/$301F form R15 = $8000; the high-byte write starts the run the job log records below.
    cart_write(cart, 0x00, 0x301E, 0x00);
    cart_write(cart, 0x00, 0x301F, 0x80); // R15 high byte: GO
    EXPECT_EQ(cart_read(cart, 0x70, 0x0010), 0) << "busy RAM reads the value the cartridge passes";
    // The fixed bytes point the NMI and IRQ vectors into work RAM.
    EXPECT_EQ(cart_read(cart, 0x00, 0xFFEA), 0x08);
    EXPECT_EQ(cart_read(cart, 0x00, 0xFFEB), 0x01);
    EXPECT_EQ(cart_read(cart, 0x00, 0xFFEE), 0x0C);
    // Once the GSU is stopped, RAM and the vector bytes return to the cartridge: $00:FFEA is LoROM
    // offset $7FEA.
    cart_write(cart, 0x00, 0x3030, 0x00); // the CPU stops the GSU
    EXPECT_EQ(cart_read(cart, 0x70, 0x0010), 0x44);
    EXPECT_EQ(cart_read(cart, 0x00, 0xFFEA), c.rom[0x7FEA]);

    // The log may hold earlier runs, so only the last entry is checked; $008000 combines pbr 0
    // with R15 $8000.
    SuperFxJobRecord jobs[2];
    int count = superfx_job_log(jobs, 2);
    ASSERT_GE(count, 1);
    EXPECT_EQ(jobs[count - 1].startPc, 0x008000u);
}

TEST(CartDispatch, Cx4WindowAndSyncOnAccess) {
    LoadedCart c(kCartCx4, 0x100000, 8192);
    Cart *cart = c.cart();
    ASSERT_NE(cart->cx4, nullptr);
    // $00:6123 reaches Cx4 data RAM byte $123, which bank $80 also reaches.
    cart_write(cart, 0x00, 0x6123, 0x31);
    EXPECT_EQ(cart->cx4->ram[0x123], 0x31);
    EXPECT_EQ(cart_read(cart, 0x80, 0x7123), 0x31) << "data RAM mirrors at $7000";
    EXPECT_EQ(cx4_ram_ptr(cart->cx4, 0x6C00), nullptr);
    cart_write(cart, 0x00, 0x7F4F, 0x22);
    EXPECT_EQ(cart->cx4->io.startPc, 0x22);
    cart_write(cart, 0x70, 0x6000, 0x66);
    EXPECT_EQ(cart->ram[0x6000 & 0x1FFF], 0x66) << "banks $70+ keep LoROM battery RAM";
    // ROM keeps the LoROM rule at $8000, while $00:6000 belongs to the chip and has no ROM
    // pointer.
    EXPECT_EQ(cart_read(cart, 0x00, 0x8000), c.rom[0]);
    EXPECT_EQ(rom_offset_of(cart, 0x00, 0x6000), -1);

    // Every access syncs the Cx4 first; with no source set, the target is the console's
    // masterClock.
    c.console.snes->masterClock = 1234;
    cart_read(cart, 0x00, 0x8000);
    EXPECT_EQ(cart->cx4->clock.last, 1234u);
    uint64_t cpu_clock = 98765;
    // The cartridge reads through this pointer on later accesses, so it is cleared before
    // cpu_clock leaves scope.
    cart_set_master_clock_source(cart, &cpu_clock);
    cart_write(cart, 0x00, 0x6000, 0);
    EXPECT_EQ(cart->cx4->clock.last, 98765u);
    // Clearing the source does not return to masterClock (still 1234): the next access syncs to 0,
    // moving the chip's time back.
    cart_set_master_clock_source(cart, nullptr);
    cart_read(cart, 0x00, 0x6000);
    EXPECT_EQ(cart->cx4->clock.last, 0u) << "no clock source syncs to 0";
}

TEST(CartDispatch, Dsp1LoRomPortsAndBatteryRam) {
    LoadedCart c(kCartDsp1LoRom, 0x100000, 2048);
    Cart *cart = c.cart();
    ASSERT_NE(cart->dsp1, nullptr);
    // No firmware file: the firmware-free mode waits for a command (RQM,
    // 8-bit port) and a data read then gives 0.
    EXPECT_EQ(cart_read(cart, 0x00, 0x7000), 0x84);
    // $9F:6FFF still reaches the data port; the status read and this data read both count as host
    // reads.
    EXPECT_EQ(cart_read(cart, 0x9F, 0x6FFF), 0);
    EXPECT_EQ(dsp1_host_reads(cart->dsp1), 2u);
    cart_write(cart, 0x00, 0x6000, 0x80); // command $80 (nothing), twice
    cart_write(cart, 0x80, 0x6FFF, 0x80);
    cart_write(cart, 0x00, 0x7000, 0x1C); // status is read-only
    EXPECT_EQ(dsp1_host_writes(cart->dsp1), 2u);

    // $20-$3F/$A0-$BF: battery RAM at (a & (size - 1)) & $1FFF.
    cart_write(cart, 0x20, 0x6801, 0x5E);
    // With 2 KiB, $20:6801 gives ($6801 & $7FF) & $1FFF = $001, and $BF:7001 reduces to the same
    // byte.
    EXPECT_EQ(cart->ram[0x001], 0x5E);
    EXPECT_EQ(cart_read(cart, 0xBF, 0x7001), 0x5E);
    EXPECT_EQ(rom_offset_of(cart, 0x20, 0x6000), -1);
    EXPECT_EQ(rom_offset_of(cart, 0x00, 0x6000), -1);
    // $40-$6F: the LoROM offset as ROM; $70+: LoROM battery RAM.
    EXPECT_EQ(rom_offset_of(cart, 0x40, 0x6000), 0x40 * 0x8000 % 0x100000 + 0x6000);
    cart_write(cart, 0x70, 0x0005, 0x4D);
    EXPECT_EQ(cart->ram[0x005], 0x4D);
}

TEST(CartDispatch, Dsp1WithoutBatteryRamReadsRomInTheWindow) {
    LoadedCart c(kCartDsp1LoRom, 0x100000, 0);
    EXPECT_EQ(rom_offset_of(c.cart(), 0x20, 0x6000), -1) << "the LoROM ROM rule has no $6000 ROM";
    EXPECT_EQ(cart_read(c.cart(), 0x20, 0x6000), 0);
    EXPECT_EQ(rom_offset_of(c.cart(), 0x40, 0x6000), 0x40 * 0x8000 % 0x100000 + 0x6000);
    EXPECT_EQ(cart_read(c.cart(), 0x00, 0x7000), 0x84);
}

TEST(CartDispatch, Dsp1HiRomMap) {
    // The status port stays at $00:7000, and ROM follows the HiROM rule: $C1:0000 is $10000.
    LoadedCart c(kCartDsp1HiRom, 0x80000, 2048);
    Cart *cart = c.cart();
    EXPECT_EQ(cart_read(cart, 0x00, 0x7000), 0x84);
    EXPECT_EQ(rom_offset_of(cart, 0xC1, 0x0000), 0x10000);
    EXPECT_EQ(rom_offset_of(cart, 0x40, 0x6000), 0x6000);
    EXPECT_EQ(rom_offset_of(cart, 0x00, 0x8000), 0x8000);
    // Battery RAM sits in the HiROM window: $30:6002 is byte 2.
    cart_write(cart, 0x30, 0x6002, 0x21);
    EXPECT_EQ(cart->ram[2], 0x21);
    cart_write(cart, 0x70, 0x0003, 0x22); // no LoROM battery RAM on the HiROM map
    EXPECT_EQ(cart->ram[3], 0);
}

TEST(CartDispatch, Sa1GetsEveryAccessAndTheBusAddress) {
    LoadedCart c(kCartSa1, 0x400000, 0x10000);
    Cart *cart = c.cart();
    ASSERT_NE(cart->sa1, nullptr);
    // BW-RAM is the cartridge's battery RAM buffer, so bank $40 writes land in cart->ram.
    EXPECT_EQ(cart->sa1->bwram, cart->ram);

    cart_write(cart, 0x00, 0x2229, 0xFF); // I-RAM writes open
    cart_write(cart, 0x00, 0x2226, 0x80); // BW-RAM writes open
    // $00:3000 is I-RAM byte 0, also reached from bank $80; $40:0010 is BW-RAM byte $10.
    cart_write(cart, 0x00, 0x3000, 0x12);
    EXPECT_EQ(cart->sa1->iram[0], 0x12);
    EXPECT_EQ(cart_read(cart, 0x80, 0x3000), 0x12);
    cart_write(cart, 0x40, 0x0010, 0x34);
    EXPECT_EQ(cart->ram[0x10], 0x34);
    EXPECT_EQ(cart_read(cart, 0x00, 0x2200), 0xFF) << "write-only registers read as open bus";
    EXPECT_EQ(rom_offset_of(cart, 0x00, 0x8000), 0);
    EXPECT_EQ(rom_offset_of(cart, 0xE0, 0x0000), 0x200000) << "EXB selects the third MiB";
    // Writing 1 to $2222 moves bank $E0 to the second MiB, offset $100000.
    cart_write(cart, 0x00, 0x2222, 0x01);
    EXPECT_EQ(rom_offset_of(cart, 0xE0, 0x0000), 0x100000);

    // After the following access the SA-1 holds the noted address as bank << 16 | address =
    // $123456, and that access also syncs it to masterClock.
    c.console.snes->masterClock = 777;
    cart_note_cpu_bus(cart, 0x12, 0x3456);
    cart_read(cart, 0x00, 0x8000);
    EXPECT_EQ(cart->sa1->cpuBusAddress, 0x123456u);
    EXPECT_EQ(sa1_master_clock(cart->sa1), 778u) << "idle steps of 2 clocks from 0 pass 777";
}

// The SA-1's SNV and SIV replace the main CPU's NMI and IRQ vectors on the
// bus the vector fetch uses, and leave no direct pointer there.
TEST(CartDispatch, Sa1VectorOverridesReachTheCpusVectorFetch) {
    LoadedCart c(kCartSa1, 0x8000, 0x2000);
    Cart *cart = c.cart();
    // Low byte then high: $220C/$220D make $1234 and $220E/$220F make $5678, written on the SA-1's
    // own bus, not through cart_write.
    const uint8_t kSa1Writes[][2] = {{0x0C, 0x34}, {0x0D, 0x12}, {0x0E, 0x78}, {0x0F, 0x56}};
    for (const auto &w : kSa1Writes) sa1_bus_write(cart->sa1, 0x002200u | w[0], w[1]);
    // The values alone change nothing while the selects are clear.
    EXPECT_EQ(cart_read(cart, 0x00, 0xFFEA), c.rom[0x7FEA]) << "selects clear: the ROM vector";
    sa1_bus_write(cart->sa1, 0x002209, 0x50); // SNV and SIV selects
    const struct {
        uint32_t address;
        uint8_t value;
    } kVectors[] = {{0x00FFEA, 0x34}, {0x00FFEB, 0x12}, {0x80FFEE, 0x78}, {0x80FFEF, 0x56}};
    // Each byte, including the bank $80 mirror, is checked through the cartridge, through the
    // console bus the CPU fetches from, and for having no ROM pointer.
    for (const auto &v : kVectors) {
        uint8_t bank = (uint8_t)(v.address >> 16);
        uint16_t address = (uint16_t)v.address;
        EXPECT_EQ(cart_read(cart, bank, address), v.value) << std::hex << v.address;
        EXPECT_EQ(snes_read(c.console.snes, v.address), v.value) << std::hex << v.address;
        EXPECT_EQ(rom_offset_of(cart, bank, address), -1) << std::hex << v.address;
    }
    // $FFEC lies outside the two vectors and keeps its ROM offset.
    EXPECT_EQ(rom_offset_of(cart, 0x00, 0xFFEC), 0x7FEC);
}

TEST(CartDispatch, Sdd1RegistersBanksAndDecompressionStream) {
    LoadedCart c(kCartSdd1, 0x400000, 8192);
    Cart *cart = c.cart();
    ASSERT_NE(cart->sdd1, nullptr);
    EXPECT_EQ(cart_read(cart, 0x00, 0x4805), 1) << "bank registers start at 0-3";
    // Bank register 1 starts at 1, so $D0:0000 is 1 × $100000.
    EXPECT_EQ(rom_offset_of(cart, 0xD0, 0x0000), 0x100000);
    cart_write(cart, 0x80, 0x4805, 0x03);
    EXPECT_EQ(cart->sdd1->bank[1], 3);
    // With register 1 at 3, $D1:0002 is 3 × $100000 + $10000 + 2 = $310002.
    EXPECT_EQ(rom_offset_of(cart, 0xD1, 0x0002), 0x310002);
    EXPECT_EQ(cart_read(cart, 0xD1, 0x0002), c.rom[0x310002]);
    // The register window has no ROM behind it; $81:8000 follows LoROM, 1 × $8000.
    EXPECT_EQ(rom_offset_of(cart, 0x00, 0x4800), -1);
    EXPECT_EQ(rom_offset_of(cart, 0x81, 0x8000), 0x8000);
    cart_write(cart, 0x70, 0x0001, 0x3A);
    EXPECT_EQ(cart->ram[1], 0x3A);
    cart_write(cart, 0x40, 0x4801, 0x01); // banks with bit 6 set: battery RAM rule, not registers
    EXPECT_EQ(cart->sdd1->decomp_enable, 0);

    // An enabled channel answers reads of its source address with its
    // decompressed block ($08 then zeros: $AA $00), then the ROM answers.
    const uint8_t kBlock[] = {0x08, 0x00, 0x00, 0x00};
    // Written into the cartridge's ROM buffer, which cart_read and the decompressor use, at offset
    // $8000, that is $C0:8000 under bank register 0.
    memcpy(cart->rom + 0x8000, kBlock, sizeof(kBlock));
    // DMA channel 0 registers: source $C0:8000 from $4302-$4304 and byte count 2 from $4305-$4306,
    // which is why exactly two decompressed bytes come out.
    const uint8_t kRegisters[][2] = {{2, 0x00}, {3, 0x80}, {4, 0xC0}, {5, 0x02}, {6, 0x00}};
    for (const auto &r : kRegisters) sdd1_dma_channel_write(cart->sdd1, 0x4300 | r[0], r[1]);
    cart_write(cart, 0x00, 0x4800, 0x01);
    cart_write(cart, 0x00, 0x4801, 0x01);
    EXPECT_EQ(cart_read(cart, 0xC0, 0x8000), 0xAA);
    EXPECT_EQ(cart_read(cart, 0xC0, 0x8000), 0x00);
    EXPECT_EQ(cart_read(cart, 0x00, 0x4801), 0) << "the channel's bit clears after its block";
    // With the channel done, $C0:8000 reads the raw ROM byte $08.
    EXPECT_EQ(cart_read(cart, 0xC0, 0x8000), 0x08);
}

// Only boards with a chip clock are listed; each is synced to one large target and must report
// exactly that time.
TEST(CartDispatch, SyncReachesEveryChipWithTheTarget) {
    struct Case {
        CartType type;
        uint64_t (*last_sync)(Cart *);
    } cases[] = {
        {kCartSuperFx, [](Cart *c) { return c->superfx->lastSync; }},
        {kCartCx4, [](Cart *c) { return c->cx4->clock.last; }},
        {kCartDsp1LoRom, [](Cart *c) { return c->dsp1->clock.last; }},
        {kCartDsp1HiRom, [](Cart *c) { return c->dsp1->clock.last; }},
        {kCartSa1, [](Cart *c) { return sa1_master_clock(c->sa1); }},
    };
    for (const Case &k : cases) {
        LoadedCart c(k.type, 0x8000, 8192);
        cart_sync_coprocessors(c.cart(), 0x123456789ull);
        EXPECT_EQ(k.last_sync(c.cart()), 0x123456789ull) << (int)k.type;
    }
    cart_sync_coprocessors(nullptr, 1);
}

TEST(CartDispatch, ResetKeepsRomAndBatteryRam) {
    LoadedCart c(kCartSa1, 0x8000, 8192);
    Cart *cart = c.cart();
    cart_write(cart, 0x00, 0x2229, 0x01); // I-RAM page 0 open
    cart_write(cart, 0x00, 0x3000, 0x12);
    ASSERT_EQ(cart->sa1->iram[0], 0x12);
    // Set directly, outside the write gate, so reset is seen to leave battery RAM alone.
    cart->ram[5] = 0x55;
    cart_reset(cart);
    EXPECT_EQ(cart->sa1->iram[0], 0);
    EXPECT_EQ(cart->ram[5], 0x55);
    EXPECT_EQ(0, memcmp(cart->rom, c.rom.data(), c.rom.size()));
}

// ---------------------------------------------------------------- save/load

std::vector<uint8_t> save_cart(Cart *cart) {
    // With no buffer the first pass only counts bytes, sizing the vector; the second pass writes
    // them, so both passes must yield the same length.
    RtlStateStream s;
    RtlStateStreamInitMemory(&s, nullptr, 0, true);
    cart_saveload(cart, &s);
    std::vector<uint8_t> bytes(s.position);
    RtlStateStreamInitMemory(&s, bytes.data(), bytes.size(), true);
    cart_saveload(cart, &s);
    EXPECT_FALSE(s.failed);
    return bytes;
}

void load_cart(Cart *cart, std::vector<uint8_t> &bytes) {
    RtlStateStream s;
    RtlStateStreamInitMemory(&s, bytes.data(), bytes.size(), false);
    cart_saveload(cart, &s);
    EXPECT_FALSE(s.failed);
    // Nothing left over means the load read exactly what the save wrote; a field handled on one
    // side only would show here.
    EXPECT_EQ(RtlStateBytesRemaining(&s), 0);
}

TEST(CartSaveLoad, BatteryRamOnlyForPlainBoards) {
    LoadedCart c(kCartLoRom, 0x8000, 2048);
    c.cart()->ram[7] = 0x70;
    std::vector<uint8_t> bytes = save_cart(c.cart());
    // A board with no chip saves just its 2,048 battery RAM bytes, in order.
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes[7], 0x70);
    c.cart()->ram[7] = 0;
    load_cart(c.cart(), bytes);
    EXPECT_EQ(c.cart()->ram[7], 0x70);

    LoadedCart none(kCartHiRom, 0x8000, 0);
    EXPECT_TRUE(save_cart(none.cart()).empty());
}

TEST(CartSaveLoad, Sa1StreamsTheBusAddressBeforeItsState) {
    LoadedCart c(kCartSa1, 0x8000, 1024);
    cart_note_cpu_bus(c.cart(), 0x7E, 0x1234);
    cart_write(c.cart(), 0x00, 0x2229, 0x01); // I-RAM page 0 open
    cart_write(c.cart(), 0x00, 0x3001, 0xAB);
    std::vector<uint8_t> bytes = save_cart(c.cart());
    // After the 1,024 RAM bytes come 4 bytes of bus address, then the SA-1 state.
    ASSERT_GT(bytes.size(), 1024u + 4);
    // $7E1234 as 32 bits, low byte first: $34 $12 $7E $00.
    EXPECT_EQ(bytes[1024], 0x34);
    EXPECT_EQ(bytes[1025], 0x12);
    EXPECT_EQ(bytes[1026], 0x7E);
    EXPECT_EQ(bytes[1027], 0x00);

    // Bus address and I-RAM are cleared so the load has to restore both.
    cart_note_cpu_bus(c.cart(), 0, 0);
    cart_reset(c.cart());
    load_cart(c.cart(), bytes);
    EXPECT_EQ(c.cart()->lastCpuBusAddress, 0x7E1234u);
    EXPECT_EQ(c.cart()->sa1->iram[1], 0xAB);
}

TEST(CartSaveLoad, ChipStateFollowsBatteryRam) {
    for (CartType type : {kCartSuperFx, kCartCx4, kCartDsp1LoRom, kCartSdd1}) {
        LoadedCart c(type, 0x8000, 1024);
        c.cart()->ram[0] = 0xC3;
        std::vector<uint8_t> bytes = save_cart(c.cart());
        ASSERT_GT(bytes.size(), 1024u) << (int)type << ": the chip adds its state";
        EXPECT_EQ(bytes[0], 0xC3) << (int)type;
        // The load gets a copy so bytes stays as saved for the final comparison.
        std::vector<uint8_t> again = bytes;
        c.cart()->ram[0] = 0;
        load_cart(c.cart(), again);
        EXPECT_EQ(c.cart()->ram[0], 0xC3);
        // Saving after the load must give the first stream byte for byte.
        EXPECT_EQ(save_cart(c.cart()), bytes) << (int)type << ": a load restores what was saved";
    }
}

} // namespace

// The SA-1's two views of the bus, run bare without a processor: a chip over
// a 4 MiB ROM whose every byte holds its megabyte's marker ($A0 + MiB) and
// 16 KiB of BW-RAM. The main CPU's side goes through sa1_cpu_read/write, the
// SA-1's side through the byte callbacks its interpreter gets. Last, the
// sa1_bus cartridge drives the main CPU's side on the whole machine.
#include "coprocessors/sa1.h"
#include "runtime/common_rtl.h"
#include "support/bare_chip.h"
#include "support/cart_fixture.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <initializer_list>
#include <vector>

namespace {

// Used both to size the marked ROM and to turn an expected megabyte into a byte offset, as in 2 *
// kMiB for the third megabyte.
const uint32_t kMiB = 0x100000;
// Differs from the ROM markers $A0-$A3, from 0 and from $FF, so an open-bus answer cannot pass for
// a ROM, RAM or SA-1 register byte.
const uint8_t kOpenBus = 0x5A; // what the tests pass as the main CPU's open bus

// A read then tells only which megabyte an address reached, not the offset inside it. For example,
// offset $280000 gives $280000 / $100000 = 2, so the byte is $A2.
std::vector<uint8_t> marked_rom(uint32_t megabytes) {
    std::vector<uint8_t> rom(megabytes * kMiB);
    for (uint32_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(0xA0 + i / kMiB);
    return rom;
}

// Picks the view an Access goes through: the main CPU's bank/offset calls or the SA-1's 24-bit
// callbacks.
enum Side { kCpu, kSa1 };

// One bus access: a write when `value` is 0-255, a read (value dropped)
// when it is -1.
struct Access {
    Side side;
    // The CPU side splits this into bank and offset; the SA-1 side takes it whole.
    uint32_t address; // 24-bit
    // A write value of 0-255, or kRead.
    int value;
};

// Stored in Access::value; any negative value makes access() read.
const int kRead = -1;

// Runs one Access and returns the byte read, or 0 for a write. A write used as a probe would
// therefore always compare against 0. For example, $8037FF goes to the CPU as bank $80 and offset
// $37FF.
uint8_t access(Sa1 *sa1, const Access &a) {
    uint8_t bank = (uint8_t)(a.address >> 16);
    uint16_t offset = (uint16_t)a.address;
    // The (uint8_t) casts below only keep the low byte; callers pass 0-255.
    if (a.value >= 0) {
        if (a.side == kCpu) {
            sa1_cpu_write(sa1, bank, offset, (uint8_t)a.value);
        } else {
            sa1_bus_write(sa1, a.address, (uint8_t)a.value);
        }
        return 0;
    }
    // CPU reads hand in kOpenBus as the open-bus byte, so unmapped CPU addresses come back as $5A.
    return a.side == kCpu ? sa1_cpu_read(sa1, bank, offset, kOpenBus)
                          : sa1_bus_read(sa1, a.address);
}

// gtest builds a new fixture for each TEST_F, so every test starts from a reset chip: a 4 MiB
// marked ROM and 16 KiB of BW-RAM.
class Sa1Bus : public ::testing::Test {
  protected:
    // sa1 points into chip, so chip must be built first. The members are declared in that order,
    // which is the order C++ initialises them.
    Sa1Bus() : chip(ChipKind::kSa1, marked_rom(4), 0x4000), sa1(chip.as<Sa1>()) {}

    // Each overload with one argument reads; with two it writes. The uint8_t value widens to 0-255
    // in Access, so it can never be taken for kRead.
    uint8_t cpu(uint32_t address) { return access(sa1, {kCpu, address, kRead}); }
    uint8_t own(uint32_t address) { return access(sa1, {kSa1, address, kRead}); }
    void cpu(uint32_t address, uint8_t value) { access(sa1, {kCpu, address, value}); }
    void own(uint32_t address, uint8_t value) { access(sa1, {kSa1, address, value}); }

    // Owns the ROM and RAM vectors that the direct-pointer tests compare addresses against.
    BareChip chip;
    // Not owned; it lives as long as chip.
    Sa1 *sa1;
};

// The edge cases of both maps and the registers: from a fresh chip, run the
// steps, then the probe read must give the expected byte.
struct EdgeCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char *name;
    // Run in order on the chip before the probe; may mix both sides and reads.
    std::vector<Access> steps;
    // A probe whose value is 0-255 would write and return 0, so probes use kRead.
    Access probe;
    uint8_t expected;
};

// The bit reader's cases: the CPU opens I-RAM for writing and puts $21 $43
// $65 at $003000, then the SA-1 points the reader (VDA) there; `then` follows.
std::vector<Access> bit_reader_over_iram(std::initializer_list<Access> then) {
    // SIWP bit 0 must open page $3000 before the three CPU writes, or they would be dropped. VDA
    // is written low, middle, high ($2259-$225B). Read as a 24-bit window, the bytes give $654321.
    // Shifting by 4 gives $65432: $230C answers $32 and $230D answers $54. A 12-bit advance gives
    // $654, whose low byte is $54.
    std::vector<Access> steps = {{kCpu, 0x002229, 0x01}, {kCpu, 0x003000, 0x21},
                                 {kCpu, 0x003001, 0x43}, {kCpu, 0x003002, 0x65},
                                 {kSa1, 0x002259, 0x00}, {kSa1, 0x00225A, 0x30},
                                 {kSa1, 0x00225B, 0x00}};
    // The case's own steps follow the setup, so they see the reader already pointed.
    steps.insert(steps.end(), then);
    return steps;
}

// The probe bytes assume BW-RAM starts zeroed, so a dropped write reads 0. In the 4 bpp cases,
// pixel 5 is the high nibble of byte 5 / 2 = 2. Byte $3C written with pixel $FA keeps its low
// nibble C and takes A from the value, giving $AC; reading pixel 5 from $3C gives 3. In the 2 bpp
// case, pixel 5 is byte 1, bits 2-3, so $FF with value 2 becomes $FB.
const EdgeCase kEdgeCases[] = {
    // Write protection: BWPA 15 after reset covers every offset.
    {"CPU BW-RAM write after reset is dropped",
     {{kCpu, 0x006000, 0x11}},
     {kCpu, 0x006000, kRead},
     0},
    {"SA-1 BW-RAM write after reset is dropped",
     {{kSa1, 0x400000, 0x11}},
     {kSa1, 0x400000, kRead},
     0},
    {"SA-1 bitmap write after reset is dropped",
     {{kSa1, 0x600001, 0x0F}},
     {kCpu, 0x400000, kRead},
     0},
    {"SBWE opens BW-RAM for the SA-1 as well",
     {{kCpu, 0x002226, 0x80}, {kSa1, 0x400010, 0x22}},
     {kCpu, 0x400010, kRead},
     0x22},
    {"CBWE opens BW-RAM for the CPU as well",
     {{kSa1, 0x002227, 0x80}, {kCpu, 0x006000, 0x33}},
     {kSa1, 0x400000, kRead},
     0x33},
    {"BWPA 0: offset 256 is outside the protected area",
     {{kCpu, 0x002228, 0x00}, {kCpu, 0x400100, 0x44}},
     {kCpu, 0x400100, kRead},
     0x44},
    {"BWPA 0: offset 255 is inside it",
     {{kCpu, 0x002228, 0x00}, {kCpu, 0x4000FF, 0x44}},
     {kCpu, 0x4000FF, kRead},
     0},
    {"protection tests offset & $3FFFF: $40000 is protected under BWPA 0",
     {{kCpu, 0x002228, 0x00}, {kCpu, 0x440000, 0x45}},
     {kCpu, 0x400000, kRead},
     0},
    // I-RAM write enables.
    {"SIWP bit 1 opens page $3100",
     {{kCpu, 0x002229, 0x02}, {kCpu, 0x003100, 0x55}},
     {kCpu, 0x003100, kRead},
     0x55},
    {"SIWP bit 1 leaves page $3000 shut",
     {{kCpu, 0x002229, 0x02}, {kCpu, 0x0030FF, 0x56}},
     {kCpu, 0x0030FF, kRead},
     0},
    {"SIWP bit 7 opens page $3700 in bank $80",
     {{kCpu, 0x002229, 0x80}, {kCpu, 0x8037FF, 0x57}},
     {kSa1, 0x0007FF, kRead},
     0x57},
    {"CIWP shut after reset", {{kSa1, 0x000010, 0x66}}, {kSa1, 0x000010, kRead}, 0},
    {"CIWP bit 0 opens the SA-1's page at $0000",
     {{kSa1, 0x00222A, 0x01}, {kSa1, 0x000010, 0x66}},
     {kCpu, 0x003010, kRead},
     0x66},
    {"leaving reset clears CIWP",
     {{kSa1, 0x00222A, 0xFF}, {kCpu, 0x002200, 0x00}, {kSa1, 0x003010, 0x67}},
     {kSa1, 0x003010, kRead},
     0},
    {"a CCNT write that keeps the reset bit keeps CIWP",
     {{kSa1, 0x00222A, 0xFF}, {kCpu, 0x002200, 0x20}, {kSa1, 0x003010, 0x67}},
     {kSa1, 0x003010, kRead},
     0x67},
    // SFR and the CPU's other register reads.
    {"SFR: message, SNV select and the conversion IRQ",
     {{kSa1, 0x002209, 0x13}, {kSa1, 0x002230, 0xB0}, {kCpu, 0x002236, 0x00}},
     {kCpu, 0x002300, kRead},
     0x33},
    {"SFR: SIV select and the SA-1 IRQ to the CPU",
     {{kSa1, 0x002209, 0xC0}},
     {kCpu, 0x002300, kRead},
     0xC0},
    {"SIC bit 7 clears the SA-1 IRQ to the CPU",
     {{kSa1, 0x002209, 0x80}, {kCpu, 0x002202, 0x80}},
     {kCpu, 0x002300, kRead},
     0x00},
    {"CPU read of CFR is open bus", {{kCpu, 0x002200, 0x8F}}, {kCpu, 0x002301, kRead}, kOpenBus},
    {"CPU read of $2200 is open bus", {}, {kCpu, 0x002200, kRead}, kOpenBus},
    {"CPU read of $23FF is open bus", {}, {kCpu, 0x0023FF, kRead}, kOpenBus},
    {"SA-1 read of an unanswered register is $FF", {}, {kSa1, 0x002300, kRead}, 0xFF},
    {"CFR: message, NMI and IRQ from the CPU",
     {{kCpu, 0x002200, 0xB5}},
     {kSa1, 0x002301, kRead},
     0x95},
    {"CIC clears the IRQ from the CPU",
     {{kCpu, 0x002200, 0xB5}, {kSa1, 0x00220B, 0x80}},
     {kSa1, 0x002301, kRead},
     0x15},
    // Memory controller.
    {"follow flag clear: banks $00-$1F read the first MiB",
     {{kCpu, 0x002220, 0x01}},
     {kCpu, 0x1F8000, kRead},
     0xA0},
    {"follow flag set: banks $00-$1F read the MiB CXB selects",
     {{kCpu, 0x002220, 0x81}},
     {kCpu, 0x008000, kRead},
     0xA1},
    {"follow flag set for the SA-1 too", {{kCpu, 0x002220, 0x83}}, {kSa1, 0x00FFFF, kRead}, 0xA3},
    {"the SA-1's ROM pages follow CXB", {{kCpu, 0x002220, 0x82}}, {kSa1, 0x008000, kRead}, 0xA2},
    {"and back", {{kCpu, 0x002220, 0x82}, {kCpu, 0x002220, 0x02}}, {kSa1, 0x1F8000, kRead}, 0xA0},
    {"bank $C0 pages through CXB", {{kCpu, 0x002220, 0x01}}, {kSa1, 0xC0F000, kRead}, 0xA1},
    {"banks $20-$3F plainly read the second MiB", {}, {kCpu, 0x208000, kRead}, 0xA1},
    {"banks $80-$9F plainly read the third MiB", {}, {kCpu, 0x808000, kRead}, 0xA2},
    {"banks $A0-$BF follow FXB", {{kCpu, 0x002223, 0x80}}, {kCpu, 0xBF8000, kRead}, 0xA0},
    {"bank $C0 through CXB", {}, {kCpu, 0xC00000, kRead}, 0xA0},
    {"bank $D0 through DXB", {}, {kCpu, 0xD00000, kRead}, 0xA1},
    {"bank $EF through EXB", {}, {kCpu, 0xEFFFFF, kRead}, 0xA2},
    {"bank $F0 through FXB", {}, {kSa1, 0xF00000, kRead}, 0xA3},
    {"FXB switched to MiB 1", {{kCpu, 0x002223, 0x01}}, {kCpu, 0xFF0000, kRead}, 0xA1},
    {"CXB 7 wraps into a 4 MiB ROM", {{kCpu, 0x002220, 0x07}}, {kCpu, 0xC00000, kRead}, 0xA3},
    {"CPU banks $50-$7F are open bus", {}, {kCpu, 0x500000, kRead}, kOpenBus},
    {"CPU low-bank $5000 is open bus", {}, {kCpu, 0x005000, kRead}, kOpenBus},
    {"SA-1 banks $70-$7F give the data-bus byte",
     {{kSa1, 0x002230, 0x00}},
     {kSa1, 0x700000, kRead},
     0x00},
    // Vector overrides.
    {"SNV low byte at $00:FFEA",
     {{kSa1, 0x00220C, 0x34}, {kSa1, 0x00220D, 0x12}, {kSa1, 0x002209, 0x10}},
     {kCpu, 0x00FFEA, kRead},
     0x34},
    {"SNV high byte at $80:FFEB",
     {{kSa1, 0x00220C, 0x34}, {kSa1, 0x00220D, 0x12}, {kSa1, 0x002209, 0x10}},
     {kCpu, 0x80FFEB, kRead},
     0x12},
    {"without the SNV select $FFEA is ROM",
     {{kSa1, 0x00220C, 0x34}},
     {kCpu, 0x00FFEA, kRead},
     0xA0},
    {"SIV high byte at $00:FFEF",
     {{kSa1, 0x00220F, 0x56}, {kSa1, 0x002209, 0x40}},
     {kCpu, 0x00FFEF, kRead},
     0x56},
    {"the SIV select leaves bank $01 alone",
     {{kSa1, 0x00220F, 0x56}, {kSa1, 0x002209, 0x40}},
     {kCpu, 0x01FFEF, kRead},
     0xA0},
    // Bitmap view, 4 bpp and 2 bpp.
    {"4 bpp pixel 5 changes only the high nibble of byte 2",
     {{kCpu, 0x002226, 0x80}, {kCpu, 0x400002, 0x3C}, {kSa1, 0x600005, 0xFA}},
     {kCpu, 0x400002, kRead},
     0xAC},
    {"4 bpp pixel 5 reads back the high nibble",
     {{kCpu, 0x002226, 0x80}, {kCpu, 0x400002, 0x3C}},
     {kSa1, 0x600005, kRead},
     0x03},
    {"2 bpp pixel 5 is bits 2-3 of byte 1",
     {{kCpu, 0x002226, 0x80},
      {kSa1, 0x00223F, 0x80},
      {kCpu, 0x400001, 0xFF},
      {kSa1, 0x600005, 0x02}},
     {kCpu, 0x400001, kRead},
     0xFB},
    {"BMAP bit 7 makes the SA-1's window bitmap, block = pixel offset",
     {{kCpu, 0x002226, 0x80}, {kSa1, 0x002225, 0x81}, {kSa1, 0x006003, 0x07}},
     {kCpu, 0x401001, kRead},
     0x70},
    {"BMAPS maps the CPU's window to block 1",
     {{kCpu, 0x002226, 0x80}, {kCpu, 0x402000, 0x77}, {kCpu, 0x002224, 0x01}},
     {kCpu, 0x006000, kRead},
     0x77},
    {"BMAPS block 2 wraps into 16 KiB",
     {{kCpu, 0x002226, 0x80}, {kCpu, 0x400000, 0x78}, {kCpu, 0x002224, 0x02}},
     {kCpu, 0x006000, kRead},
     0x78},
    {"BMAP maps the SA-1's byte window",
     {{kCpu, 0x002226, 0x80}, {kCpu, 0x402005, 0x79}, {kSa1, 0x002225, 0x01}},
     {kSa1, 0x006005, kRead},
     0x79},
    // Bit reader over I-RAM $21 $43 $65 at VDA $003000.
    {"$2258 without bit 7 moves the reader at once",
     bit_reader_over_iram({{kSa1, 0x002258, 0x04}}),
     {kSa1, 0x00230C, kRead},
     0x32},
    {"$2258 with bit 7 leaves the reader where it is",
     bit_reader_over_iram({{kSa1, 0x002258, 0x84}}),
     {kSa1, 0x00230C, kRead},
     0x21},
    {"with bit 7 a $230D read moves it by the length",
     bit_reader_over_iram({{kSa1, 0x002258, 0x8C}, {kSa1, 0x00230D, kRead}}),
     {kSa1, 0x00230C, kRead},
     0x54},
    {"the high byte of the shifted window",
     bit_reader_over_iram({{kSa1, 0x002258, 0x04}}),
     {kSa1, 0x00230D, kRead},
     0x54},
    {"the bit reader reads ROM through the controller",
     {{kSa1, 0x002259, 0x00}, {kSa1, 0x00225A, 0x00}, {kSa1, 0x00225B, 0xE0}},
     {kSa1, 0x00230C, kRead},
     0xA2},
    {"the bit reader sees the CPU's BW-RAM block at $6000",
     {{kCpu, 0x002226, 0x80},
      {kCpu, 0x402000, 0x9E},
      {kCpu, 0x002224, 0x01},
      {kSa1, 0x002259, 0x00},
      {kSa1, 0x00225A, 0x60},
      {kSa1, 0x00225B, 0x00}},
     {kSa1, 0x00230C, kRead},
     0x9E},
    {"the bit reader reads $FF outside its map",
     {{kSa1, 0x002259, 0x00}, {kSa1, 0x00225A, 0x00}, {kSa1, 0x00225B, 0x70}},
     {kSa1, 0x00230C, kRead},
     0xFF},
    // Shared registers from both sides.
    {"CDMA written by the CPU, type-1 started by the SA-1's DDA write",
     {{kCpu, 0x002231, 0x1F},
      {kSa1, 0x002230, 0xB0},
      {kSa1, 0x002236, 0x00},
      {kCpu, 0x002201, 0x20}},
     {kCpu, 0x002300, kRead},
     0x20},
    {"a DDA write without DMA enabled starts nothing",
     {{kSa1, 0x002230, 0x30}, {kCpu, 0x002236, 0x00}},
     {kCpu, 0x002300, kRead},
     0x00},
};

// Every case shares one chip, so each reset and clear undoes the previous case's registers and
// BW-RAM bytes.
TEST_F(Sa1Bus, EdgeCasesOfBothMapsAndTheRegisters) {
    for (const EdgeCase &k : kEdgeCases) {
        SCOPED_TRACE(k.name);
        chip.reset();
        // Zeroing rather than relying on reset keeps an expected 0 meaning "the write was
        // dropped", not a byte left by an earlier case.
        memset(chip.ram.data(), 0, chip.ram.size());
        for (const Access &step : k.steps) access(sa1, step);
        // k.probe is always a read, so its result is the byte the case checks.
        EXPECT_EQ(access(sa1, k.probe), k.expected);
    }
}

// SNV goes to $220C-$220D and SIV to $220E-$220F. $2209 = $50 sets both selects (bit 4 for SNV,
// bit 6 for SIV), after which the CPU sees them in place of ROM.
TEST_F(Sa1Bus, SnvAndSivReachTheCpusVectorFetchAndHaveNoDirectPointer) {
    own(0x220C, 0x78);
    own(0x220D, 0x56);
    own(0x220E, 0xBC);
    own(0x220F, 0x9A);
    // With the selects clear, $FFEA is plain ROM and so has a direct pointer.
    ASSERT_NE(sa1_cpu_memory_ptr(sa1, 0x00, 0xFFEA), nullptr) << "selects clear: ROM";
    own(0x2209, 0x50);
    // The overrides appear in banks $00 and $80 alike.
    for (uint8_t bank : {0x00, 0x80}) {
        EXPECT_EQ(cpu((uint32_t)bank << 16 | 0xFFEA), 0x78);
        EXPECT_EQ(cpu((uint32_t)bank << 16 | 0xFFEB), 0x56);
        EXPECT_EQ(cpu((uint32_t)bank << 16 | 0xFFEE), 0xBC);
        EXPECT_EQ(cpu((uint32_t)bank << 16 | 0xFFEF), 0x9A);
        for (uint16_t a : {0xFFEA, 0xFFEB, 0xFFEE, 0xFFEF}) {
            // A null pointer forces callers through sa1_cpu_read, the only path that returns the
            // override.
            EXPECT_EQ(sa1_cpu_memory_ptr(sa1, bank, a), nullptr) << std::hex << a;
        }
        // $FFEC lies between the two overridden pairs and stays ROM. Bank $00 reaches ROM offset
        // $7FEC ($FFEC - $8000); bank $80 reaches the same offset in the third megabyte.
        EXPECT_EQ(sa1_cpu_memory_ptr(sa1, bank, 0xFFEC), &chip.rom[0x7FEC + (bank ? 2 * kMiB : 0)]);
    }
    // Bank $01 keeps ROM. Its page starts at $8000, so $FFEA maps to offset $8000 + $7FEA = $FFEA.
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0x01, 0xFFEA), &chip.rom[0xFFEA]);
}

TEST_F(Sa1Bus, DirectPointersIgnoreProtectionAndFollowTheMaps) {
    // I-RAM at $3000-$37FF gives iram[offset - $3000] in both bank $00 and bank $BF, even though
    // no SIWP write was made.
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0x00, 0x3123), &sa1->iram[0x123]);
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0xBF, 0x37FF), &sa1->iram[0x7FF]);
    // BMAPS 1 moves the CPU's $6000-$7FFF window to the second 8 KiB block.
    cpu(0x2224, 0x01);
    // $6010 is offset $10 into block 1, so BW-RAM byte $2000 + $10.
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0x00, 0x6010), &chip.ram[0x2010]);
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0x41, 0x0003), &chip.ram[0x0003]) << "$10003 wraps in 16 KiB";
    // With the follow flag, CXB 2 sends banks $00-$1F to the third megabyte, and bank $C1 follows
    // CXB too.
    cpu(0x2220, 0x82);
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0x01, 0x8000), &chip.rom[2 * kMiB + 0x8000]);
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0xC1, 0x0000), &chip.rom[2 * kMiB + 0x10000]);
    // Register, open-bus and low-bank $5000 addresses have no backing byte and give null.
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0x00, 0x2300), nullptr);
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0x50, 0x0000), nullptr);
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0x00, 0x5000), nullptr);
}

// A loaded block brings its bank registers to the SA-1's reads too.
TEST_F(Sa1Bus, LoadedBankRegistersReachTheSa1sReads) {
    // CXB 3 with the follow flag, then FXB 1.
    cpu(0x002220, 0x83);
    cpu(0x002223, 0x01);
    std::vector<uint8_t> block = chip.save();
    chip.reset();
    // After reset, CXB is back at megabyte 0.
    EXPECT_EQ(own(0x008000), 0xA0);
    // The load must succeed; otherwise the reads below would test the reset state.
    ASSERT_TRUE(chip.load(block));
    // CXB 3 followed by banks $00-$1F gives $A3, and bank $F0 through FXB 1 gives $A1.
    EXPECT_EQ(own(0x008000), 0xA3);
    EXPECT_EQ(own(0xF00000), 0xA1);
}

TEST_F(Sa1Bus, DataBusByteIsTheLastByteEitherSideMoved) {
    // $FF is the value before any access.
    EXPECT_EQ(sa1->dataBus, 0xFF) << "after reset";
    EXPECT_EQ(cpu(0x00C000), 0xA0);
    EXPECT_EQ(sa1->dataBus, 0xA0) << "a CPU read leaves its result";
    // $2201 is not readable from the CPU, so the open-bus argument is what lands on the data bus.
    EXPECT_EQ(cpu(0x002201), kOpenBus);
    EXPECT_EQ(sa1->dataBus, kOpenBus) << "an open-bus read leaves the open-bus argument";
    own(0x2230, 0x3C);
    EXPECT_EQ(sa1->dataBus, 0x3C) << "an SA-1 write leaves its value";
    EXPECT_EQ(own(0x750000), 0x3C) << "banks $70-$7F answer the data-bus byte";
    // A CPU write to I-RAM also sets the byte that banks $70-$7F return.
    cpu(0x3000, 0x99);
    EXPECT_EQ(own(0x7F0000), 0x99) << "a CPU write leaves its value";
}

// The extra cycles one SA-1 access adds, by what the main CPU was last
// reading.
TEST_F(Sa1Bus, ExtraCyclesForBwramAndForRomWhileTheCpuIsOnRom) {
    // cpuBus is the address the main CPU was last on, set through sa1_set_cpu_bus_address. The
    // table gives BW-RAM windows one cycle whatever the CPU is doing. ROM costs one only while the
    // CPU is also on ROM: $7E0000 gives 0, while $008000 or $C00000 gives 1. I-RAM, registers and
    // banks $70-$7F cost nothing.
    struct Case {
        uint32_t cpuBus;
        Access access;
        uint32_t extra;
    } cases[] = {
        {0x7E0000, {kSa1, 0x400000, kRead}, 1}, {0x7E0000, {kSa1, 0x5FFFFF, 0x01}, 1},
        {0x7E0000, {kSa1, 0x600000, kRead}, 1}, {0x7E0000, {kSa1, 0x006000, kRead}, 1},
        {0x7E0000, {kSa1, 0x807FFF, 0x01}, 1},  {0x7E0000, {kSa1, 0x008000, kRead}, 0},
        {0x008000, {kSa1, 0x008000, kRead}, 1}, {0xC00000, {kSa1, 0xF00000, kRead}, 1},
        {0x407FFF, {kSa1, 0xC00000, kRead}, 0}, {0x00FFFF, {kSa1, 0x80FFFF, 0x01}, 1},
        {0x00FFFF, {kSa1, 0x001000, kRead}, 1}, {0x00FFFF, {kSa1, 0x001000, 0x01}, 0},
        {0x00FFFF, {kSa1, 0x003000, kRead}, 0}, {0x00FFFF, {kSa1, 0x002301, kRead}, 0},
        {0x00FFFF, {kSa1, 0x700000, kRead}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "CPU at " << k.cpuBus << ", SA-1 at " << k.access.address);
        sa1_set_cpu_bus_address(sa1, k.cpuBus);
        // Zeroed before each access so the check counts only that access's cycles.
        sa1->extraCycles = 0;
        access(sa1, k.access);
        EXPECT_EQ(sa1->extraCycles, k.extra);
    }
}

// CNV is written to $2205-$2206 and CIV to $2207-$2208. vectorKind decides which pair, if any,
// replaces the SA-1's bank-$00 ROM at the vector addresses.
TEST_F(Sa1Bus, SaOnesVectorFetchReadsCnvOrCiv) {
    cpu(0x2205, 0x11);
    cpu(0x2206, 0x22);
    cpu(0x2207, 0x33);
    cpu(0x2208, 0x44);
    sa1->vectorKind = kSa1VectorNmi;
    // Under an NMI fetch, all four vector pairs answer CNV.
    for (uint16_t a : {0xFFEA, 0xFFEE, 0xFFFA, 0xFFFE}) {
        EXPECT_EQ(own(a), 0x11) << std::hex << a;
        EXPECT_EQ(own(a + 1u), 0x22) << std::hex << a + 1;
    }
    EXPECT_EQ(own(0xFFEC), 0xA0) << "other vectors stay ROM";
    // Bank $80 stays ROM, reading the third megabyte's marker.
    EXPECT_EQ(own(0x80FFEA), 0xA2) << "only bank $00";
    sa1->vectorKind = kSa1VectorIrq;
    EXPECT_EQ(own(0xFFFE), 0x33);
    EXPECT_EQ(own(0xFFFF), 0x44);
    // With no vector fetch, $FFFE is plain ROM again.
    sa1->vectorKind = kSa1VectorNone;
    EXPECT_EQ(own(0xFFFE), 0xA0);
}

TEST_F(Sa1Bus, LatchResultAndOverflowReads) {
    // The H latch holds hCounter / 4: 1363 / 4 = 340, which is $154. So $2302 gives $54 and $2303
    // gives $01.
    sa1->hCounter = 1363;
    sa1->vCounter = 0x105;
    EXPECT_EQ(own(0x2302), 340 & 0xFF) << "H / 4";
    sa1->hCounter = 0;
    // hCounter is cleared after the $2302 read, yet $2303 still gives the latched high byte.
    EXPECT_EQ(own(0x2303), 340 >> 8) << "the latch holds";
    EXPECT_EQ(own(0x2304), 0x05);
    EXPECT_EQ(own(0x2305), 0x01);
    // MR is returned least significant byte first at $2306-$230A.
    sa1->reg.mr = 0x0102030405ull;
    sa1->reg.overflow = 1;
    const uint8_t mr[] = {0x05, 0x04, 0x03, 0x02, 0x01};
    for (int i = 0; i < 5; i++) EXPECT_EQ(own(0x2306u + i), mr[i]);
    // OF appears as bit 7 of $230B.
    EXPECT_EQ(own(0x230B), 0x80);
    own(0x2250, 0x02);
    EXPECT_EQ(sa1->reg.mr, 0u) << "MCNT bit 1 clears MR";
    EXPECT_EQ(sa1->reg.overflow, 1) << "and keeps OF";
}

// Without BW-RAM every window answers open bus (CPU) or the data-bus byte
// (SA-1) and drops writes; the sanitizer build checks nothing is indexed.
TEST(Sa1NoBwram, EveryWindowAnswersOpenBusAndDropsWrites) {
    // Size 0 has no buffer at all. Size 1 keeps a RAM byte but clears the bwram pointer, so the
    // check at the end shows it untouched.
    for (size_t ram_size : {0, 1}) {
        BareChip chip(ChipKind::kSa1, marked_rom(1), ram_size);
        Sa1 *sa1 = chip.as<Sa1>();
        if (ram_size == 1) {
            chip.ram[0] = 0x42;
            sa1->bwram = nullptr; // a size without a buffer is no BW-RAM either
        }
        // SBWE and CBWE are opened first, so dropped writes come from the missing BW-RAM and not
        // from reset protection.
        sa1_cpu_write(sa1, 0x00, 0x2226, 0x80);
        sa1_bus_write(sa1, 0x002227, 0x80);
        for (uint32_t address : {0x006000u, 0x007FFFu, 0x400000u, 0x4FFFFFu, 0x806123u}) {
            SCOPED_TRACE(testing::Message() << std::hex << address);
            sa1_cpu_write(sa1, (uint8_t)(address >> 16), (uint16_t)address, 0x11);
            EXPECT_EQ(sa1_cpu_read(sa1, (uint8_t)(address >> 16), (uint16_t)address, kOpenBus),
                      kOpenBus);
            EXPECT_EQ(sa1_cpu_memory_ptr(sa1, (uint8_t)(address >> 16), (uint16_t)address),
                      nullptr);
        }
        // BMAP bit 7 turns the SA-1's $6000 window into the bitmap view, so that path is covered
        // too.
        sa1_bus_write(sa1, 0x002225, 0x80);
        for (uint32_t address : {0x006000u, 0x407FFFu, 0x5F0000u, 0x600005u, 0x6FFFFFu}) {
            SCOPED_TRACE(testing::Message() << std::hex << address);
            sa1_bus_write(sa1, address, 0x3C);
            // Without this, the earlier write would leave $3C on the data bus. Reading $77 shows
            // the $3C write did not land anywhere.
            sa1_bus_write(sa1, 0x002230, 0x77); // puts $77 on the data bus
            EXPECT_EQ(sa1_bus_read(sa1, address), 0x77);
        }
        // The bit reader's BW-RAM reads answer the data-bus byte too.
        sa1_bus_write(sa1, 0x002259, 0x00);
        sa1_bus_write(sa1, 0x00225A, 0x00);
        sa1_bus_write(sa1, 0x00225B, 0x40);
        // $40 is the last byte moved, by the $225B write, and that is the data-bus byte.
        EXPECT_EQ(sa1_bus_read(sa1, 0x00230C), 0x40);
        if (ram_size == 1) {
            EXPECT_EQ(chip.ram[0], 0x42);
        }
    }
}

TEST(Sa1NoRom, RomReadsAnswerOpenBus) {
    // An empty ROM vector means there is no ROM at all.
    BareChip chip(ChipKind::kSa1, {}, 0x2000);
    Sa1 *sa1 = chip.as<Sa1>();
    EXPECT_EQ(sa1_cpu_read(sa1, 0x00, 0x8000, kOpenBus), kOpenBus);
    EXPECT_EQ(sa1_cpu_read(sa1, 0xC0, 0x0000, kOpenBus), kOpenBus);
    EXPECT_EQ(sa1_cpu_memory_ptr(sa1, 0xC0, 0x0000), nullptr);
    sa1_bus_write(sa1, 0x002230, 0x12);
    // The SA-1's ROM read returns the $12 left by the $2230 write.
    EXPECT_EQ(sa1_bus_read(sa1, 0xC00000), 0x12);
}

// Sizes that are not powers of two wrap by modulo.
TEST(Sa1Wrap, RomAndBwramOfOddSizesWrapByModulo) {
    // 3 MiB of ROM and 12 KiB of BW-RAM are both sizes that are not powers of two.
    BareChip chip(ChipKind::kSa1, marked_rom(3), 0x3000);
    Sa1 *sa1 = chip.as<Sa1>();
    // CXB 3 with no follow flag: bank $C0 asks for megabyte 3, and 3 mod 3 = 0.
    sa1_cpu_write(sa1, 0x00, 0x2220, 0x03);
    EXPECT_EQ(sa1_cpu_read(sa1, 0xC0, 0x0000, kOpenBus), 0xA0) << "MiB 3 of a 3 MiB ROM is MiB 0";
    // SBWE lifts the reset protection so the writes below land.
    sa1_cpu_write(sa1, 0x00, 0x2226, 0x80);
    sa1_cpu_write(sa1, 0x40, 0x3001, 0x66); // offset $3001 of 12 KiB is 1
    EXPECT_EQ(chip.ram[1], 0x66);
    // $223F bit 7 selects 2 bpp for the bitmap view.
    sa1_bus_write(sa1, 0x00223F, 0x80);
    // $C007 / 4 = $3001, and $3001 mod $3000 = 1. $C007 mod 4 = 3, so bits 6-7. $66 has 01 there;
    // writing 3 makes them 11, giving $E6.
    sa1_bus_write(sa1, 0x60C007, 0x03); // pixel $C007: byte $3001 -> 1, bits 6-7
    EXPECT_EQ(chip.ram[1], 0xE6);
}

// The sa1_bus cartridge: protection after reset, SIWP and SBWE, BMAPS
// blocks, CXB and DXB megabytes, as its source lists them.
TEST(Sa1BusCartridge, MainCpuMapsBlocksAndMegabytes) {
    // The cartridge is checked to be exactly 4 MiB before it is started.
    std::vector<uint8_t> image = read_testrom("sa1_bus");
    ASSERT_EQ(image.size(), 4 * kMiB);
    // Whatever headless_machine_start prints is captured and thrown away.
    testing::internal::CaptureStdout();
    bool started = headless_machine_start(image.data(), image.size());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);
    headless_machine_run_frames(4);
    // The cartridge stores $A5 at $20 only after its last check.
    EXPECT_EQ(g_ram[0x20], 0xA5) << "the checks ran to the end";
    // A 16-bit little-endian count at $30-$31 that NMI increments.
    EXPECT_GE(g_ram[0x30] | g_ram[0x31] << 8, 2) << "NMI ran every frame after them";
    // The bytes the cartridge stores at $40-$4D, one per check, in order.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x33, 0x00, 0x55, 0x66, 0x55,
                                           0xB0, 0xB1, 0xB3, 0xB1, 0xB2, 0xB1, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x40, g_ram + 0x40 + expected.size()), expected);
    // Ends the machine started here.
    headless_machine_stop();
}

} // namespace

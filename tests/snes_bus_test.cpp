// The console's bus: the memory map, accesses through it to the parts that
// can be observed, and the system registers $4200-$421F.
#include "console/apu.h"
#include "console/dma.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "runtime/apu_sync.h"
#include "runtime/register_io.h"
#include "support/test_console.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// One expected routing, where the address is a 24-bit bank and offset and the direction matters
// because some addresses route differently on a read than on a write, such as $2181 and $4017.
struct Route {
    uint32_t address;
    bool write;
    SnesBusPart part;
};

// Named so that each table row reads as R or W instead of a bare boolean.
const bool R = false, W = true;

// The rows sit mostly at the edges of each region. For example, $2180 goes to the WRAM port both
// ways, $2181 to $2183 only on a write, and $2184 nowhere.
const Route kRoutes[] = {
    // Work RAM: all of $7E/$7F, the low 8 KiB in every system bank.
    {0x7E0010, R, kSnesBusWram},
    {0x7E0010, W, kSnesBusWram},
    {0x7FFFFF, R, kSnesBusWram},
    {0x7F2100, W, kSnesBusWram},
    {0x001FFF, R, kSnesBusWram},
    {0x3F0000, W, kSnesBusWram},
    {0x801234, R, kSnesBusWram},
    {0xBF1FFF, W, kSnesBusWram},
    // Banks with bit 6 set belong to the cartridge, registers included.
    {0x400000, R, kSnesBusCart},
    {0x7D2100, R, kSnesBusCart},
    {0xC04200, W, kSnesBusCart},
    {0xFFFFFF, R, kSnesBusCart},
    // The B bus.
    {0x002100, R, kSnesBusPpu},
    {0x80213F, W, kSnesBusPpu},
    {0x002140, R, kSnesBusApuPort},
    {0x00217F, W, kSnesBusApuPort},
    {0x002180, R, kSnesBusWramPort},
    {0x002180, W, kSnesBusWramPort},
    {0x002181, R, kSnesBusNone},
    {0x002181, W, kSnesBusWramPort},
    {0x002183, W, kSnesBusWramPort},
    {0x002184, W, kSnesBusNone},
    {0x0021FF, R, kSnesBusNone},
    // Controller ports: $4017 is read-only.
    {0x004016, R, kSnesBusJoypad},
    {0x004016, W, kSnesBusJoypad},
    {0x804017, R, kSnesBusJoypad},
    {0x004017, W, kSnesBusCart},
    // System and DMA registers.
    {0x004200, W, kSnesBusSystemReg},
    {0x00421F, R, kSnesBusSystemReg},
    {0x804210, R, kSnesBusSystemReg},
    {0x004300, R, kSnesBusDma},
    {0x80437F, W, kSnesBusDma},
    // Everything else is the cartridge's.
    {0x002000, R, kSnesBusCart},
    {0x0020FF, W, kSnesBusCart},
    {0x004000, R, kSnesBusCart},
    {0x004220, R, kSnesBusCart},
    {0x004380, W, kSnesBusCart},
    {0x006000, R, kSnesBusCart},
    {0x008000, R, kSnesBusCart},
};

// Each row is checked on its own. A failure prints the address in hex and the direction, so one
// bad route does not hide the others.
TEST(SnesBusMap, EachAccessGoesToItsPart) {
    for (const Route &r : kRoutes)
        EXPECT_EQ(snes_bus_part(r.address, r.write), r.part)
            << std::hex << r.address << (r.write ? " write" : " read");
}

// One call of the work-RAM write hook, including the byte the RAM held before the write.
struct WramWrite {
    uint32_t offset;
    uint8_t value;
    std::string tag;
    uint8_t old;
};

// Global because the hook is a plain function with no context pointer. SetUp empties it, so each
// test sees only its own writes.
std::vector<WramWrite> g_wram_writes;

// The tag is copied into a std::string, so the recorded entry does not depend on the caller's
// pointer staying valid.
void record_wram_write(uint32_t offset, uint8_t value, const char *tag, uint8_t old) {
    g_wram_writes.push_back({offset, value, tag, old});
}

class SnesBus : public ::testing::Test {
  protected:
    // Runs before every test. It installs the log hook and clears g_interp_apu_driving so that
    // $4212 reads move the beam unless a test sets the flag itself.
    void SetUp() override {
        g_wram_writes.clear();
        snes_set_wram_write_log_hook(record_wram_write);
        g_interp_apu_driving = false;
    }
    TestConsole console;
    // Members are initialised in declaration order, so console must stay declared above this
    // pointer.
    Snes *snes = console.snes();
};

// Bank $7F lands 0x10000 further into RAM, so $7F0010 becomes offset 0x10010. $80:1FFF is a mirror
// of the low 8 KiB and is logged under its own tag. The 0x99 placed first shows up as the old
// value.
TEST_F(SnesBus, WorkRamWritesReachRamAndTheWriteLog) {
    console.ram()[0x10] = 0x99;
    snes_write(snes, 0x7E0010, 0x42);
    snes_write(snes, 0x7F0010, 0x43);
    snes_write(snes, 0x801FFF, 0x44);
    EXPECT_EQ(console.ram()[0x10], 0x42);
    EXPECT_EQ(console.ram()[0x10010], 0x43);
    EXPECT_EQ(console.ram()[0x1FFF], 0x44);
    EXPECT_EQ(snes_read(snes, 0x000010), 0x42);
    EXPECT_EQ(snes_read(snes, 0x7F0010), 0x43);
    ASSERT_EQ(g_wram_writes.size(), 3u);
    EXPECT_EQ(g_wram_writes[0].offset, 0x10u);
    EXPECT_EQ(g_wram_writes[0].tag, "snes_write");
    EXPECT_EQ(g_wram_writes[0].old, 0x99);
    EXPECT_EQ(g_wram_writes[1].offset, 0x10010u);
    EXPECT_EQ(g_wram_writes[2].tag, "snes_write_mirror");
}

// Writing $FF, $FF, $01 to $2181-$2183 gives the address 0x1FFFF. Two reads through $2180 return
// RAM at 0x1FFFF and then at 0, because the auto-increment wraps, which leaves ramAdr at 1. The
// reads add nothing to the write log.
TEST_F(SnesBus, WramPortAutoIncrementWrapsAt17Bits) {
    console.ram()[0x1FFFF] = 0xAB;
    console.ram()[0x00000] = 0xCD;
    snes_write(snes, 0x002181, 0xFF);
    snes_write(snes, 0x002182, 0xFF);
    snes_write(snes, 0x002183, 0x01);
    EXPECT_EQ(snes->ramAdr, 0x1FFFFu);
    EXPECT_EQ(snes_read(snes, 0x002180), 0xAB);
    EXPECT_EQ(snes_read(snes, 0x002180), 0xCD);
    EXPECT_EQ(snes->ramAdr, 1u);

    // 0xFE has bit 0 clear, so the address becomes 0x0FFFF. The two data writes then land at
    // 0xFFFF and 0x10000, which shows the increment carrying into bit 16.
    snes_writeBBus(snes, 0x83, 0xFE); // only bit 0 counts
    snes_writeBBus(snes, 0x81, 0xFF);
    snes_writeBBus(snes, 0x82, 0xFF);
    snes_writeBBus(snes, 0x80, 0x11);
    snes_writeBBus(snes, 0x80, 0x22);
    EXPECT_EQ(console.ram()[0xFFFF], 0x11);
    EXPECT_EQ(console.ram()[0x10000], 0x22);
    ASSERT_EQ(g_wram_writes.size(), 2u);
    EXPECT_EQ(g_wram_writes[0].tag, "wmdata");
    // $2181 is write-only (it routes nowhere on a read), so reading it through the B bus gives 0.
    EXPECT_EQ(snes_readBBus(snes, 0x81), 0);
}

// $4352/$4353 are channel 5's A-address low and high bytes. Writing one through bank $00 and the
// other through bank $80 still builds 0x1234 in the same channel.
TEST_F(SnesBus, DmaRegistersAnswerInEverySystemBank) {
    snes_write(snes, 0x004352, 0x34);
    snes_write(snes, 0x804353, 0x12);
    EXPECT_EQ(snes_read(snes, 0x004352), 0x34);
    EXPECT_EQ(snes_read(snes, 0x804353), 0x12);
    EXPECT_EQ(snes->dma->channel[5].aAdr, 0x1234);
}

int g_port_reads;
uint16_t g_port_read_address;

// Counts the call and records the address, leaves *value untouched and returns 0. The test still
// expects the port's own byte to come back.
int record_port_read(uint16_t address, uint8_t *value) {
    g_port_reads++;
    g_port_read_address = address;
    (void)value;
    return 0;
}

// $2176 is 0x2140 + 0x36, and 0x36 & 3 = 2, so it reads out port 2. The observer sees the address
// without its bank and is called exactly once.
TEST_F(SnesBus, ApuPortsReachTheApuThroughTheRuntime) {
    snes_write(snes, 0x002141, 0x5A);
    EXPECT_EQ(snes->apu->inPorts[1], 0x5A);
    snes->apu->outPorts[2] = 0x77;
    ASSERT_EQ(RtlAddApuPortReadObserver(record_port_read), 1);
    g_port_reads = 0;
    EXPECT_EQ(snes_read(snes, 0x802176), 0x77); // $2176 mirrors port 2
    RtlRemoveApuPortReadObserver(record_port_read);
    EXPECT_EQ(g_port_reads, 1);
    EXPECT_EQ(g_port_read_address, 0x2176);
}

TEST_F(SnesBus, Rdnmi) {
    console.place_beam(224, kSnesClocksPerLine - 1);
    snes_advance_master_cycles(snes, 1);
    EXPECT_EQ(snes_readReg(snes, 0x4210), 0x82);
    EXPECT_EQ(snes_readReg(snes, 0x4210), 0x02);
    snes->inNmi = 1;
    EXPECT_EQ(snes_read(snes, 0x004210), 0x82);
    EXPECT_EQ(snes_read(snes, 0x004210), 0x02);
}

// Bit 7 of $4211 mirrors irqFlag, and the read itself clears the flag.
TEST_F(SnesBus, TimeupClearsOnRead) {
    snes->irqFlag = 1;
    EXPECT_EQ(snes_readReg(snes, 0x4211), 0x80);
    EXPECT_EQ(snes_readReg(snes, 0x4211), 0x00);
}

TEST_F(SnesBus, HvbjoyPollWalksTheBeamWithoutTheMasterClock) {
    console.place_beam(224, 0);
    for (int read = 1; read <= 21; read++) {
        uint8_t value = snes_readReg(snes, 0x4212);
        EXPECT_EQ(value & 0x80, 0) << read;
        EXPECT_EQ((value & 0x40) != 0, 64 * read > 1023) << read;
    }
    EXPECT_EQ(snes->vPos, 224);
    EXPECT_EQ(snes->hPos, 21 * 64);
    EXPECT_EQ(snes_readReg(snes, 0x4212) & 0x80, 0x80);
    EXPECT_EQ(snes->vPos, 225);
    EXPECT_EQ(snes->hPos, 44);
    EXPECT_TRUE(snes->nmiFlag);
    EXPECT_EQ(snes->masterClock, 0u);
}

TEST_F(SnesBus, HvbjoyPollStartsTheAutomaticRead) {
    snes_writeReg(snes, 0x4200, 0x01);
    console.place_beam(225, 0);
    EXPECT_EQ(snes_readReg(snes, 0x4212), 0x81);
    EXPECT_EQ(snes->autoJoyTimer, kSnesAutoJoyClocks - 64);
    EXPECT_EQ(snes->joyBits1, 16);
}

// At hPos 1100 the horizontal blank bit reads as 1, but while the flag is set the read leaves the
// beam where it is.
TEST_F(SnesBus, HvbjoyDoesNotMoveTheBeamWhileTheInterpreterDrivesTheApu) {
    console.place_beam(100, 1100);
    g_interp_apu_driving = true;
    EXPECT_EQ(snes_readReg(snes, 0x4212), 0x40);
    g_interp_apu_driving = false;
    EXPECT_EQ(snes->hPos, 1100);
}

// 0x12 * 0x34 = 0x3A8, which reads back as $A8 and $03. Dividing by zero gives a quotient of
// 0xFFFF and returns the dividend as the remainder. 0x1234 / 0x10 gives 0x123 remainder 4.
TEST_F(SnesBus, MultiplyAndDivide) {
    struct {
        uint16_t address;
        uint8_t value;
    } writes[] = {{0x4202, 0x12}, {0x4203, 0x34}};
    for (const auto &w : writes) snes_write(snes, w.address, w.value);
    EXPECT_EQ(snes_read(snes, 0x4216), 0xA8);
    EXPECT_EQ(snes_read(snes, 0x4217), 0x03);

    struct {
        uint16_t dividend;
        uint8_t divisor;
        uint16_t quotient, remainder;
    } divisions[] = {{0x1234, 0, 0xFFFF, 0x1234}, {0x1234, 0x10, 0x0123, 0x0004}, {7, 7, 1, 0}};
    for (const auto &d : divisions) {
        snes_writeReg(snes, 0x4204, (uint8_t)d.dividend);
        snes_writeReg(snes, 0x4205, (uint8_t)(d.dividend >> 8));
        snes_writeReg(snes, 0x4206, d.divisor);
        EXPECT_EQ(snes_readReg(snes, 0x4214) | snes_readReg(snes, 0x4215) << 8, d.quotient);
        EXPECT_EQ(snes_readReg(snes, 0x4216) | snes_readReg(snes, 0x4217) << 8, d.remainder);
    }
}

// 0xB1 sets bit 7 (NMI), bits 5 and 4 (V and H IRQ) and bit 0 (auto-read). Writing 0x10 keeps the
// H IRQ, so irqFlag survives while the auto-read timer is zeroed. Writing 0x80 drops both IRQs,
// which clears the flag.
TEST_F(SnesBus, NmitimenSetsTheEnablesAndDroppingBothIrqsClearsTheFlag) {
    snes_writeReg(snes, 0x4200, 0xB1);
    EXPECT_EQ(snes->nmiEnabled, 1);
    EXPECT_EQ(snes->vIrqEnabled, 1);
    EXPECT_EQ(snes->hIrqEnabled, 1);
    EXPECT_EQ(snes->autoJoyRead, 1);
    snes->irqFlag = 1;
    snes->autoJoyTimer = 100;
    snes_writeReg(snes, 0x4200, 0x10);
    EXPECT_EQ(snes->irqFlag, 1);
    EXPECT_EQ(snes->autoJoyTimer, 0);
    snes_writeReg(snes, 0x4200, 0x80);
    EXPECT_EQ(snes->irqFlag, 0);
}

TEST_F(SnesBus, TimersAndTheLateVtimeCount) {
    snes_writeReg(snes, 0x4207, 0x34);
    snes_writeReg(snes, 0x4208, 0xFF);
    snes_writeReg(snes, 0x4209, 0x56);
    snes_writeReg(snes, 0x420A, 0x00);
    EXPECT_EQ(snes->hTimer, 0x134);
    EXPECT_EQ(snes->vTimer, 0x056);

    snes->vIrqEnabled = 1;
    console.place_beam(100, 0);
    snes_writeReg(snes, 0x4209, 50);
    EXPECT_EQ(snes->vTimerBehindCount, 1u);
    EXPECT_EQ(snes->vTimerBehindKey, 100u * 65536u + 50u);
    snes_writeReg(snes, 0x4209, 150); // ahead of the beam
    console.place_beam(230, 0);       // not counted in vertical blank
    snes_writeReg(snes, 0x4209, 50);
    EXPECT_EQ(snes->vTimerBehindCount, 1u);
}

// WRIO bit 7 drives ppuLatch, and RDIO returns whatever was last written to WRIO.
TEST_F(SnesBus, WrioIsReadBackThroughRdio) {
    snes_writeReg(snes, 0x4201, 0x80);
    EXPECT_EQ(snes->ppuLatch, 1);
    EXPECT_EQ(snes_readReg(snes, 0x4213), 0x80);
    snes_writeReg(snes, 0x4201, 0x40);
    EXPECT_EQ(snes->ppuLatch, 0);
    EXPECT_EQ(snes_readReg(snes, 0x4213), 0x40);
}

TEST_F(SnesBus, HdmaenIsRemembered) {
    snes_write(snes, 0x00420C, 0x0A);
    EXPECT_EQ(g_quarnel_last_hdmaen, 0x0A);
}

// Covers $420D, $420E, $420F and $4220. Each one swallows a write of 0xFF and still reads 0.
TEST_F(SnesBus, UnknownRegistersReadZero) {
    for (uint16_t address : {0x420D, 0x420E, 0x4210 - 1, 0x4220}) {
        snes_writeReg(snes, address, 0xFF);
        EXPECT_EQ(snes_readReg(snes, address), 0) << std::hex << address;
    }
}

std::vector<uint64_t> g_charges;

void record_charge(Snes *, uint64_t clocks) {
    g_charges.push_back(clocks);
}

// Sets the byte-count registers $43x5 and $43x6 of channels 0 and 1.
void program_byte_counts(Snes *snes, uint16_t count0, uint16_t count1) {
    snes_write(snes, 0x004305, (uint8_t)count0);
    snes_write(snes, 0x004306, (uint8_t)(count0 >> 8));
    snes_write(snes, 0x004315, (uint8_t)count1);
    snes_write(snes, 0x004316, (uint8_t)(count1 >> 8));
}

// Each trigger costs 12 clocks, plus 8 * (count + 1) for each enabled channel, where a count of 0
// means 65536. So 12 + 524296 + 136 = 524444. A write of $00 still costs 12.
TEST_F(SnesBus, DmaTriggerChargesItsCostThroughTheHook) {
    program_byte_counts(snes, 0, 16);
    g_charges.clear();
    snes_set_master_clock_charge_hook(record_charge);
    snes_write(snes, 0x00420B, 0x03);
    program_byte_counts(snes, 0, 16); // the transfer counted both registers down to 0
    snes_write(snes, 0x00420B, 0x02);
    snes_write(snes, 0x00420B, 0x00);
    ASSERT_EQ(g_charges.size(), 3u);
    EXPECT_EQ(g_charges[0], 12u + 8u * 65537u + 8u * 17u); // 524,444
    EXPECT_EQ(g_charges[1], 12u + 8u * 17u);
    EXPECT_EQ(g_charges[2], 12u);
}

// Without a charge hook the cost of 148 clocks moves the clock and the beam directly. Channel 0's
// count ran down to 0 (65536 bytes), but the clock stops at 401, one clock past the IRQ point, and
// the rest of the transfer is dropped.
TEST_F(SnesBus, DmaTriggerWithoutHookMovesTheBeamAndDropsTheRestAfterAnIrq) {
    program_byte_counts(snes, 16, 16);
    snes_writeReg(snes, 0x420B, 0x01);
    EXPECT_EQ(snes->masterClock, 12u + 8u * 17u);
    EXPECT_EQ(snes->hPos, 12 + 8 * 17);

    snes->hIrqEnabled = 1;
    snes->hTimer = 100; // fires at h 400, inside the next charge
    snes_writeReg(snes, 0x420B, 0x03);
    EXPECT_EQ(snes->masterClock, 401u);
    EXPECT_TRUE(snes->irqFlag);
}

// The death test runs in a child process, so the trace variable never reaches the other tests.
// Channel 1's unwritten registers read $FF, and its size keeps the written low byte $20.
TEST(SnesBusTrace, RegisterTraceLines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QUARNEL_REG_TRACE", "1", 1);
            TestConsole console;
            snes_write(console.snes(), 0x004315, 0x20);
            snes_writeReg(console.snes(), 0x4200, 0xB1);
            snes_writeReg(console.snes(), 0x420B, 0x02);
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[CPU_W\\] \\$4200=\\$B1 \\(NMI=1 IRQ_h=1 IRQ_v=1 AJR=1\\)\n"
        "\\[DMA_TRIG\\] ch1 bAdr=\\$FF src=FF:FFFF size=\\$FF20\n");
}

// Bit order is reversed, so 0x0F00 (bits 8-11) becomes 0x00F0 (bits 4-7), and 0x8421 maps onto
// itself.
TEST(SnesBusSwap, SwapInputBitsReversesTheWord) {
    EXPECT_EQ(SwapInputBits(0x0001), 0x8000);
    EXPECT_EQ(SwapInputBits(0x0F00), 0x00F0);
    EXPECT_EQ(SwapInputBits(0x8421), 0x8421);
}

} // namespace

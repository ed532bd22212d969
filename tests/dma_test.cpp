// DMA unit: general DMA through the console's $420B write (B-address
// patterns of every mode in both directions, address stepping, the 65,536
// byte count, the charged cost and the wait counter), HDMA line by line
// (start mid-field, repeat and counter entries, termination, indirect tables,
// first-line priming), the S-DD1 hand-off, the save forms and the traces.
//
// Sources are the dma_blocks test cartridge (its ramp at $00:8000) and work
// RAM; what reaches the PPU's registers is read back from the PPU write log,
// which also carries the origin of each write.
#include "console/cart.h"
#include "console/dma.h"
#include "console/ppu.h"
#include "console/ppu_wlog.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "coprocessors/sdd1.h"
#include "runtime/cpu_state.h"
#include "runtime/interp816.h"
#include "runtime/state_stream.h"
#include "support/cart_fixture.h"
#include "support/test_console.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <utility>
#include <vector>

namespace {

// Bank $00, offset $8000 of the dma_blocks cartridge. Tests add an offset so that each case reads
// bytes of its own: mode 3 starts at $8030, so its first byte is ramp(0x30) = $31.
const uint32_t kRamp = 0x008000; // ramp byte i = i + 1

// Truncates to 8 bits, so ramp(255) is 0. Every byte the tests expect from the cartridge goes
// through here.
uint8_t ramp(int i) {
    return (uint8_t)(i + 1);
}

// B-address offsets of unit bytes 0-3 by mode, as the hardware documents them.
const uint8_t kModeOffsets[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};

// The clocks the tests expect a $420B write to charge: 12 once, then for each channel 8 per byte
// plus 8 more. A count of 0 stands for 65,536 bytes. Example: dma_cost({32, 16}) = 12 + 8*33 +
// 8*17 = 412, and dma_cost({0}) = 12 + 8*65537 = 524,308.
uint64_t dma_cost(std::initializer_list<uint32_t> byte_counts) {
    uint64_t cost = 12;
    for (uint32_t count : byte_counts) cost += 8 * ((count ? count : 0x10000) + 1);
    return cost;
}

// Pairs of B-bus register address and value, compared whole against the PPU write log so that
// order and count both matter.
typedef std::vector<std::pair<uint16_t, uint8_t>> RegWrites; // ($21xx, value)

// Each test gets a console with the dma_blocks cartridge loaded. Channels are programmed and read
// back through the CPU bus registers ($43c0-$43cA), not by setting fields. The PPU write log is
// read in order through take_writes, which keeps a cursor into the current log frame.
class DmaTest : public ::testing::Test {
  protected:
    // A failed load stops the test here, with the loader's output attached.
    void SetUp() override {
        ASSERT_NE(snes(), nullptr);
        LoadResult loaded = load_capturing_output(snes(), read_testrom("dma_blocks"));
        ASSERT_TRUE(loaded.loaded) << loaded.output;
        // A frame number of its own, so that the write log shows this test only.
        static uint32_t frame = 0x40000000;
        // Steps of 16 leave room for the frames a test moves on to before the next test's frame
        // begins.
        frame += 16;
        snes_frame_counter = frame;
    }

    Snes *snes() { return console.snes(); }
    Dma *dma() { return snes()->dma; }
    DmaChannel *channel(int c) { return &dma()->channel[c]; }
    uint8_t *ram() { return console.ram(); }

    // Channel c's registers start at $4300 + $10*c; channel 2's are at $4320. They are written in
    // the order control, B address, A address low/high/bank, byte count low/high. Going through
    // snes_write runs the register write path, which is what the offmap report and the debug
    // traces watch.
    void program(int c, uint8_t control, uint8_t b_address, uint32_t a_address,
                 uint16_t byte_count) {
        uint32_t base = 0x4300 + 0x10 * c;
        snes_write(snes(), base + 0, control);
        snes_write(snes(), base + 1, b_address);
        snes_write(snes(), base + 2, (uint8_t)a_address);
        snes_write(snes(), base + 3, (uint8_t)(a_address >> 8));
        snes_write(snes(), base + 4, (uint8_t)(a_address >> 16));
        snes_write(snes(), base + 5, (uint8_t)byte_count);
        snes_write(snes(), base + 6, (uint8_t)(byte_count >> 8));
    }

    // Only the 16-bit A address; the bank at $43c4 is left out, so a wrap inside the bank shows as
    // $0000.
    uint16_t a_address_of(int c) {
        return (uint16_t)(snes_read(snes(), 0x4302 + 0x10 * c) |
                          snes_read(snes(), 0x4303 + 0x10 * c) << 8);
    }
    uint16_t byte_count_of(int c) {
        return (uint16_t)(snes_read(snes(), 0x4305 + 0x10 * c) |
                          snes_read(snes(), 0x4306 + 0x10 * c) << 8);
    }
    // The HDMA table address at $43c8/$43c9, which the set-up and each entry load move on.
    uint16_t table_address_of(int c) {
        return (uint16_t)(snes_read(snes(), 0x4308 + 0x10 * c) |
                          snes_read(snes(), 0x4309 + 0x10 * c) << 8);
    }

    // Sets the WRAM port through $2181-$2183. Tests then read snes()->ramAdr to count how many
    // bytes went through $2180.
    void set_wram_port(uint32_t address) {
        snes_writeBBus(snes(), 0x81, (uint8_t)address);
        snes_writeBBus(snes(), 0x82, (uint8_t)(address >> 8));
        snes_writeBBus(snes(), 0x83, (uint8_t)(address >> 16));
    }

    // Writes straight into the RAM array, bypassing the bus. Offset 0 is $7E:0000, and $10000 is
    // $7F:0000.
    void poke_wram(uint32_t offset, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) ram()[offset++] = b;
    }

    // PPU register writes logged since the last call, all of which must come
    // from `source`.
    RegWrites take_writes(uint8_t source) {
        // Each call collects the frame's whole log again, from its first entry, with at most 4096
        // entries.
        std::vector<PpuWriteLogEntry> entries(4096);
        int count =
            ppu_wlog_collect(snes_frame_counter, entries.data(), (int)entries.size(), nullptr);
        RegWrites writes;
        // Entries before seen_ were returned by an earlier call. Any entry from another source
        // fails the test but is still returned.
        for (int i = seen_; i < count; i++) {
            EXPECT_EQ(entries[i].source, source) << "write " << i;
            writes.push_back({entries[i].reg, entries[i].value});
        }
        // Moves the cursor so that the next call returns only later writes.
        seen_ = count;
        return writes;
    }

    // $420C is logged too, as a CPU write.
    void enable_hdma(uint8_t mask) {
        // The enable write appears in the log as a CPU write. Consuming it here keeps it out of
        // the next HDMA line's result.
        snes_write(snes(), 0x420C, mask);
        EXPECT_EQ(take_writes(kPpuWlogSrcCpu), (RegWrites{{0x420C, mask}}));
    }

    // One HDMA line per entry of the result.
    std::vector<RegWrites> run_hdma_lines(int lines) {
        std::vector<RegWrites> result;
        for (int i = 0; i < lines; i++) {
            // Runs one HDMA line directly, without moving the beam or the clock.
            dma_doHdma(dma());
            result.push_back(take_writes(kPpuWlogSrcHdma));
        }
        return result;
    }

    // Moves the write log on to a frame of its own, which holds only the
    // writes that follow.
    void start_log_frame() {
        // A fresh frame number starts an empty log, so the cursor goes back to 0.
        snes_frame_counter++;
        seen_ = 0;
    }

    TestConsole console;

  private:
    // How many entries of the current log frame take_writes has already returned.
    int seen_ = 0;
};

// ---------------------------------------------------------------------------
// General DMA

TEST_F(DmaTest, ProgramOnTheCartridgeMovesBlocksIntoVramAndWorkRam) {
    // Adapts the interpreter's bus callbacks, which carry a void pointer, to the console's bus.
    struct Bus {
        static uint8_t read(void *user, uint32_t a) { return snes_read((Snes *)user, a); }
        static void write(void *user, uint32_t a, uint8_t v) { snes_write((Snes *)user, a, v); }
    };
    Interp816 *cpu = interp816_init(snes(), Bus::read, Bus::write);
    ASSERT_NE(cpu, nullptr);
    interp816_reset(cpu);
    // The step cap keeps a program that never reaches WAI from hanging the test. The WAI check
    // just below tells the two outcomes apart.
    for (int step = 0; step < 100000 && !cpu->waiting; step++) interp816_runOpcode(cpu);
    bool waiting = cpu->waiting;
    interp816_free(cpu);
    ASSERT_TRUE(waiting) << "the program never reached its WAI";
    // $7E:0000 holds $5A once the program has run.
    ASSERT_EQ(ram()[0], 0x5A);

    const Ppu *ppu = snes()->ppu;
    EXPECT_EQ(ppu->vram[0x0FFF], 0) << "the init's clear ran";
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(ppu->vram[0x1000 + k], ramp(2 * k) | ramp(2 * k + 1) << 8) << "word " << k;
    // The word just past the 16 copied ones is still zero, so the transfer stopped at its count.
    EXPECT_EQ(ppu->vram[0x1010], 0);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(ram()[0x2000 + i], ramp(i)) << "A to B through $2180, byte " << i;
        EXPECT_EQ(ram()[0x3000 + i], ramp(i)) << "B to A out of $2180, byte " << i;
    }
    EXPECT_EQ(ram()[0x2010], 0);
    EXPECT_EQ(ram()[0x3010], 0);
    // Only the $420B writes moved the clock: the init's three clears, then
    // the two starts of the program.
    EXPECT_EQ(snes()->masterClock, dma_cost({0}) + dma_cost({512}) + dma_cost({544}) +
                                       dma_cost({32, 16}) + dma_cost({16}));
}

TEST_F(DmaTest, EveryModeWritesItsBRegisterPatternFromTheAToTheBBus) {
    for (int mode = 0; mode < 8; mode++) {
        SCOPED_TRACE(mode);
        // Mode m reads at $8000 + $10*m, so each mode's bytes differ. The B address $0D puts the
        // writes at $210D and up.
        program(2, (uint8_t)mode, 0x0D, kRamp + 0x10 * mode, 8);
        snes_write(snes(), 0x420B, 0x04);
        RegWrites writes = take_writes(kPpuWlogSrcDma);
        ASSERT_EQ(writes.size(), 8u);
        for (int i = 0; i < 8; i++) {
            // Byte i goes to $210D plus the mode's offset for i%4. In mode 4, byte 6 goes to
            // $210F.
            EXPECT_EQ(writes[i].first, 0x210D + kModeOffsets[mode][i % 4]) << "byte " << i;
            EXPECT_EQ(writes[i].second, ramp(0x10 * mode + i)) << "byte " << i;
        }
        EXPECT_EQ(byte_count_of(2), 0);
        // The A address ends 8 past where it started, while the byte count runs down to 0.
        EXPECT_EQ(a_address_of(2), 0x8008 + 0x10 * mode);
        // The unit position is back at 0 after the transfer, ready for the next one.
        EXPECT_EQ(channel(2)->offIndex, 0);
        // After the transfer, log writes are credited to the CPU again.
        EXPECT_EQ(g_ppu_wlog_src, kPpuWlogSrcCpu);
    }
}

TEST_F(DmaTest, EveryModeReadsItsBRegisterPatternFromTheBToTheABus) {
    // The mode 7 product $7FFF x $7F = $3F7F81 reads at $2134-$2136; $2137 reads 0.
    snes_writeBBus(snes(), 0x1B, 0xFF);
    // $211B takes two writes, low then high, for $7FFF. $211C's last write, $7F, is the
    // multiplier.
    snes_writeBBus(snes(), 0x1B, 0x7F);
    snes_writeBBus(snes(), 0x1C, 0x00);
    snes_writeBBus(snes(), 0x1C, 0x7F);
    // Indexed by the mode's offset: offset 3 reads $2137, which gives 0.
    const uint8_t product[4] = {0x81, 0x7F, 0x3F, 0x00};
    for (int mode = 0; mode < 8; mode++) {
        SCOPED_TRACE(mode);
        uint32_t destination = 0x7E4000 + 0x10 * mode;
        // Control bit 7 ($80) sets the B to A direction; mode is in the low three bits.
        program(5, (uint8_t)(0x80 | mode), 0x34, destination, 8);
        snes_write(snes(), 0x420B, 0x20);
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(ram()[(destination & 0xFFFF) + i], product[kModeOffsets[mode][i % 4]])
                << "byte " << i;
        // Nothing is written past the 8 bytes.
        EXPECT_EQ(ram()[(destination & 0xFFFF) + 8], 0);
    }
}

TEST_F(DmaTest, FixedAndDecrementingAAddresses) {
    // control is the channel's control byte, start and end are the A address before and after, and
    // bytes are the four values that reach $210D.
    struct Case {
        uint8_t control;
        uint16_t start;
        uint8_t bytes[4];
        uint16_t end;
    } cases[] = {
        {0x08, 0x8005, {ramp(5), ramp(5), ramp(5), ramp(5)}, 0x8005},
        {0x10, 0x8010, {ramp(16), ramp(15), ramp(14), ramp(13)}, 0x800C},
        {0x18, 0x8020, {ramp(32), ramp(32), ramp(32), ramp(32)}, 0x8020}, // fixed wins
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        program(0, c.control, 0x0D, c.start, 4);
        snes_write(snes(), 0x420B, 0x01);
        RegWrites writes = take_writes(kPpuWlogSrcDma);
        ASSERT_EQ(writes.size(), 4u);
        // A decrementing read from $8010 gives ramp(16), ramp(15), ramp(14) and ramp(13), and
        // leaves the A address at $800C.
        for (int i = 0; i < 4; i++) EXPECT_EQ(writes[i].second, c.bytes[i]) << "byte " << i;
        EXPECT_EQ(a_address_of(0), c.end);
    }
}

TEST_F(DmaTest, ByteCountZeroMovesAWholeBankAfterItsCostIsCharged) {
    // Bank $7F gets a pattern unlike bank $7E's contents, so the memcmp below tests the copy.
    for (uint32_t i = 0; i < 0x10000; i++) ram()[0x10000 + i] = (uint8_t)(i * 13 + 7);
    static uint64_t s_charged;
    static uint32_t s_wram_port_at_charge;
    s_charged = 0;
    // The hook is a capture-less lambda, which converts to a function pointer, so its results go
    // into statics. It records the charge and where the WRAM port stood at that moment.
    snes_set_master_clock_charge_hook([](Snes *s, uint64_t clocks) {
        s_charged = clocks;
        s_wram_port_at_charge = s->ramAdr;
    });
    set_wram_port(0x000000);
    // Copies $7F:0000 onward to $2180, starting at $7E:0000; a byte count of 0 means 65,536 bytes.
    program(0, 0x00, 0x80, 0x7F0000, 0x0000);
    snes_write(snes(), 0x420B, 0x01);

    EXPECT_EQ(s_charged, dma_cost({0}));
    EXPECT_EQ(s_wram_port_at_charge, 0u) << "charged before the first byte moved";
    EXPECT_EQ(snes()->ramAdr, 0x10000u) << "65,536 bytes went through $2180";
    // Bank $7E now equals bank $7F: every byte of the bank went through the port.
    EXPECT_EQ(memcmp(ram(), ram() + 0x10000, 0x10000), 0);
    // After $FFFF the A address wraps to $0000 and stays in bank $7F.
    EXPECT_EQ(a_address_of(0), 0x0000) << "the A address wrapped within its bank";
    EXPECT_EQ(byte_count_of(0), 0);
    EXPECT_FALSE(dma()->dmaBusy);
}

TEST_F(DmaTest, StepsWaitOnTheCounterAndServeTheLowestChannelFirst) {
    // Channel 3 is programmed before channel 1, but mask $0A still serves channel 1 first.
    set_wram_port(0x000100);
    program(3, 0x00, 0x80, kRamp + 0x40, 1);
    program(1, 0x00, 0x80, kRamp + 0x20, 2);
    // Starts the transfer without running it, so dma_cycle can step it one call at a time.
    dma_startDma(dma(), 0x0A, false);
    int steps = 0;
    while (snes()->ramAdr == 0x100) {
        // dma_cycle returns true while there is work. Counting steps until ramAdr moves finds the
        // step of the first byte.
        ASSERT_TRUE(dma_cycle(dma()));
        steps++;
    }
    EXPECT_EQ(steps, 9) << "16 clocks of start wait, 2 per step, then the first byte";
    while (dma_cycle(dma())) steps++;
    // Bytes: 3 steps after each byte, 4 more after each channel's last, and
    // one step to find nothing active.
    EXPECT_EQ(steps, 9 + 3 + 1 + 7 + 1 + 7 + 1);
    // Channel 1's two bytes land at $100 and $101, and channel 3's single byte after them.
    EXPECT_EQ(ram()[0x100], ramp(0x20));
    EXPECT_EQ(ram()[0x101], ramp(0x21));
    EXPECT_EQ(ram()[0x102], ramp(0x40));
    // Once the channels are done, a further step still finds nothing to do.
    EXPECT_FALSE(dma_cycle(dma()));
    // The wait counter is back at 0 when the transfer is over.
    EXPECT_EQ(dma()->dmaTimer, 0u);
}

TEST_F(DmaTest, VramTransferNotifiesTheHookAndAlternatesTheDataPorts) {
    struct Notice {
        uint8_t bank;
        uint16_t address, vram_word, byte_count;
    };
    static std::vector<Notice> s_notices;
    s_notices.clear();
    dma_set_vram_notify_hook([](uint8_t bank, uint16_t address, uint16_t word, uint16_t count) {
        s_notices.push_back({bank, address, word, count});
    });
    // $2115 = $80 steps the VRAM address after the high byte; $2116/$2117 set word address $1234.
    snes_writeBBus(snes(), 0x15, 0x80);
    snes_writeBBus(snes(), 0x16, 0x34);
    snes_writeBBus(snes(), 0x17, 0x12);
    // Mode 1 to $2118/$2119 writes the four ramp bytes as two words. It is the only transfer that
    // should call the hook.
    program(4, 0x01, 0x18, kRamp, 4);
    snes_write(snes(), 0x420B, 0x10);
    // A second transfer from the same source to $2180 checks that the hook ignores B addresses
    // other than $2118.
    program(4, 0x00, 0x80, kRamp, 4);
    snes_write(snes(), 0x420B, 0x10);
    dma_set_vram_notify_hook(nullptr);

    ASSERT_EQ(s_notices.size(), 1u) << "only the transfer aimed at $2118";
    EXPECT_EQ(s_notices[0].bank, 0x00);
    EXPECT_EQ(s_notices[0].address, 0x8000);
    EXPECT_EQ(s_notices[0].vram_word, 0x1234);
    EXPECT_EQ(s_notices[0].byte_count, 4);
    EXPECT_EQ(snes()->ppu->vram[0x1234], ramp(0) | ramp(1) << 8);
    EXPECT_EQ(snes()->ppu->vram[0x1235], ramp(2) | ramp(3) << 8);
    // Two words were written, so the VRAM address moved from $1234 to $1236.
    EXPECT_EQ(snes()->ppu->vram_address, 0x1236);
}

TEST_F(DmaTest, Sdd1ServesArmedChannelsFromHighBanksOnly) {
    std::vector<uint8_t> rom(0x10000);
    // Every byte has bit 7 set, so a byte read from the ROM is never 0.
    for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i | 0x80);
    // Replaces the test cartridge with a 64 KiB S-DD1 board.
    ASSERT_TRUE(cart_load(snes()->cart, kCartSdd1, rom.data(), (uint32_t)rom.size(), 0));
    Sdd1 *sdd1 = snes()->cart->sdd1;
    ASSERT_NE(sdd1, nullptr);
    // Writing $03 to both $4800 and $4801 arms channels 0 and 1. Later reads of $4801 show a
    // channel's bit cleared once the decompressor is done with it.
    snes_write(snes(), 0x004800, 0x03);
    snes_write(snes(), 0x004801, 0x03);

    // Channel 1 reads bank $80: no hand-off, the A bus answers.
    set_wram_port(0x000200);
    // $80:8010 reads ROM offset $10 on this board, as the check below shows.
    program(1, 0x00, 0x80, 0x808010, 4);
    snes_write(snes(), 0x420B, 0x02);
    // This byte came from the A bus, and the armed bit for channel 1 stays set.
    EXPECT_EQ(ram()[0x200], rom[0x10]);
    EXPECT_EQ(sdd1_read(sdd1, 0x4801), 0x03);

    // Channel 0 reads bank $C0: armed, it takes exactly its byte count from
    // the decompressor, which then releases the channel.
    program(0, 0x00, 0x80, 0xC00020, 8);
    snes_write(snes(), 0x420B, 0x01);
    EXPECT_FALSE(sdd1_dma_active(sdd1, 0));
    EXPECT_EQ(sdd1_read(sdd1, 0x4801), 0x02);
    // $200 + 4 bytes from channel 1 + 8 from channel 0 gives $20C.
    EXPECT_EQ(snes()->ramAdr, 0x20Cu);
}

TEST(DmaOffmap, LowHalfOfHighBanksOnLoRomBoards) {
    struct Case {
        uint8_t type;
        bool from_b;
        uint8_t bank;
        uint16_t address;
        bool offmap;
    } cases[] = {
        {kCartLoRom, false, 0x80, 0x7FFF, true},      {kCartDsp1LoRom, false, 0xFF, 0x0000, true},
        {kCartLoRom, false, 0x80, 0x8000, false},     {kCartLoRom, false, 0x7F, 0x1000, false},
        {kCartLoRom, true, 0x80, 0x1000, false},      {kCartHiRom, false, 0x80, 0x1000, false},
        {kCartDsp1HiRom, false, 0xC0, 0x1000, false}, {kCartSdd1, false, 0x80, 0x1000, false},
    };
    // By these cases, only A-to-B reads on the LoRom and Dsp1LoRom boards below $8000 in bank $80
    // and up count as offmap. Banks below $80, B-to-A transfers, and the HiRom, Dsp1HiRom and
    // S-DD1 boards do not.
    for (const Case &c : cases)
        EXPECT_EQ(dma_source_is_offmap(c.type, c.from_b, c.bank, c.address), c.offmap)
            << (int)c.type << " " << c.from_b << " " << (int)c.bank << ":" << c.address;
}

TEST_F(DmaTest, OffmapSourceIsReportedOncePerProcess) {
    // The block runs in a child process, since the report is printed once per process and would
    // otherwise already have been used up. Flushing stderr before exit(0) lets the parent match
    // the whole output.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            program(0, 0x01, 0x18, 0x801234, 16);
            snes_write(snes(), 0x420B, 0x01);
            program(1, 0x00, 0x80, 0x900000, 2);
            snes_write(snes(), 0x420B, 0x02);
            fflush(stderr);
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[dma\\] channel 0 armed from \\$80:1234, which is not ROM on this cartridge "
        "\\(16 bytes to \\$2118\\)\n$");
}

TEST_F(DmaTest, DebugTracesFollowTheSwitch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The regex matches the child's whole stderr. The traces show channel 6's address registers
    // held $FF before the programming, as they do after reset. $2116/$2117 give vmadd $4321, and
    // the two CGRAM bytes from $800A/$800B are ramp(10) = $0B and ramp(11) = $0C.
    EXPECT_EXIT(
        {
            setenv("QUARNEL_DMA_DEBUG", "", 1);
            snes_writeBBus(snes(), 0x16, 0x21);
            snes_writeBBus(snes(), 0x17, 0x43);
            program(6, 0x00, 0x22, 0x00800A, 2);
            snes_write(snes(), 0x420B, 0x40);
            fflush(stderr);
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[DMA_CFG\\] ch6 \\$432\\(aAdr_lo\\)=\\$0A -> aAdr=\\$FF0A\n"
        "\\[DMA_CFG\\] ch6 \\$433\\(aAdr_hi\\)=\\$80 -> aAdr=\\$800A\n"
        "\\[DMA_CFG\\] ch6 \\$434\\(bank\\)=\\$00 \\(was \\$FF\\) src=\\$00:800A\n"
        "\\[DMA_CH6\\] mode=0 bAdr=\\$22 src=00:800A size=\\$0002 vmadd=\\$4321 fixed=0 dec=0 "
        "fromB=0\n"
        "\\[DMA_CGRAM\\] ch6 bAdr=\\$22 val=\\$0B src=00:800A fullAddr=00800A\n"
        "\\[DMA_CGRAM\\] ch6 bAdr=\\$22 val=\\$0C src=00:800B fullAddr=00800B\n$");
}

// The A bus of a transfer stops short of the B bus, the DMA registers and
// $420B/$420C in banks $00-$3F/$80-$BF: a read there gives the open bus.
TEST_F(DmaTest, ABusOfATransferReadsTheOpenBusWhereItCannotReach) {
    // A marker value that differs from all the other expected bytes. It must come back from the
    // unreachable addresses and be left unchanged by the transfers.
    g_cpu.open_bus = 0x5C;
    // WRAM reached through bank $7E, which is outside the unreachable ranges.
    ram()[0x2139] = 0x77; // $7E:2139
    ram()[0x1FFF] = 0x66; // $00:1FFF
    // Sets the dividend to $1234. With divisor $10 the quotient is $0123, so $4214 reads $23.
    snes_write(snes(), 0x4204, 0x34);
    snes_write(snes(), 0x4205, 0x12);
    snes_write(snes(), 0x4206, 0x10); // $4214 = $23
    const struct {
        uint32_t address;
        uint8_t value;
    } cases[] = {
        {0x002139, 0x5C}, {0x3F2100, 0x5C}, {0x0021FF, 0x5C}, {0x004300, 0x5C},
        {0x3F437F, 0x5C}, {0x00420B, 0x5C}, {0x3F420C, 0x5C}, {0x7E2139, 0x77},
        {0x001FFF, 0x66}, {0x004214, 0x23}, {0x00420A, 0x00}, {0x00420D, 0x00},
    };
    // Each case moves one byte from the address under test to $7E:0100 through $2180.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        set_wram_port(0x000100);
        program(0, 0x00, 0x80, c.address, 1);
        snes_write(snes(), 0x420B, 0x01);
        EXPECT_EQ(ram()[0x100], c.value);
        // The port moved by one: a byte was delivered even when the source gave the open bus.
        EXPECT_EQ(snes()->ramAdr, 0x101u);
    }
    // Reads that give the open bus during a transfer do not store into g_cpu.open_bus.
    EXPECT_EQ(g_cpu.open_bus, 0x5C) << "the transfers leave the CPU's open bus alone";
}

TEST_F(DmaTest, BToATransferWritesNothingWhereTheABusCannotReach) {
    poke_wram(0x200, {0xAB, 0xCD});
    // Channel 1's byte count, $3412, witnesses whether the B to A write into $80:4315/$4316 got
    // through.
    program(1, 0x00, 0x18, 0x000000, 0x3412);
    set_wram_port(0x000200);
    // Two bytes from $2180 aimed at channel 1's byte count registers in bank $80.
    program(0, 0x80, 0x80, 0x804315, 2);
    snes_write(snes(), 0x420B, 0x01);
    EXPECT_EQ(byte_count_of(1), 0x3412) << "$80:4315/$4316 unchanged";
    // The WRAM port advanced by 2, so the bytes were read even though they were not written.
    EXPECT_EQ(snes()->ramAdr, 0x202u) << "the B side was read";
    set_wram_port(0x000200);
    program(0, 0x80, 0x80, 0x7E0300, 2);
    snes_write(snes(), 0x420B, 0x01);
    EXPECT_EQ(ram()[0x300], 0xAB);
    EXPECT_EQ(ram()[0x301], 0xCD);
}

// HDMA takes priority over a general DMA on its own channel: a transfer
// still moving at the channel's next HDMA event ends there, with its byte
// count and A address where it stopped and only its time so far charged.
// Channel 1 holds HDMA tables in work RAM: $7E:1000 covers lines 0-224
// (its end read at line 224), $7E:1200 lines 0-49, $7E:1300 lines 0-253.
TEST_F(DmaTest, HdmaEndsAGeneralDmaOnItsChannelAtItsNextEvent) {
    std::vector<uint8_t> table(0x500);
    // Writes each line counter and skips its data bytes: one for a plain entry, n for a repeat
    // entry $80+n, none for the $00 end. Table $000: $FF at 0 covers 127 lines, $E2 at $80 covers
    // 98, and $00 at $E3 ends it. That is 225 lines, 0-224.
    auto fill = [&](uint16_t at, std::initializer_list<uint8_t> counters) {
        for (uint8_t counter : counters) {
            table[at++] = counter;
            at = (uint16_t)(at + (counter & 0x80 ? counter & 0x7F : counter ? 1 : 0));
        }
    };
    fill(0x000, {0xFF, 0xE2, 0x00});
    fill(0x200, {50, 0x00});
    fill(0x300, {0xFF, 0xFF, 0x00});
    memcpy(ram() + 0x1000, table.data(), table.size());

    static uint64_t s_charged;
    snes_set_master_clock_charge_hook([](Snes *, uint64_t clocks) { s_charged = clocks; });
    // kOn enables channel 1's HDMA, kEnded marks its table finished, and kReplay turns beam HDMA
    // off, so the draw step's replay decides.
    const int kOn = 1, kEnded = 2, kReplay = 4;
    const struct {
        const char *what;
        int line, h, hdma;
        uint16_t table, count, ch0_count;
        uint32_t moved;   // by channel 1
        uint64_t charged; // without channel 0's time
    } cases[] = {
        {"before the line's HDMA point", 100, 200, kOn, 0x1000, 0, 0, 100, 824},
        {"after it: the next line's", 100, 1100, kOn, 0x1000, 0, 0, 158, 1288},
        {"in vertical blank: the field start", 240, 0, kOn, 0x1000, 0, 0, 3748, 30008},
        {"a transfer that fits", 100, 200, kOn, 0x1000, 100, 0, 100, 12 + 8 * 101},
        {"earlier channels ran past the event", 100, 200, kOn, 0x1000, 0x1234, 200, 0, 12},
        {"HDMA off", 100, 200, 0, 0x1000, 300, 0, 300, 12 + 8 * 301},
        {"HDMA ended this field", 240, 0, kOn | kEnded, 0x1000, 300, 0, 300, 12 + 8 * 301},
        {"replayed: the table runs at line 100", 100, 200, kOn | kEnded | kReplay, 0x1000, 0, 0,
         100, 824},
        {"replayed: the table ended at line 50", 100, 200, kOn | kReplay, 0x1200, 300, 0, 300,
         12 + 8 * 301},
        {"replayed: the table ends at line 224", 240, 0, kOn | kReplay, 0x1000, 300, 0, 300,
         12 + 8 * 301},
        {"replayed: the table runs past the field", 240, 0, kOn | kReplay, 0x1300, 0, 0, 3748,
         30008},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // HDMA is off while both channels are programmed; the case's enable is written afterwards.
        snes_write(snes(), 0x420C, 0x00);
        program(0, 0x00, 0xFF, kRamp, c.ch0_count);
        program(1, 0x00, 0x32, 0x7E0000 | c.table, c.count);
        snes_write(snes(), 0x420C, c.hdma & kOn ? 0x02 : 0x00);
        // Runs the field-start set-up, then overrides the terminated flag for the kEnded cases.
        dma_initHdma(dma());
        channel(1)->terminated = (c.hdma & kEnded) != 0;
        snes_set_hdma_beam_enabled(snes(), !(c.hdma & kReplay));
        console.place_beam(c.line, c.h);
        s_charged = 0;
        // Channel 0 runs first only where it has a count. In the "ran past the event" case, its
        // 200 bytes take the time before channel 1's event, so channel 1 moves nothing and only 12
        // is charged for it.
        snes_write(snes(), 0x420B, c.ch0_count ? 0x03 : 0x02);

        // Channel 0 moves all its bytes, so 8*(count+1) is added for it. With channel 0 off, 100
        // bytes moved on channel 1 charge 824.
        EXPECT_EQ(s_charged, c.charged + (c.ch0_count ? 8 * (c.ch0_count + 1) : 0));
        // A count of 0 wraps: 0 - 100 leaves $FF9C.
        EXPECT_EQ(byte_count_of(1), (uint16_t)(c.count - c.moved));
        EXPECT_EQ(a_address_of(1), (uint16_t)(c.table + c.moved));
        EXPECT_EQ(byte_count_of(0), 0) << "channel 0 has no HDMA and moves all";
        EXPECT_FALSE(dma()->dmaBusy);
    }
}

// The next field's start reloads every channel enabled for HDMA, so it also
// takes back a channel whose table ended this field, and one started in
// vertical blank: a general DMA on it stops there, beam-run or replayed
// HDMA alike. Channel 1 letterboxes INIDISP from a table at $7E:1000 that
// ends at line 204; its byte count was never set ($FFFF).
TEST_F(DmaTest, NextFieldStartTakesBackAChannelWhoseTableEnded) {
    // Mode 0 entries: $80 for 19 lines (0-18), $0F for 100 (19-118), $0F for 85 (119-203), $80 for
    // 1 (204), then the end.
    poke_wram(0x1000, {19, 0x80, 100, 0x0F, 85, 0x0F, 1, 0x80, 0});
    // Only lines whose entry begins write INIDISP, so four writes make the whole field.
    const RegWrites letterbox = {{0, 0x80}, {19, 0x0F}, {119, 0x0F}, {204, 0x80}}; // (line, value)
    static uint64_t s_charged;
    snes_set_master_clock_charge_hook([](Snes *, uint64_t clocks) { s_charged = clocks; });
    snes_writeBBus(snes(), 0x15, 0x80); // VRAM address steps after the high byte
    const uint64_t kChannel0 = 12 + 8 * (0x3000 + 1);
    const struct {
        const char *what;
        bool replay;
        int line;
        uint8_t start;    // $420B
        uint32_t moved;   // by channel 1
        uint64_t charged; // for channel 1 alone, the clocks up to the field start
    } cases[] = {
        {"line 205, channel 0 runs past the field start", false, 205, 0x03, 0, kChannel0},
        {"line 240, channel 1 alone", false, 240, 0x02, 3736, 30008 - 100},
        {"line 205, channel 1 alone", false, 205, 0x02, 9703, 77748 - 100},
        {"replayed: line 205, channels 0 and 1", true, 205, 0x03, 0, kChannel0},
        {"replayed: line 240, channel 1 alone", true, 240, 0x02, 3736, 30008 - 100},
        {"replayed: line 205, channel 1 alone", true, 205, 0x02, 9703, 77748 - 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        snes_write(snes(), 0x420C, 0x00);
        snes_writeBBus(snes(), 0x16, 0x00);
        snes_writeBBus(snes(), 0x17, 0x00);
        // Mode 1 to $2118 from the ramp, $3000 bytes = $1800 words, checked word by word below.
        program(0, 0x01, 0x18, kRamp, 0x3000);
        // Channel 1's B address $00 is INIDISP; its $FFFF count means the cut, not the count, ends
        // the transfer.
        program(1, 0x00, 0x00, 0x7E1000, 0xFFFF);
        snes_write(snes(), 0x420C, 0x02);
        snes_set_hdma_beam_enabled(snes(), !c.replay);
        if (c.replay) {
            // The channel's own state is the replay's, which has not run yet.
            dma_initHdma(dma());
            console.place_beam(c.line, 100);
        } else {
            // The last clock of a field, then one more, so that the beam itself runs the field
            // start's HDMA set-up.
            console.place_beam(kSnesLinesPerField - 1, kSnesClocksPerLine - 1);
            snes_advance_master_cycles(snes(), 1); // the field start
            snes_advance_master_cycles(snes(), snes_master_clocks_until_line(snes(), c.line) + 100);
            ASSERT_TRUE(channel(1)->terminated);
        }
        s_charged = 0;
        snes_write(snes(), 0x420B, c.start);

        EXPECT_EQ(s_charged, c.charged);
        EXPECT_EQ(byte_count_of(1), (uint16_t)(0xFFFF - c.moved));
        EXPECT_EQ(a_address_of(1), (uint16_t)(0x1000 + c.moved));
        EXPECT_FALSE(dma()->dmaBusy);
        // The VRAM and letterbox checks need channel 0's transfer, so cases without bit 0 stop
        // here.
        if (!(c.start & 0x01)) continue;
        EXPECT_EQ(byte_count_of(0), 0) << "channel 0 has no HDMA and moves all";
        // The cut on channel 1 did not disturb channel 0: all $1800 words match the ramp read
        // through the bus.
        for (int word = 0; word < 0x1800; word++)
            ASSERT_EQ(snes()->ppu->vram[word], snes_read(snes(), kRamp + 2 * word) |
                                                   snes_read(snes(), kRamp + 2 * word + 1) << 8)
                << "word " << word;

        // The next field reads the table from its start: the bars are whole.
        start_log_frame();
        RegWrites field;
        if (c.replay) {
            dma_initHdma(dma());
        } else {
            snes_advance_master_cycles(snes(), snes_master_clocks_until_line(snes(), 0));
        }
        for (int line = 0; line <= kSnesLastVisibleLine; line++) {
            if (c.replay)
                dma_doHdma(dma());
            else // to just past the line's HDMA point
                snes_advance_master_cycles(snes(),
                                           line ? kSnesClocksPerLine : kSnesHdmaPosition + 1);
            // Records the line of each write, so the result compares against the letterbox (line,
            // value) pairs.
            for (const auto &write : take_writes(kPpuWlogSrcHdma)) {
                EXPECT_EQ(write.first, 0x2100);
                field.push_back({(uint16_t)line, write.second});
            }
        }
        EXPECT_EQ(field, letterbox);
    }
}

// A general DMA that HDMA takes back at the next field's start moves its
// bytes before the field's HDMA set-up reads the channel's table from its
// A address, whether the beam runs HDMA or the draw step replays it: both
// leave the same registers, and the clocks are those of the transfer. The
// beam moves during the charge. Channel 1's table at $7E:1000 (direct or
// indirect) ends at line 204; the bytes past it are never 0, so the set-up
// reads a line counter and an indirect address wherever it starts. Channels
// 0 and 2 have no HDMA and move 100 and 200 bytes.
TEST_F(DmaTest, FieldStartSetUpReadsTheTableWhereTheCutDmaLeftIt) {
    // Bytes 1 to 251, never 0, so wherever the cut leaves the table, the set-up reads a nonzero
    // counter and a full indirect address.
    for (int i = 0x1000; i < 0x4000; i++) ram()[i] = (uint8_t)(i % 251 + 1);
    const uint64_t kToField240 = 30008 - 100; // from line 240, h 100
    const struct {
        const char *what;
        bool indirect;
        int line, h;
        uint8_t start;  // $420B
        uint16_t count; // channel 1's byte count
        uint32_t moved; // by channel 1
        uint64_t clocks;
        int lines; // of the new field's HDMA the beam runs within the clocks
    } cases[] = {
        {"direct, cut after some bytes", false, 240, 100, 0x02, 0xFFFF, 3736, kToField240, 0},
        {"indirect, cut after some bytes", true, 240, 100, 0x02, 0xFFFF, 3736, kToField240, 0},
        {"indirect, cut after the field's last HDMA lines", true, 205, 100, 0x02, 0xFFFF, 9703,
         77748 - 100, 0},
        {"direct, cut, then channel 2 runs past line 0's HDMA", false, 240, 100, 0x06, 0xFFFF, 3736,
         kToField240 + 8 * 201, 1},
        {"direct, the set-up alone reaches the field start", false, 261, 1350, 0x02, 0xFFFF, 0, 14,
         0},
        {"indirect, channel 0 runs past the field start", true, 261, 1000, 0x03, 0xFFFF, 0,
         12 + 8 * 101, 0},
        {"direct, the DMA ends before the field start", false, 240, 100, 0x02, 1000, 1000,
         12 + 8 * 1001, 0},
        {"indirect, the DMA ends before the field start", true, 240, 100, 0x02, 1000, 1000,
         12 + 8 * 1001, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.indirect)
            poke_wram(0x1000, {19, 0x00, 0x20, 100, 0x10, 0x20, 85, 0x20, 0x20, 1, 0x30, 0x20, 0});
        else
            poke_wram(0x1000, {19, 0x80, 100, 0x0F, 85, 0x0F, 1, 0x80, 0});
        // $4310-$431A for each path, compared at the end; index 0 is beam HDMA and 1 is replay.
        uint8_t registers[2][11];
        for (int replay = 0; replay < 2; replay++) {
            SCOPED_TRACE(replay ? "replayed HDMA" : "beam HDMA");
            snes_write(snes(), 0x420C, 0x00);
            // Control $40 makes the table indirect. $4317 sets the indirect bank to $7E so the
            // indirect entries point into work RAM.
            program(1, c.indirect ? 0x40 : 0x00, 0x80, 0x7E1000, c.count);
            snes_write(snes(), 0x4317, 0x7E);
            snes_write(snes(), 0x420C, 0x02);
            snes_set_hdma_beam_enabled(snes(), !replay);
            if (replay) {
                dma_initHdma(dma());
                console.place_beam(c.line, c.h);
            } else {
                console.place_beam(kSnesLinesPerField - 1, kSnesClocksPerLine - 1);
                snes_advance_master_cycles(snes(), 1); // the field start
                snes_advance_master_cycles(snes(),
                                           snes_master_clocks_until_line(snes(), c.line) + c.h);
                ASSERT_TRUE(channel(1)->terminated);
            }
            // An indirect table's set-up has loaded the byte count.
            program(0, 0x00, 0x80, kRamp, 100);
            program(1, c.indirect ? 0x40 : 0x00, 0x80, 0x7E1000, c.count);
            program(2, 0x00, 0x80, kRamp, 200);
            // Copies go to $7F:0000 onward, away from the table in $7E:1000-$3FFF, which the
            // set-up still has to read.
            set_wram_port(0x010000);
            uint64_t clock = snes()->masterClock;
            snes_write(snes(), 0x420B, c.start);
            EXPECT_EQ(snes()->masterClock - clock, c.clocks);
            EXPECT_FALSE(dma()->dmaBusy);
            // The next field's HDMA up to where the beam stands, or to its
            // set-up where the beam has not reached it.
            if (replay) {
                // Runs the new field's set-up, and as many lines as the beam would have run within
                // the clocks.
                dma_initHdma(dma());
                for (int line = 0; line < c.lines; line++) dma_doHdma(dma());
            } else if (snes()->vPos > kSnesLastVisibleLine) {
                snes_advance_master_cycles(snes(), snes_master_clocks_until_line(snes(), 0));
            }
            for (int reg = 0; reg < 11; reg++)
                registers[replay][reg] = snes_read(snes(), 0x4310 + reg);

            // Where the cut left channel 1's A address, which is also where the next set-up starts
            // reading the table.
            uint16_t a1t = (uint16_t)(0x1000 + c.moved);
            EXPECT_EQ(a_address_of(1), a1t);
            // Cases where lines already ran have moved the table on, so the set-up checks below do
            // not apply.
            if (c.lines) continue;
            EXPECT_EQ(snes_read(snes(), 0x431A), ram()[a1t]) << "the line counter";
            // A direct table's counter is one byte; an indirect one is followed by its two-byte
            // address, hence +3.
            EXPECT_EQ(table_address_of(1), a1t + (c.indirect ? 3 : 1));
            EXPECT_EQ(byte_count_of(1), c.indirect ? ram()[a1t + 1] | ram()[a1t + 2] << 8
                                                   : (uint16_t)(c.count - c.moved))
                << "the byte count, or the indirect address of an indirect table";
        }
        EXPECT_EQ(memcmp(registers[0], registers[1], sizeof(registers[0])), 0)
            << "both paths leave the same registers";
    }
}

// ---------------------------------------------------------------------------
// HDMA

TEST_F(DmaTest, ChannelEnabledMidFieldStartsItsTableOnTheNextLine) {
    // Mode 0 table: $11 on the first of two lines, $22 for one line, then the end.
    poke_wram(0x1000, {0x02, 0x11, 0x01, 0x22, 0x00});
    program(0, 0x00, 0x0D, 0x7E1000, 0);
    console.place_beam(100, 0);
    enable_hdma(0x01);
    EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0x01);

    std::vector<RegWrites> lines;
    for (int line = 100; line <= 104; line++) {
        snes_advance_master_cycles(snes(), kSnesClocksPerLine);
        lines.push_back(take_writes(kPpuWlogSrcHdma));
        if (line == 100) {
            EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0);
            EXPECT_EQ(snes_read(snes(), 0x430A), 0x02) << "first entry loaded on line 100";
            EXPECT_EQ(table_address_of(0), 0x1001);
        }
    }
    std::vector<RegWrites> expected = {{}, {{0x210D, 0x11}}, {}, {{0x210D, 0x22}}, {}};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(channel(0)->terminated);

    // The beam's next field starts the table over, and line 0 transfers.
    snes_advance_master_cycles(snes(), snes_master_clocks_until_line(snes(), 0));
    snes_advance_master_cycles(snes(), kSnesHdmaPosition + 1);
    EXPECT_EQ(take_writes(kPpuWlogSrcHdma), (RegWrites{{0x210D, 0x11}}));
}

TEST_F(DmaTest, LineCountersRepeatEntriesAndTermination) {
    // $03 writes on the first of three lines. $83 writes one byte on each of three lines, then $00
    // ends the table. The $01, $EE after it are never read.
    poke_wram(0x1000, {0x03, 0xA1, 0x83, 0xB1, 0xB2, 0xB3, 0x00, 0x01, 0xEE});
    program(1, 0x00, 0x0D, 0x7E1000, 0);
    enable_hdma(0x02);
    dma_initHdma(dma());
    EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0) << "the field start took the channel";

    std::vector<RegWrites> lines = run_hdma_lines(3);
    std::vector<RegWrites> expected = {{{0x210D, 0xA1}}, {}, {}};
    EXPECT_EQ(lines, expected) << "$03: the first of three lines only";
    // After the third line the next counter, $83, is loaded into $431A.
    EXPECT_EQ(snes_read(snes(), 0x431A), 0x83) << "the next entry loads after the third line";

    lines = run_hdma_lines(5);
    expected = {{{0x210D, 0xB1}}, {{0x210D, 0xB2}}, {{0x210D, 0xB3}}, {}, {}};
    EXPECT_EQ(lines, expected) << "$83: every line; then $00 ends the field";
    EXPECT_TRUE(channel(1)->terminated);
    // The table address stops just past the $00 at $1006.
    EXPECT_EQ(table_address_of(1), 0x1007);
}

TEST_F(DmaTest, IndirectEntriesReadTheirDataThroughTheIndirectBank) {
    // Entries: $02 with pointer $2000, then repeat $81 with pointer $2010, then $00.
    poke_wram(0x1100, {0x02, 0x00, 0x20, 0x81, 0x10, 0x20, 0x00});
    poke_wram(0x2000, {0x11, 0x12});
    poke_wram(0x2010, {0x31, 0x32});
    // Control $41: indirect, mode 1, so each transfer writes two bytes, to $210D and $210E.
    program(3, 0x41, 0x0D, 0x7E1100, 0);
    // The indirect bank, combined with each entry's pointer, reads from $7E:2000 and $7E:2010.
    snes_write(snes(), 0x4337, 0x7E);
    enable_hdma(0x08);
    dma_initHdma(dma());

    std::vector<RegWrites> lines = run_hdma_lines(4);
    std::vector<RegWrites> expected = {
        {{0x210D, 0x11}, {0x210E, 0x12}}, {}, {{0x210D, 0x31}, {0x210E, 0x32}}, {}};
    EXPECT_EQ(lines, expected);
    // $4335/$4336 hold the indirect address, past the two bytes read from $2010.
    EXPECT_EQ(snes_read(snes(), 0x4335) | snes_read(snes(), 0x4336) << 8, 0x2012);
    EXPECT_EQ(table_address_of(3), 0x1107);
    EXPECT_TRUE(channel(3)->terminated);
}

TEST_F(DmaTest, PrimingTheFirstLineRepeatsItsValuesWithoutAdvancingTheTable) {
    // Each entry covers one line: $55, then $66, then the end.
    poke_wram(0x1000, {0x01, 0x55, 0x01, 0x66, 0x00});
    program(2, 0x00, 0x0D, 0x7E1000, 0);
    enable_hdma(0x04);
    dma_initHdma(dma());

    dma_primeHdmaFirstLine(dma());
    EXPECT_EQ(take_writes(kPpuWlogSrcHdma), (RegWrites{{0x210D, 0x55}}));
    EXPECT_EQ(table_address_of(2), 0x1001);
    // Still one line to go on the first entry, as before the priming.
    EXPECT_EQ(snes_read(snes(), 0x432A), 0x01);

    std::vector<RegWrites> lines = run_hdma_lines(3);
    std::vector<RegWrites> expected = {{{0x210D, 0x55}}, {{0x210D, 0x66}}, {}};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(g_ppu_wlog_src, kPpuWlogSrcCpu);
}

// A held field-start set-up waits for the release, unless an HDMA line
// comes first: a field's lines always follow its set-up, and only once.
TEST_F(DmaTest, HeldFieldStartSetUpRunsAtTheReleaseOrBeforeTheNextLine) {
    poke_wram(0x1000, {0x01, 0x55, 0x01, 0x66, 0x00});
    program(2, 0x00, 0x0D, 0x7E1000, 0);
    enable_hdma(0x04);
    for (bool line_first : {false, true}) {
        SCOPED_TRACE(line_first ? "a line before the release" : "released at once");
        snes_write(snes(), 0x4328, 0x00); // table address $0000
        snes_write(snes(), 0x4329, 0x00);
        // The hold makes the next dma_initHdma leave channel 2's table address at $0000.
        dma_hold_field_start(dma());
        dma_initHdma(dma());
        EXPECT_EQ(table_address_of(2), 0x0000) << "held";
        // A line before the release runs the held set-up first, then transfers $55 and loads the
        // second entry, reaching $1003.
        if (line_first) {
            EXPECT_EQ(run_hdma_lines(1), (std::vector<RegWrites>{{{0x210D, 0x55}}}));
            EXPECT_EQ(table_address_of(2), 0x1003);
        }
        dma_release_field_start(dma());
        // The release runs the set-up only if no line ran it; otherwise the table stays at $1003.
        EXPECT_EQ(table_address_of(2), line_first ? 0x1003 : 0x1001);
        dma_initHdma(dma());
        EXPECT_EQ(table_address_of(2), 0x1001) << "no longer held";
    }
}

TEST_F(DmaTest, PendingInitMaskFollowsTheEnableWrites) {
    // Bits 0 and 2 become pending. Turning a channel off drops it from the mask.
    snes_write(snes(), 0x420C, 0x05);
    EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0x05);
    snes_write(snes(), 0x420C, 0x04);
    EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0x04) << "bit 0 off, bit 2 still pending";
    // Clearing the mask by hand shows that a later write marks only the bits that went from off to
    // on.
    dma_hdma_pending_init_set(dma(), 0x00);
    snes_write(snes(), 0x420C, 0x06);
    EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0x02) << "only the newly enabled channel";
    // A null Dma gives 0 here. The set call below is made with null as well.
    EXPECT_EQ(dma_hdma_pending_init_get(nullptr), 0);
    dma_hdma_pending_init_set(nullptr, 0xFF);
}

TEST_F(DmaTest, MasterClockEstimateCountsEnabledChannels) {
    EXPECT_EQ(dma_hdmaMasterEstimate(dma()), 0u);
    snes_write(snes(), 0x4300, 0x01); // 2 bytes a unit
    snes_write(snes(), 0x4330, 0x44); // 4 bytes a unit, indirect
    snes_write(snes(), 0x4350, 0x00);
    snes_write(snes(), 0x420C, 0x09);
    // $420C = $09 enables channels 0 and 3. Mode 1 costs 8 + 8*2 a line; mode 4 indirect costs 8 +
    // 8*4 + 16. That makes 224*80 + 4160 = 22,080, and channel 5 adds nothing.
    EXPECT_EQ(dma_hdmaMasterEstimate(dma()), 224u * ((8 + 16) + (8 + 32 + 16)) + 4160u);
}

// ---------------------------------------------------------------------------
// Registers and save forms

TEST_F(DmaTest, RegistersReadBackAndResetToPowerOnValues) {
    for (int reg = 0; reg < 16; reg++) snes_write(snes(), 0x4370 + reg, (uint8_t)(0xA0 + reg));
    // $437B reads back as $AF, the value written to $437F, and $437C-$437E read 0.
    const int expected[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                              0xA8, 0xA9, 0xAA, 0xAF, 0x00, 0x00, 0x00, 0xAF};
    for (int reg = 0; reg < 16; reg++)
        EXPECT_EQ(snes_read(snes(), 0x4370 + reg), expected[reg]) << "register " << reg;
    // After reset, every register of the channel reads $FF except $437C-$437E.
    dma_reset(dma());
    for (int reg = 0; reg < 16; reg++)
        EXPECT_EQ(snes_read(snes(), 0x4370 + reg), reg >= 12 && reg <= 14 ? 0x00 : 0xFF)
            << "register " << reg;
}

void fill_distinct_state(Dma *dma) {
    for (int c = 0; c < kDmaChannelCount; c++) {
        DmaChannel *ch = &dma->channel[c];
        // Each channel's values carry $10*c in the high nibble and each field has its own low
        // nibble, so a field saved to the wrong offset or channel fails. The flags vary with the
        // bits of c.
        uint8_t k = (uint8_t)(0x10 * c);
        ch->bAdr = k | 1;
        ch->aAdr = (uint16_t)(0x1102 + k);
        ch->aBank = k | 4;
        ch->size = (uint16_t)(0x3306 + k);
        ch->indBank = k | 8;
        ch->tableAdr = (uint16_t)(0x550A + k);
        ch->repCount = k | 0xC;
        ch->unusedByte = k | 0xD;
        ch->dmaActive = 1;
        ch->hdmaActive = (uint8_t)(c & 1);
        ch->mode = (uint8_t)c;
        ch->fixed = 1;
        ch->decrement = (uint8_t)(c >> 1 & 1);
        ch->indirect = 1;
        ch->fromB = (uint8_t)(c >> 2 & 1);
        ch->unusedBit = 1;
        ch->doTransfer = 1;
        ch->terminated = (uint8_t)(c == 7);
        ch->offIndex = (uint8_t)(c & 3);
        // The spare bytes are set to $EE, but the saved bytes at their offsets must be 0 and the
        // comparison skips them.
        ch->spare1 = ch->spare5 = ch->spare9 = ch->spare25 = 0xEE; // never streamed
    }
    // Bytes $78 $56 $34 $12 in the save, low byte first.
    dma->dmaTimer = 0x12345678;
    dma->dmaBusy = 1;
}

// Covers every saved field of each channel, plus the timer and busy flag. Spare bytes and the
// pending-init mask are not compared.
void expect_same_state(const Dma *a, const Dma *b) {
    for (int c = 0; c < kDmaChannelCount; c++) {
        SCOPED_TRACE(c);
        const DmaChannel &x = a->channel[c], &y = b->channel[c];
        EXPECT_EQ(x.bAdr, y.bAdr);
        EXPECT_EQ(x.aAdr, y.aAdr);
        EXPECT_EQ(x.aBank, y.aBank);
        EXPECT_EQ(x.size, y.size);
        EXPECT_EQ(x.indBank, y.indBank);
        EXPECT_EQ(x.tableAdr, y.tableAdr);
        EXPECT_EQ(x.repCount, y.repCount);
        EXPECT_EQ(x.unusedByte, y.unusedByte);
        EXPECT_EQ(x.dmaActive, y.dmaActive);
        EXPECT_EQ(x.hdmaActive, y.hdmaActive);
        EXPECT_EQ(x.mode, y.mode);
        EXPECT_EQ(x.fixed, y.fixed);
        EXPECT_EQ(x.decrement, y.decrement);
        EXPECT_EQ(x.indirect, y.indirect);
        EXPECT_EQ(x.fromB, y.fromB);
        EXPECT_EQ(x.unusedBit, y.unusedBit);
        EXPECT_EQ(x.doTransfer, y.doTransfer);
        EXPECT_EQ(x.terminated, y.terminated);
        EXPECT_EQ(x.offIndex, y.offIndex);
    }
    EXPECT_EQ(a->dmaTimer, b->dmaTimer);
    EXPECT_EQ(a->dmaBusy, b->dmaBusy);
}

void expect_channel_bytes(const uint8_t *bytes, const DmaChannel &ch) {
    // A channel's 26 saved bytes. Offsets 1, 5, 9 and 25 are always 0, and the 16-bit addresses
    // are stored low byte first.
    const uint8_t expected[26] = {
        ch.bAdr,
        0,
        (uint8_t)ch.aAdr,
        (uint8_t)(ch.aAdr >> 8),
        ch.aBank,
        0,
        (uint8_t)ch.size,
        (uint8_t)(ch.size >> 8),
        ch.indBank,
        0,
        (uint8_t)ch.tableAdr,
        (uint8_t)(ch.tableAdr >> 8),
        ch.repCount,
        ch.unusedByte,
        ch.dmaActive,
        ch.hdmaActive,
        ch.mode,
        ch.fixed,
        ch.decrement,
        ch.indirect,
        ch.fromB,
        ch.unusedBit,
        ch.doTransfer,
        ch.terminated,
        ch.offIndex,
        0,
    };
    for (int i = 0; i < 26; i++) EXPECT_EQ(bytes[i], expected[i]) << "offset " << i;
}

struct DmaRecord {
    // A standalone Dma with no console, freed when the record goes out of scope.
    DmaRecord() : dma(dma_init(nullptr)) {}
    ~DmaRecord() { dma_free(dma); }
    Dma *dma;
};

TEST(DmaSaveLoad, CurrentFormIs222BytesAtFixedOffsets) {
    DmaRecord saved;
    fill_distinct_state(saved.dma);
    // kDmaSaveSize bounds the buffer, so writing past 222 bytes would fail the stream.
    uint8_t bytes[kDmaSaveSize];
    // Filled with $CC so any byte left unwritten stands out.
    memset(bytes, 0xCC, sizeof(bytes));
    RtlStateStream out;
    RtlStateStreamInitMemory(&out, bytes, sizeof(bytes), true);
    dma_saveload(saved.dma, &out);
    ASSERT_FALSE(RtlStateStreamFailed(&out));
    EXPECT_EQ(out.position, 222u);

    for (int c = 0; c < kDmaChannelCount; c++) {
        SCOPED_TRACE(c);
        expect_channel_bytes(bytes + 26 * c, saved.dma->channel[c]);
    }
    // Offsets 208-221: two zeros, dmaTimer low byte first at 210-213, dmaBusy at 214, then seven
    // zeros.
    const uint8_t tail[14] = {0, 0, 0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 14; i++) EXPECT_EQ(bytes[208 + i], tail[i]) << "offset " << 208 + i;

    DmaRecord loaded;
    // A nonzero mask set before loading shows that loading leaves it alone.
    dma_hdma_pending_init_set(loaded.dma, 0x5A);
    RtlStateStream in;
    RtlStateStreamInitMemory(&in, bytes, sizeof(bytes), false);
    dma_saveload(loaded.dma, &in);
    ASSERT_FALSE(RtlStateStreamFailed(&in));
    EXPECT_EQ(in.position, 222u);
    expect_same_state(saved.dma, loaded.dma);
    EXPECT_EQ(dma_hdma_pending_init_get(loaded.dma), 0x5A) << "the mask is not in the form";
}

TEST(DmaSaveLoad, OldFormIsReadWhenThePpuSectionFollowsAt216) {
    DmaRecord saved;
    fill_distinct_state(saved.dma);
    std::vector<uint8_t> bytes(kDmaSaveSize + 16);
    RtlStateStream out;
    RtlStateStreamInitMemory(&out, bytes.data(), bytes.size(), true);
    dma_saveload(saved.dma, &out);
    // Rewrite the tail in the old layout, followed by the PPU section's head.
    const uint8_t old_tail[16] = {0x78, 0x56, 0x34, 0x12, 0x07, 0xAB, 0xCD, 0xEF,
                                  'P',  'P',  'U',  '0',  0x60, 0x04, 0x01, 0x00};
    // Bytes 208-223: the timer, a busy byte of $07, three more bytes, then the 'PPU0' tag and its
    // length from 216 on. This matches what the loader checks to recognise the old form.
    memcpy(bytes.data() + 208, old_tail, sizeof(old_tail));

    DmaRecord loaded;
    dma_hdma_pending_init_set(loaded.dma, 0x5A);
    RtlStateStream in;
    RtlStateStreamInitMemory(&in, bytes.data(), bytes.size(), false);
    dma_saveload(loaded.dma, &in);
    ASSERT_FALSE(RtlStateStreamFailed(&in));
    // In the old form the DMA part stops at 216, leaving the tag for the PPU loader.
    EXPECT_EQ(in.position, 216u) << "the PPU section comes next";
    expect_same_state(saved.dma, loaded.dma);
    EXPECT_EQ(loaded.dma->dmaBusy, 1) << "a nonzero busy byte loads as 1";
    // Unlike the current form, the old-form load clears the pending-init mask.
    EXPECT_EQ(dma_hdma_pending_init_get(loaded.dma), 0);

    // A different length after the tag is not the PPU section: 222 bytes.
    bytes[220] = 0x61;
    // A fresh record, so nothing from the previous load carries over.
    DmaRecord other;
    RtlStateStreamInitMemory(&in, bytes.data(), bytes.size(), false);
    dma_saveload(other.dma, &in);
    // With the length changed, the tag no longer counts as the PPU section, and the full 222 bytes
    // are read as the current form.
    EXPECT_EQ(in.position, 222u);
}

} // namespace

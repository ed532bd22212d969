// The SA-1 running its own 65816 programs on a bare chip, the test playing
// the main CPU through the chip's registers: interrupts from the main CPU
// (NMI once per event, IRQ only with I clear), the timer waking WAI, the
// halted shortcut against single steps, save/load in the middle of a run,
// a damaged save block, and the observer. Last, the sa1_exec cartridge runs
// both processors on the whole machine.
//
// The programs are hand-assembled; each byte's instruction is beside it.
// Counters live in I-RAM $0200-$0211 (the stack starts at $0100 and grows
// down, away from them).
#include "coprocessors/sa1.h"
#include "runtime/common_rtl.h"
#include "runtime/interp816.h"
#include "runtime/tier2_capture.h"
#include "support/bare_chip.h"
#include "support/cart_fixture.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

const uint64_t kFrameClocks = 1364 * 262; // one H/V timer frame

// ROM of 32 KiB (bank $00 $8000-$FFFF) with code placed at CPU addresses.
struct Code {
    uint16_t address;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> rom_with(std::initializer_list<Code> code) {
    std::vector<uint8_t> rom(0x8000, 0xEA); // NOP
    for (const Code &c : code) memcpy(&rom[c.address - 0x8000], c.bytes.data(), c.bytes.size());
    return rom;
}

// Waits for a message from the main CPU, then runs with I clear; the NMI
// handler counts in $0201, the IRQ handler in $0202, the loop in $0200.
std::vector<uint8_t> interrupt_program() {
    return rom_with({
        {0x8000, {0x18, 0xFB, 0xE2, 0x30,       // CLC / XCE / SEP #$30
                  0xA9, 0xFF, 0x8D, 0x2A, 0x22, // LDA #$FF / STA $222A (CIWP: I-RAM open)
                  0xA9, 0x90, 0x8D, 0x0A, 0x22, // LDA #$90 / STA $220A (CIE: IRQ and NMI from CPU)
                  0xEE, 0x00, 0x02,             // $800E loop: INC $0200
                  0xAD, 0x01, 0x23,             // LDA $2301 (CFR)
                  0x29, 0x0F,                   // AND #$0F (message from the CPU)
                  0xF0, 0xF6,                   // BEQ loop
                  0x58,                         // CLI
                  0x80, 0xF3}},                 // BRA loop
        {0x8020,
         {0xEE, 0x01, 0x02,             // NMI: INC $0201
          0xA9, 0x10, 0x8D, 0x0B, 0x22, // LDA #$10 / STA $220B (clear NMI pending)
          0x40}},                       // RTI
        {0x8030,
         {0xEE, 0x02, 0x02,             // IRQ: INC $0202
          0xA9, 0x80, 0x8D, 0x0B, 0x22, // LDA #$80 / STA $220B (clear IRQ pending)
          0x40}},                       // RTI
    });
}

// Timer IRQ at line 5, H 128 (HCNT $20), taken out of WAI; the handler
// counts in $0201 and latches H / 4 and V into $0210/$0211; the loop
// counts wake-ups in $0200.
std::vector<uint8_t> timer_program() {
    return rom_with({
        {0x8000, {0x18, 0xFB, 0xE2, 0x30,       // CLC / XCE / SEP #$30
                  0xA9, 0xFF, 0x8D, 0x2A, 0x22, // LDA #$FF / STA $222A
                  0xA9, 0x40, 0x8D, 0x0A, 0x22, // LDA #$40 / STA $220A (CIE: timer IRQ)
                  0xA9, 0x20, 0x8D, 0x12, 0x22, // LDA #$20 / STA $2212 (HCNT)
                  0xA9, 0x05, 0x8D, 0x14, 0x22, // LDA #$05 / STA $2214 (VCNT)
                  0xA9, 0x03, 0x8D, 0x10, 0x22, // LDA #$03 / STA $2210 (TMC: H and V match)
                  0x58,                         // CLI
                  0xCB,                         // $801E loop: WAI
                  0xEE, 0x00, 0x02,             // INC $0200
                  0x80, 0xFA}},                 // BRA loop
        {0x8030, {0xEE, 0x01, 0x02,             // IRQ: INC $0201
                  0xAD, 0x02, 0x23,             // LDA $2302 (latch)
                  0x8D, 0x10, 0x02,             // STA $0210
                  0xAD, 0x04, 0x23,             // LDA $2304
                  0x8D, 0x11, 0x02,             // STA $0211
                  0xA9, 0x40, 0x8D, 0x0B, 0x22, // LDA #$40 / STA $220B (clear timer pending)
                  0x40}},                       // RTI
    });
}

// The main CPU's side: vectors, then release from reset at $8000.
void release(Sa1 *sa1) {
    const uint8_t vectors[] = {0x00, 0x80, 0x20, 0x80, 0x30, 0x80}; // CRV, CNV, CIV
    for (int i = 0; i < 6; i++) sa1_cpu_write(sa1, 0x00, (uint16_t)(0x2203 + i), vectors[i]);
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x00);
}

class Sa1Exec : public ::testing::Test {
  protected:
    void start(std::vector<uint8_t> rom) {
        chip = std::make_unique<BareChip>(ChipKind::kSa1, std::move(rom), 0x2000);
        sa1 = chip->as<Sa1>();
        chip->sync(0);
        release(sa1);
    }
    void run(uint64_t clocks) { chip->sync(sa1_master_clock(sa1) + clocks); }
    uint8_t iram(uint16_t address) { return sa1->iram[address]; }

    std::unique_ptr<BareChip> chip;
    Sa1 *sa1 = nullptr;
};

TEST_F(Sa1Exec, NmiHandlerRunsOncePerNmiRaised) {
    start(interrupt_program());
    run(2000);
    EXPECT_GT(iram(0x200), 0) << "the loop runs";
    EXPECT_EQ(iram(0x201), 0);
    for (int raised = 1; raised <= 2; raised++) {
        sa1_cpu_write(sa1, 0x00, 0x2200, 0x10); // NMI to the SA-1
        run(2000);
        EXPECT_EQ(iram(0x201), raised);
    }
    uint8_t loops = iram(0x200);
    run(2000);
    EXPECT_EQ(iram(0x201), 2) << "no further entry";
    EXPECT_NE(iram(0x200), loops) << "the handler returned to the loop";
    EXPECT_EQ(sa1_bus_read(sa1, 0x002301) & 0x10, 0) << "the handler cleared the pending flag";
}

// An NMI still pending when the main CPU resets the SA-1 reaches the
// restarted program (CIE keeps its enable, so at its first step; the
// handler's count is dropped while CIWP is shut, but it clears the flag).
TEST_F(Sa1Exec, NmiPendingAcrossAResetIsTakenAfterRelease) {
    start(interrupt_program());
    run(2000);
    sa1->cpu->stopped = 1; // an SA-1 that stopped: the NMI is raised but not taken
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x10);
    run(200);
    EXPECT_EQ(iram(0x201), 0);
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x20); // reset, the NMI still pending
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x00); // released
    EXPECT_EQ(sa1_bus_read(sa1, 0x002301) & 0x10, 0x10);
    run(2000);
    EXPECT_EQ(sa1_bus_read(sa1, 0x002301) & 0x10, 0) << "the handler ran";
}

TEST_F(Sa1Exec, IrqFromTheCpuIsTakenOnlyWithIClear) {
    start(interrupt_program());
    run(1000);
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x80); // IRQ, message 0: I stays set
    run(4000);
    EXPECT_EQ(iram(0x202), 0);
    EXPECT_EQ(sa1_bus_read(sa1, 0x002301) & 0x80, 0x80) << "still pending";
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x81); // message 1: the program clears I
    run(4000);
    EXPECT_EQ(iram(0x202), 1);
    run(4000);
    EXPECT_EQ(iram(0x202), 1) << "cleared in the handler: taken once";
    EXPECT_EQ(sa1->cpu->I, 0);
}

// The IRQ request follows its condition: cleared while I was set, it is
// not taken when I clears later (nor through the ROM's vector).
TEST_F(Sa1Exec, IrqClearedWhileMaskedIsNotTakenLater) {
    start(interrupt_program());
    run(1000);
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x80);
    run(2000);
    sa1_bus_write(sa1, 0x00220B, 0x80);     // cleared on the SA-1's side
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x01); // message 1, no IRQ: I clears
    uint8_t loops = iram(0x200);
    run(4000);
    EXPECT_EQ(sa1->cpu->I, 0);
    EXPECT_EQ(iram(0x202), 0);
    EXPECT_NE(iram(0x200), loops) << "still in its loop";
    EXPECT_GE(sa1->cpu->PC, 0x800E);
    EXPECT_LE(sa1->cpu->PC, 0x801B);
}

// The timer's match at line 5, H 128 (tick 6,948 of each frame) sets the
// IRQ pending in the idle step that ends at 6,948; the next step enters the
// handler (8 cycles), INC takes 6, and LDA $2302 then reads H = 6,976 -
// 5 x 1,364 = 156, so H / 4 = 39 on line 5.
TEST_F(Sa1Exec, TimerIrqWakesWaiOncePerFrame) {
    start(timer_program());
    run(3 * kFrameClocks + 1000);
    EXPECT_EQ(iram(0x201), 3) << "one IRQ per frame";
    EXPECT_EQ(iram(0x200), 3) << "one wake-up per IRQ";
    EXPECT_EQ(iram(0x210), 39) << "H / 4";
    EXPECT_EQ(iram(0x211), 5) << "V";
    EXPECT_EQ(sa1->cpu->waiting, 1);
}

// A stopped or waiting interpreter is run in one go; with coverage capture
// on, step by step. Both must leave the same chip behind.
TEST_F(Sa1Exec, HaltedShortcutLeavesWhatSingleStepsLeave) {
    const uint64_t targets[] = {
        5000, 5001, 7001, kFrameClocks + 17, 2 * kFrameClocks + 9999, 3 * kFrameClocks};
    std::vector<std::vector<uint8_t>> saves[2];
    uint64_t steps[2];
    for (int capture = 0; capture < 2; capture++) {
        start(timer_program());
        g_tier2_capture_active = capture;
        for (uint64_t target : targets) {
            chip->sync(target);
            saves[capture].push_back(chip->save());
        }
        g_tier2_capture_active = 0;
        steps[capture] = sa1->steps;
    }
    EXPECT_EQ(saves[0], saves[1]);
    EXPECT_EQ(steps[0], steps[1]);
    EXPECT_GT(steps[0], 100000u) << "the WAI steps were counted";
}

TEST_F(Sa1Exec, SaveMidRunLoadsIntoAFreshChipThatRunsOnTheSame) {
    start(timer_program());
    run(kFrameClocks + 12345);
    std::vector<uint8_t> block = chip->save();
    ASSERT_EQ(block.size(), (size_t)kSa1StateBytes);
    BareChip fresh(ChipKind::kSa1, timer_program(), 0x2000);
    ASSERT_TRUE(fresh.load(block));
    EXPECT_EQ(fresh.save(), block) << "the block round-trips exactly";
    uint64_t target = sa1_master_clock(sa1) + 2 * kFrameClocks + 777;
    chip->sync(target);
    fresh.sync(target);
    EXPECT_EQ(fresh.save(), chip->save());
    EXPECT_EQ(memcmp(fresh.as<Sa1>()->iram, sa1->iram, kSa1IramSize), 0);
    EXPECT_EQ(iram(0x201), 4) << "matches at 6,948 + 0-3 frames";
}

// A block with every byte at 255 loads, is taken to its widths and runs
// (the sanitizer build checks that nothing shifts or indexes out of range).
TEST(Sa1ExecDamagedSave, EveryFieldAt255LoadsAndRuns) {
    BareChip chip(ChipKind::kSa1, std::vector<uint8_t>(0x8000, 0xFF), 0x2000);
    Sa1 *sa1 = chip.as<Sa1>();
    std::vector<uint8_t> block(kSa1StateBytes, 0xFF);
    ASSERT_TRUE(chip.load(block));
    EXPECT_EQ(sa1->cpu->E, 1);
    EXPECT_EQ(sa1->cpu->M, 1);
    EXPECT_LE(sa1->vectorKind, 2);
    EXPECT_EQ(sa1->reg.cdmaDepth, 2);
    EXPECT_LE(sa1->type2Row, 15);
    EXPECT_EQ(sa1->cpuBusAddress, 0xFFFFFFu);
    // Out of reset, at position 0, and run.
    const size_t regs = kInterp816StateBytes,
                 position = regs + kSa1RegisterBlockSize + kSa1IramSize;
    block[regs + 2] = 0;
    block[regs + 1] = 0;
    memset(&block[position], 0, 8);
    ASSERT_TRUE(chip.load(block));
    chip.sync(50000);
    EXPECT_GE(sa1_master_clock(sa1), 50000u);
    EXPECT_GT(sa1_instructions_executed(sa1), 0u);
}

struct Observed {
    std::vector<Sa1ObserverRecord> records;
};

void observe(void *user, const Sa1ObserverRecord *record) {
    static_cast<Observed *>(user)->records.push_back(*record);
}

TEST_F(Sa1Exec, ObserverSeesWatchedAddressesBeforeTheyRun) {
    start(interrupt_program());
    Observed seen;
    const uint32_t watched[] = {0x00800E, 0x008020};
    ASSERT_EQ(sa1_set_observer(sa1, watched, 2, observe, &seen), 1);
    run(1500);
    ASSERT_FALSE(seen.records.empty());
    EXPECT_EQ(seen.records.size(), iram(0x200)) << "once before each INC of the loop";
    const Sa1ObserverRecord &first = seen.records[0];
    EXPECT_EQ(first.pc, 0x00800Eu);
    EXPECT_EQ(first.iram, sa1->iram);
    EXPECT_EQ(first.bwram, chip->ram.data());
    EXPECT_EQ(first.iramSize, 2048u);
    EXPECT_EQ(first.bwramSize, 0x2000u);
    EXPECT_GT(first.masterClock, 0u);
    EXPECT_LT(first.masterClock, seen.records[1].masterClock);
    seen.records.clear();
    sa1_cpu_write(sa1, 0x00, 0x2200, 0x10);
    run(200);
    bool handler_seen = false;
    for (const Sa1ObserverRecord &r : seen.records) handler_seen |= r.pc == 0x008020;
    EXPECT_TRUE(handler_seen);

    sa1_reset(sa1);
    EXPECT_EQ(sa1->observer, observe) << "reset keeps the observer";
    EXPECT_EQ(sa1_set_observer(sa1, nullptr, 0, nullptr, nullptr), 1);
    EXPECT_EQ(sa1->observerCount, 0);
    EXPECT_EQ(sa1->observer, nullptr);
}

TEST(Sa1Observer, RefusesBadArguments) {
    BareChip chip(ChipKind::kSa1, std::vector<uint8_t>(0x8000), 0);
    Sa1 *sa1 = chip.as<Sa1>();
    const uint32_t five[] = {1, 2, 3, 4, 5};
    const uint32_t too_wide[] = {0x1000000};
    int user = 0;
    EXPECT_EQ(sa1_set_observer(sa1, five, 5, observe, &user), 0) << "more than 4";
    EXPECT_EQ(sa1_set_observer(sa1, nullptr, 1, observe, &user), 0) << "no addresses";
    EXPECT_EQ(sa1_set_observer(sa1, five, 0, observe, &user), 0) << "count 0";
    EXPECT_EQ(sa1_set_observer(sa1, too_wide, 1, observe, &user), 0) << "above $FFFFFF";
    EXPECT_EQ(sa1->observer, nullptr);
    EXPECT_EQ(sa1_set_observer(sa1, five, 4, observe, &user), 1);
    EXPECT_EQ(sa1_set_observer(nullptr, five, 4, observe, &user), 0);
    EXPECT_EQ(sa1_instructions_executed(nullptr), 0u);
}

// The SA-1's steps leave the main CPU's current-opcode address alone.
TEST_F(Sa1Exec, SyncKeepsTheMainCpusOpcodeAddress) {
    start(interrupt_program());
    g_interp816_cur_pc = 0xC08123;
    run(500);
    EXPECT_EQ(g_interp816_cur_pc, 0xC08123u);
    EXPECT_GT(sa1_instructions_executed(sa1), 10u);
}

// The sa1_exec cartridge: the SA-1 computes, reads bits, runs a DMA whose
// IRQ it takes, converts a bitmap and calls the main CPU through SIV; the
// main CPU's handler leaves I-RAM in work RAM (values in the source).
TEST(Sa1ExecCartridge, BothProcessorsTalkThroughInterrupts) {
    std::vector<uint8_t> image = read_testrom("sa1_exec");
    testing::internal::CaptureStdout();
    bool started = headless_machine_start(image.data(), image.size());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);
    headless_machine_run_frames(4);
    EXPECT_EQ(g_ram[0x10], 1) << "one IRQ from the SA-1";
    EXPECT_EQ(g_ram[0x11], 5) << "message 5 in SFR";
    EXPECT_EQ(g_ram[0x12], 0) << "SIV replaced the ROM's IRQ vector";
    EXPECT_GE(g_ram[0x30] | g_ram[0x31] << 8, 2) << "NMI ran";
    const std::vector<uint8_t> computed = {0x03,                                // message from CFR
                                           0x48, 0xF4, 0xFF, 0xFF, 0x00,        // -3 x 1,000
                                           0xFC, 0xFF, 0x01, 0x00, 0x00,        // -7 / 2
                                           0xFF, 0xFF, 0x00, 0x00, 0x00,        // 256 x 256 - 1
                                           0x00,                                // OF
                                           0xA5, 0x3C, 0xCA, 0x03, 0x3C, 0x0F}; // bit reader
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x100, g_ram + 0x100 + computed.size()), computed);
    const std::vector<uint8_t> dma = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x5D};
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x120, g_ram + 0x129), dma);
    const std::vector<uint8_t> tile = {0x15, 0x33, 0x95, 0x33, 0x15, 0xB3, 0x95, 0xB3,
                                       0x55, 0x33, 0xD5, 0x33, 0x55, 0xB3, 0xD5, 0xB3};
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x140, g_ram + 0x150), tile);
    headless_machine_stop();
}

} // namespace

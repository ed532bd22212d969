// The APU with its SPC700 and boot ROM: the boot handshake and an upload
// through the port protocol run by the real boot ROM (from the test and from
// a test cartridge's 65816 code on the whole machine), the upload helpers,
// the cycle pacing after reset, the timers, the registers at $F0-$FF, the
// timed port-write queue, the save-state block and queue residue laid out
// byte for byte, and batched cycles against single ones.
#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/dsp.h"
#include "console/snes.h"
#include "console/spc.h"
#include "runtime/common_rtl.h"
#include "runtime/state_stream.h"
#include "support/cart_fixture.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

// A sound program for $0300: port 2 = $12 + $34, port 3 = $5A, then loops.
const std::vector<uint8_t> kProgram = {
    0xE8, 0x12,       // MOV A, #$12
    0x60,             // CLRC
    0x88, 0x34,       // ADC A, #$34
    0xC4, 0xF6,       // MOV $F6, A
    0x8F, 0x5A, 0xF7, // MOV $F7, #$5A
    0x2F, 0xFE,       // BRA -2
};
const uint16_t kProgramAt = 0x0300;
const uint64_t kBudget = 100000;

class ApuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        apu = apu_init();
        ASSERT_NE(apu, nullptr);
        apu_reset(apu);
    }
    void TearDown() override { apu_free(apu); }

    void run(uint64_t cycles) {
        for (uint64_t k = 0; k < cycles; k++) apu_cycle(apu);
    }
    // Runs until output port `port` reads `value`; false after kBudget cycles.
    bool run_until_output(int port, uint8_t value) {
        for (uint64_t k = 0; k < kBudget; k++) {
            if (apu->outPorts[port] == value) return true;
            apu_cycle(apu);
        }
        return false;
    }
    // The main CPU's side of the boot ROM's upload protocol.
    bool upload(uint16_t destination, const std::vector<uint8_t> &bytes, uint16_t entry) {
        if (!run_until_output(0, 0xAA) || !run_until_output(1, 0xBB)) return false;
        apu_writePortNow(apu, 2, (uint8_t)destination);
        apu_writePortNow(apu, 3, (uint8_t)(destination >> 8));
        apu_writePortNow(apu, 1, 1); // a block follows
        apu_writePortNow(apu, 0, 0xCC);
        if (!run_until_output(0, 0xCC)) return false;
        for (size_t i = 0; i < bytes.size(); i++) {
            apu_writePortNow(apu, 1, bytes[i]);
            apu_writePortNow(apu, 0, (uint8_t)i);
            if (!run_until_output(0, (uint8_t)i)) return false;
        }
        uint8_t kick = (uint8_t)(bytes.size() + 2);
        apu_writePortNow(apu, 2, (uint8_t)entry);
        apu_writePortNow(apu, 3, (uint8_t)(entry >> 8));
        apu_writePortNow(apu, 1, 0); // no more blocks: jump to the entry
        apu_writePortNow(apu, 0, kick);
        return run_until_output(0, kick);
    }

    Apu *apu = nullptr;
};

// ---------------------------------------------------------------------------
// Boot ROM

TEST_F(ApuTest, FirstInstructionRunsOnTheEighthCycle) {
    EXPECT_EQ(apu->spc->pc, 0xFFC0);
    run(7);
    EXPECT_EQ(apu->spc->pc, 0xFFC0);
    run(1);
    EXPECT_EQ(apu->spc->pc, 0xFFC2); // MOV X, #$EF ran
    EXPECT_EQ(apu->spc->x, 0xEF);
}

// The boot ROM's first instructions, cycle by cycle: 7 cycles after reset,
// MOV X, #$EF; MOV SP, X; MOV A, #0 (2 each), then 239 rounds of
// MOV (X), A (4), DEC X (2) and BNE (4 taken, 2 the last time) clear
// $EF-$01, so MOV $F4, #$AA starts at cycle 13 + 2,388 = 2,401 and
// MOV $F5, #$BB five cycles later. An instruction acts on its first cycle.
TEST_F(ApuTest, BootRomSignalsReadyOnTheCycleItsInstructionsCost) {
    run(2401);
    EXPECT_EQ(apu->outPorts[0], 0x00);
    run(1);
    EXPECT_EQ(apu->outPorts[0], 0xAA);
    run(4);
    EXPECT_EQ(apu->outPorts[1], 0x00);
    run(1);
    EXPECT_EQ(apu->outPorts[1], 0xBB);
    EXPECT_EQ(apu->spc->sp, 0xEF);
}

TEST_F(ApuTest, UploadThroughThePortProtocolRunsTheProgram) {
    ASSERT_TRUE(upload(kProgramAt, kProgram, kProgramAt));
    for (size_t i = 0; i < kProgram.size(); i++)
        EXPECT_EQ(apu->ram[kProgramAt + i], kProgram[i]) << i;
    run(100);
    EXPECT_EQ(apu->outPorts[2], 0x46);
    EXPECT_EQ(apu->outPorts[3], 0x5A);
    EXPECT_EQ(apu->ram[0x0000], 0x00) << "the boot ROM's pointer named $0300";
    EXPECT_EQ(apu->ram[0x0001], 0x03);
}

TEST_F(ApuTest, TransferHelpersStartAProgramPlacedInRam) {
    EXPECT_FALSE(apu_waitForTransferReady(apu, 1, 0x42, 100)) << "not ready after 100 cycles";
    EXPECT_EQ(apu->inPorts[1], 0x42);
    ASSERT_TRUE(apu_waitForTransferReady(apu, 1, 0x42, kBudget));
    memcpy(&apu->ram[kProgramAt], kProgram.data(), kProgram.size());
    ASSERT_TRUE(apu_finishHleTransfer(apu, kProgramAt, kBudget));
    EXPECT_EQ(apu->outPorts[0], 0xCC);
    for (uint8_t port : apu->inPorts) EXPECT_EQ(port, 0);
    run(100);
    EXPECT_EQ(apu->outPorts[2], 0x46);
}

TEST_F(ApuTest, FinishingATransferGivesUpWhenTheBudgetRunsOut) {
    EXPECT_FALSE(apu_finishHleTransfer(apu, kProgramAt, 10));
    EXPECT_EQ(apu->inPorts[0], 0xCC) << "ports stay set on failure";
}

// ---------------------------------------------------------------------------
// Timers

// Cycle numbers at which a timer's counter changed, over `cycles` cycles.
std::vector<uint64_t> counter_steps(Apu *apu, int timer, uint64_t cycles) {
    std::vector<uint64_t> steps;
    uint8_t last = apu->timers[timer].counter;
    for (uint64_t k = 0; k < cycles; k++) {
        apu_cycle(apu);
        if (apu->timers[timer].counter != last) steps.push_back(apu->apuCycle);
        last = apu->timers[timer].counter;
    }
    return steps;
}

TEST_F(ApuTest, TimerCadence) {
    apu_cpuWrite(apu, 0xFA, 1);    // timer 0: every 128 cycles
    apu_cpuWrite(apu, 0xFC, 0);    // timer 2: 256 x 16 cycles
    apu_cpuWrite(apu, 0xF1, 0x85); // timers 0 and 2 on, boot ROM kept
    uint64_t ticks_before = g_apu_timer0_total_ticks;
    std::vector<uint64_t> t2 = counter_steps(apu, 2, 5 * 4096);
    ASSERT_GE(t2.size(), 4u);
    for (size_t k = 1; k < t2.size(); k++) EXPECT_EQ(t2[k] - t2[k - 1], 4096u);
    EXPECT_GE(g_apu_timer0_total_ticks - ticks_before, 5u * 32u - 1u);

    apu_cpuWrite(apu, 0xF1, 0x81);
    uint8_t timer2 = apu->timers[2].counter;
    std::vector<uint64_t> t0 = counter_steps(apu, 0, 10 * 128);
    ASSERT_GE(t0.size(), 9u);
    for (size_t k = 1; k < t0.size(); k++) EXPECT_EQ(t0[k] - t0[k - 1], 128u);
    EXPECT_EQ(apu->timers[2].counter, timer2) << "timer 2 switched off";
}

TEST_F(ApuTest, ReadingACounterReturnsItThenZero) {
    apu_cpuWrite(apu, 0xFB, 1);
    apu_cpuWrite(apu, 0xF1, 0x82);
    while (apu->timers[1].counter != 5) apu_cycle(apu);
    EXPECT_EQ(apu_cpuRead(apu, 0xFE), 5);
    EXPECT_EQ(apu_cpuRead(apu, 0xFE), 0);
}

TEST_F(ApuTest, EnablingATimerClearsItOnlyOnTheRisingEdge) {
    apu_cpuWrite(apu, 0xF1, 0x81);
    apu->timers[0].divider = 7;
    apu->timers[0].counter = 3;
    apu_cpuWrite(apu, 0xF1, 0x81);
    EXPECT_EQ(apu->timers[0].divider, 7);
    EXPECT_EQ(apu->timers[0].counter, 3);
    apu_cpuWrite(apu, 0xF1, 0x80);
    EXPECT_EQ(apu->timers[0].enabled, 0);
    apu_cpuWrite(apu, 0xF1, 0x81);
    EXPECT_EQ(apu->timers[0].divider, 0);
    EXPECT_EQ(apu->timers[0].counter, 0);
}

// ---------------------------------------------------------------------------
// Registers

TEST_F(ApuTest, ControlClearsInputPortsAndSwitchesTheBootRom) {
    for (uint8_t p = 0; p < 4; p++) apu_writePortNow(apu, p, (uint8_t)(0x10 + p));
    apu_cpuWrite(apu, 0xF1, 0x90);
    EXPECT_EQ(apu->inPorts[0], 0);
    EXPECT_EQ(apu->inPorts[1], 0);
    EXPECT_EQ(apu->inPorts[2], 0x12);
    EXPECT_EQ(apu->inPorts[3], 0x13);
    EXPECT_EQ(apu->iplVisible, 1);
    apu_cpuWrite(apu, 0xF1, 0x20);
    EXPECT_EQ(apu->inPorts[2], 0);
    EXPECT_EQ(apu->inPorts[3], 0);
    EXPECT_EQ(apu->iplVisible, 0);
}

TEST_F(ApuTest, BootRomOverlaysReadsOnlyWhileVisible) {
    apu_cpuWrite(apu, 0xFFC0, 0x42);
    EXPECT_EQ(apu_cpuRead(apu, 0xFFC0), 0xCD);
    EXPECT_EQ(apu_cpuRead(apu, 0xFFFF), 0xFF);
    EXPECT_EQ(apu_cpuRead(apu, 0xFFBF), 0x00);
    EXPECT_EQ(apu->ram[0xFFC0], 0x42);
    apu_cpuWrite(apu, 0xF1, 0x00);
    EXPECT_EQ(apu_cpuRead(apu, 0xFFC0), 0x42);
}

TEST_F(ApuTest, RegisterReadsAndWrites) {
    struct Case {
        uint16_t address;
        uint8_t written;
        uint8_t read_back;
    };
    const Case cases[] = {
        {0xF0, 0x0A, 0x00}, {0xF2, 0x2C, 0x2C}, {0xF8, 0x55, 0x55}, {0xF9, 0xAA, 0xAA},
        {0xFA, 0x10, 0x00}, {0xFB, 0x20, 0x00}, {0xFC, 0x30, 0x00}, {0xFD, 0x0F, 0x00},
    };
    for (const Case &c : cases) {
        apu_cpuWrite(apu, c.address, c.written);
        EXPECT_EQ(apu_cpuRead(apu, c.address), c.read_back) << std::hex << c.address;
        EXPECT_EQ(apu->ram[c.address], c.written) << "every write also stores into RAM";
    }
    EXPECT_EQ(apu->timers[1].target, 0x20);
    EXPECT_EQ(apu->timers[0].counter, 0) << "$FD writes reach RAM only";
}

TEST_F(ApuTest, PortsSeparateTheTwoDirections) {
    apu_writePortNow(apu, 6, 0x77); // port 6 & 3 = 2
    apu_cpuWrite(apu, 0xF6, 0x99);
    EXPECT_EQ(apu_cpuRead(apu, 0xF6), 0x77);
    EXPECT_EQ(apu->outPorts[2], 0x99);
    EXPECT_EQ(apu->ram[0xF6], 0x99);
}

TEST_F(ApuTest, DspDataReachesRegistersBelow80Only) {
    apu_cpuWrite(apu, 0xF2, 0x05);
    apu_cpuWrite(apu, 0xF3, 0x11);
    apu_cpuWrite(apu, 0xF2, 0x85);
    apu_cpuWrite(apu, 0xF3, 0x22);
    EXPECT_EQ(dsp_read(apu->dsp, 0x05), 0x11);
    EXPECT_EQ(apu_cpuRead(apu, 0xF3), 0x11) << "reads mirror $80-$FF onto $00-$7F";
    apu_cpuWrite(apu, 0xF2, 0x7C); // ENDX
    apu_cpuWrite(apu, 0xF3, 0xFF);
    EXPECT_EQ(apu_cpuRead(apu, 0xF3), 0x00);
}

// ---------------------------------------------------------------------------
// Timed port writes

class ApuQueueTest : public ApuTest {
  protected:
    // Anchors guest cycle 0 at APU cycle 1,000, then queues guest 100, 100.
    void SetUp() override {
        ApuTest::SetUp();
        run(1000);
        ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 0x11, 0));
        ASSERT_TRUE(apu_schedulePortWrite(apu, 1, 0x22, 100));
        ASSERT_TRUE(apu_schedulePortWrite(apu, 2, 0x33, 100));
    }
    uint64_t target_of(uint32_t index) { return apu->queue[index & 1023].target; }
};

TEST_F(ApuQueueTest, WritesKeepTheirGuestSpacingAndNeverGoBack) {
    ASSERT_TRUE(apu_schedulePortWrite(apu, 3, 0x44, 50)); // guest time went back
    EXPECT_EQ(target_of(0), 1000u);
    EXPECT_EQ(target_of(1), 1100u);
    EXPECT_EQ(target_of(2), 1100u);
    EXPECT_EQ(target_of(3), 1100u) << "re-anchored at APU 1,000, held at the last target";
    EXPECT_EQ(apu->baseGuest, 50u);
    EXPECT_EQ(apu_portQueueDepth(apu), 4u);

    run(100); // APU cycles 1,000-1,099
    EXPECT_EQ(apu->inPorts[0], 0x11);
    EXPECT_EQ(apu->inPorts[1], 0x00);
    run(1); // cycle 1,100
    EXPECT_EQ(apu->inPorts[1], 0x22);
    EXPECT_EQ(apu->inPorts[2], 0x33);
    EXPECT_EQ(apu->inPorts[3], 0x44);
    EXPECT_EQ(apu_portQueueDepth(apu), 0u);
}

TEST_F(ApuQueueTest, AWriteBackInGuestTimeLandsAtTheApusPresent) {
    ASSERT_TRUE(apu_runToGuestCycle(apu, 150, kBudget));
    EXPECT_EQ(apu->apuCycle, 1150u);
    ASSERT_TRUE(apu_schedulePortWrite(apu, 3, 0x44, 50));
    EXPECT_EQ(target_of(3), 1150u);
    EXPECT_TRUE(apu_runUntilPortQueueEmpty(apu, kBudget));
    EXPECT_EQ(apu->apuCycle, 1151u);
    EXPECT_EQ(apu->inPorts[3], 0x44);
}

TEST_F(ApuQueueTest, AFullQueueRefusesAndClearingForgetsTheAnchor) {
    for (uint32_t k = 3; k < kApuPortQueueSize; k++)
        ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 0, 200));
    EXPECT_FALSE(apu_schedulePortWrite(apu, 0, 0, 200));
    EXPECT_FALSE(apu_runUntilPortQueueEmpty(apu, 50));
    apu_clearPortQueue(apu);
    EXPECT_EQ(apu_portQueueDepth(apu), 0u);
    EXPECT_EQ(apu->anchorValid, 0);
    EXPECT_EQ(apu->lastTarget, 0u);
    uint64_t now = apu->apuCycle;
    EXPECT_TRUE(apu_runToGuestCycle(apu, 5000, 1)) << "no anchor: nothing to run";
    EXPECT_EQ(apu->apuCycle, now);
}

// ---------------------------------------------------------------------------
// Save-state block and queue residue

std::vector<uint8_t> save_apu(Apu *apu) {
    RtlStateStream counter;
    RtlStateStreamInitMemory(&counter, nullptr, 0, true);
    apu_saveload(apu, &counter);
    std::vector<uint8_t> bytes(counter.position);
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, bytes.data(), bytes.size(), true);
    apu_saveload(apu, &stream);
    EXPECT_FALSE(RtlStateStreamFailed(&stream));
    return bytes;
}

TEST_F(ApuTest, SaveBlockLayoutAndRoundTrip) {
    for (int i = 0; i < kApuRamSize; i++) apu->ram[i] = (uint8_t)(i * 7 + (i >> 8));
    apu->iplVisible = 1;
    apu->dspAdr = 0x2C;
    apu->cycleCount = 0x12345678;
    const uint8_t in[4] = {1, 2, 3, 4}, general[2] = {5, 6}, out[4] = {7, 8, 9, 10};
    memcpy(apu->inPorts, in, 4);
    memcpy(apu->generalRegs, general, 2);
    memcpy(apu->outPorts, out, 4);
    apu->timers[0] = {11, 12, 13, 14, 1};
    apu->timers[1] = {15, 16, 17, 18, 0};
    apu->timers[2] = {19, 20, 21, 22, 1};
    apu->spcCyclesLeft = 23;
    dsp_write(apu->dsp, 0x05, 0x99);
    apu->dsp->ringWrite = 0x04031234; // 4,147 frames held
    apu->dsp->ringRead = 0x04030201;
    Spc *spc = apu->spc;
    spc->a = 0x31;
    spc->x = 0x32;
    spc->y = 0x33;
    spc->sp = 0x34;
    spc->pc = 0xBEEF;
    spc->n = spc->c = spc->stopped = 1;

    std::vector<uint8_t> bytes = save_apu(apu);
    ASSERT_EQ(bytes.size(), 65576u + 33664u + 15u);
    EXPECT_EQ(memcmp(bytes.data(), apu->ram, kApuRamSize), 0);
    const std::vector<uint8_t> registers = {
        1,  0x2C, 0, 0,  0x78, 0x56, 0x34, 0x12, 1,  2,  3,  4,  5, 6,  7, 8, 9, 10, 11, 12,
        13, 14,   1, 15, 16,   17,   18,   0,    19, 20, 21, 22, 1, 23, 0, 0, 0, 0,  0,  0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 65536, bytes.begin() + 65576), registers);
    EXPECT_EQ(bytes[65576 + 5], 0x99) << "the S-DSP's register file follows";
    const size_t ring_counters = 65576 + 33652;
    EXPECT_EQ(
        std::vector<uint8_t>(bytes.begin() + ring_counters, bytes.begin() + ring_counters + 8),
        std::vector<uint8_t>({0x34, 0x12, 3, 4, 1, 2, 3, 4}))
        << "the S-DSP's ring counters after its voices, echo state and ring";
    const std::vector<uint8_t> spc_piece = {0x31, 0x32, 0x33, 0x34, 0xEF, 0xBE, 1, 0,
                                            0,    1,    0,    0,    0,    0,    1};
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 15, bytes.end()), spc_piece);

    Apu *copy = apu_init();
    apu_reset(copy);
    RtlStateStream load;
    RtlStateStreamInitMemory(&load, bytes.data(), bytes.size(), false);
    apu_saveload(copy, &load);
    EXPECT_FALSE(RtlStateStreamFailed(&load));
    EXPECT_EQ(copy->spc->pc, 0xBEEF);
    EXPECT_EQ(copy->timers[2].target, 21);
    EXPECT_EQ(save_apu(copy), bytes);
    apu_free(copy);
}

uint64_t read_u64(const uint8_t *p) {
    uint64_t value = 0;
    for (int k = 7; k >= 0; k--) value = value << 8 | p[k];
    return value;
}

TEST_F(ApuTest, QueueResidueLayoutAndRoundTrip) {
    run(500);
    ASSERT_TRUE(apu_schedulePortWrite(apu, 1, 0xAB, 40)); // anchors 40 -> 500
    ASSERT_TRUE(apu_schedulePortWrite(apu, 2, 0xCD, 90)); // lands at 550
    run(10);
    std::vector<uint8_t> buffer(kApuPortSchedSize, 0xEE);
    apu_port_sched_save(apu, buffer.data());
    EXPECT_EQ(read_u64(&buffer[16]), 550u);
    EXPECT_EQ(buffer[24], 2);
    EXPECT_EQ(buffer[25], 0xCD);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 26, buffer.begin() + 32),
              std::vector<uint8_t>(6, 0));
    EXPECT_EQ(read_u64(&buffer[16384]), 1u | 2ull << 32) << "read and write indices";
    EXPECT_EQ(read_u64(&buffer[16392]), 510u);
    EXPECT_EQ(read_u64(&buffer[16400]), 40u);
    EXPECT_EQ(read_u64(&buffer[16408]), 500u);
    EXPECT_EQ(read_u64(&buffer[16416]), 90u);
    EXPECT_EQ(read_u64(&buffer[16424]), 550u);
    EXPECT_EQ(buffer[16432], 1);

    Apu *copy = apu_init();
    apu_reset(copy);
    apu_port_sched_restore(copy, buffer.data());
    std::vector<uint8_t> again(kApuPortSchedSize);
    apu_port_sched_save(copy, again.data());
    EXPECT_EQ(again, buffer);
    EXPECT_EQ(copy->apuCycle, 510u);
    EXPECT_EQ(apu_portQueueDepth(copy), 1u);
    apu_port_sched_save(nullptr, buffer.data());
    apu_port_sched_restore(copy, nullptr);
    apu_free(copy);
}

// ---------------------------------------------------------------------------
// Batched cycles: apu_runCycles(n) must leave everything as n apu_cycle
// calls do, including batches that end inside an instruction and queued
// writes that land inside a batch. Two copies of one APU state run side by
// side, one cycle by cycle and one in batches, over a spread of batch
// lengths; after each batch the save block (audio RAM, registers, timers,
// the cycle pacing, the S-DSP with its output ring, the SPC700), the queue
// residue and the timer-0 statistic must match.

// The audio trace's count of SPC700 port reads.
uint64_t spc_port_reads() {
    uint64_t stats[kAudioTraceStatWords];
    audio_trace_get_stats(stats);
    return stats[kAudioStatSpcPortReads];
}

class ApuPair {
  public:
    explicit ApuPair(Apu *source) {
        std::vector<uint8_t> block = save_apu(source);
        uint8_t sched[kApuPortSchedSize];
        apu_port_sched_save(source, sched);
        for (Apu *&copy : copies) {
            copy = apu_init();
            RtlStateStream stream;
            RtlStateStreamInitMemory(&stream, block.data(), block.size(), false);
            apu_saveload(copy, &stream);
            apu_port_sched_restore(copy, sched);
        }
    }
    ~ApuPair() {
        for (Apu *copy : copies) apu_free(copy);
    }
    Apu *single() { return copies[0]; }
    Apu *batched() { return copies[1]; }

    // Runs `n` cycles on both; true when they still agree.
    bool run_and_compare(uint64_t n) {
        uint64_t ticks = g_apu_timer0_total_ticks, reads = spc_port_reads();
        for (uint64_t k = 0; k < n; k++) apu_cycle(single());
        uint64_t single_ticks = g_apu_timer0_total_ticks - ticks;
        uint64_t single_reads = spc_port_reads() - reads;
        ticks = g_apu_timer0_total_ticks;
        reads = spc_port_reads();
        apu_runCycles(batched(), n);
        uint64_t batched_ticks = g_apu_timer0_total_ticks - ticks;
        uint64_t batched_reads = spc_port_reads() - reads;
        uint8_t sched[2][kApuPortSchedSize];
        apu_port_sched_save(single(), sched[0]);
        apu_port_sched_save(batched(), sched[1]);
        return single_ticks == batched_ticks && single_reads == batched_reads &&
               save_apu(single()) == save_apu(batched()) &&
               memcmp(sched[0], sched[1], kApuPortSchedSize) == 0;
    }

  private:
    Apu *copies[2] = {};
};

const uint64_t kBatchLengths[] = {1, 2, 3, 5, 7, 8, 13, 31, 32, 33, 64, 100, 127, 129, 1000, 4097};

// Runs every batch length a few times over, queueing port writes that land
// inside the next batch; returns the first length that disagreed, or 0.
uint64_t first_disagreement(Apu *source, uint32_t seed) {
    ApuPair pair(source);
    uint64_t guest = 0;
    for (int round = 0; round < 3; round++) {
        for (uint64_t n : kBatchLengths) {
            for (Apu *copy : {pair.single(), pair.batched()}) {
                // The same guest cycles for both copies: the first write
                // anchors, the others land 1 and n / 2 cycles later.
                apu_schedulePortWrite(copy, seed & 3, (uint8_t)(seed + n), guest);
                apu_schedulePortWrite(copy, (seed + 1) & 3, (uint8_t)n, guest + 1);
                apu_schedulePortWrite(copy, (seed + 2) & 3, (uint8_t)(n * 3), guest + n / 2);
            }
            guest += n;
            if (!pair.run_and_compare(n)) return n;
        }
    }
    return 0;
}

TEST_F(ApuTest, BatchedCyclesMatchSingleCyclesOnRandomSoundPrograms) {
    for (uint32_t seed = 1; seed <= 24; seed++) {
        SCOPED_TRACE(seed);
        apu_reset(apu);
        uint32_t state = seed * 2654435761u;
        for (int i = 0; i < kApuRamSize; i++) {
            state = state * 1664525u + 1013904223u;
            uint8_t byte = (uint8_t)(state >> 24);
            apu->ram[i] = byte == 0xEF || byte == 0xFF ? 0x00 : byte; // no SLEEP or STOP
        }
        apu_cpuWrite(apu, 0xF1, 0x07); // all timers on, boot ROM hidden
        apu_cpuWrite(apu, 0xFA, (uint8_t)seed);
        apu_cpuWrite(apu, 0xFB, 0);
        apu_cpuWrite(apu, 0xFC, 3);
        // Voice 0 playing from the random RAM, echo writes on.
        const uint8_t dsp_writes[][2] = {{0x5D, 0x10}, {0x00, 0x7F}, {0x01, 0x7F}, {0x02, 0x00},
                                         {0x03, 0x10}, {0x05, 0x8F}, {0x06, 0xE0}, {0x0C, 0x7F},
                                         {0x1C, 0x7F}, {0x6D, 0x80}, {0x7D, 0x02}, {0x6C, 0x00},
                                         {0x4C, 0x01}};
        for (const auto &w : dsp_writes) dsp_write(apu->dsp, w[0], w[1]);
        apu->spc->pc = (uint16_t)(state >> 8);
        apu->spcCyclesLeft = (uint8_t)(seed % 3);
        run(seed); // start at different DSP phases
        EXPECT_EQ(first_disagreement(apu, seed), 0u);
    }
}

// A timer started inside a batch steps from the cycle it starts, though its
// prescaler kept counting while it was stopped: a program of `nops` NOPs
// starts timer 2, then timer 0 as well, and loops.
TEST_F(ApuTest, BatchedCyclesMatchSingleCyclesWhenATimerStartsInsideABatch) {
    for (uint32_t nops = 0; nops < 16; nops++) {
        SCOPED_TRACE(nops);
        apu_reset(apu);
        apu_cpuWrite(apu, 0xF1, 0x00); // timers stopped, boot ROM hidden
        apu_cpuWrite(apu, 0xFA, 1);
        apu_cpuWrite(apu, 0xFC, 1);
        std::vector<uint8_t> program(nops, 0x00);
        const uint8_t tail[] = {0x8F, 0x04, 0xF1, 0x00, 0x00, 0x00, 0x8F, 0x05, 0xF1, 0x2F, 0xFE};
        program.insert(program.end(), std::begin(tail), std::end(tail));
        memcpy(&apu->ram[0x0200], program.data(), program.size());
        apu->spc->pc = 0x0200;
        apu->spcCyclesLeft = 0;
        EXPECT_EQ(first_disagreement(apu, nops), 0u);
    }
}

// The boot ROM waiting on input port 0, in the loop for the transfer kick
// ($CC) and, after a kick with a block announced, in the loop for a zero:
// batches of whole iterations are worked out at once, so port 0 writes land
// at every cycle of an iteration (a cycle too late reads as a loop that ran
// once more), some ending the wait, some changing the value it waits on.
// Timers run and the boot ROM stays visible.
TEST_F(ApuTest, BatchedCyclesMatchSingleCyclesWhileTheBootRomWaitsOnAPort) {
    struct Wait {
        uint16_t pc;
        uint8_t port1; // nonzero: the kick announces a block
        bool kick;     // send $CC first to reach the wait for a zero
    };
    const Wait waits[] = {{0xFFCF, 0, false}, {0xFFD6, 1, true}};
    for (const Wait &wait : waits) {
        for (uint32_t lands = 0; lands < 24; lands++) {
            SCOPED_TRACE(testing::Message() << std::hex << wait.pc << std::dec << " " << lands);
            apu_reset(apu);
            apu_cpuWrite(apu, 0xF1, 0x87); // all timers on, boot ROM still visible
            apu_cpuWrite(apu, 0xFA, 3);
            apu_cpuWrite(apu, 0xFC, 1);
            apu_writePortNow(apu, 1, wait.port1);
            ASSERT_TRUE(run_until_output(1, 0xBB));
            if (wait.kick) apu_writePortNow(apu, 0, 0xCC);
            for (int k = 0; k < 200 && apu->spc->pc != wait.pc; k++) run(1);
            ASSERT_EQ(apu->spc->pc, wait.pc);
            run(lands % 9); // start at different points of an iteration
            ApuPair pair(apu);
            uint64_t guest = 0;
            for (uint64_t n :
                 {(uint64_t)lands, (uint64_t)1000, (uint64_t)4097, (uint64_t)lands * 7 + 3}) {
                for (Apu *copy : {pair.single(), pair.batched()}) {
                    apu_schedulePortWrite(copy, 0, (uint8_t)(lands * 37), guest);
                    apu_schedulePortWrite(copy, 0, (uint8_t)(lands & 1 ? 0xCC : 0), guest + lands);
                }
                guest += n;
                EXPECT_TRUE(pair.run_and_compare(n)) << n;
            }
        }
    }
}

// Runs counted into one plan and made as one batch end where the same runs
// made one by one end: queued writes landing inside counted cycles, a
// guest-cycle run that starts where counted cycles left off and goes on to
// the last queued write, a target already passed, a run cut short by its
// budget.
TEST_F(ApuTest, APlanOfSeveralRunsMatchesTheRunsMadeOneByOne) {
    run(1000);
    ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 0x11, 0)); // APU cycle 1,000
    ASSERT_TRUE(apu_schedulePortWrite(apu, 1, 0x22, 30));
    ASSERT_TRUE(apu_schedulePortWrite(apu, 2, 0x33, 60));
    struct Step {
        bool to_guest;
        uint64_t amount; // cycles, or the guest cycle
        uint64_t budget;
        bool reached;
        uint64_t apu_cycle_after;
    };
    const Step steps[] = {
        {false, 37, 0, true, 1037},    // the first two writes land
        {true, 10, 100, true, 1061},   // on to the last write, one cycle past it
        {false, 20, 0, true, 1081},    // counted cycles after a run
        {true, 100, 100, true, 1100},  // a run after counted cycles
        {true, 90, 100, true, 1100},   // passed: nothing
        {false, 5, 0, true, 1105},     // a few more
        {true, 5000, 10, false, 1115}, // cut short
    };
    ApuPair pair(apu);
    ApuPlan plan = apu_planStart(pair.batched());
    for (const Step &step : steps) {
        if (step.to_guest) {
            EXPECT_EQ(apu_runToGuestCycle(pair.single(), step.amount, step.budget), step.reached);
            EXPECT_EQ(apu_planToGuestCycle(pair.batched(), &plan, step.amount, step.budget),
                      step.reached);
        } else {
            apu_runCycles(pair.single(), step.amount);
            apu_planCycles(pair.batched(), &plan, step.amount);
        }
        EXPECT_EQ(pair.single()->apuCycle, step.apu_cycle_after);
        EXPECT_EQ(1000 + plan.cycles, step.apu_cycle_after);
        EXPECT_EQ(plan.queueRead, pair.single()->queueRead);
    }
    apu_runCycles(pair.batched(), plan.cycles);
    EXPECT_TRUE(pair.run_and_compare(0));
}

TEST(ApuOnTheMachine, BatchedCyclesMatchSingleCyclesOnCartridgeSoundPrograms) {
    for (const char *name : {"tone", "spc_upload"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> image = read_testrom(name);
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(headless_machine_start(image.data(), image.size()));
        for (int frame = 0; frame < 3; frame++) {
            headless_machine_run_frame(0);
            EXPECT_EQ(first_disagreement(g_snes->apu, (uint32_t)frame), 0u) << "frame " << frame;
        }
        headless_machine_stop();
    }
}

// ---------------------------------------------------------------------------
// On the whole machine: the spc_upload cartridge's 65816 code waits for the
// boot ROM, uploads a sound program through the ports and keeps the sum it
// reports on port 2. The boot ROM's clearing and the upload take a fraction
// of a frame; the sound program then keeps running frame after frame.

TEST(ApuOnTheMachine, ACartridgeUploadsAndRunsASoundProgram) {
    std::vector<uint8_t> image = read_testrom("spc_upload");
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(headless_machine_start(image.data(), image.size()));
    headless_machine_run_frame(0);
    EXPECT_EQ(g_ram[0x10], 3) << "stage reached in the first frame";
    EXPECT_EQ(g_ram[0x11], 0x37) << "10 + 9 + ... + 1";
    Apu *apu = g_snes->apu;
    EXPECT_EQ(apu->ram[0x0310], 0x2F) << "the program's last instruction in audio RAM";
    EXPECT_EQ(apu->iplVisible, 1);
    uint64_t cycles = apu->apuCycle;
    headless_machine_run_frames(3);
    EXPECT_GE(apu->apuCycle - cycles, 3u * 17088u) << "the sound unit kept pace";
    EXPECT_EQ(apu->outPorts[3], 0x5A);
    EXPECT_GE(apu->spc->pc, 0x0310);
    EXPECT_LE(apu->spc->pc, 0x0312) << "the sound program's final loop";
    headless_machine_stop();
}

} // namespace

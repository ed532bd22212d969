// The interpreter's profiling counters: totals and per-page counters count
// executed instructions only; the PC sampler and the opcode timer follow their
// switches (each read once per process, so those cases run in a fresh child
// process) and their dumps print and clear.
#include "runtime/interp816.h"
#include "runtime/interp816_internal.h"
#include "support/interp816_flat_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>

namespace {

// Snapshot of the process-wide totals and one page's counters. The counters keep growing across
// every case in the process, so each check compares the difference between two snapshots rather
// than absolute values.
struct Counters {
    uint64_t insns, cycles, page_insns, page_cycles;
};

// The page index is the 24-bit address shifted right by 8, so page $C084 covers $C0:8400-$C0:84FF,
// which is where the three instructions at $C0:84F0 run.
Counters read_counters(uint32_t page) {
    return {interp816_insns_total(), interp816_cycles_total(), interp816_page_insns(page),
            interp816_page_cycles(page)};
}

TEST(Profile, TotalsAndPagesCountExecutedInstructionsOnly) {
    FlatBus bus;
    Interp816Ptr cpu = flat_bus_new_cpu(&bus, WordCallbacks::kNone);
    // LDA takes $84F0-$84F1, NOP $84F2 and WAI $84F3, so all three fall in page $C084. The INX at
    // $8500 is the first byte of page $C085.
    flat_bus_poke(&bus, 0xC084F0, {0xA9, 0x12, 0xEA, 0xCB}); // LDA #$12; NOP; WAI
    flat_bus_poke(&bus, 0xC08500, {0xE8});                   // INX (next page)
    cpu->E = 1;
    // Flags $34 set M, X and I, so LDA #$12 is the 8-bit immediate form and takes 2 cycles.
    interp816_setFlags(cpu.get(), 0x34);
    cpu->S = 0x01FF;
    cpu->PB = 0xC0;
    cpu->PC = 0x84F0;

    Counters before = read_counters(0xC084);
    uint64_t next_page_before = interp816_page_insns(0xC085);
    int cycles = interp816_runOpcode(cpu.get());
    // After the first step, the global holds the full bank:address of the instruction that just
    // ran.
    EXPECT_EQ(g_interp816_cur_pc, 0xC084F0u);
    cycles += interp816_runOpcode(cpu.get());
    cycles += interp816_runOpcode(cpu.get()); // WAI
    // 2 for LDA #8-bit, 2 for NOP and 3 for WAI, the same counts the cycle table in the
    // interpreter tests expects.
    EXPECT_EQ(cycles, 2 + 2 + 3);
    Counters after = read_counters(0xC084);
    EXPECT_EQ(after.insns - before.insns, 3u);
    EXPECT_EQ(after.cycles - before.cycles, 7u);
    EXPECT_EQ(after.page_insns - before.page_insns, 3u);
    EXPECT_EQ(after.page_cycles - before.page_cycles, 7u);

    // Idle steps and interrupt entries leave every counter alone.
    interp816_runOpcode(cpu.get()); // waiting
    // An NMI taken while waiting runs an interrupt entry and no instruction, so it must not add to
    // any counter.
    cpu->nmiPending = 1;
    interp816_runOpcode(cpu.get()); // NMI entry
    cpu->stopped = 1;
    interp816_runOpcode(cpu.get()); // stopped
    Counters idle = read_counters(0xC084);
    EXPECT_EQ(idle.insns, after.insns);
    EXPECT_EQ(idle.cycles, after.cycles);
    EXPECT_EQ(idle.page_insns, after.page_insns);
    EXPECT_EQ(idle.page_cycles, after.page_cycles);

    // Clearing the halt and pointing at $C0:8500 runs one INX. It counts only on page $C085, which
    // shows counts go to the page of the executed instruction.
    cpu->stopped = 0;
    cpu->PB = 0xC0;
    cpu->PC = 0x8500;
    interp816_runOpcode(cpu.get());
    EXPECT_EQ(interp816_page_insns(0xC085) - next_page_before, 1u);
    EXPECT_EQ(interp816_page_insns(0xC084), after.page_insns);

    // 256 banks of 256 pages give 65536 entries. Index $10000 is one past the end and reads as
    // zero for both counters.
    EXPECT_EQ(interp816_page_count(), 65536u);
    EXPECT_EQ(interp816_page_cycles(0x10000), 0u);
    EXPECT_EQ(interp816_page_insns(0x10000), 0u);
}

TEST(Profile, HostClockMovesForward) {
    // Two calls in a row: the first reading is non-zero and the second is never earlier than the
    // first.
    uint64_t first = quarnel_host_now_ns();
    uint64_t second = quarnel_host_now_ns();
    EXPECT_GT(first, 0u);
    EXPECT_GE(second, first);
}

// The switches are read once per process: these cases run in a child process
// started afresh with the environment the case sets.
class ProfileSwitches : public ::testing::Test {
  protected:
    // The threadsafe death-test style re-runs the test binary for each EXPECT_EXIT, so the child
    // reads the environment set by the case afresh.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    // Both switches are removed so no later case, in this process or in its children, inherits
    // them.
    void TearDown() override {
        unsetenv("QUARNEL_PHASE_MS");
        unsetenv("QUARNEL_INTERP_OPCODE_HIST");
    }
};

// Runs `steps` steps of a stopped instance at bank:address (stopped steps are
// still offered to the PC sampler).
void run_stopped_at(uint32_t pc24, int steps) {
    FlatBus bus;
    Interp816Ptr cpu = flat_bus_new_cpu(&bus, WordCallbacks::kNone);
    cpu->stopped = 1;
    cpu->PB = (uint8_t)(pc24 >> 16);
    cpu->PC = (uint16_t)pc24;
    // Each step of a stopped instance is an idle step that runs no instruction.
    for (int i = 0; i < steps; i++) interp816_runOpcode(cpu.get());
}

// Runs `count` instructions of BRA-to-itself at $12:8000.
void run_branch_loop(int count) {
    FlatBus bus;
    Interp816Ptr cpu = flat_bus_new_cpu(&bus, WordCallbacks::kNone);
    // $80 $FE is BRA -2: the PC after the operand is $8002, and $8002 - 2 lands back on the BRA at
    // $8000.
    flat_bus_poke(&bus, 0x128000, {0x80, 0xFE});
    cpu->PB = 0x12;
    cpu->PC = 0x8000;
    for (int i = 0; i < count; i++) interp816_runOpcode(cpu.get());
}

TEST_F(ProfileSwitches, EmptyPhaseSwitchTurnsTheSamplerOn) {
    // An empty value still counts as set, so the sampler turns on.
    setenv("QUARNEL_PHASE_MS", "", 1);
    EXPECT_EXIT(
        {
            run_stopped_at(0x7E1234, 80); // 10 samples
            run_stopped_at(0x00ABCD, 16); // 2 samples
            interp816_perf_dump();
            interp816_perf_dump(); // cleared
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::Eq("[phase] top interp PCs (sampled 12):\n"
                      "  $7E1234  10 (83.3%)\n"
                      "  $00ABCD  2 (16.7%)\n"
                      "[phase] top interp PCs (sampled 0):\n"));
}

TEST_F(ProfileSwitches, SamplerIsOffWithoutTheSwitch) {
    // With no switch set, the dump still prints its header, with zero samples.
    EXPECT_EXIT(
        {
            run_stopped_at(0x7E1234, 80);
            interp816_perf_dump();
            exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Eq("[phase] top interp PCs (sampled 0):\n"));
}

TEST_F(ProfileSwitches, OpcodeTimerTimesEverySixtyFourthInstruction) {
    // The value "1" turns the timer on; the next case shows that "0", "" and "07" leave it off.
    setenv("QUARNEL_INTERP_OPCODE_HIST", "1", 1);
    // Only the 640 branches are timed: 640 / 64 = 10 samples, all of opcode $80. The share reads
    // 0.0% when the measured total host time is zero.
    EXPECT_EXIT(
        {
            run_stopped_at(0x128000, 100); // idle steps are not timed
            run_branch_loop(640);
            interp816_opcode_hist_dump();
            interp816_opcode_hist_dump(); // cleared
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::MatchesRegex("\\[opcode_hist\\] samples=10 totalhost_ns=[0-9]+\n"
                                "  op=80 cnt=10 tot_ns=[0-9]+ avg=[0-9]+ \\((100|0)\\.0%\\)\n"
                                "\\[opcode_hist\\] samples=0 totalhost_ns=0\n"));
}

TEST_F(ProfileSwitches, OpcodeTimerIsOffForZeroOrEmpty) {
    // Each value runs in its own child process, because the switch is read only once per process.
    for (const char *value : {"0", "", "07"}) {
        setenv("QUARNEL_INTERP_OPCODE_HIST", value, 1);
        EXPECT_EXIT(
            {
                run_branch_loop(640);
                interp816_opcode_hist_dump();
                exit(0);
            },
            ::testing::ExitedWithCode(0), ::testing::Eq("[opcode_hist] samples=0 totalhost_ns=0\n"))
            << "value \"" << value << "\"";
    }
}

TEST_F(ProfileSwitches, OpcodeTotalsAreSixtyFourBitAndEachSampleIsCapped) {
    // Recording directly does not depend on the switch. 4e9 + 4e9 = 8e9 does not fit in 32 bits,
    // so the totals must be 64-bit. The 5e9 sample is capped at 4294967295. The total is 8e9 +
    // 4294967295 = 12294967295, the share is 8e9 / 12294967295 = 65.1%, and the average 4294967295
    // / 2 truncates to 2147483647.
    EXPECT_EXIT(
        {
            interp816_profile_record_opcode_time(0xEA, 4000000000u);
            interp816_profile_record_opcode_time(0xEA, 4000000000u);
            interp816_profile_record_opcode_time(0x42, 5000000000u); // capped
            interp816_profile_record_opcode_time(0x42, 0);
            interp816_opcode_hist_dump();
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::Eq("[opcode_hist] samples=4 totalhost_ns=12294967295\n"
                      "  op=EA cnt=2 tot_ns=8000000000 avg=4000000000 (65.1%)\n"
                      "  op=42 cnt=2 tot_ns=4294967295 avg=2147483647 (34.9%)\n"));
}

} // namespace

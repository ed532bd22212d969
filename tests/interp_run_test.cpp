// The interpreter run loop on the real bus, running the bridge_run test
// cartridge: quiescence, progress, WAI, the first-step IRQ rule, the master
// clocks charged per instruction (FastROM and SlowROM fetches), interrupt
// runs, plain runs that return, pre-opcode hooks, the step cap and the
// game's two idle shortcuts on synthetic HiROM images.
//
// Switches that are read once per process (the step cap, the shortcut
// switches) and the once-per-process byte check of the wait loop are tested
// in a fresh process each (death-test children in the thread-safe style).
#include "console/cart.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/register_io.h"
#include "support/bridge_machine.h"
#include "support/guest_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

using RunLoop = BridgeMachineTest;

constexpr uint64_t kFrame = kSnesClocksPerField;

TEST_F(RunLoop, IdenticalStatePollStopsAsQuiescent) {
    g_ram[0x0010] = 0;
    interp_bridge_set_master_deadline(g_cpu.master_clock + 10 * kFrame);
    uint32_t loop = routine(kRoutineQuietPoll);
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, loop), 1);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 1);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 0) << "the flag clears when read";
    uint32_t resume = interp_bridge_lle_resume_pc();
    EXPECT_TRUE(resume == loop || resume == loop + 4) << std::hex << resume;
    EXPECT_LT(steps_since_setup(), 16u) << "the third sighting of one state ends the run";
    EXPECT_LT(g_cpu.master_clock, 1000 + kFrame);
}

// A loop of NOPs and a BRA in work RAM repeats its states every `period`
// steps without a write or a continuous read: the run stops at the third
// sighting of a state while the second lies within the 64 snapshots it
// keeps, and runs on to its deadline when the period is longer. Entered
// directly, the first state that can match is the one at step 1 (a
// snapshot of step 0 never matches). Entered through a lead-in of 72 steps
// whose last instruction reads low RAM (a continuous read: older snapshots
// cannot match) and `tail` more NOPs, the loop's sightings fall on chosen
// slots: the oldest one that may match, slots past the window's wrap, the
// last slot of a full window.
TEST_F(RunLoop, QuiescenceLooksBackSixtyFourSteps) {
    struct Case {
        int period;
        int tail; // -1: no lead-in
        bool quiescent;
    } cases[] = {
        {1, -1, true},  {2, -1, true},   {3, -1, true},    {31, -1, true}, {63, -1, true},
        {64, -1, true}, {65, -1, false}, {100, -1, false}, {1, 0, true},   {2, 0, true},
        {33, 0, true},  {57, 0, true},   {62, 0, true},    {64, 0, true},  {65, 0, false},
        {4, 52, true},  {9, 45, true},   {40, 15, true},
    };
    const uint32_t loop = 0x7E2000;
    const int kLeadInSteps = 72; // LDA $10, 70 NOPs, LDA $10
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " tail " << c.tail);
        for (int i = 0; i < c.period - 1; i++) g_ram[0x2000 + i] = 0xEA; // NOP
        g_ram[0x2000 + c.period - 1] = 0x80;                             // BRA loop
        g_ram[0x2000 + c.period] = (uint8_t) - (c.period + 1);
        uint32_t entry = loop;
        if (c.tail >= 0) {
            entry = loop - 2 - 70 - 2 - c.tail;
            uint8_t *at = &g_ram[entry & 0xFFFF];
            *at++ = 0xA5, *at++ = 0x10; // LDA $10
            for (int i = 0; i < 70; i++) *at++ = 0xEA;
            *at++ = 0xA5, *at++ = 0x10; // LDA $10
            for (int i = 0; i < c.tail; i++) *at++ = 0xEA;
        }
        uint64_t steps_before = g_interp_bridge_steps;
        interp_bridge_set_master_deadline(g_cpu.master_clock + kFrame);
        EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, entry), 1);
        interp_bridge_set_master_deadline(0);
        uint64_t steps = g_interp_bridge_steps - steps_before;
        EXPECT_EQ(interp_bridge_lle_took_quiescent(), c.quiescent ? 1 : 0);
        if (!c.quiescent) {
            EXPECT_GT(steps, 1000u);
        } else if (c.tail >= 0) {
            EXPECT_EQ(steps, (uint64_t)(kLeadInSteps + c.tail + 2 * c.period));
            EXPECT_EQ(interp_bridge_lle_resume_pc(), loop);
        } else {
            EXPECT_EQ(steps, 2u * c.period + 1);
            EXPECT_EQ(interp_bridge_lle_resume_pc(), loop + (c.period == 1 ? 0 : 1));
        }
    }
}

TEST_F(RunLoop, LoopThatWritesNeverStopsQuiescentNorHitsTheCap) {
    // Long enough for more steps than the cap: every write restarts the count.
    uint64_t deadline = g_cpu.master_clock + 200 * kFrame;
    interp_bridge_set_master_deadline(deadline);
    uint32_t loop = routine(kRoutineBusyWrite);
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, loop), 1);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 0);
    EXPECT_GE(g_cpu.master_clock, deadline);
    EXPECT_GT(steps_since_setup(), (uint64_t)interp_bridge_step_cap());
    uint32_t resume = interp_bridge_lle_resume_pc();
    EXPECT_TRUE(resume == loop || resume == loop + 2) << std::hex << resume;
    EXPECT_EQ(machine->snes()->masterClock, g_cpu.master_clock) << "the console follows the CPU";
}

TEST_F(RunLoop, CartridgeInitRunsUntilItsWai) {
    uint32_t reset = routine(kRoutineReset);
    g_cpu.e = 1;
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, reset), 1);
    EXPECT_EQ(interp_bridge_lle_took_wai(), 1);
    EXPECT_EQ(interp_bridge_lle_took_wai(), 0) << "the flag clears when read";
    EXPECT_EQ(interp_bridge_lle_resume_pc(), routine(kRoutineWaiLoop) + 1);
    // The init left native mode, 8-bit A, 16-bit index and the stack at $1FFF.
    EXPECT_EQ(g_cpu.e, 0);
    EXPECT_EQ(g_cpu.m, 1);
    EXPECT_EQ(g_cpu.x, 0);
    EXPECT_EQ(g_cpu.S, 0x1FFF);
    EXPECT_EQ(g_ppu->regs.inidisp, 0x8F) << "forced blank, written through the bridge";
}

TEST_F(RunLoop, PendingIrqStopsOnlyAfterTheFirstStepAndOnlyWithIClear) {
    uint32_t entry = routine(kRoutineStraightLine);
    machine->snes()->irqFlag = 1;
    g_cpu.I = 0;
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, entry), 1);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), entry + 1);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 0);

    // With I set the IRQ waits: the run goes on to the STP and idles there.
    g_cpu.I = 1;
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, entry), 1);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 1);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), entry + 4);
    EXPECT_EQ(machine->snes()->irqFlag, 1) << "the bridge delivers no interrupt itself";
}

TEST_F(RunLoop, MasterClocksChargedPerInstruction) {
    struct Case {
        const char *what;
        uint16_t offset, next;
        uint64_t slow, fast; // SlowROM fetch, FastROM fetch
    } cases[] = {
        {"LDA $2140", 0, 3, 3 * 8 + 6, 3 * 6 + 6},
        {"LDA $7E0000", 3, 7, 4 * 8 + 8, 4 * 6 + 8},
        {"LDA $4016", 7, 10, 3 * 8 + 12, 3 * 6 + 12},
    };
    uint32_t timing = routine(kRoutineTiming);
    for (bool fast : {false, true}) {
        uint32_t bank = fast ? 0x800000 : 0;
        g_memsel = fast;
        for (const Case &c : cases) {
            uint32_t stop = bank | (timing + c.next);
            snes_refresh_state_set(0, g_cpu.master_clock);
            uint64_t before = g_cpu.master_clock;
            ASSERT_EQ(
                interp_bridge_resume_task(&g_cpu, bank | (timing + c.offset), g_cpu.S, &stop, 1),
                1);
            EXPECT_EQ(g_cpu.master_clock - before, fast ? c.fast : c.slow)
                << c.what << (fast ? " FastROM" : " SlowROM");
            EXPECT_EQ(g_cpu.coproc_clock, g_cpu.master_clock);
        }
    }
    g_memsel = 0;
}

TEST_F(RunLoop, InternalCyclesCostSixClocks) {
    // NOP: one fetch (8 clocks) and one internal cycle (6).
    uint32_t entry = routine(kRoutineStraightLine);
    uint32_t stop = entry + 1;
    uint64_t before = g_cpu.master_clock, cycles = g_cpu.cycles;
    ASSERT_EQ(interp_bridge_resume_task(&g_cpu, entry, g_cpu.S, &stop, 1), 1);
    EXPECT_EQ(g_cpu.master_clock - before, 14u);
    EXPECT_EQ(g_cpu.cycles - cycles, 2u);
}

TEST_F(RunLoop, InterruptRunEndsAtRti) {
    // The interrupt frame a frame driver pushes: PB, PC high, PC low, P.
    uint16_t s = g_cpu.S;
    g_ram[s] = 0x00;
    g_ram[s - 1] = 0x12;
    g_ram[s - 2] = 0x34;
    g_ram[s - 3] = 0x30;
    g_cpu.S = (uint16_t)(s - 4);
    g_ram[0x40] = 5;
    EXPECT_EQ(interp_bridge_run_interrupt(&g_cpu, routine(kRoutineIrqHandler)), 1);
    EXPECT_EQ(g_ram[0x40], 6);
    EXPECT_EQ(g_cpu.S, s);
}

TEST_F(RunLoop, PlainRunReturnsAboveItsOwner) {
    uint32_t entry = routine(kRoutinePlainCall);
    push_return_address(0x1233);
    uint16_t owner = g_cpu.S;
    uint32_t returned = 0, first = 0;
    EXPECT_EQ(interp_bridge_run_ex2(&g_cpu, entry, owner, &first, &returned, kInterpYieldPlain, 0,
                                    0, 0, nullptr, 0, false),
              1);
    EXPECT_EQ(returned, 0x1234u);
    EXPECT_EQ(first, routine(kRoutineNativeInline)) << "the PC after the first instruction";
    EXPECT_EQ(g_cpu.A & 0xFF, 0x42);
    EXPECT_EQ(g_cpu.S, owner + 2);
}

uint32_t s_hook_calls;
uint16_t s_hook_saw_a;

void redirect_past_second_nop(CpuState *cpu, uint32_t pc) {
    s_hook_calls++;
    s_hook_saw_a = cpu->A;
    cpu->A = 0x77;
    interp_bridge_pre_opcode_redirect(pc + 2);
}

TEST_F(RunLoop, PreOpcodeHookChangesStateAndRedirects) {
    uint32_t entry = routine(kRoutineStraightLine);
    s_hook_calls = 0;
    g_cpu.A = 0x11;
    ASSERT_EQ(interp_bridge_add_pre_opcode_hook(0x800000 | (entry + 1), redirect_past_second_nop),
              1);
    uint32_t stop = entry + 3;
    uint64_t executed = g_interp_bridge_steps;
    ASSERT_EQ(interp_bridge_resume_task(&g_cpu, entry, g_cpu.S, &stop, 1), 1);
    EXPECT_EQ(s_hook_calls, 1u) << "found on the low 23 bits";
    EXPECT_EQ(s_hook_saw_a, 0x11);
    EXPECT_EQ(g_cpu.A, 0x77);
    EXPECT_EQ(g_interp_bridge_steps - executed, 1u) << "the second NOP was never executed";
}

TEST_F(RunLoop, DefaultStepCap) {
    ASSERT_EQ(getenv("QUARNEL_INTERP_STEP_CAP"), nullptr);
    EXPECT_EQ(interp_bridge_step_cap(), 2000000);
}

// Runs `body` in a fresh process with `name` = `value`; the child exits 0
// when every check in it held.
#define EXPECT_IN_FRESH_PROCESS(name, value, body)                                                 \
    do {                                                                                           \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                            \
        EXPECT_EXIT(                                                                               \
            {                                                                                      \
                if (name) setenv(name, value, 1);                                                  \
                exit((body) ? 0 : 1);                                                              \
            },                                                                                     \
            ::testing::ExitedWithCode(0), "");                                                     \
    } while (0)

TEST_F(RunLoop, StepCapFromTheEnvironment) {
    EXPECT_IN_FRESH_PROCESS("QUARNEL_INTERP_STEP_CAP", "500", interp_bridge_step_cap() == 1000);
    EXPECT_IN_FRESH_PROCESS("QUARNEL_INTERP_STEP_CAP", "abc", interp_bridge_step_cap() == 1000);
    EXPECT_IN_FRESH_PROCESS("QUARNEL_INTERP_STEP_CAP", "5000", interp_bridge_step_cap() == 5000);
}

bool spin_bails_at_the_cap(uint32_t spin) {
    testing::internal::CaptureStderr();
    int result = interp_bridge_run(&g_cpu, spin);
    std::string output = testing::internal::GetCapturedStderr();
    return result == 0 && interp_bridge_lle_resume_pc() == spin &&
           output.find("[interp_cap] entry=$") != std::string::npos &&
           output.find("[diag] PC=$") != std::string::npos;
}

TEST_F(RunLoop, RunWithoutProgressBailsAtTheCap) {
    uint32_t spin = routine(kRoutineSpin);
    EXPECT_IN_FRESH_PROCESS("QUARNEL_INTERP_STEP_CAP", "1000", spin_bails_at_the_cap(spin));
}

// ---------------------------------------------------------------- idle shortcuts

// A HiROM image carrying `bytes` at $C0:address (ROM offset = address).
std::vector<uint8_t> hirom_with(uint16_t address, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> image = hirom_image(0);
    for (size_t i = 0; i < bytes.size(); i++) image[address + i] = bytes[i];
    return image;
}

void prepare_native_cpu(void) {
    g_cpu.e = 0;
    g_cpu.m = g_cpu.x = 1;
    g_cpu.I = 0;
    g_cpu.D = 0;
    g_cpu.S = 0x1FF0;
    g_cpu.master_clock = g_snes->masterClock;
}

// Runs the wait loop at $C0:84B2 in a quiescent run with the vertical IRQ
// at line 216; true when the run ended the expected way.
bool wait_loop_runs(std::vector<uint8_t> loop_bytes, uint8_t d9, bool expect_shortcut) {
    loop_bytes.push_back(0xDB); // STP after the loop, at $84B6
    GuestMachine machine(hirom_with(0x84B2, loop_bytes));
    prepare_native_cpu();
    g_ram[0xD9] = d9;
    g_snes->vIrqEnabled = 1;
    g_snes->vTimer = 216;
    uint64_t deadline = g_cpu.master_clock + 100000; // before line 216
    interp_bridge_set_master_deadline(deadline);
    uint64_t steps = g_interp_bridge_steps;
    int result = interp_bridge_run_until_quiescent(&g_cpu, 0xC084B2);
    uint64_t executed = g_interp_bridge_steps - steps;
    uint32_t resume = interp_bridge_lle_resume_pc();
    if (result != 1) return false;
    if (!expect_shortcut) return executed > 100 && g_cpu.master_clock >= deadline;
    if (d9 != 0) return resume == 0xC084B7 && executed < 8 && (g_cpu.A & 0xFF) == d9;
    bool stopped_at_deadline = g_cpu.master_clock >= deadline && g_cpu.master_clock < deadline + 40;
    return stopped_at_deadline && executed == 0 && (resume == 0xC084B2 || resume == 0xC084B4);
}

TEST(IdleShortcuts, WaitLoopRunsWithoutTheInterpreterUntilTheDeadline) {
    EXPECT_IN_FRESH_PROCESS(nullptr, "", wait_loop_runs({0xA5, 0xD9, 0xF0, 0xFC}, 0, true));
}

TEST(IdleShortcuts, WaitLoopLeavesWhenTheByteIsSet) {
    EXPECT_IN_FRESH_PROCESS(nullptr, "", wait_loop_runs({0xA5, 0xD9, 0xF0, 0xFC}, 0x21, true));
}

TEST(IdleShortcuts, WaitLoopIsNeverUsedForOtherBytes) {
    // LDA $DA instead of LDA $D9: the loop runs on the interpreter.
    EXPECT_IN_FRESH_PROCESS(nullptr, "", wait_loop_runs({0xA5, 0xDA, 0xF0, 0xFC}, 0, false));
}

TEST(IdleShortcuts, WaitLoopSwitchedOff) {
    EXPECT_IN_FRESH_PROCESS("QUARNEL_NO_D9FF", "1",
                            wait_loop_runs({0xA5, 0xD9, 0xF0, 0xFC}, 0, false));
}

bool wait_loop_stops_for_the_irq(void) {
    GuestMachine machine(hirom_with(0x84B2, {0xA5, 0xD9, 0xF0, 0xFC}));
    prepare_native_cpu();
    g_ram[0xD9] = 0;
    g_snes->vIrqEnabled = 1;
    g_snes->vTimer = 216;
    int result = interp_bridge_run_until_quiescent(&g_cpu, 0xC084B2);
    uint32_t resume = interp_bridge_lle_resume_pc();
    return result == 1 && g_snes->irqFlag && g_snes->vPos == 216 &&
           (resume == 0xC084B2 || resume == 0xC084B4);
}

TEST(IdleShortcuts, WaitLoopStopsForTheIrq) {
    EXPECT_IN_FRESH_PROCESS(nullptr, "", wait_loop_stops_for_the_irq());
}

// LDA $4212 / BPL back at $C0:849E, then STP: waits for vertical blank.
bool vblank_poll_runs(bool with_deadline, bool expect_skip) {
    GuestMachine machine(hirom_with(0x849E, {0xAD, 0x12, 0x42, 0x10, 0xFB, 0xDB}));
    prepare_native_cpu();
    snes_frame_counter = 11;
    uint64_t frame_start = g_cpu.master_clock;
    g_cpu.master_clock += 20 * kSnesClocksPerLine; // line 20
    snes_sync_master_clock(g_snes, g_cpu.master_clock);
    if (with_deadline) interp_bridge_set_master_deadline(frame_start + 2 * kFrame);
    uint64_t steps = g_interp_bridge_steps;
    int result = interp_bridge_run_until_quiescent(&g_cpu, 0xC0849E);
    uint64_t executed = g_interp_bridge_steps - steps;
    bool in_vblank = g_cpu.master_clock - frame_start >= 306900;
    if (result != 1 || !in_vblank) return false;
    return expect_skip ? executed < 16 : executed > 1000;
}

TEST(IdleShortcuts, VerticalBlankPollIsSkippedWithoutADeadline) {
    EXPECT_IN_FRESH_PROCESS(nullptr, "", vblank_poll_runs(false, true));
}

TEST(IdleShortcuts, VerticalBlankPollRunsWithADeadline) {
    EXPECT_IN_FRESH_PROCESS(nullptr, "", vblank_poll_runs(true, false));
}

TEST(IdleShortcuts, VerticalBlankFastForwardSwitchedOff) {
    EXPECT_IN_FRESH_PROCESS("QUARNEL_NO_VBLANK_FF", "1", vblank_poll_runs(false, false));
}

} // namespace

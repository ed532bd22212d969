// The scheduler on the real bus, running the bridge_run test cartridge: the
// cooperative yields of scheduler runs with a yield PC (poll gate, joypad
// wait, yield flag) that never act in quiescent runs, bounces into
// recompiled code through test-only native entries (inline argument bytes,
// exclusions, the policy), the nested hand-off carried out of a nested run
// as an unwind, the deadline unwind, and the scheduler's small operations.
#include "console/snes.h"
#include "runtime/apu_sync.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bridge_internal.h"
#include "runtime/program_module.h"
#include "runtime/recomp_stack.h"
#include "support/bridge_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kFrame = kSnesClocksPerField;
constexpr uint16_t kFlagAddress = 0x0030;

class Scheduler : public BridgeMachineTest {
  protected:
    void SetUp() override {
        BridgeMachineTest::SetUp();
        s_self = this;
        native_calls = 0;
        g_ram[kFlagAddress] = 0;
    }
    void TearDown() override {
        s_self = nullptr;
        BridgeMachineTest::TearDown();
    }

    // Test-only program module: native entries for the three stand-in
    // routines of the cartridge, in every register width.
    void install_native_entries(uint8_t inline_bytes = 2,
                                DispatchEntryFn deadline_fn = native_gives_up_the_slice) {
        struct Row {
            BridgeRoutine routine;
            DispatchEntryFn fn;
        } rows[] = {
            {kRoutineNativeCallee, native_nested_run},
            {kRoutineNativeDeadline, deadline_fn},
            {kRoutineNativeInline, native_returns},
        };
        table.clear();
        for (const Row &row : rows) {
            DispatchEntry entry = {};
            entry.address = routine(row.routine);
            for (DispatchEntryFn &fn : entry.entry) fn = row.fn;
            entry.inline_arg_bytes = row.routine == kRoutineNativeInline ? inline_bytes : 0;
            table.push_back(entry);
        }
        std::sort(table.begin(), table.end(), [](const DispatchEntry &a, const DispatchEntry &b) {
            return a.address < b.address;
        });
        cpu_select_program(table.data(), (uint32_t)table.size(), nullptr, 0);
    }

    // Native code returns by dropping the JSL's three return bytes.
    static void pop_long_return(CpuState *cpu) { cpu->S = (uint16_t)(cpu->S + 3); }

    static int native_returns(CpuState *cpu, uint64_t) {
        s_self->native_calls++;
        pop_long_return(cpu);
        s_self->paired_bounce_seen = interp_bridge_has_direct_paired_bounce();
        return 0;
    }

    // Calls back into the interpreter, whose nested run hands the yield
    // flag's stop back as an unwind; the native code then hands the unwind
    // result upward unchanged.
    static int native_nested_run(CpuState *cpu, uint64_t) {
        s_self->native_calls++;
        pop_long_return(cpu);
        s_self->nested_result = interp_bridge_run(cpu, s_self->routine(kRoutineNestedBody));
        return kInterpUnwindResult;
    }

    static int native_gives_up_the_slice(CpuState *cpu, uint64_t) {
        s_self->native_calls++;
        pop_long_return(cpu);
        if (!interp_bridge_lle_master_deadline_reached(cpu)) return 0;
        return interp_bridge_lle_yield_unwind(cpu, s_self->routine(kRoutineDeadlineResume));
    }

    static Scheduler *s_self;
    std::vector<DispatchEntry> table;
    int native_calls = 0;
    int nested_result = -1;
    int paired_bounce_seen = -1;
};

Scheduler *Scheduler::s_self;

TEST_F(Scheduler, PollGateYieldsAtTheHeadOfAConstantLoop) {
    uint32_t loop = routine(kRoutineConstPoll);
    g_ram[0x10] = 0;
    EXPECT_EQ(interp_bridge_run_loop(&g_cpu, loop, routine(kRoutineYieldPoint), kFlagAddress, 1),
              1);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), loop);
    EXPECT_LT(steps_since_setup(), 8u);

    // A quiescent run has no poll gate: the loop reads the low mirror on
    // every pass (continuous reads), so it runs to the deadline.
    uint64_t deadline = g_cpu.master_clock + kFrame;
    interp_bridge_set_master_deadline(deadline);
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, loop), 1);
    EXPECT_GE(g_cpu.master_clock, deadline);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 0);
}

TEST_F(Scheduler, JoypadWaitResumesAtTheBranchTarget) {
    uint32_t wait = routine(kRoutineJoyWait);
    EXPECT_EQ(interp_bridge_run_loop(&g_cpu, wait, routine(kRoutineYieldPoint), kFlagAddress, 1),
              1);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), wait);
    EXPECT_EQ(steps_since_setup(), 3u) << "LDA $4218, BNE, LDA $4219, then the BEQ yields";

    // A quiescent run has no joypad wait; the loop reads no continuous
    // place, so it ends as quiescent after its state came round again.
    interp_bridge_set_master_deadline(g_cpu.master_clock + kFrame);
    uint64_t steps = g_interp_bridge_steps;
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, wait), 1);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 1);
    EXPECT_GT(g_interp_bridge_steps - steps, 8u);
}

TEST_F(Scheduler, YieldFlagStopsAtTheYieldPc) {
    uint32_t yield = routine(kRoutineYieldPoint);
    g_ram[kFlagAddress] = 1;
    EXPECT_EQ(interp_bridge_run_loop(&g_cpu, routine(kRoutineNestedBody), yield, kFlagAddress, 1),
              1);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), yield);
    EXPECT_EQ(interp_bridge_in_lle_scheduler(), 0) << "only while a scheduler run is going";
}

TEST_F(Scheduler, BounceSkipsTheInlineArgumentBytes) {
    install_native_entries(2);
    uint32_t entry = routine(kRoutinePlainCall);
    push_return_address(0x1233);
    uint64_t bounces = g_interp_bridge_bounces;
    EXPECT_EQ(interp_bridge_run(&g_cpu, entry), 1);
    EXPECT_EQ(native_calls, 1);
    EXPECT_EQ(g_interp_bridge_bounces - bounces, 1u);
    EXPECT_EQ(g_cpu.A & 0xFF, 0x42);
    EXPECT_EQ(paired_bounce_seen, 1);
    EXPECT_EQ(interp_bridge_has_direct_paired_bounce(), 0) << "no bounce owner outside the call";
}

TEST_F(Scheduler, ExcludedTargetsAreInterpreted) {
    install_native_entries(2);
    uint32_t target = routine(kRoutineNativeInline);
    // Twenty exclusions: only the first sixteen are kept.
    std::vector<uint32_t> excluded(20, 0xC00000);
    excluded[17] = target;
    interp_bridge_set_lle_bounce_exclusions(excluded.data(), (int)excluded.size());
    push_return_address(0x1233);
    EXPECT_EQ(interp_bridge_run(&g_cpu, routine(kRoutinePlainCall)), 1);
    EXPECT_EQ(native_calls, 1) << "the 18th entry was dropped";

    excluded[3] = 0xFF000000u | target; // masked to 24 bits
    interp_bridge_set_lle_bounce_exclusions(excluded.data(), (int)excluded.size());
    push_return_address(0x1233);
    EXPECT_EQ(interp_bridge_run(&g_cpu, routine(kRoutinePlainCall)), 1);
    EXPECT_EQ(native_calls, 1) << "interpreted: RTL, the inline bytes as NOPs, LDA, RTS";
    EXPECT_EQ(g_cpu.A & 0xFF, 0x42);
}

TEST_F(Scheduler, PolicyDecidesBouncesOfSchedulerRuns) {
    EXPECT_EQ(interp_bridge_set_scheduler_aot_policy(-5), -1);
    EXPECT_EQ(interp_bridge_set_scheduler_aot_policy(7), 1);
    EXPECT_EQ(interp_bridge_set_scheduler_aot_policy(0), 0);
    install_native_entries(2);
    for (int policy : {0, 1}) {
        interp_bridge_set_scheduler_aot_policy(policy);
        native_calls = 0;
        // The routine's RTS goes to the spin loop, where the run idles.
        g_cpu.S = 0x1FF0;
        push_return_address((uint16_t)(routine(kRoutineSpin) - 1));
        interp_bridge_set_master_deadline(g_cpu.master_clock + kFrame);
        EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, routine(kRoutinePlainCall)), 1);
        EXPECT_EQ(interp_bridge_lle_took_quiescent(), 1);
        EXPECT_EQ(interp_bridge_lle_resume_pc(), routine(kRoutineSpin));
        EXPECT_EQ(native_calls, policy) << "policy " << policy;
    }
}

TEST_F(Scheduler, NestedHandOffUnwindsToTheSchedulerRun) {
    install_native_entries();
    uint32_t yield = routine(kRoutineYieldPoint);
    uint16_t s = g_cpu.S;
    EXPECT_EQ(interp_bridge_run_loop(&g_cpu, routine(kRoutineSchedEntry), yield, kFlagAddress, 1),
              1);
    EXPECT_EQ(native_calls, 1);
    EXPECT_EQ(nested_result, 1) << "the nested run stops at the yield PC with the unwind armed";
    EXPECT_EQ(g_ram[kFlagAddress], 1) << "the nested body ran";
    EXPECT_EQ(interp_bridge_lle_resume_pc(), yield) << "consumed, then stopped by the yield flag";
    EXPECT_EQ(g_cpu.S, s);
    EXPECT_EQ(g_redava_stack_top, 0) << "every run popped its call-stack frame";
    EXPECT_EQ(interp_bridge_in_lle_scheduler(), 0);
}

TEST_F(Scheduler, DeadlineUnwindEndsTheSlice) {
    install_native_entries();
    // The deadline passes while the JSL executes, so the native code finds
    // it reached and gives the slice back.
    interp_bridge_set_master_deadline(g_cpu.master_clock + 1);
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, routine(kRoutineDeadlineEntry)), 1);
    EXPECT_EQ(native_calls, 1);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), routine(kRoutineDeadlineResume));
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 0);
}

bool deadline_seen_inside_scheduler;

void probe_deadline(CpuState *cpu, uint32_t) {
    deadline_seen_inside_scheduler = interp_bridge_lle_master_deadline_reached(cpu) != 0;
}

TEST_F(Scheduler, DeadlineIsNotReachedWithoutABounceOwner) {
    interp_bridge_set_master_deadline(1);
    EXPECT_EQ(interp_bridge_lle_master_deadline_reached(&g_cpu), 0) << "no scheduler run";
    EXPECT_EQ(interp_bridge_lle_master_deadline_reached(nullptr), 0);
    uint32_t yield = routine(kRoutineYieldPoint);
    deadline_seen_inside_scheduler = true;
    ASSERT_EQ(interp_bridge_add_pre_opcode_hook(yield, probe_deadline), 1);
    g_ram[kFlagAddress] = 1;
    interp_bridge_run_loop(&g_cpu, routine(kRoutineNestedBody), yield, kFlagAddress, 1);
    EXPECT_FALSE(deadline_seen_inside_scheduler) << "past the deadline, but nothing bounced";
}

// The watchdog's clock: the native code below moves it on by six seconds.
clock_t s_watchdog_now;
clock_t watchdog_now(void) {
    return s_watchdog_now;
}

int s_scheduler_seen_by_native = -1;

// Native code that never ends: it keeps calling the watchdog check until
// the watchdog abandons the frame from inside the bridge's run.
int native_trips_the_watchdog(CpuState *cpu, uint64_t) {
    cpu->S = (uint16_t)(cpu->S + 3);
    s_scheduler_seen_by_native = interp_bridge_in_lle_scheduler();
    s_watchdog_now += (clock_t)(6 * CLOCKS_PER_SEC);
    for (;;) WatchdogCheck();
}

uint32_t s_slice_entry;

// The test game's frame: one slice of the bridge's slice protocol.
void run_one_slice(void) {
    interp_bridge_set_master_deadline(g_cpu.master_clock + kFrame);
    interp_bridge_run_until_quiescent(&g_cpu, s_slice_entry);
    interp_bridge_set_master_deadline(0);
}

// A watchdog trip jumps out of a bridge run back to the frame driver: the
// bridge's nesting, scheduler and APU state are left idle, so the next
// slice starts at the outermost level and nothing claims a scheduler run.
TEST_F(Scheduler, WatchdogTripLeavesTheBridgeIdle) {
    install_native_entries(2, native_trips_the_watchdog);
    RtlGameInfo game = {};
    game.id = "watchdog-trip";
    game.run_frame = run_one_slice;
    RtlRegisterGame(&game);
    s_slice_entry = routine(kRoutineDeadlineEntry);
    watchdog_set_clock(watchdog_now);
    snes_frame_counter = 1; // the watchdog sleeps through frame 0
    testing::internal::CaptureStderr();
    EXPECT_EQ(RtlRunFrame(0), 0);
    std::string report = testing::internal::GetCapturedStderr();
    watchdog_set_clock(nullptr);
    RtlRegisterGame(nullptr);
    EXPECT_EQ(g_watchdog_tripped, 1) << report;
    EXPECT_EQ(s_scheduler_seen_by_native, 1) << "tripped inside the slice's scheduler run";
    EXPECT_EQ(interp_bridge_in_lle_scheduler(), 0);
    EXPECT_FALSE(g_interp_apu_driving);
    EXPECT_EQ(s_interp_bridge_depth, 0);
    EXPECT_EQ(s_lle_sched_depth, 0);
    EXPECT_EQ(s_lle_master_deadline, 0u);
    EXPECT_EQ(s_interp_bounce_owner_depth, 0);
    EXPECT_EQ(s_interp_owner_exit_valid, 0);
    EXPECT_EQ(s_lle_unwind_active, 0);

    // The next slice runs as any first one: the deadline unwind ends it.
    install_native_entries();
    native_calls = 0;
    interp_bridge_set_master_deadline(g_cpu.master_clock + 1);
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, routine(kRoutineDeadlineEntry)), 1);
    interp_bridge_set_master_deadline(0);
    EXPECT_EQ(native_calls, 1);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), routine(kRoutineDeadlineResume));
    EXPECT_EQ(interp_bridge_in_lle_scheduler(), 0);
    snes_frame_counter = 0;
}

TEST_F(Scheduler, ResumePcAndFlags) {
    EXPECT_EQ(interp_bridge_set_lle_resume_pc(0xC01234), 0);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0xC01234u);
    EXPECT_EQ(interp_bridge_lle_took_wai(), 0);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 0);
    EXPECT_EQ(interp_bridge_return_targets_owner(0x1FF0, 0x1FF0), 0) << "no bounce owner";
}

} // namespace

// The interpreter entries for recompiled code on the bridge_run test
// cartridge: results and stack pointers after callees that return where
// expected, return elsewhere or bail at the step cap (in a child with a
// small cap), the routing of the tail forms (interrupt context, a bounce
// owner, neither), the rewritten return, and the write-log scope around the
// write-log target. Native code entered from the interpreter comes from a
// test-only program module, as in the scheduler's tests.
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bridge_internal.h"
#include "runtime/interp_tier.h"
#include "runtime/program_module.h"
#include "runtime/recomp_stack.h"
#include "support/bridge_machine.h"
#include "support/headless_child.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>

namespace {

constexpr uint32_t kSite = 0x00ABCD;

class TierEntries : public BridgeMachineTest {
  protected:
    void SetUp() override {
        BridgeMachineTest::SetUp();
        g_ram[0x31] = 0;
        g_ram[0x40] = 0;
    }

    uint32_t store_and_return() const { return routine(kRoutineStoreAndReturn); }

    // Pushes a JSR's return address and returns the S the callee starts with.
    uint16_t push_call(void) {
        push_return_address(0x1233);
        return g_cpu.S;
    }
};

TEST_F(TierEntries, CallsThatReturnWhereExpected) {
    uint32_t hits = interp_tier_hit_count();
    uint16_t s = push_call();
    EXPECT_EQ(interp_tier_run_call(&g_cpu, store_and_return(), kSite), 0);
    EXPECT_EQ(g_cpu.S, s + 2);
    EXPECT_EQ(g_ram[0x31], 0x42);

    s = push_call();
    uint32_t returned = 0;
    EXPECT_EQ(interp_tier_run_call_frame(&g_cpu, store_and_return(), kSite, 2, &returned), 0);
    EXPECT_EQ(g_cpu.S, s + 2);
    EXPECT_EQ(returned, 0x1234u);

    // Popped from the native caller's frame: S as it was when the row was
    // found.
    s = push_call();
    EXPECT_EQ(interp_tier_dispatch_popped_return(&g_cpu, store_and_return(), kSite, 0x1F00), 0);
    EXPECT_EQ(g_cpu.S, s + 2);

    s = push_call();
    EXPECT_EQ(interp_tier_dispatch_balanced(&g_cpu, store_and_return(), kSite, s, 2, 0), 0);
    EXPECT_EQ(g_cpu.S, s + 2);
    s = push_call();
    EXPECT_EQ(interp_tier_dispatch_bank_miss(&g_cpu, store_and_return(), s, 2), 0);
    EXPECT_EQ(g_cpu.S, s + 2);
    EXPECT_EQ(interp_tier_hit_count(), hits + 5);
}

// A callee that returns past the frame the native caller expects: with no
// compiled frame to unwind to (the recompiled-call stack holds none) the
// entries that can name a skip answer 1.
TEST_F(TierEntries, CallsThatReturnElsewhereAnswerOne) {
    uint16_t s = push_call();
    EXPECT_EQ(interp_tier_run_call_frame(&g_cpu, store_and_return(), kSite, 3, nullptr), 1);
    EXPECT_EQ(g_cpu.S, s + 2) << "S stays where the guest left it";
    push_call();
    EXPECT_EQ(interp_tier_dispatch_rewritten_return(&g_cpu, store_and_return(), kSite), 1);
    s = push_call();
    EXPECT_EQ(interp_tier_dispatch_balanced(&g_cpu, store_and_return(), kSite, s, 3, 0), 0)
        << "no skip: balanced answers 0";
}

// Every entry after a callee that pushes a byte and bails at the step cap:
// the result and the S each one leaves for its native caller.
bool bails_leave_the_stack_where_the_caller_expects_it(uint32_t spin) {
    struct Case {
        const char *entry;
        std::function<int(uint16_t s)> call;
        int result;
        int s_offset; // S after the entry, relative to S at the call; -1: 0x1E00
    } cases[] = {
        {"run_call", [&](uint16_t) { return interp_tier_run_call(&g_cpu, spin, kSite); }, 0, 2},
        {"run_call_frame",
         [&](uint16_t) { return interp_tier_run_call_frame(&g_cpu, spin, kSite, 3, nullptr); }, 0,
         3},
        {"popped_return",
         [&](uint16_t) { return interp_tier_dispatch_popped_return(&g_cpu, spin, kSite, 0x1E00); },
         0, -1},
        {"balanced",
         [&](uint16_t s) { return interp_tier_dispatch_balanced(&g_cpu, spin, kSite, s, 3, 0); }, 0,
         3},
        {"rewritten_return",
         [&](uint16_t) { return interp_tier_dispatch_rewritten_return(&g_cpu, spin, kSite); }, 0,
         0},
    };
    bool all = true;
    for (const Case &c : cases) {
        g_cpu.S = 0x1FF0;
        int result = c.call(0x1FF0);
        uint16_t expected_s = c.s_offset < 0 ? 0x1E00 : (uint16_t)(0x1FF0 + c.s_offset);
        if (result != c.result || g_cpu.S != expected_s) {
            fprintf(stderr, "%s: result %d S=$%04X\n", c.entry, result, g_cpu.S);
            all = false;
        }
    }
    return all;
}

TEST_F(TierEntries, BailsLeaveTheStackWhereTheCallerExpectsIt) {
    uint32_t spin = routine(kRoutinePushSpin);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QUARNEL_INTERP_STEP_CAP", "1000", 1);
            exit(bails_leave_the_stack_where_the_caller_expects_it(spin) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[interp_cap\\] entry=");
}

TEST_F(TierEntries, TailFormsRunOrInterruptWithoutABounceOwner) {
    uint16_t s = push_call();
    EXPECT_EQ(interp_tier_dispatch_tail(&g_cpu, store_and_return(), kSite, s, 2), 0);
    EXPECT_EQ(g_cpu.S, s + 2);
    EXPECT_EQ(g_ram[0x31], 0x42) << "run as balanced";

    // Inside an interrupt context the target runs as a handler, to its RTI.
    s = g_cpu.S;
    g_ram[s] = 0x00, g_ram[s - 1] = 0x12, g_ram[s - 2] = 0x34, g_ram[s - 3] = 0x34;
    g_cpu.S = (uint16_t)(s - 4); // PB, PC and P of the interrupted code
    cpu_interrupt_context_enter();
    EXPECT_EQ(
        interp_tier_dispatch_tail_ex(&g_cpu, routine(kRoutineIrqHandler), kSite, g_cpu.S, 2, 1), 0);
    EXPECT_EQ(cpu_interrupt_context_leave(), 0) << "the entry left the context as it found it";
    EXPECT_EQ(g_ram[0x40], 1);
    EXPECT_EQ(g_cpu.S, s);

    g_cpu.S = (uint16_t)(s - 4);
    EXPECT_EQ(interp_tier_dispatch_interrupt(&g_cpu, routine(kRoutineIrqHandler)), 0);
    EXPECT_EQ(g_ram[0x40], 2);
    EXPECT_FALSE(cpu_interrupt_context_active());
}

// Native code for native_inline, entered from the interpreter by plain_call's
// JSL: it drops its return bytes and tail-calls (or rewrites its return to)
// store_and_return, which has no native version.
struct NativeSeen {
    int result = -1;
    int unwind_active = -1;
    uint32_t unwind_pc = 0;
};
NativeSeen s_seen;
uint32_t s_tail_target;
bool s_rewritten;

int native_tail_call(CpuState *cpu, uint64_t) {
    cpu->S = (uint16_t)(cpu->S + 3);
    s_seen.result = s_rewritten ? interp_tier_dispatch_rewritten_return(cpu, s_tail_target, kSite)
                                : interp_tier_dispatch_tail(cpu, s_tail_target, kSite, cpu->S, 2);
    s_seen.unwind_active = s_lle_unwind_active;
    s_seen.unwind_pc = s_lle_unwind_pc24;
    return s_seen.result;
}

TEST_F(TierEntries, TailFromNativeCodeEnteredFromTheInterpreterArmsAnUnwind) {
    DispatchEntry row = {};
    row.address = routine(kRoutineNativeInline);
    for (DispatchEntryFn &fn : row.entry) fn = native_tail_call;
    cpu_select_program(&row, 1, nullptr, 0);
    s_tail_target = store_and_return();
    for (bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "rewritten return" : "tail call");
        s_rewritten = rewritten;
        s_seen = {};
        g_ram[0x31] = 0;
        uint16_t s = push_call();
        uint64_t steps = g_interp_bridge_steps;
        EXPECT_EQ(interp_bridge_run(&g_cpu, routine(kRoutinePlainCall)), 1);
        EXPECT_EQ(s_seen.result, kInterpUnwindResult);
        EXPECT_EQ(s_seen.unwind_active, 1);
        EXPECT_EQ(s_seen.unwind_pc, s_tail_target);
        // The run below consumed the unwind and went on at the target: the
        // JSL, then LDA, STA and RTS of the target, nothing in between.
        EXPECT_EQ(s_lle_unwind_active, 0);
        EXPECT_EQ(g_ram[0x31], 0x42);
        EXPECT_EQ(g_interp_bridge_steps - steps, 4u);
        EXPECT_EQ(g_cpu.S, s + 2);
    }
}

TEST_F(TierEntries, WriteLogTargetRunsInsideAScope) {
    std::string log = scratch_path("scoped.log");
    char target[16];
    snprintf(target, sizeof(target), "%X", store_and_return());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QUARNEL_WLOG", log.c_str(), 1);
            setenv("QUARNEL_WLOG_INTERP_TARGET", target, 1);
            uint16_t s = push_call();
            interp_tier_run_call(&g_cpu, store_and_return(), kSite); // not a balanced form
            s = push_call();
            interp_tier_dispatch_balanced(&g_cpu, store_and_return(), kSite, s, 2, 0);
            s = push_call();
            interp_tier_dispatch_balanced(&g_cpu, routine(kRoutineCountLoop), kSite, s, 2, 0);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_text_file(log), "# CALL 0 interp:scoped_target A=0042 X=0000 Y=0000 M=1 Xf=1 "
                                   "DB=00 PB=00\n"
                                   "00:0031=42 w1\n"
                                   "# EXIT 0 A=0042 X=0000 Y=0000 M=1 Xf=1 DB=00\n");
}

} // namespace

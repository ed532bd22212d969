// The recompiled-call stack: entries and the last routine name, the cap of
// 64, the skip computations (the A/B/C/D example), tail-call contexts, the
// interrupt depth, the abandon table with its 256 sites and crash-report
// fragment, and the frame watchdog tripping through an injected clock.
#include "console/snes.h"
#include "runtime/cpu_state.h"
#include "runtime/recomp_stack.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

uint8_t s_wram[0x20000];

class RecompStackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cpu_state_init(&g_cpu, s_wram);
        g_redava_stack_top = 0;
        g_last_redava_func = "(none)";
        g_tailcall_context_valid = 0;
        g_interrupt_context_depth = 0;
    }

    // Pushes a compiled frame entered with guest S `s` and `call_frame`
    // return bytes.
    static void push(const char *name, uint16_t s, uint8_t call_frame) {
        g_cpu.S = s;
        g_cpu.call_frame = call_frame;
        RedavaStackPush(name);
    }

    // A at $1FF0 (JSR frame), B at $1FE0 (JSL), C entered by a tail call,
    // D at $1FC0.
    static void push_abcd(void) {
        push("A", 0x1FF0, 2);
        push("B", 0x1FE0, 3);
        push("C", 0x1FD0, 2);
        cpu_tailcall_inherit_return_context(0x1FE0, 3);
        uint16_t entry_s = 0;
        ASSERT_EQ(cpu_take_tailcall_return_context(&entry_s, nullptr), 1);
        push("D", 0x1FC0, 2);
    }
};

TEST_F(RecompStackTest, PushRecordsTheEntryAndPopNamesTheNewTop) {
    push("outer", 0x1FF0, 3);
    g_cpu.call_frame = 1; // not a return-frame size
    g_cpu.S = 0x1FE0;
    RedavaStackPushInterpreter("interp");
    EXPECT_EQ(g_redava_stack_top, 2);
    EXPECT_STREQ(g_last_redava_func, "interp");
    EXPECT_EQ(g_cpu_entry_s[0], 0x1FF0);
    EXPECT_EQ(g_cpu_entry_return_frame[0], 3);
    EXPECT_EQ(g_cpu_entry_s_valid[0], 1);
    EXPECT_EQ(g_cpu_entry_s[1], 0x1FE0);
    EXPECT_EQ(g_cpu_entry_return_frame[1], 0);
    EXPECT_EQ(g_cpu_entry_s_valid[1], 0);
    EXPECT_STREQ(RedavaStackPop(), "outer");
    EXPECT_STREQ(RedavaStackPopYield(), "(none)");
    EXPECT_STREQ(RedavaStackPop(), "(none)"); // empty: nothing changes
    EXPECT_EQ(g_redava_stack_top, 0);
}

TEST_F(RecompStackTest, SixtyFifthPushStoresOnlyTheName) {
    static char names[kRecompStackCapacity][16];
    for (int i = 0; i < kRecompStackCapacity; i++) {
        snprintf(names[i], sizeof(names[i]), "f%d", i);
        push(names[i], (uint16_t)(0x1FFF - i), 2);
    }
    push("overflow", 0x1000, 2);
    EXPECT_EQ(g_redava_stack_top, kRecompStackCapacity);
    EXPECT_STREQ(g_redava_stack[63], "f63");
    EXPECT_EQ(g_cpu_entry_s[63], 0x1FFF - 63);
    EXPECT_STREQ(g_last_redava_func, "overflow");
    EXPECT_STREQ(RedavaStackPop(), "f62"); // removes entry 63
    EXPECT_EQ(g_redava_stack_top, 63);
}

TEST_F(RecompStackTest, SkipsCountTheFramesToUnwind) {
    push_abcd();
    ASSERT_EQ(g_cpu_entry_tailcall[2], 1);
    struct Case {
        bool post_return;
        uint16_t s;
        int skip;
    } cases[] = {
        {true, 0x1FF2, 2},  // A: 1 + D (C was a tail call)
        {true, 0x1FE3, 2},  // B: 1 + D
        {true, 0x1FD2, 1},  // C, the entry below the top
        {true, 0x1FC2, -1}, // D, the top itself, is not searched
        {true, 0x1FF0, -1}, // entry S without the return frame
        {false, 0x1FF0, 2}, // ancestor A by its entry S
        {false, 0x1FE0, 2}, {false, 0x1FF2, -1},
    };
    for (const Case &c : cases) {
        int skip =
            c.post_return ? cpu_resolve_post_return_skip(c.s) : cpu_resolve_ancestor_skip(c.s);
        EXPECT_EQ(skip, c.skip) << (c.post_return ? "post-return $" : "ancestor $") << std::hex
                                << c.s;
    }
    // An interpreter frame is no return baseline.
    g_cpu_entry_s_valid[0] = 0;
    EXPECT_EQ(cpu_resolve_post_return_skip(0x1FF2), -1);
}

TEST_F(RecompStackTest, SkipsNeedADepthOfTwoToSixtyFour) {
    push("A", 0x1FF0, 2);
    EXPECT_EQ(cpu_resolve_post_return_skip(0x1FF2), -1);
    EXPECT_EQ(cpu_resolve_ancestor_skip(0x1FF0), -1);
    push("B", 0x1FE0, 2);
    EXPECT_EQ(cpu_resolve_post_return_skip(0x1FF2), 1);
    g_redava_stack_top = 65;
    EXPECT_EQ(cpu_resolve_post_return_skip(0x1FF2), -1);
    EXPECT_EQ(cpu_resolve_ancestor_skip(0x1FF0), -1);
    g_redava_stack_top = 2;
}

TEST_F(RecompStackTest, TailCallContextIsTakenOnce) {
    push("caller", 0x1FF0, 2);
    uint16_t entry_s = 0;
    uint8_t size = 0;
    EXPECT_EQ(cpu_take_tailcall_return_context(&entry_s, &size), 0);
    cpu_tailcall_inherit_return_context(0x1F80, 3);
    CpuTailcallContext saved = {};
    cpu_tailcall_context_save(&saved);
    EXPECT_EQ(cpu_take_tailcall_return_context(&entry_s, &size), 1);
    EXPECT_EQ(entry_s, 0x1F80);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(g_cpu_entry_tailcall[0], 1);
    EXPECT_EQ(cpu_take_tailcall_return_context(&entry_s, &size), 0);

    // Without an entry-S output the top frame loses its baseline either way.
    EXPECT_EQ(cpu_take_tailcall_return_context(nullptr, &size), 0);
    EXPECT_EQ(g_cpu_entry_s_valid[0], 0);
    cpu_tailcall_context_restore(&saved);
    size = 0;
    EXPECT_EQ(cpu_take_tailcall_return_context(nullptr, &size), 1);
    EXPECT_EQ(size, 3);
    cpu_tailcall_context_save(nullptr);
    cpu_tailcall_context_restore(nullptr);
}

TEST_F(RecompStackTest, InterruptDepthNeverGoesBelowZero) {
    EXPECT_EQ(cpu_interrupt_context_leave(), 0);
    EXPECT_EQ(cpu_interrupt_context_active(), 0);
    cpu_interrupt_context_enter();
    cpu_interrupt_context_enter();
    EXPECT_EQ(cpu_interrupt_context_active(), 1);
    EXPECT_EQ(cpu_interrupt_context_leave(), 1);
    EXPECT_EQ(cpu_interrupt_context_leave(), 0);
    EXPECT_EQ(cpu_interrupt_context_leave(), 0);
}

TEST_F(RecompStackTest, FrameArrayDumpMarksTailTopAndMatch) {
    push_abcd();
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    redava_dump_frame_array(file, 0x1FE0);
    rewind(file);
    char text[512] = {};
    fread(text, 1, sizeof(text) - 1, file);
    fclose(file);
    EXPECT_STREQ(text, "    [ 3] entry_s=$1FC0 hrv=2 D   <- innermost\n"
                       "    [ 2] entry_s=$1FD0 hrv=2 C (tail)\n"
                       "    [ 1] entry_s=$1FE0 hrv=3 B   <== MATCH\n"
                       "    [ 0] entry_s=$1FF0 hrv=2 A\n");
}

TEST_F(RecompStackTest, AbandonRestoresTheBaselineAndCountsSites) {
    g_unresolved_abandon_count = 0;
    g_unresolved_abandon_total = 0;
    g_unresolved_abandon_overflow = 0;
    snes_frame_counter = 7;
    CaptureStderr();
    EXPECT_EQ(cpu_unresolved_abandon_balanced(&g_cpu, 0x00C000, 0x1FE0, 3), 0);
    EXPECT_EQ(g_cpu.S, 0x1FE3);
    snes_frame_counter = 9;
    cpu_unresolved_abandon_balanced(&g_cpu, 0x00C000, 0x1FE0, 2);
    EXPECT_EQ(g_cpu.S, 0x1FE2);
    g_cpu.S = 0x1234;
    cpu_unresolved_abandon_balanced(&g_cpu, 0x01D000, 0x1FD0, 1); // legacy marker: entry S only
    EXPECT_EQ(g_cpu.S, 0x1FD0);
    cpu_unresolved_abandon_balanced(&g_cpu, 0x01D001, 0x1FD0, 1); // reported once per process
    std::string out = GetCapturedStderr();
    EXPECT_NE(out.find("[unresolved-abandon] first hit site=$00C000 frame=7 entry_s=$1FE0 hrv=3 "
                       "(handler side effects SKIPPED \u2014 authorize this dispatch)\n"),
              std::string::npos);
    EXPECT_EQ(out.find("first hit site=$00C000", out.find("site=$00C000") + 1), std::string::npos);
    EXPECT_NE(out.find("[abandon_balanced] LEGACY hrv==1 seen at $01D000 (S=$1234 "
                       "entry_s=$1FD0)"),
              std::string::npos);
    EXPECT_EQ(out.find("LEGACY", out.find("LEGACY") + 1), std::string::npos);

    static SafeText text;
    safe_text_begin(&text, -1);
    CpuUnresolvedAbandonDumpJson(&text);
    EXPECT_STREQ(
        safe_text_str(&text),
        "  \"unresolved_abandons\": {\n    \"total_hits\": 4,\n    \"distinct_sites\": 3,\n"
        "    \"overflowed_hits\": 0,\n    \"sites\": [\n"
        "      {\"site\": \"0x00C000\", \"hits\": 2, \"first_frame\": 7, \"last_frame\": 9, "
        "\"last_hrv\": 2},\n"
        "      {\"site\": \"0x01D000\", \"hits\": 1, \"first_frame\": 9, \"last_frame\": 9, "
        "\"last_hrv\": 1},\n"
        "      {\"site\": \"0x01D001\", \"hits\": 1, \"first_frame\": 9, \"last_frame\": 9, "
        "\"last_hrv\": 1}\n    ]\n  },\n");

    // Fill the table; the 257th distinct site is overflow only, and its S is
    // still restored.
    CaptureStderr();
    for (uint32_t site = 0x020000; g_unresolved_abandon_count < kUnresolvedAbandonCapacity;
         site++) {
        cpu_unresolved_abandon_balanced(&g_cpu, site, 0x1F00, 2);
    }
    g_cpu.S = 0;
    cpu_unresolved_abandon_balanced(&g_cpu, 0x3FFFFF, 0x1F00, 3);
    std::string fill = GetCapturedStderr();
    EXPECT_EQ(fill.find("site=$3FFFFF"), std::string::npos);
    EXPECT_EQ(g_cpu.S, 0x1F03);
    EXPECT_EQ(g_unresolved_abandon_count, kUnresolvedAbandonCapacity);
    EXPECT_EQ(g_unresolved_abandon_overflow, 1u);
    EXPECT_EQ(g_unresolved_abandon_total, 4u + (kUnresolvedAbandonCapacity - 3) + 1);
    snes_frame_counter = 0;
}

// The watchdog's clock, set by the tests.
clock_t s_fake_clock;
clock_t fake_clock(void) {
    return s_fake_clock;
}

clock_t seconds_to_ticks(double seconds) {
    return (clock_t)(seconds * CLOCKS_PER_SEC);
}

// Calls WatchdogCheck up to `calls` times inside the jump point the frame
// driver sets; returns the calls made when the watchdog jumped back, or -1.
int run_checks_in_frame(int calls) {
    static volatile int made;
    made = 0;
    if (setjmp(g_watchdog_jmp) != 0) return made;
    while (made < calls) {
        made = made + 1;
        WatchdogCheck();
    }
    return -1;
}

class WatchdogTest : public RecompStackTest {
  protected:
    void SetUp() override {
        RecompStackTest::SetUp();
        watchdog_set_clock(fake_clock);
        s_fake_clock = seconds_to_ticks(100.0);
        snes_frame_counter = 12;
    }
    void TearDown() override {
        watchdog_set_clock(nullptr);
        snes_frame_counter = 0;
    }
};

TEST_F(WatchdogTest, TripsOnTheTenThousandthCallPastFiveSeconds) {
    WatchdogFrameStart();
    s_fake_clock += seconds_to_ticks(6.0);
    s_wram[0x0100] = 0x0E;
    push("Frame_Main", 0x1FF0, 2);
    push("Sub_Loop", 0x1FE0, 2);
    CaptureStderr();
    EXPECT_EQ(run_checks_in_frame(25000), kWatchdogCheckInterval);
    std::string out = GetCapturedStderr();
    EXPECT_EQ(g_watchdog_tripped, 1);
    EXPECT_EQ(g_watchdog_enabled, 0);
    EXPECT_EQ(out, "\n=== WATCHDOG: Frame 12 exceeded 6.0s ===\n"
                   "Game mode: 14 | WatchdogCheck calls: 10000\n"
                   "Call stack (most recent first):\n"
                   "  [0] Sub_Loop\n"
                   "  [1] Frame_Main\n"
                   "\n=== stack-balance auditor: disabled ===\n");
    // Disabled after the trip until the next frame starts.
    EXPECT_EQ(run_checks_in_frame(20000), -1);
}

TEST_F(WatchdogTest, LimitIsFiveSecondsOfProcessTime) {
    WatchdogFrameStart();
    s_fake_clock += seconds_to_ticks(5.0);
    EXPECT_EQ(run_checks_in_frame(30000), -1);
    s_fake_clock += seconds_to_ticks(0.1);
    CaptureStderr();
    EXPECT_EQ(run_checks_in_frame(30000), 10000); // the count restarted at the last check
    std::string out = GetCapturedStderr();
    EXPECT_NE(out.find("exceeded 5.1s"), std::string::npos);
    EXPECT_NE(out.find("WatchdogCheck calls: 40000"), std::string::npos);
    EXPECT_NE(out.find("  (empty \u2014 last was (none))\n"), std::string::npos);
}

TEST_F(WatchdogTest, FrameStartRearmsAndEmptiesTheStack) {
    push("left_over", 0x1FF0, 2);
    cpu_interrupt_context_enter();
    cpu_tailcall_inherit_return_context(0x1F00, 2);
    WatchdogFrameStart();
    EXPECT_EQ(g_redava_stack_top, 0);
    EXPECT_EQ(g_interrupt_context_depth, 0);
    EXPECT_EQ(g_tailcall_context_valid, 0);
    EXPECT_EQ(g_watchdog_enabled, 1);
    EXPECT_EQ(g_watchdog_tripped, 0);
    // Half a second of CPU time is far from the limit.
    s_fake_clock += seconds_to_ticks(0.5);
    EXPECT_EQ(run_checks_in_frame(50000), -1);
}

TEST_F(WatchdogTest, NothingIsCheckedBeforeTheFirstFrame) {
    snes_frame_counter = 0;
    WatchdogFrameStart();
    s_fake_clock += seconds_to_ticks(60.0);
    EXPECT_EQ(run_checks_in_frame(30000), -1);
    EXPECT_EQ(g_watchdog_counter, 0);
}

} // namespace

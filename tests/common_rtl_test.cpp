// Machine bring-up, reset and the per-frame driver: the globals SnesInit
// sets, what RtlReset keeps and clears, the pads RtlRunFrame hands over, the
// frame timeline and the frame-boundary APU sync.
//
// The machine is built once per process (as in the program). Behaviour that
// is switched once per process (extended frame timing, environment switches)
// is tested in a fresh process each.
#include "console/apu.h"
#include "console/cpu_regs.h"
#include "console/joypad.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/recomp_stack.h"
#include "runtime/state_snapshot.h"
#include "runtime/tier2_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// Pad bit masks as RtlRunFrame and RtlSetPadState take them; each pad fits in 12 bits, and the
// frame word carries player 2 twelve bits higher.
constexpr uint16_t kB = 1 << 0, kUp = 1 << 4, kDown = 1 << 5, kLeft = 1 << 6, kRight = 1 << 7,
                   kA = 1 << 8, kX = 1 << 9;

// Counts calls of the game's init hook; bring-up calls it, and resets must not call it again.
int g_init_calls;
// Per-test work run inside each frame; SetUp and TearDown clear it so one test's lambda never runs
// in the next.
std::function<void()> g_frame_action;
// Master clocks each test frame consumes: one field by default, changed by the extended-timing
// test to make long and short frames.
uint64_t g_frame_clocks = kSnesClocksPerField;

// The machine as seen when the game's reset hook ran, so the reset test can check that the hook
// comes after the CPU and the frame counter were reset.
struct ResetSeen {
    int calls;
    uint8_t e;
    uint32_t frame_counter;
} g_reset_seen;

void count_init(void) {
    g_init_calls++;
}

// A frame of the test game: does what the test asks, then lets a frame's
// worth of master clocks pass on the CPU.
void run_test_frame(void) {
    // Runs inside RtlRunFrame at the current snes_frame_counter, before the clock moves, so a
    // test's port writes land at the start of that frame.
    if (g_frame_action) g_frame_action();
    // This span of g_cpu.master_clock is what the frame timeline maps onto APU cycles when the
    // frame closes.
    g_cpu.master_clock += g_frame_clocks;
}

void note_reset(void) {
    g_reset_seen = {g_reset_seen.calls + 1, g_snes_cpu->e, snes_frame_counter};
}

RtlGameInfo make_test_game(void) {
    RtlGameInfo game = {};
    game.id = "test-game";
    game.init = count_init;
    game.run_frame = run_test_frame;
    game.reset = note_reset;
    return game;
}

// A single registration with static lifetime, so the pointer handed to RtlRegisterGame stays valid
// for the whole process.
const RtlGameInfo kTestGame = make_test_game();

Snes *machine(void) {
    // Built on first use and only once per process; the game is registered before SnesInit so
    // bring-up finds its init hook, and no ROM is given.
    static Snes *snes = [] {
        RtlRegisterGame(&kTestGame);
        return SnesInit(nullptr, 0);
    }();
    return snes;
}

// Runs in a fresh process: 0 when every check held, else prints the first
// failed check.
#define CHILD_CHECK(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "child check failed: %s\n", #condition);                               \
            exit(1);                                                                               \
        }                                                                                          \
    } while (0)

class Machine : public ::testing::Test {
  protected:
    // Every test starts from the same machine: default frame length, not speculative, the test
    // game registered again (one test swaps it out) and a reset that keeps battery RAM.
    void SetUp() override {
        ASSERT_NE(machine(), nullptr);
        g_frame_action = nullptr;
        g_frame_clocks = kSnesClocksPerField;
        RtlSetSpeculativeFrame(false);
        RtlRegisterGame(&kTestGame);
        RtlReset(kRtlResetKeepBatteryRam);
    }
    void TearDown() override { g_frame_action = nullptr; }
};

TEST_F(Machine, BringUpWithoutRomGivesAnEmptyBatteryRamAndCallsInit) {
    EXPECT_EQ(g_snes, machine());
    EXPECT_EQ(g_snes_cpu, g_snes->cpu);
    EXPECT_EQ(g_ppu, g_snes->ppu);
    EXPECT_EQ(g_dma, g_snes->dma);
    EXPECT_EQ(g_snes->ram, g_ram);
    EXPECT_EQ(g_rom, nullptr);
    // Even without a ROM, 2048 bytes of battery RAM exist, so g_sram[0] to g_sram[2047] are valid.
    ASSERT_EQ(g_sram_size, 2048u);
    ASSERT_NE(g_sram, nullptr);
    // Still 1 after SetUp has already reset the machine, so a reset does not call init again.
    EXPECT_EQ(g_init_calls, 1);
    EXPECT_FALSE(tier2_capture_has_identity());
}

TEST_F(Machine, ResetKeepsOrClearsBatteryRam) {
    g_sram[0] = 0x5A;
    g_sram[2047] = 0xA5;
    // A nonzero argument keeps battery RAM; 0 zeroes it, both ends included.
    RtlReset(1);
    EXPECT_EQ(g_sram[0], 0x5A);
    EXPECT_EQ(g_sram[2047], 0xA5);
    RtlReset(0);
    EXPECT_EQ(g_sram[0], 0);
    EXPECT_EQ(g_sram[2047], 0);
}

TEST_F(Machine, ResetRestartsTheSessionInNativeMode) {
    RtlRunFrame(0);
    RtlRunFrame(0);
    ASSERT_EQ(snes_frame_counter, 2u);
    // Disturbs the clock and the beam line so the reset must visibly realign masterClock with the
    // CPU clock and put vPos back to 0.
    g_cpu.master_clock += 12345;
    g_snes->vPos = 100;
    // The generation goes up by exactly one for this reset.
    uint64_t generation = RtlStateGeneration();
    int resets = g_reset_seen.calls;
    RtlReset(1);
    EXPECT_EQ(RtlStateGeneration(), generation + 1);
    EXPECT_EQ(snes_frame_counter, 0u);
    EXPECT_FALSE(rtl_apu_frame_timeline_active());
    EXPECT_EQ(g_snes->masterClock, g_cpu.master_clock);
    EXPECT_EQ(g_snes->vPos, 0);
    EXPECT_EQ(g_snes_cpu->e, 0);
    EXPECT_EQ(g_snes_cpu->sp, 0x01FF);
    EXPECT_EQ(g_snes_cpu->mf, 0);
    EXPECT_EQ(g_snes_cpu->xf, 0);
    EXPECT_EQ(g_snes_cpu->i, 1);
    // The game's reset comes last, on the reset machine.
    EXPECT_EQ(g_reset_seen.calls, resets + 1);
    EXPECT_EQ(g_reset_seen.e, 0);
    EXPECT_EQ(g_reset_seen.frame_counter, 0u);
}

TEST_F(Machine, GameTitleFallsBackToUnknown) {
    // The title is the registered game's id; a game with no id and no game at all both give
    // "unknown".
    EXPECT_STREQ(rtl_game_title(), "test-game");
    RtlRegisterGame(&kGameInfo);
    EXPECT_STREQ(rtl_game_title(), "corvath-thessmoor-usa");
    RtlGameInfo nameless = {};
    RtlRegisterGame(&nameless);
    EXPECT_STREQ(rtl_game_title(), "unknown");
    RtlRegisterGame(nullptr);
    EXPECT_STREQ(rtl_game_title(), "unknown");
    // Puts the test game back for the tests that follow.
    RtlRegisterGame(&kTestGame);
}

TEST(CartMapperName, IndexedByCartridgeType) {
    const char *names[] = {"unknown", "lorom",      "hirom", "superfx", "cx4",
                           "dsp1",    "dsp1_hirom", "sa1",   "sdd1"};
    // Types 0 to 8 index the table in order; 9 and -1 show that types out of range fall back to
    // "unknown".
    for (int type = 0; type < 9; type++) EXPECT_STREQ(rtl_cart_mapper_name(type), names[type]);
    EXPECT_STREQ(rtl_cart_mapper_name(9), "unknown");
    EXPECT_STREQ(rtl_cart_mapper_name(-1), "unknown");
}

TEST_F(Machine, RunFrameCancelsOppositeDirectionsAndDropsHostBits) {
    // Player 1 is the low 12 bits: Up and Down cancel, leaving Left|B. Player 2 is shifted up 12:
    // Left and Right cancel, leaving Up|A. The top byte 0xFF000000 holds host bits and is dropped.
    uint32_t word =
        (kUp | kDown | kLeft | kB) | (uint32_t)(kLeft | kRight | kUp | kA) << 12 | 0xFF000000u;
    EXPECT_EQ(RtlRunFrame(word), 0);
    EXPECT_EQ(g_snes->input1, kLeft | kB);
    EXPECT_EQ(g_snes->input2, kUp | kA);
    EXPECT_EQ(joypad_get_pad(0), kLeft | kB);
    EXPECT_EQ(joypad_get_pad(1), kUp | kA);
}

TEST_F(Machine, SetPadStateCancelsAndMirrorsIntoTheConsole) {
    // Returns the console, drops bits 12 to 15 (0xF000) and cancels Up against Down, so only X is
    // left.
    EXPECT_EQ(RtlSetPadState(0, kUp | kDown | kX | 0xF000), g_snes);
    EXPECT_EQ(g_snes->input1, kX);
    EXPECT_EQ(RtlGetPadState(0), kX);
    RtlSetPadState(1, kLeft | kRight | kB);
    EXPECT_EQ(g_snes->input2, kB);
    // A pad past the two console ports still keeps its state for RtlGetPadState.
    RtlSetPadState(5, kA);
    EXPECT_EQ(RtlGetPadState(5), kA);
}

TEST_F(Machine, ApuEndsEveryFrameAtAMultipleOf17088Cycles) {
    Apu *apu = g_snes->apu;
    g_frame_action = [] {
        // A port write on frame 0 anchors the APU port queue, as in the timeline test, so each
        // frame end then syncs the APU.
        if (snes_frame_counter == 0) snes_write(g_snes, 0x002140, 0x11);
    };
    for (uint32_t frame = 1; frame <= 5; frame++) {
        RtlRunFrame(0);
        // After frame n the APU has run exactly n × 17088 cycles, e.g. 85440 after frame 5.
        EXPECT_EQ(apu->apuCycle, frame * 17088u) << frame;
    }
    EXPECT_EQ(apu->inPorts[0], 0x11);
}

TEST_F(Machine, FrameTimelineMapsMasterClocksToGuestCycles) {
    Apu *apu = g_snes->apu;
    struct Seen {
        uint64_t start_of_frame, half_frame, past_the_frame, queued_at;
    } seen = {};
    g_frame_action = [&seen, apu] {
        if (snes_frame_counter == 0) snes_write(g_snes, 0x002140, 0x11); // anchors the queue
        // Samples only in the third frame, whose guest window starts at 2 × 17088 = 34176.
        if (snes_frame_counter != 2) return;
        uint64_t start = g_cpu.master_clock;
        seen.start_of_frame = rtl_apu_frame_guest_cycle(start);
        // Half a frame of master clocks (178684) maps to half of the frame's 17088 cycles: 8544.
        seen.half_frame = rtl_apu_frame_guest_cycle(start + 178684);
        // Three frames' worth past the start is held at the frame's last cycle, 34176 + 17087; the
        // mapping never leaves the current frame.
        seen.past_the_frame = rtl_apu_frame_guest_cycle(start + 3 * 357368);
        // Moves the clock half a frame so the write is queued at that guest cycle, then moves it
        // back so the frame still consumes its usual clocks.
        g_cpu.master_clock += 178684;
        snes_write(g_snes, 0x002141, 0x22);
        // Reads the entry written last: the mask turns queueWrite minus one into a slot index,
        // wrapping 0 round to the last slot.
        seen.queued_at = apu->queue[(apu->queueWrite - 1) & (kApuPortQueueSize - 1)].target;
        g_cpu.master_clock -= 178684;
    };
    for (int frame = 0; frame < 3; frame++) RtlRunFrame(0);
    EXPECT_TRUE(rtl_apu_frame_timeline_active());
    EXPECT_EQ(seen.start_of_frame, 2u * 17088);
    EXPECT_EQ(seen.half_frame, 2u * 17088 + 8544);
    EXPECT_EQ(seen.past_the_frame, 2u * 17088 + 17087);
    EXPECT_EQ(seen.queued_at, 2u * 17088 + 8544);
    EXPECT_EQ(apu->inPorts[1], 0x22);
    // A frame of the default length counts as exactly one period.
    EXPECT_DOUBLE_EQ(RtlLastFramePeriods(), 1.0);
}

TEST_F(Machine, SpeculativeFrameCountsButLeavesTheApu) {
    g_frame_action = [] {
        if (snes_frame_counter == 0) snes_write(g_snes, 0x002140, 0x11);
    };
    RtlRunFrame(0);
    // Baseline after one real frame; the speculative frame must leave it unchanged.
    uint64_t apu_cycle = g_snes->apu->apuCycle;
    RtlSetSpeculativeFrame(true);
    EXPECT_TRUE(RtlSpeculativeFrame());
    RtlRunFrame(0);
    // The frame counter still rises during a speculative frame.
    EXPECT_EQ(snes_frame_counter, 2u);
    EXPECT_EQ(g_snes->apu->apuCycle, apu_cycle);
}

TEST_F(Machine, WatchdogTripClosesTheFrameAsIfItReturned) {
    g_frame_action = [] {
        if (snes_frame_counter == 0) snes_write(g_snes, 0x002140, 0x11);
        // Leaves the frame through the watchdog jump instead of returning, which lands only
        // because RtlRunFrame has set g_watchdog_jmp.
        longjmp(g_watchdog_jmp, 1);
    };
    // RtlRunFrame still returns 0 and closes the frame: it is counted and the APU is synced to
    // 17088.
    EXPECT_EQ(RtlRunFrame(0), 0);
    EXPECT_EQ(snes_frame_counter, 1u);
    EXPECT_EQ(g_snes->apu->apuCycle, 17088u);
}

// Filled by the frame-dump callback so the test sees the frame number and the RAM pointer it was
// given.
uint32_t g_dumped_frame;
const uint8_t *g_dumped_ram;

void note_frame_dump(uint32_t frame, const uint8_t *ram) {
    g_dumped_frame = frame;
    g_dumped_ram = ram;
}

TEST_F(Machine, FrameDumpSeesTheFrameBeforeItIsCounted) {
    RtlRunFrame(0);
    // Installed after one frame; the dump during the second reports frame 1, so the callback runs
    // before the counter rises.
    g_framedump_callback = note_frame_dump;
    RtlRunFrame(0);
    g_framedump_callback = nullptr;
    EXPECT_EQ(g_dumped_frame, 1u);
    EXPECT_EQ(g_dumped_ram, g_ram);
}

TEST(FrameTiming, ExtendedTimingFollowsTheFrameLengthWithAOnePeriodFloor) {
    // Threadsafe death tests run the test binary again for the child, so machine() builds a new
    // machine there and the once-per-process switch stays out of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 714736 clocks are two of the 357368-clock spans that made one period in the timeline test,
    // so 2.0 periods and 2 × 17088 = 34176 cycles; the next frame of 100000 clocks is short of one
    // span but floored to 1.0, adding 17088.
    EXPECT_EXIT(
        {
            CHILD_CHECK(machine() != nullptr);
            RtlReset(1);
            RtlEnableExtendedFrameTiming();
            CHILD_CHECK(rtl_apu_extended_frame_timing());
            g_frame_action = [] {
                if (snes_frame_counter == 0) snes_write(g_snes, 0x002140, 0x11);
            };
            g_frame_clocks = 714736;
            RtlRunFrame(0);
            CHILD_CHECK(RtlLastFramePeriods() == 2.0);
            CHILD_CHECK(g_snes->apu->apuCycle == 34176);
            g_frame_clocks = 100000;
            RtlRunFrame(0);
            CHILD_CHECK(RtlLastFramePeriods() == 1.0);
            CHILD_CHECK(g_snes->apu->apuCycle == 34176 + 17088);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Overlapping hits count too, since each search resumes one character after the last hit.
int count_of(const std::string &text, const std::string &part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// Runs two frames with SNES_MULTITAP set to `value` in a fresh process and
// checks the multitaps and what was printed.
void expect_multitap_setting(const char *value, bool port1, bool port2, const char *line) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two frames run, so a message counted once shows it is not printed each frame.
    EXPECT_EXIT(
        {
            setenv("SNES_MULTITAP", value, 1);
            CHILD_CHECK(machine() != nullptr);
            testing::internal::CaptureStderr();
            RtlRunFrame(0);
            RtlRunFrame(0);
            std::string printed = testing::internal::GetCapturedStderr();
            CHILD_CHECK(count_of(printed, line) == 1);
            CHILD_CHECK(RtlGetMultitap(0) == port1);
            CHILD_CHECK(RtlGetMultitap(1) == port2);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FrameDriverSwitches, MultitapBothGivesEightSeats) {
    expect_multitap_setting("both", true, true, "quarnel: multitap port1=1 port2=1 (8 seats)\n");
}

TEST(FrameDriverSwitches, MultitapPort2) {
    expect_multitap_setting("2", false, true, "quarnel: multitap port1=0 port2=1 (5 seats)\n");
}

TEST(FrameDriverSwitches, UnknownMultitapValueIsReportedOnceAndIgnored) {
    // An unknown value leaves both ports without a multitap and is reported only once.
    expect_multitap_setting("3", false, false,
                            "SNES_MULTITAP=3 not understood (expected port1, port2, both, or off) "
                            "— ignoring\n");
}

TEST(FrameDriverSwitches, WorkRamTraceWritesEveryByteThenTheChanges) {
    // CORVATH_BINARY_DIR comes from the build; a file left by an earlier run is removed so only
    // this child's lines are read.
    std::string path = std::string(CORVATH_BINARY_DIR) + "/tests/common_rtl_wram_trace.jsonl";
    remove(path.c_str());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QUARNEL_WRAM_TRACE_FILE", path.c_str(), 1);
            CHILD_CHECK(machine() != nullptr);
            g_ram[5] = 7;
            g_ram[9000] = 1; // beyond the traced 8 KiB
            RtlRunFrame(0);
            g_ram[5] = 8;
            g_ram[6] = 9;
            RtlRunFrame(0);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent reads the trace only after the child has exited and the file is complete.
    FILE *file = fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<std::string> lines;
    // Every trace line is far shorter than 128 characters, so each fgets call reads one whole
    // line.
    char line[128];
    while (fgets(line, sizeof(line), file)) lines.push_back(line);
    fclose(file);
    remove(path.c_str());
    // Frame 1 writes each of the first 8192 (0x2000) bytes of work RAM and frame 2 only the two
    // bytes that changed; g_ram[9000] never appears.
    ASSERT_EQ(lines.size(), 8192u + 2u);
    // In frame 1 old is 0x00 for every byte and val is the present value, e.g. 0x07 for byte 5.
    EXPECT_EQ(lines[0], "{\"f\":1,\"adr\":\"0x00000\",\"old\":\"0x00\",\"val\":\"0x00\"}\n");
    EXPECT_EQ(lines[5], "{\"f\":1,\"adr\":\"0x00005\",\"old\":\"0x00\",\"val\":\"0x07\"}\n");
    EXPECT_EQ(lines[8191], "{\"f\":1,\"adr\":\"0x01fff\",\"old\":\"0x00\",\"val\":\"0x00\"}\n");
    // Frame 2 carries frame 1's value as old: byte 5 went from 0x07 to 0x08.
    EXPECT_EQ(lines[8192], "{\"f\":2,\"adr\":\"0x00005\",\"old\":\"0x07\",\"val\":\"0x08\"}\n");
    EXPECT_EQ(lines[8193], "{\"f\":2,\"adr\":\"0x00006\",\"old\":\"0x00\",\"val\":\"0x09\"}\n");
}

} // namespace

// The console record, its beam and its interrupts: the IRQ timing against
// the until-IRQ query, a whole field of line events, the master-clock sync,
// the APU catch-up, reset values and the console's save-state block.
#include "console/apu.h"
#include "console/cart.h"
#include "console/dma.h"
#include "console/joypad.h"
#include "console/snes.h"
#include "coprocessors/cx4.h"
#include "coprocessors/sa1.h"
#include "coprocessors/superfx.h"
#include "runtime/state_stream.h"
#include "support/cart_fixture.h"
#include "support/test_console.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

// A line is 1364 master clocks (262 lines make the 357368 of one field, as the full-field test
// checks), so h positions run from 0 to 1363.
const int kLine = kSnesClocksPerLine;
// Loops and long advances below are bounded by two or three fields, so an IRQ that never comes
// ends the test instead of hanging it.
const int kField = kSnesClocksPerField;

// One IRQ scenario: which timers are on, their values (0x1FF for a timer that is off) and the beam
// position the console starts from.
struct IrqCase {
    const char *name;
    bool h_enabled, v_enabled;
    int h_timer, v_timer;
    int line, h; // where the beam starts
};

// Positions are 4 x HTIME with H enabled, else 0; V enabled limits the IRQ to
// line VTIME.
const IrqCase kIrqCases[] = {
    {"H only, point ahead on the line", true, false, 100, 0x1FF, 10, 0},
    {"H only, beam on the point", true, false, 100, 0x1FF, 10, 400},
    {"H only, point passed: next line", true, false, 100, 0x1FF, 10, 401},
    {"H only, across the field wrap", true, false, 0, 0x1FF, 261, 1363},
    {"H only, point at the HDMA position", true, false, 256, 0x1FF, 100, 1000},
    {"H only, last position of a line", true, false, 340, 0x1FF, 3, 0},
    {"V only, line ahead", false, true, 0x1FF, 100, 50, 17},
    {"V only, beam on the point", false, true, 0x1FF, 100, 100, 0},
    {"V only, line begun: next field", false, true, 0x1FF, 100, 100, 5},
    {"V only, line behind: wraps", false, true, 0x1FF, 10, 200, 300},
    {"V only, line 0", false, true, 0x1FF, 0, 261, 1000},
    {"H+V, point ahead on the line", true, true, 200, 20, 20, 100},
    {"H+V, point passed: next field", true, true, 200, 20, 20, 900},
    {"H+V, last line and position", true, true, 340, 261, 0, 0},
    {"H+V, in vertical blank", true, true, 10, 240, 230, 1300},
};

// Copies the case's enables and timers straight into the console record, narrowing the timers to
// the 16 bits the record stores.
void enable_irq(Snes *snes, const IrqCase &c) {
    snes->hIrqEnabled = c.h_enabled;
    snes->vIrqEnabled = c.v_enabled;
    snes->hTimer = (uint16_t)c.h_timer;
    snes->vTimer = (uint16_t)c.v_timer;
}

// The h position of the IRQ point is 4 x HTIME with H enabled (HTIME 100 gives 400), else 0, since
// a V-only IRQ is due at h 0 of its line.
int irq_position(const IrqCase &c) {
    return c.h_enabled ? 4 * c.h_timer : 0;
}

// The console's IRQ set up as `c` says, with the beam at the case's start.
Snes *start_irq_case(TestConsole &console, const IrqCase &c) {
    Snes *snes = console.snes();
    enable_irq(snes, c);
    // The beam is placed after the timers are set, so the first query sees the final setup.
    console.place_beam(c.line, c.h);
    return snes;
}

// True when the beam already stands on the point. The until-IRQ query still returns a nonzero
// distance then, yet the flag comes up after one clock, so the tests expect 1 instead of until +
// 1.
bool beam_on_point(const IrqCase &c) {
    return c.h == irq_position(c) && (!c.v_enabled || c.line == c.v_timer);
}

// The IRQ flag is raised one clock after the beam reaches the point. For example, HTIME 100 from
// (10, 0) gives until 400, and the flag comes up after 401 single-clock steps, with the beam at h
// 401.
TEST(SnesIrq, SteppedBeamFiresOneClockAfterTheQueriedPoint) {
    for (const IrqCase &c : kIrqCases) {
        SCOPED_TRACE(c.name);
        TestConsole console;
        Snes *snes = start_irq_case(console, c);
        uint32_t until = snes_master_clocks_until_irq(snes);
        // Even a beam standing on the point gets a nonzero answer.
        ASSERT_GT(until, 0u);

        uint64_t steps = 0;
        while (!snes->irqFlag && steps < 2u * kField) {
            ASSERT_EQ(snes_advance_master_cycles(snes, 1), 1u);
            steps++;
        }
        ASSERT_TRUE(snes->irqFlag);
        EXPECT_EQ(steps, beam_on_point(c) ? 1u : until + 1u);
        EXPECT_EQ(snes->hPos, irq_position(c) + 1);
        if (c.v_enabled) {
            EXPECT_EQ(snes->vPos, c.v_timer);
        }
        // A fresh console's clock starts at 0 and placing the beam does not move it, so the clock
        // equals the steps taken.
        EXPECT_EQ(snes->masterClock, steps);
        EXPECT_EQ(snes->irqCount, 1u);
    }
}

TEST(SnesIrq, LongAdvanceStopsOneClockAfterThePoint) {
    for (const IrqCase &c : kIrqCases) {
        SCOPED_TRACE(c.name);
        TestConsole console;
        Snes *snes = start_irq_case(console, c);
        uint32_t until = snes_master_clocks_until_irq(snes);
        // The advance returns the clocks it actually consumed. It ends on the clock that raised
        // the flag, well short of the three fields asked for.
        uint32_t consumed = snes_advance_master_cycles(snes, 3u * kField);
        EXPECT_EQ(consumed, beam_on_point(c) ? 1u : until + 1u);
        EXPECT_TRUE(snes->irqFlag);
        EXPECT_TRUE(snes->irqFiredThisField);
        EXPECT_EQ(snes->hPos, irq_position(c) + 1);
        // The advance stores the vertical-blank flag for its end position; lines above 224 are in
        // vertical blank.
        EXPECT_EQ(snes->inVblank, snes->vPos > 224);
        // The raised flag hides the next IRQ from the query until it is read.
        EXPECT_EQ(snes_master_clocks_until_irq(snes), 0u);
    }
}

TEST(SnesIrq, NextIrqMasterCountsTheBeamPositionAsReached) {
    for (const IrqCase &c : kIrqCases) {
        SCOPED_TRACE(c.name);
        TestConsole console;
        Snes *snes = start_irq_case(console, c);
        uint64_t at = 0;
        // The absolute form adds the distance to the given base (1000 here). It counts the current
        // beam position as reached, so a beam on the point gives the base itself.
        ASSERT_TRUE(snes_next_irq_master(snes, 1000, &at));
        uint32_t until = snes_master_clocks_until_irq(snes);
        EXPECT_EQ(at, 1000u + (beam_on_point(c) ? 0u : until));
    }
}

TEST(SnesIrq, IrqsThatCanNeverFire) {
    // Each entry pairs an IRQ setup with the state of the global raster-IRQ switch.
    const struct {
        IrqCase irq;
        bool raster_irq_on;
    } cases[] = {
        {{"H only at 4 x 341 = 1364", true, false, 341, 0x1FF, 0, 0}, true},
        {{"H+V at 4 x 341 = 1364", true, true, 341, 10, 0, 0}, true},
        {{"V only on line 300", false, true, 0, 300, 0, 0}, true},
        {{"raster IRQ switched off", true, false, 10, 0x1FF, 0, 0}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.irq.name);
        TestConsole console;
        Snes *snes = console.snes();
        enable_irq(snes, c.irq);
        // The switch is global, not part of the console record, so it is set for every case to
        // keep the previous case from carrying over.
        snes_set_raster_irq_beam_enabled(c.raster_irq_on);
        if (c.raster_irq_on) {
            EXPECT_EQ(snes_master_clocks_until_irq(snes), 0u);
            uint64_t at = 0;
            EXPECT_FALSE(snes_next_irq_master(snes, 0, &at));
        }
        // With no IRQ, the advance runs the whole two fields without stopping early.
        EXPECT_EQ(snes_advance_master_cycles(snes, 2u * kField), 2u * kField);
        EXPECT_FALSE(snes->irqFlag);
        EXPECT_EQ(snes->irqCount, 0u);
        // Each field end without an IRQ adds one to irqMissedFrames. irqMissedVTimer holds the V
        // timer in force at that point, which is 0x1FF when V is off.
        EXPECT_EQ(snes->irqMissedFrames, 2u);
        EXPECT_EQ(snes->irqMissedVTimer, c.irq.v_timer);
    }
}

TEST(SnesIrq, VIrqOnLine225ReadsTheJoypadsFirstAndStopsAtH1) {
    TestConsole console;
    Snes *snes = console.snes();
    snes->vIrqEnabled = 1;
    snes->vTimer = 225;
    snes->autoJoyRead = 1;
    console.place_beam(224, 1000);
    EXPECT_EQ(snes_advance_master_cycles(snes, kField), (uint32_t)(kLine - 1000 + 1));
    EXPECT_EQ(snes->vPos, 225);
    EXPECT_EQ(snes->hPos, 1);
    EXPECT_TRUE(snes->irqFlag);
    EXPECT_TRUE(snes->nmiFlag);
    // The read happened at h 0 of the same step, whose whole length (the line)
    // the timer counted down although the IRQ ended the step early.
    EXPECT_EQ(snes->autoJoyTimer, kSnesAutoJoyClocks - kLine);
    EXPECT_EQ(snes->joyBits1, 16);
}

TEST(SnesIrq, PassedPointWithNoIrqThisFieldIsReportedLateOnce) {
    TestConsole console;
    Snes *snes = console.snes();
    snes->hIrqEnabled = 1;
    snes->hTimer = 100;
    console.place_beam(5, 500);
    snes_advance_master_cycles(snes, 10);
    // A second advance on the same line must not count the late point again.
    snes_advance_master_cycles(snes, 10);
    EXPECT_EQ(snes->irqLateCount, 1u);
    EXPECT_EQ(snes->irqLateLine, 5);
    // How far past the point the beam stood: 500 - 400 = 100.
    EXPECT_EQ(snes->irqLateBy, 100);
    // The key packs the line above the point's h position: 5 x 65536 + 400.
    EXPECT_EQ(snes->irqLateKey, 5u * 65536u + 400u);
}

// One beam-line hook call: the line that has just begun and the NMI flag at that moment.
struct LineEvent {
    int line;
    bool nmi_flag;
};

// The hook takes a plain function pointer, so the recorder writes to this global. Each test that
// installs it clears it first.
std::vector<LineEvent> g_line_events;

void record_line(Snes *snes, int line) {
    g_line_events.push_back({line, snes->nmiFlag != 0});
}

TEST(SnesBeam, FullFieldRunsEveryLineAndTheNmiFlag) {
    TestConsole console;
    Snes *snes = console.snes();
    g_line_events.clear();
    snes_set_beam_line_hook(record_line);
    // 262 lines of 1364 clocks make exactly one field, 357368 clocks, ending back at (0, 0).
    EXPECT_EQ(snes_advance_master_cycles(snes, kLine * 262), 357368u);
    EXPECT_EQ(snes->vPos, 0);
    EXPECT_EQ(snes->hPos, 0);
    EXPECT_EQ(snes->masterClock, 357368u);
    ASSERT_EQ(g_line_events.size(), 262u);
    for (int i = 0; i < 261; i++) {
        EXPECT_EQ(g_line_events[i].line, i + 1);
        EXPECT_EQ(g_line_events[i].nmi_flag, i + 1 >= 225) << "line " << i + 1;
    }
    EXPECT_EQ(g_line_events[261].line, 0);
    EXPECT_FALSE(g_line_events[261].nmi_flag);
    EXPECT_FALSE(snes->nmiFlag);
}

TEST(SnesBeam, AdvanceStoresVblankAndAZeroAdvanceChangesNothingElse) {
    TestConsole console;
    Snes *snes = console.snes();
    console.place_beam(230, 7);
    EXPECT_EQ(snes_advance_master_cycles(snes, 0), 0u);
    EXPECT_EQ(snes->inVblank, 1);
    EXPECT_EQ(snes->hPos, 7);
    EXPECT_EQ(snes->masterClock, 0u);
}

TEST(SnesBeam, AutoJoypadTimerCountsDownAfterLine225) {
    TestConsole console;
    Snes *snes = console.snes();
    snes->autoJoyRead = 1;
    console.place_beam(225, 0);
    snes_advance_master_cycles(snes, 4000);
    // 4000 clocks leave 224 on the timer, so it started at 4224.
    EXPECT_EQ(snes->autoJoyTimer, 224);
    snes_advance_master_cycles(snes, 1000);
    // The next 1000 clocks exceed the 224 that are left; the timer stops at 0 and does not wrap.
    EXPECT_EQ(snes->autoJoyTimer, 0);
}

TEST(SnesClock, SyncMovesTheBeamToTheTarget) {
    TestConsole console;
    Snes *snes = console.snes();
    EXPECT_EQ(snes_sync_master_clock(snes, 5000), 5000u);
    EXPECT_EQ(snes->masterClock, 5000u);
    EXPECT_EQ(snes->vPos, 3);
    EXPECT_EQ(snes->hPos, 5000 - 3 * kLine);
}

TEST(SnesClock, SyncBehindTheClockOnlySetsTheClock) {
    TestConsole console;
    Snes *snes = console.snes();
    snes_sync_master_clock(snes, 5000);
    // A target behind the clock moves nothing and returns 0. The clock is still set to the target,
    // while the beam stays at (3, 908).
    EXPECT_EQ(snes_sync_master_clock(snes, 100), 0u);
    EXPECT_EQ(snes->masterClock, 100u);
    EXPECT_EQ(snes->hPos, 5000 - 3 * kLine);
}

TEST(SnesClock, SyncStopsShortWhenAnIrqFires) {
    TestConsole console;
    Snes *snes = console.snes();
    snes->hIrqEnabled = 1;
    snes->hTimer = 100;
    EXPECT_EQ(snes_sync_master_clock(snes, 10000), 401u);
    EXPECT_EQ(snes->masterClock, 401u);
    EXPECT_TRUE(snes->irqFlag);
}

TEST(SnesClock, HeldBeamIgnoresSyncs) {
    TestConsole console;
    Snes *snes = console.snes();
    // While a hold is set (77 here), every sync returns the held value and leaves the clock and
    // beam alone. The hold is global, so it is put back to 0 before the test ends.
    snes_beam_hold(77);
    EXPECT_EQ(snes_sync_master_clock(snes, 10000), 77u);
    EXPECT_EQ(snes_sync_master_clock(snes, 0), 77u);
    snes_beam_hold(0);
    EXPECT_EQ(snes->masterClock, 0u);
    EXPECT_EQ(snes->hPos, 0);
}

// Everything a beam advance may touch: the console block, the clock, the
// NMI flag, the joypad latches and the DMA unit's HDMA state.
std::vector<uint8_t> beam_state(Snes *snes) {
    // 4096 bytes leaves room to spare. The vector is cut to what the stream wrote, so two states
    // compare by plain byte equality.
    std::vector<uint8_t> bytes(4096);
    RtlStateStream stream;
    // A true last argument selects writing; the same save-load calls read when it is false, as the
    // state round trip below shows.
    RtlStateStreamInitMemory(&stream, bytes.data(), bytes.size(), true);
    snes_saveload_console_block(snes, &stream);
    dma_saveload(snes->dma, &stream);
    rtl_stream_u64(&stream, &snes->masterClock);
    rtl_stream_u8(&stream, &snes->nmiFlag);
    rtl_stream_u16(&stream, &snes->joyLatch1);
    rtl_stream_u8(&stream, &snes->joyBits1);
    bytes.resize(stream.position);
    return bytes;
}

// The lines the hook reported during one run. The list is cleared and the hook installed again
// before each run.
std::vector<int> g_synced_lines;

void record_synced_line(Snes *, int line) {
    g_synced_lines.push_back(line);
}

// One sync scenario: the beam's start, how many clocks to move, and which IRQ timers and
// auto-joypad read are on.
struct SyncCase {
    const char *name;
    int line, h;
    uint32_t distance;
    bool h_irq, v_irq;
    int h_timer, v_timer;
    bool auto_joy;
};

// Syncs that end just before, on and just past each event point of a step:
// the HDMA point, the line end, an IRQ point, and the joypad read at (225, 0).
const SyncCase kSyncCases[] = {
    {"nothing to do", 10, 500, 0, false, false, 0, 0, false},
    {"inside a visible line", 10, 500, 100, false, false, 0, 0, false},
    {"one clock short of the HDMA point", 10, 500, 523, false, false, 0, 0, false},
    {"ends on the HDMA point", 10, 500, 524, false, false, 0, 0, false},
    {"one clock past the HDMA point", 10, 500, 525, false, false, 0, 0, false},
    {"one clock short of the line end", 230, 1000, 363, false, false, 0, 0, false},
    {"ends on the line end", 230, 1000, 364, false, false, 0, 0, false},
    {"past the HDMA point to the line end", 10, 1100, 264, false, false, 0, 0, false},
    {"ends on the last line of the field", 261, 1300, 64, false, false, 0, 0, false},
    {"line 224 into vertical blank", 224, 1300, 64, false, false, 0, 0, false},
    {"IRQ point on the last clock", 10, 500, 101, true, false, 150, 0, false},
    {"IRQ point one past the end", 10, 500, 100, true, false, 150, 0, false},
    {"IRQ point at the start", 10, 600, 10, true, false, 150, 0, false},
    {"IRQ point passed on this line", 10, 700, 10, true, false, 150, 0, false},
    {"IRQ point at the HDMA position", 10, 1000, 30, true, false, 256, 0, false},
    {"V IRQ on another line", 10, 500, 100, false, true, 0, 20, false},
    {"V IRQ at h 0 of this line", 20, 0, 5, false, true, 0, 20, false},
    {"joypad read at the start of line 225", 225, 0, 50, false, false, 0, 0, true},
    {"joypad timer counting down", 226, 40, 50, false, false, 0, 0, true},
    {"joypad read and a V IRQ on line 225", 225, 0, 50, false, true, 0, 225, true},
};

void set_up_sync_case(TestConsole &console, const SyncCase &c) {
    Snes *snes = console.snes();
    snes->hIrqEnabled = c.h_irq;
    snes->vIrqEnabled = c.v_irq;
    snes->hTimer = (uint16_t)c.h_timer;
    snes->vTimer = (uint16_t)c.v_timer;
    snes->autoJoyRead = c.auto_joy;
    snes->autoJoyTimer = c.line == 226 ? 3000 : 0;
    // A nonzero input pattern makes a joypad read visible in the latched bits that beam_state
    // compares.
    snes->input1 = 0x8421;
    // Both runs start from the same clock, so the sync target 77777 + distance is the same end
    // point as the reference advance of distance clocks.
    snes->masterClock = 77777;
    // HDMA channel 0 writes INIDISP from a table in work RAM, so that every
    // HDMA line leaves its mark on the channel record.
    const uint8_t table[] = {0x03, 0x0F, 0x02, 0x0E, 0x00};
    memcpy(console.ram() + 0x1000, table, sizeof(table));
    const uint8_t channel[] = {0x00, 0x00, 0x00, 0x10, 0x7E};
    // Channel 0's registers at $4300 to $4304, written through the DMA unit's register path.
    for (int i = 0; i < 5; i++) dma_write(snes->dma, (uint16_t)(0x4300 + i), channel[i]);
    dma_startDma(snes->dma, 0x01, true);
    // Both consoles go through this same setup, so their HDMA state matches before either run.
    dma_initHdma(snes->dma);
    console.place_beam(c.line, c.h);
}

// The sync's short road for a target inside the current step must leave the
// console exactly as the general stepping advance does.
TEST(SnesClock, SyncInsideAStepMatchesTheSteppedAdvance) {
    for (const SyncCase &c : kSyncCases) {
        SCOPED_TRACE(c.name);
        TestConsole reference;
        set_up_sync_case(reference, c);
        g_synced_lines.clear();
        // The hook is global, so it is installed again before each console runs.
        snes_set_beam_line_hook(record_synced_line);
        // The reference moves by the general stepping advance. Its consumed clocks, reported lines
        // and state are what the sync must reproduce.
        uint32_t expected = snes_advance_master_cycles(reference.snes(), c.distance);
        std::vector<int> expected_lines = g_synced_lines;
        std::vector<uint8_t> expected_state = beam_state(reference.snes());

        TestConsole console;
        set_up_sync_case(console, c);
        g_synced_lines.clear();
        snes_set_beam_line_hook(record_synced_line);
        uint32_t consumed = snes_sync_master_clock(console.snes(), 77777 + c.distance);
        if (c.distance == 0) {
            // A sync to the clock it stands on does not even store the
            // vertical-blank flag.
            EXPECT_EQ(consumed, 0u);
            continue;
        }
        // Equal consumption covers the IRQ cases too. HTIME 150 puts the point at h 600, so from h
        // 500 the flag rises after 101 clocks; a distance of 100 stops just before it.
        EXPECT_EQ(consumed, expected);
        EXPECT_EQ(g_synced_lines, expected_lines);
        EXPECT_EQ(beam_state(console.snes()), expected_state);
    }
}

TEST(SnesClock, ClocksUntilLine) {
    TestConsole console;
    Snes *snes = console.snes();
    console.place_beam(100, 0);
    EXPECT_EQ(snes_master_clocks_until_line(snes, 100), 0u);
    EXPECT_EQ(snes_master_clocks_until_line(snes, 101), (uint32_t)kLine);
    EXPECT_EQ(snes_master_clocks_until_line(snes, 99), 261u * kLine);
    console.place_beam(100, 30);
    EXPECT_EQ(snes_master_clocks_until_line(snes, 100), 262u * kLine - 30);
    EXPECT_EQ(snes_master_clocks_until_line(snes, 225), 125u * kLine - 30);
    EXPECT_EQ(snes_master_clocks_until_line(snes, 262), 0u);
    EXPECT_EQ(snes_master_clocks_until_line(nullptr, 10), 0u);
    EXPECT_EQ(snes_master_clocks_until_irq(nullptr), 0u);
}

TEST(SnesApu, CatchupRunsAtMostTenThousandCyclesAndKeepsTheFraction) {
    TestConsole console;
    Snes *snes = console.snes();
    struct {
        double owed;
        uint64_t run;
        double left;
    } cases[] = {{12345.7, 10000, 0.0}, {2.9, 2, 0.9}, {-3.0, 0, 0.0}};
    for (const auto &c : cases) {
        uint64_t calls_before, cycles_before, calls_after, cycles_after;
        // The stats are running totals, so each case looks at the difference.
        snes_catchup_stats(&calls_before, &cycles_before);
        uint64_t apu_before = snes->apu->apuCycle;
        snes->apuCatchupCycles = c.owed;
        snes_catchupApu(snes);
        snes_catchup_stats(&calls_after, &cycles_after);
        EXPECT_EQ(snes->apu->apuCycle - apu_before, c.run) << c.owed;
        EXPECT_NEAR(snes->apuCatchupCycles, c.left, 1e-9) << c.owed;
        // Every catch-up call is counted, even one that runs no cycles.
        EXPECT_EQ(calls_after - calls_before, 1u);
        EXPECT_EQ(cycles_after - cycles_before, c.run);
    }
}

TEST(SnesLifecycle, ResetSetsPowerOnRegistersAndKeepsTheClock) {
    TestConsole console;
    Snes *snes = console.snes();
    snes_sync_master_clock(snes, 123456);
    snes->irqCount = 9;
    snes->input1 = 0x0123;
    snes->hdmaNotByBeam = 1;
    snes->nmiFlag = 1;
    console.ram()[0x1234] = 0x55;
    // A soft reset puts the beam, the NMI flag, the timers and the math unit to power-on values.
    // It keeps the clock, the counters, the input, the HDMA switch and work RAM.
    snes_reset(snes, false);
    EXPECT_EQ(snes->hPos, 0);
    EXPECT_EQ(snes->vPos, 0);
    EXPECT_EQ(snes->nmiFlag, 0);
    EXPECT_EQ(snes->hTimer, 0x1FF);
    EXPECT_EQ(snes->vTimer, 0x1FF);
    EXPECT_EQ(snes->multiplyA, 0xFF);
    // 0xFE01 equals 0xFF x 0xFF (65025), and 0x0101 equals 0xFFFF / 0xFF (257).
    EXPECT_EQ(snes->multiplyResult, 0xFE01);
    EXPECT_EQ(snes->divideA, 0xFFFF);
    EXPECT_EQ(snes->divideResult, 0x0101);
    EXPECT_EQ(snes->masterClock, 123456u);
    EXPECT_EQ(snes->irqCount, 9u);
    EXPECT_EQ(snes->input1, 0x0123);
    EXPECT_EQ(snes->hdmaNotByBeam, 1);
    EXPECT_EQ(console.ram()[0x1234], 0x55);
    // A hard reset also zeroes work RAM, as the byte at 0x1234 shows.
    snes_reset(snes, true);
    EXPECT_EQ(console.ram()[0x1234], 0);
}

TEST(SnesLifecycle, BeamHdmaSwitch) {
    TestConsole console;
    // hdmaNotByBeam is the inverse of the switch: off stores 1, on stores 0.
    snes_set_hdma_beam_enabled(console.snes(), false);
    EXPECT_EQ(console.snes()->hdmaNotByBeam, 1);
    snes_set_hdma_beam_enabled(console.snes(), true);
    EXPECT_EQ(console.snes()->hdmaNotByBeam, 0);
}

// Every field gets a distinct value so that each one can be found at its offset in the saved
// block.
void fill_console_block(Snes *s) {
    s->hPos = 0x0102;
    s->vPos = 0x0103;
    s->apuCatchupCycles = 1234.5;
    s->hIrqEnabled = 1;
    s->vIrqEnabled = 1;
    s->nmiEnabled = 1;
    s->hTimer = 0x0111;
    s->vTimer = 0x0112;
    s->inNmi = 1;
    s->irqFlag = 1;
    s->irqCount = 0x11223344;
    s->irqMissedFrames = 0x55667788;
    s->irqMissedVTimer = 0x0199;
    s->irqFiredThisField = 1;
    s->irqLateCount = 0x01020304;
    s->irqLateKey = 0x05060708;
    s->irqLateLine = 0x0AAA;
    s->irqLateBy = 0x0BBB;
    s->vTimerBehindCount = 0x0C0C0C0C;
    s->vTimerBehindKey = 0x0D0D0D0D;
    s->inVblank = 1;
    s->hdmaNotByBeam = 1;
    s->autoJoyRead = 1;
    s->autoJoyTimer = 0x1080;
    s->ppuLatch = 1;
    s->multiplyA = 0x42;
    s->multiplyResult = 0xBEEF;
    s->divideA = 0xCAFE;
    s->divideResult = 0xF00D;
}

// Builds a little-endian value from the top byte down; {0x02, 0x01} with 2 bytes gives 0x0102.
uint32_t read_le(const uint8_t *p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; i--) value = value << 8 | p[i];
    return value;
}

TEST(SnesState, ConsoleBlockHasItsFixedLayout) {
    TestConsole console;
    Snes *snes = console.snes();
    fill_console_block(snes);
    // Every byte, including four spares past the block size, is preset to 0xEE, so any byte the
    // save skips would show.
    uint8_t block[kSnesConsoleBlockSize + 4];
    memset(block, 0xEE, sizeof(block));
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, block, sizeof(block), true);
    snes_saveload_console_block(snes, &stream);
    ASSERT_EQ(stream.position, 96u);

    struct {
        int offset, bytes;
        uint32_t value;
    } fields[] = {
        {0, 2, 0x0102},  {2, 2, 0x0103},      {16, 1, 1},          {17, 1, 1},
        {18, 1, 1},      {20, 2, 0x0111},     {22, 2, 0x0112},     {24, 1, 1},
        {25, 1, 1},      {28, 4, 0x11223344}, {32, 4, 0x55667788}, {36, 2, 0x0199},
        {38, 1, 1},      {40, 4, 0x01020304}, {44, 4, 0x05060708}, {48, 2, 0x0AAA},
        {50, 2, 0x0BBB}, {52, 4, 0x0C0C0C0C}, {56, 4, 0x0D0D0D0D}, {80, 1, 1},
        {81, 1, 1},      {82, 1, 1},          {84, 2, 0x1080},     {86, 1, 1},
        {87, 1, 0x42},   {88, 2, 0xBEEF},     {90, 2, 0xCAFE},     {92, 2, 0xF00D},
    };
    // Multi-byte fields sit little-endian at fixed offsets, with one byte for each flag.
    for (const auto &f : fields) EXPECT_EQ(read_le(block + f.offset, f.bytes), f.value) << f.offset;
    double catchup;
    // The catch-up amount is a double, stored as raw bytes at offset 8.
    memcpy(&catchup, block + 8, sizeof(catchup));
    EXPECT_EQ(catchup, 1234.5);
    // The gaps between fields are written as zero over the 0xEE preset.
    for (int zero : {4, 5, 6, 7, 19, 26, 27, 39, 83, 94, 95}) EXPECT_EQ(block[zero], 0) << zero;
    for (int zero = 60; zero < 80; zero++) EXPECT_EQ(block[zero], 0) << zero;

    TestConsole other;
    // Loading the 96 bytes into a second console and saving it again must give the same bytes, so
    // every field survives the round trip.
    RtlStateStreamInitMemory(&stream, block, 96, false);
    snes_saveload_console_block(other.snes(), &stream);
    EXPECT_FALSE(stream.failed);
    uint8_t again[96];
    RtlStateStreamInitMemory(&stream, again, sizeof(again), true);
    snes_saveload_console_block(other.snes(), &stream);
    EXPECT_EQ(memcmp(block, again, 96), 0);
}

// The IRQ line toward the CPU: the timer IRQ flag, or the request of the
// coprocessor the cartridge carries (none without one).
TEST(IrqLine, TimerFlagOrTheBoardsCoprocessor) {
    EXPECT_FALSE(snes_irq_line_up(nullptr));
    for (CartType type : {kCartLoRom, kCartSuperFx, kCartCx4, kCartSa1}) {
        CartConsole console;
        Snes *snes = console.snes;
        std::vector<uint8_t> rom(0x8000);
        // A 32 KiB ROM of zeros is enough to load each board type.
        ASSERT_TRUE(cart_load(snes->cart, type, rom.data(), (uint32_t)rom.size(), 0x2000));
        Cart *cart = snes->cart;
        // With no flag and no coprocessor request, the line is down on every board.
        EXPECT_FALSE(snes_irq_line_up(snes)) << +type;
        snes->irqFlag = 1;
        EXPECT_TRUE(snes_irq_line_up(snes)) << +type;
        snes->irqFlag = 0;
        // Each board gets its own coprocessor's request; the null checks leave the other boards
        // alone. The LoRom board gets none, so its line stays down.
        if (cart->superfx) cart->superfx->irqPending = 1;
        if (cart->cx4) cart->cx4->irqLine = 1;
        if (cart->sa1) {
            cart->sa1->reg.sa1IrqToCpuEnable = 1;
            cart->sa1->reg.irqToCpuPending = 1;
        }
        EXPECT_EQ(snes_irq_line_up(snes), type != kCartLoRom) << +type;
    }
    // A zeroed record has no cartridge at all; only the timer flag can raise its line.
    Snes no_cart = {};
    EXPECT_FALSE(snes_irq_line_up(&no_cart));
    no_cart.irqFlag = 1;
    EXPECT_TRUE(snes_irq_line_up(&no_cart));
}

} // namespace

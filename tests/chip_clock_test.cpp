// The coprocessor clock on its own, with a counting step function: repeated
// and backward targets, the carried remainder, the reset rule, the step
// limit with its guard line (in a child process, standard error captured)
// and re-entry.
#include "coprocessors/chip_clock.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

const uint32_t kDsp1Hz = 7600000;
const uint32_t kCx4Hz = 20000000;

struct Counter {
    ChipClock *clock = nullptr;
    int64_t cost = 1; // cycles each step spends
    uint64_t steps = 0;
    uint64_t reentrySteps = 0; // what a nested sync from inside a step ran
    bool reenter = false;
};

int64_t count_step(void *chip) {
    Counter *c = (Counter *)chip;
    c->steps++;
    if (c->reenter)
        c->reentrySteps += chip_clock_sync(c->clock, c->clock->last + 1000000, kCx4Hz, c,
                                           count_step, kChipClockCx4);
    return c->cost;
}

// A clock that has been synced once at `start` (its time known).
ChipClock clock_at(uint64_t start) {
    ChipClock clock = {};
    chip_clock_reset(&clock);
    chip_clock_advance(&clock, start, kDsp1Hz);
    return clock;
}

uint64_t sync(ChipClock *clock, Counter *c, uint64_t target, uint32_t hz) {
    c->clock = clock;
    return chip_clock_sync(clock, target, hz, c, count_step, kChipClockDsp1);
}

TEST(ChipClock, ConvertsAtTheChipRateAndRunsOneStepPerCycle) {
    // 21,477,272 master clocks are one second: 7,600,000 DSP-1 cycles.
    ChipClock clock = clock_at(1000);
    Counter c;
    EXPECT_EQ(sync(&clock, &c, 1000 + kChipClockMasterHz, kDsp1Hz), 7600000u);
    EXPECT_EQ(clock.owed, 0);
    EXPECT_EQ(clock.remainder, 0u);
    // 100 clocks x 7,600,000 = 760,000,000 = 35 x 21,477,272 + 8,295,480.
    c.steps = 0;
    sync(&clock, &c, 1100 + kChipClockMasterHz, kDsp1Hz);
    EXPECT_EQ(c.steps, 35u);
    EXPECT_EQ(clock.remainder, 8295480u);
}

TEST(ChipClock, SameTargetTwiceRunsNothingTheSecondTime) {
    ChipClock clock = clock_at(0);
    Counter c;
    EXPECT_GT(sync(&clock, &c, 50000, kCx4Hz), 0u);
    uint32_t remainder = clock.remainder;
    EXPECT_EQ(sync(&clock, &c, 50000, kCx4Hz), 0u);
    EXPECT_EQ(clock.remainder, remainder);
}

TEST(ChipClock, TargetBehindBecomesTheTimeWithoutRunning) {
    ChipClock clock = clock_at(0);
    Counter c;
    c.cost = 3; // overshoots: owed ends below 0
    sync(&clock, &c, 100001, kDsp1Hz);
    int64_t owed = clock.owed;
    uint32_t remainder = clock.remainder;
    ASSERT_LT(owed, 0);
    c.steps = 0;
    EXPECT_EQ(sync(&clock, &c, 40000, kDsp1Hz), 0u);
    EXPECT_EQ(clock.last, 40000u);
    EXPECT_EQ(clock.owed, owed);
    EXPECT_EQ(clock.remainder, remainder);
    // Time runs on from the new value: 21,477,272 clocks later, 7,600,000
    // cycles more, less what the overshoot already paid.
    sync(&clock, &c, 40000 + kChipClockMasterHz, kDsp1Hz);
    EXPECT_EQ((int64_t)c.steps * 3, 7600000 + owed - clock.owed);
}

TEST(ChipClock, RemainderCarriesAcrossSmallSyncs) {
    for (uint32_t hz : {kDsp1Hz, kCx4Hz}) {
        ChipClock one = clock_at(500), many = clock_at(500);
        Counter c_one, c_many;
        sync(&one, &c_one, 1500, hz);
        for (uint64_t t = 501; t <= 1500; t++) sync(&many, &c_many, t, hz);
        EXPECT_EQ(c_many.steps, c_one.steps) << hz;
        EXPECT_EQ(many.remainder, one.remainder) << hz;
        EXPECT_EQ(c_one.steps, (uint64_t)1000 * hz / kChipClockMasterHz) << hz;
    }
}

TEST(ChipClock, ResetTakesTheNextTargetAsTheTimeAndRunsNothing) {
    ChipClock clock = clock_at(0);
    Counter c;
    c.cost = 2;
    sync(&clock, &c, 123457, kCx4Hz);
    chip_clock_reset(&clock);
    EXPECT_EQ(clock.owed, 0);
    EXPECT_EQ(clock.remainder, 0u);
    c.steps = 0;
    // A machine reset late in a run: the master clock is far past the time
    // the chip had.
    EXPECT_EQ(sync(&clock, &c, 40000000000ull, kCx4Hz), 0u);
    EXPECT_EQ(clock.last, 40000000000ull);
    EXPECT_EQ(c.steps, 0u);
    c.cost = 1;
    EXPECT_EQ(sync(&clock, &c, 40000000000ull + kChipClockMasterHz, kCx4Hz), 20000000u);
}

TEST(ChipClock, ReentrantSyncReturnsAtOnce) {
    ChipClock clock = clock_at(0);
    Counter c;
    c.reenter = true;
    EXPECT_EQ(sync(&clock, &c, 1000, kCx4Hz), 1000ull * kCx4Hz / kChipClockMasterHz);
    EXPECT_EQ(c.reentrySteps, 0u);
    EXPECT_EQ(clock.last, 1000u) << "the nested sync changed nothing";
    EXPECT_EQ(clock.busy, 0);
}

// A chip that never pays for its steps: each sync stops after owed + 4,096
// steps, drops what it owes, and the guard line appears once per process.
void trip_guard_twice(ChipClockKind kind, uint32_t hz, uint64_t span) {
    ChipClock clock = clock_at(0);
    Counter c;
    c.cost = 0;
    c.clock = &clock;
    // The second span's cycles include the remainder the first left.
    uint64_t owed_first = span * hz / kChipClockMasterHz;
    uint64_t owed_second = 2 * span * hz / kChipClockMasterHz - owed_first;
    uint64_t first = chip_clock_sync(&clock, span, hz, &c, count_step, kind);
    bool ok = first == owed_first + kChipClockStepSlack && clock.owed == 0;
    uint64_t second = chip_clock_sync(&clock, 2 * span, hz, &c, count_step, kind);
    ok = ok && second == owed_second + kChipClockStepSlack && clock.owed == 0;
    fflush(stderr);
    exit(ok ? 0 : 1);
}

TEST(ChipClockDeathTest, GuardStopsALongSpanAndSpeaksOncePerProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(trip_guard_twice(kChipClockDsp1, kDsp1Hz, 1000000000ull),
                testing::ExitedWithCode(0),
                "^\\[dsp1\\] sync guard tripped; DSP is not converging\n$");
    EXPECT_EXIT(trip_guard_twice(kChipClockCx4, kCx4Hz, 1000000ull), testing::ExitedWithCode(0),
                "^\\[cx4\\] sync guard tripped \xE2\x80\x94 DSP is not converging\n$");
}

} // namespace

// Master-clock conversion, step limit and re-entry guard shared by the
// stepping coprocessors (see chip_clock.h).
#include "coprocessors/chip_clock.h"

#include <stdio.h>

namespace {

// One guard line per ChipClockKind, with the flag that keeps it from printing twice.
struct Guard {
    const char *line;
    bool printed;
};

// Process-wide and indexed by kind; the flags are never cleared, so each line prints at most once
// per process, whichever clock trips it.
Guard s_guards[2] = {
    {"[dsp1] sync guard tripped; DSP is not converging\n", false},
    {"[cx4] sync guard tripped — DSP is not converging\n", false},
};

} // namespace

bool chip_clock_owed_loadable(int64_t owed, uint32_t hz) {
    // At 20,000,000 Hz this gives 357,368 x 20,000,000 / 21,477,272 = 332,787, plus 1 = 332,788.
    // The product stays well inside 64 bits for any 32-bit hz.
    int64_t most = (int64_t)kChipClockFrameClocks * hz / kChipClockMasterHz + 1;
    return owed <= most && owed >= -(int64_t)kChipClockLongestStep;
}

void chip_clock_reset(ChipClock *clock) {
    clock->owed = 0;
    clock->remainder = 0;
    // last is left as it was; timeKnown 0 makes the next advance ignore it.
    clock->timeKnown = 0;
    clock->busy = 0;
}

bool chip_clock_enter(ChipClock *clock) {
    if (clock->busy) return false;
    clock->busy = 1;
    return true;
}

void chip_clock_leave(ChipClock *clock) {
    clock->busy = 0;
}

int64_t chip_clock_advance(ChipClock *clock, uint64_t target, uint32_t hz) {
    // Read before last and timeKnown are overwritten below.
    uint64_t previous = clock->last;
    bool known = clock->timeKnown;
    // Stored before the comparison: a target behind the chip becomes its time.
    clock->last = target;
    clock->timeKnown = 1;
    // An unknown time or a target at or behind the chip adds nothing and keeps the remainder.
    if (!known || target <= previous) return 0;
    // 128-bit product: a span of hours times the chip's rate overflows 64 bits.
    unsigned __int128 total = (unsigned __int128)(target - previous) * hz + clock->remainder;
    // Elapsed 3 master clocks at 7,600,000 Hz with remainder 0: total 22,800,000 gives 1 cycle and
    // a remainder of 1,322,728.
    clock->remainder = (uint32_t)(total % kChipClockMasterHz);
    unsigned __int128 cycles = total / kChipClockMasterHz;
    int64_t room = INT64_MAX - (clock->owed > 0 ? clock->owed : 0);
    // Cycles that would push owed past INT64_MAX are dropped.
    int64_t added = cycles > (unsigned __int128)room ? room : (int64_t)cycles;
    clock->owed += added;
    return added;
}

namespace {

// A step function seen as a run function.
struct SingleSteps {
    void *chip;
    ChipClockStepFn step;
};

uint64_t run_single_steps(void *context, int64_t *owed, uint64_t max_steps) {
    SingleSteps *single = (SingleSteps *)context;
    uint64_t steps = 0;
    // A step that spends 0 cycles still counts toward max_steps, so the loop always ends.
    while (*owed > 0 && steps < max_steps) {
        *owed -= single->step(single->chip);
        steps++;
    }
    return steps;
}

} // namespace

void chip_clock_guard_trip(ChipClock *clock, ChipClockKind kind) {
    Guard *guard = &s_guards[kind];
    if (!guard->printed) {
        guard->printed = true;
        fputs(guard->line, stderr);
    }
    // Dropping the owed cycles lets the next sync start from the new target.
    clock->owed = 0;
}

uint64_t chip_clock_run_batched(ChipClock *clock, void *chip, ChipClockRunFn run,
                                ChipClockKind kind) {
    if (clock->owed <= 0) return 0;
    // Steps of at least one cycle finish within owed; the slack allows for steps that spend none.
    // Owed 100 gives a limit of 4,196.
    uint64_t limit = (uint64_t)clock->owed + kChipClockStepSlack;
    uint64_t steps = run(chip, &clock->owed, limit);
    // Trips only when the limit was reached and cycles are still owed.
    if (clock->owed > 0 && steps >= limit) chip_clock_guard_trip(clock, kind);
    return steps;
}

uint64_t chip_clock_run(ChipClock *clock, void *chip, ChipClockStepFn step, ChipClockKind kind) {
    SingleSteps single = {chip, step};
    return chip_clock_run_batched(clock, &single, run_single_steps, kind);
}

uint64_t chip_clock_sync_batched(ChipClock *clock, uint64_t target, uint32_t hz, void *chip,
                                 ChipClockRunFn run, ChipClockKind kind) {
    // A sync arriving during a sync leaves the clock untouched.
    if (!chip_clock_enter(clock)) return 0;
    // Captured before the advance so the run condition below matches the advance's own test.
    uint64_t previous = clock->last;
    bool known = clock->timeKnown;
    chip_clock_advance(clock, target, hz);
    uint64_t steps =
        known && target > previous ? chip_clock_run_batched(clock, chip, run, kind) : 0;
    chip_clock_leave(clock);
    return steps;
}

uint64_t chip_clock_sync(ChipClock *clock, uint64_t target, uint32_t hz, void *chip,
                         ChipClockStepFn step, ChipClockKind kind) {
    SingleSteps single = {chip, step};
    return chip_clock_sync_batched(clock, target, hz, &single, run_single_steps, kind);
}

// Keeping a coprocessor in step with the console's master clock
// (21,477,272 Hz, an unsigned 64-bit count that only grows during play and
// goes back when a state is loaded or the machine is reset). The cartridge
// hands every chip the current count through its sync operation; each chip
// follows one of these rules:
//
// chip      conversion                owed           step loop         target behind
// --------  ------------------------  -------------  ----------------  --------------
// DSP-1     owed += (elapsed x        signed 64-bit  1 instruction =   last := target;
// firmware  7,600,000 + rem) /        cycles         1 cycle while     nothing runs;
//           21,477,272; the new rem                  owed > 0; at      owed and rem
//           (0-21,477,271) is kept                   most owed +       unchanged
//                                                    4,096 per call
// DSP-1     the same, only to count   busy           none              as above
// no firm.  down a command's busy     countdown
//           time
// Cx4       owed += (elapsed x        signed 64-bit  one step (instr.  as above
//           20,000,000 + rem) /       cycles         cache fill, DMA,
//           21,477,272, rem kept                     wait) while owed
//                                                    >= 1; at most
//                                                    owed + 4,096
// SA-1      2 master clocks per       none: its own  steps until its   nothing runs;
//           SA-1 cycle                master-clock   position reaches  its position
//                                     position       or passes the     stays
//                                                    target; the
//                                                    overshoot stays
// SuperFX   owed += target - last     signed 64-bit  steps while owed  last := target,
//                                     master clocks  >= 6; at most     owed := 0
//                                                    2,000,000 per
//                                                    call, each
//                                                    subtracting its
//                                                    cost
// S-DD1     none                      none           none              none
//
// Elapsed is target - last in unsigned 64-bit arithmetic; last is stored
// before the comparison, so a target behind the chip becomes its time.
//
// This module is the shared part of the DSP-1 and Cx4 rows: the conversion
// with its remainder, the owed count, the step limit with its guard line,
// and the busy flag that turns a sync arriving during a sync into a no-op.
// The SA-1 and the SuperFX keep their own loops (sa1_exec.cpp, superfx.cpp).
//
// Reset. A machine reset keeps the master clock where it is, so a chip
// whose time went back to 0 would owe everything since power-on. Every
// chip's reset therefore clears owed cycles and remainder and marks its
// time unknown; the next sync takes its target as the chip's time and runs
// nothing. The SA-1 and the SuperFX follow the same rule with their own
// fields. Creation counts as a reset.
//
// Emulation thread only; the busy flag guards against re-entry on that
// thread, not against other threads.
#pragma once

#include <stdint.h>

enum {
    kChipClockMasterHz = 21477272,
    kChipClockStepSlack = 4096, // steps allowed beyond the owed cycles per sync
    // Master clocks of one frame (262 lines of 1,364): the chips are synced
    // at least once a frame, so no sync in play owes more than this span.
    kChipClockFrameClocks = 357368,
    // The widest gap between a chip that keeps its own master-clock position
    // (the SA-1) and its sync target that play can leave: four frames.
    kChipClockCatchUpClocks = 4 * kChipClockFrameClocks,
    // Cycles the longest single step can overshoot by (a Cx4 DMA of 65,535
    // bytes, both ends at the slowest wait), rounded up to a power of two.
    kChipClockLongestStep = 1 << 21,
};

struct ChipClock {
    uint64_t last;      // master-clock time of the last sync
    int64_t owed;       // chip cycles owed
    uint32_t remainder; // master-clock fraction carried, 0..21,477,271
    uint8_t timeKnown;  // 0 after reset: the next sync only takes its target
    uint8_t busy;       // a sync is under way
};

// The chips that step through this module. Each has its guard line, printed
// on standard error once per process when a sync reaches the step limit
// with cycles still owed:
//   DSP-1 "[dsp1] sync guard tripped; DSP is not converging"
//   Cx4   "[cx4] sync guard tripped — DSP is not converging"
// (both followed by a line feed).
enum ChipClockKind { kChipClockDsp1 = 0, kChipClockCx4 = 1 };

// One step of the chip; returns the cycles it spent (0 is allowed).
typedef int64_t (*ChipClockStepFn)(void *chip);
// A run of steps in one call, for chips whose step is too small to pay for a
// call each: runs steps while *owed > 0 and fewer than `max_steps` have run,
// subtracting each step's cost from *owed; returns the steps run.
typedef uint64_t (*ChipClockRunFn)(void *chip, int64_t *owed, uint64_t max_steps);

// Whether a loaded count of owed cycles is one play can leave behind: a sync
// runs until nothing is owed, so at most one frame's span converted at `hz`
// remains owed, and at least the overshoot of the longest step is owed
// below 0. A larger count would run (or stall) the chip for seconds in one
// sync; the load is refused.
bool chip_clock_owed_loadable(int64_t owed, uint32_t hz);
// Owed cycles and remainder 0, time unknown, not busy.
void chip_clock_reset(ChipClock *clock);
// Marks a sync under way; false while another sync of this clock is under
// way (the caller returns at once).
bool chip_clock_enter(ChipClock *clock);
void chip_clock_leave(ChipClock *clock);
// Stores the target as the chip's time and, when it lies ahead of the time
// before (and that time was known), adds the elapsed master clocks converted
// at `hz` to the owed cycles, keeping the remainder. Returns the cycles added
// (0 for a target at or behind the chip, or while the time was unknown).
int64_t chip_clock_advance(ChipClock *clock, uint64_t target, uint32_t hz);
// Runs steps while cycles are owed, at most owed + 4,096 of them; when the
// limit is reached with cycles still owed, prints the chip's guard line
// (once per process) and drops the owed cycles. Returns the steps run.
uint64_t chip_clock_run(ChipClock *clock, void *chip, ChipClockStepFn step, ChipClockKind kind);
// chip_clock_run with the steps taken by a run function.
uint64_t chip_clock_run_batched(ChipClock *clock, void *chip, ChipClockRunFn run,
                                ChipClockKind kind);
// The step limit was reached with cycles still owed: prints the chip's guard
// line (once per process) and drops the owed cycles. For chips that run
// their own step loop under the same limit.
void chip_clock_guard_trip(ChipClock *clock, ChipClockKind kind);
// The whole sync of a stepping chip: enter, advance, run when the target lay
// ahead, leave. Returns the steps run (0 when re-entered).
uint64_t chip_clock_sync(ChipClock *clock, uint64_t target, uint32_t hz, void *chip,
                         ChipClockStepFn step, ChipClockKind kind);
// chip_clock_sync with the steps taken by a run function.
uint64_t chip_clock_sync_batched(ChipClock *clock, uint64_t target, uint32_t hz, void *chip,
                                 ChipClockRunFn run, ChipClockKind kind);

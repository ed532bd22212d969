// The SA-1's step loop: its 65816 run on its own interpreter instance in
// step with the master clock, the interrupt requests raised before each
// instruction, the observer hook and coverage capture of every step as
// processor 1.
//
// One step: the requests are raised (NMI from the main CPU once per event;
// an IRQ while the timer, DMA or main-CPU IRQ is enabled and pending, and
// lowered while none is), the extra cycles cleared, the observer called at
// a watched address, one interpreter step run (at least 1 cycle), and
// (cycles + extra cycles) x 2 master clocks charged to the position and the
// timer. Held in reset or waiting (CCNT) the SA-1 idles in 2-clock steps.
//
// An interpreter that is stopped, or waiting with no request to wake it,
// runs the same 2-clock steps in one go until the target or until the
// timer's next match would raise a request, whichever comes first; the
// result is the one the single steps give (while coverage capture is on the
// steps are taken one by one, since capture records each).
#include "coprocessors/chip_clock.h"
#include "coprocessors/sa1_internal.h"

#include "runtime/interp816.h"
#include "runtime/tier2_capture.h"

namespace {

// Steps of 2 master clocks that carry `position` to `target` or past it.
uint64_t idle_steps_to(uint64_t position, uint64_t target) {
    return (target - position + 1) / 2;
}

// Idle steps of 2 clocks, the timer ticking through them.
void idle(Sa1 *sa1, uint64_t steps) {
    sa1->position += steps * 2;
    sa1_timer_advance(sa1, steps * 2);
    sa1->steps += steps;
}

void raise_requests(Sa1 *sa1) {
    Sa1Registers &r = sa1->reg;
    Interp816 *cpu = sa1->cpu;
    sa1->vectorKind = kSa1VectorNone;
    if (r.nmiFromCpuEnable && r.nmiFromCpuPending && !r.nmiDelivered) {
        sa1->vectorKind = kSa1VectorNmi;
        cpu->nmiPending = 1;
        r.nmiDelivered = 1;
    } else if ((r.timerIrqEnable && r.timerIrqPending) || (r.dmaIrqEnable && r.dmaIrqPending) ||
               (r.irqFromCpuEnable && r.irqFromCpuPending)) {
        sa1->vectorKind = kSa1VectorIrq;
        cpu->irqPending = 1;
    } else {
        cpu->irqPending = 0;
    }
}

// The interpreter's next step executes the instruction at PB:PC.
bool executes_instruction(const Interp816 *cpu) {
    if (cpu->stopped || cpu->nmiPending) return false;
    if (cpu->waiting) return cpu->irqPending && cpu->I;
    return cpu->I || !cpu->irqPending;
}

// Stopped, or waiting with nothing to wake it: every step is 1 cycle.
bool halted(const Interp816 *cpu) {
    return cpu->stopped || (cpu->waiting && !cpu->irqPending && !cpu->nmiPending);
}

void notify_observer(Sa1 *sa1) {
    Interp816 *cpu = sa1->cpu;
    if (!executes_instruction(cpu)) return;
    uint32_t pc = (uint32_t)cpu->PB << 16 | cpu->PC;
    for (uint8_t i = 0; i < sa1->observerCount; i++) {
        if (sa1->observerAddresses[i] != pc) continue;
        bool has_bwram = sa1_has_bwram(sa1);
        Sa1ObserverRecord record = {pc,           sa1->position,
                                    sa1->iram,    has_bwram ? sa1->bwram : nullptr,
                                    kSa1IramSize, has_bwram ? sa1->bwramSize : 0u,
                                    cpu->X};
        sa1->observer(sa1->observerUser, &record);
        return;
    }
}

// A halted interpreter's 1-cycle steps up to the target, stopping early
// after the step in which the timer's next match falls when that match
// would wake it.
void run_halted(Sa1 *sa1, uint64_t target) {
    uint64_t steps = idle_steps_to(sa1->position, target);
    const Sa1Registers &r = sa1->reg;
    if (r.timerIrqEnable && !r.timerIrqPending) {
        uint64_t ticks = sa1_timer_ticks_to_match(sa1);
        if (ticks != UINT64_MAX && (ticks + 1) / 2 < steps) steps = (ticks + 1) / 2;
    }
    sa1->extraCycles = 0;
    idle(sa1, steps);
    sa1->instructions += steps;
    sa1->vectorKind = kSa1VectorNone;
}

void run_step(Sa1 *sa1, uint64_t target) {
    Interp816 *cpu = sa1->cpu;
    raise_requests(sa1);
    if (!g_tier2_capture_active && halted(cpu)) {
        run_halted(sa1, target);
        return;
    }
    sa1->extraCycles = 0;
    if (sa1->observer) notify_observer(sa1);
    uint8_t mx = (uint8_t)(cpu->M << 1 | cpu->flagX);
    uint8_t e = cpu->E;
    uint32_t pc = (uint32_t)cpu->PB << 16 | cpu->PC;
    int cycles = interp816_runOpcode(cpu);
    if (cycles < 1) cycles = 1;
    if (g_tier2_capture_active) tier2_capture_cpu_instruction(1, pc, mx, e, cycles);
    uint64_t clocks = ((uint64_t)cycles + sa1->extraCycles) * 2;
    sa1->position += clocks;
    sa1_timer_advance(sa1, clocks);
    sa1->instructions++;
    sa1->steps++;
    sa1->vectorKind = kSa1VectorNone;
}

} // namespace

void sa1_sync(Sa1 *sa1, uint64_t target) {
    if (!sa1) return;
    if (!sa1->positionKnown) {
        sa1->position = target;
        sa1->positionKnown = 1;
        return;
    }
    // Play never leaves the position more than a few frames from the clock.
    // A state loaded from long before (the clock is not in a save state) or
    // a damaged one could: the chip catches up at most that span, and a
    // position far ahead of the clock starts again from the clock, instead
    // of running or waiting for seconds.
    if (target > sa1->position && target - sa1->position > kChipClockCatchUpClocks)
        sa1->position = target - kChipClockCatchUpClocks;
    else if (sa1->position > target && sa1->position - target > kChipClockCatchUpClocks)
        sa1->position = target;
    if (target <= sa1->position) return;
    uint32_t cpu_pc = g_interp816_cur_pc; // the main CPU's, kept for its diagnostics
    while (sa1->position < target) {
        if (sa1->reg.sa1Reset || sa1->reg.sa1Wait) {
            idle(sa1, idle_steps_to(sa1->position, target));
            break;
        }
        run_step(sa1, target);
    }
    g_interp816_cur_pc = cpu_pc;
}

int sa1_set_observer(Sa1 *sa1, const uint32_t *addresses, int count, Sa1ObserverFn callback,
                     void *user) {
    if (!sa1 || count > kSa1ObserverMaxAddresses) return 0;
    if (!callback) {
        sa1->observer = nullptr;
        sa1->observerUser = nullptr;
        sa1->observerCount = 0;
        return 1;
    }
    if (!addresses || count <= 0) return 0;
    for (int i = 0; i < count; i++) {
        if (addresses[i] > 0xFFFFFF) return 0;
    }
    for (int i = 0; i < count; i++) sa1->observerAddresses[i] = addresses[i];
    sa1->observerCount = (uint8_t)count;
    sa1->observer = callback;
    sa1->observerUser = user;
    return 1;
}

uint64_t sa1_instructions_executed(Sa1 *sa1) {
    return sa1 ? sa1->instructions : 0;
}

// The APU: its cycle, the sound CPU's bus with the registers at $F0-$FF and
// the boot ROM, the timers, its save-state block and the timed port-write
// queue.
//
// Port writes are queued at APU cycles that keep their guest-time spacing:
// the first write anchors guest time to the APU's clock, later ones land
// that many cycles after the anchor, never before an earlier write and never
// in the APU's past (which re-anchors).
#include "console/apu.h"

#include "console/apu_ipl_rom.h"
#include "console/audio_trace.h"
#include "console/dsp.h"
#include "console/spc.h"
#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

uint64_t g_apu_timer0_total_ticks;

namespace {

const uint8_t kSpcCyclesAfterReset = 7;
// Prescaler reloads: timers 0 and 1 step every 128 cycles, timer 2 every 16.
const uint8_t kTimerReload[3] = {127, 127, 15};
const uint32_t kDspClockMask = 31;
const uint8_t kTransferReady0 = 0xAA, kTransferReady1 = 0xBB, kTransferKick = 0xCC;

// Registers $F1-$FF ($F0 reads as 0 and keeps writes in RAM only).
enum {
    kRegControl = 0xF1,
    kRegDspAddress = 0xF2,
    kRegDspData = 0xF3,
    kRegPort0 = 0xF4,
    kRegPort3 = 0xF7,
    kRegGeneral0 = 0xF8,
    kRegGeneral1 = 0xF9,
    kRegTimerTarget0 = 0xFA,
    kRegTimerTarget2 = 0xFC,
    kRegCounter0 = 0xFD,
};

// $F1 bits.
const uint8_t kControlClearPorts01 = 0x10, kControlClearPorts23 = 0x20, kControlIpl = 0x80;
const uint8_t kDspWritableLimit = 0x80;

uint32_t queue_depth(const Apu *apu) {
    return apu->queueWrite - apu->queueRead;
}

const ApuPortEvent *oldest_event(const Apu *apu) {
    return &apu->queue[apu->queueRead & (kApuPortQueueSize - 1)];
}

bool write_due_by(const Apu *apu, uint64_t cycle) {
    return queue_depth(apu) > 0 && oldest_event(apu)->target <= cycle;
}

void anchor(Apu *apu, uint64_t guest_cycle) {
    apu->baseGuest = guest_cycle;
    apu->baseApu = apu->apuCycle;
    apu->anchorValid = 1;
}

void set_input_port(Apu *apu, uint8_t port, uint8_t value) {
    apu->inPorts[port & 3] = value;
    audio_trace_on_cpu_port_apply(port & 3, value);
}

void step_timer(Apu *apu, int n) {
    ApuTimer *timer = &apu->timers[n];
    if (timer->prescaler != 0) {
        timer->prescaler--;
        return;
    }
    timer->prescaler = kTimerReload[n];
    if (!timer->enabled) return;
    timer->divider++; // 8 bits: a target of 0 matches after 256 steps
    if (timer->divider != timer->target) return;
    timer->divider = 0;
    timer->counter = (timer->counter + 1) & 0x0F;
    if (n == 0) g_apu_timer0_total_ticks++;
}

// `cycles` calls of step_timer at once: the divider steps on the cycle the
// prescaler is found at 0, then the prescaler reloads.
inline void step_timer_by(Apu *apu, int n, uint32_t cycles) {
    ApuTimer *timer = &apu->timers[n];
    while (cycles > timer->prescaler) {
        cycles -= (uint32_t)timer->prescaler + 1;
        timer->prescaler = 0;
        step_timer(apu, n);
    }
    timer->prescaler = (uint8_t)(timer->prescaler - cycles);
}

void apply_due_writes(Apu *apu) {
    while (write_due_by(apu, apu->apuCycle)) {
        const ApuPortEvent *event = oldest_event(apu);
        set_input_port(apu, event->port, event->value);
        apu->queueRead++;
    }
}

void write_control(Apu *apu, uint8_t value) {
    apu->controlWrites++;
    for (int n = 0; n < 3; n++) {
        ApuTimer *timer = &apu->timers[n];
        uint8_t enable = (value >> n) & 1;
        if (enable && !timer->enabled) {
            timer->divider = 0;
            timer->counter = 0;
        }
        timer->enabled = enable;
    }
    if (value & kControlClearPorts01) apu->inPorts[0] = apu->inPorts[1] = 0;
    if (value & kControlClearPorts23) apu->inPorts[2] = apu->inPorts[3] = 0;
    apu->iplVisible = (value & kControlIpl) != 0;
}

uint8_t read_register(Apu *apu, uint8_t reg) {
    switch (reg) {
    case kRegDspAddress: return apu->dspAdr;
    case kRegDspData: return dsp_read(apu->dsp, apu->dspAdr & 0x7F);
    case kRegGeneral0:
    case kRegGeneral1: return apu->generalRegs[reg - kRegGeneral0];
    default: break;
    }
    if (reg >= kRegPort0 && reg <= kRegPort3) {
        uint8_t port = reg - kRegPort0;
        uint8_t value = apu->inPorts[port];
        audio_trace_on_spc_port_read(port, value);
        return value;
    }
    if (reg >= kRegCounter0) {
        ApuTimer *timer = &apu->timers[reg - kRegCounter0];
        uint8_t value = timer->counter;
        timer->counter = 0;
        return value;
    }
    return 0; // $F0, $F1 and the timer targets read as 0
}

void write_register(Apu *apu, uint8_t reg, uint8_t value) {
    switch (reg) {
    case kRegControl: write_control(apu, value); return;
    case kRegDspAddress: apu->dspAdr = value; return;
    case kRegDspData:
        if (apu->dspAdr < kDspWritableLimit) dsp_write(apu->dsp, apu->dspAdr, value);
        return;
    case kRegGeneral0:
    case kRegGeneral1: apu->generalRegs[reg - kRegGeneral0] = value; return;
    default: break;
    }
    if (reg >= kRegPort0 && reg <= kRegPort3) {
        uint8_t port = reg - kRegPort0;
        audio_trace_on_spc_port_write(port, value);
        apu->outPorts[port] = value;
    } else if (reg >= kRegTimerTarget0 && reg <= kRegTimerTarget2) {
        apu->timers[reg - kRegTimerTarget0].target = value;
    } // $F0 and the counters: RAM only
}

// Runs cycles while `busy` holds; false when `budget` cycles ran out first.
template <typename Busy>
bool run_while(Apu *apu, uint64_t budget, Busy busy) {
    for (uint64_t spent = 0; busy(); spent++) {
        if (spent >= budget) return false;
        apu_cycle(apu);
    }
    return true;
}

void stream_port_sched(Apu *apu, RtlStateStream *stream) {
    for (ApuPortEvent &event : apu->queue) {
        rtl_stream_u64(stream, &event.target);
        rtl_stream_u8(stream, &event.port);
        rtl_stream_u8(stream, &event.value);
        rtl_stream_zeros(stream, 6);
    }
    rtl_stream_u32(stream, &apu->queueRead);
    rtl_stream_u32(stream, &apu->queueWrite);
    rtl_stream_u64(stream, &apu->apuCycle);
    rtl_stream_u64(stream, &apu->baseGuest);
    rtl_stream_u64(stream, &apu->baseApu);
    rtl_stream_u64(stream, &apu->lastGuest);
    rtl_stream_u64(stream, &apu->lastTarget);
    rtl_stream_u8(stream, &apu->anchorValid);
}

} // namespace

Apu *apu_init(void) {
    Apu *apu = (Apu *)calloc(1, sizeof(Apu));
    if (!apu) return nullptr;
    apu->spc = spc_init(apu);
    apu->dsp = dsp_init(apu->ram);
    if (!apu->spc || !apu->dsp) {
        apu_free(apu);
        return nullptr;
    }
    return apu;
}

void apu_free(Apu *apu) {
    if (!apu) return;
    spc_free(apu->spc);
    dsp_free(apu->dsp);
    free(apu);
}

void apu_reset(Apu *apu) {
    apu->iplVisible = 1;
    memset(apu->ram, 0, sizeof(apu->ram));
    apu->dspAdr = 0;
    memset(apu->generalRegs, 0, sizeof(apu->generalRegs));
    apu->cycleCount = 0;
    memset(apu->inPorts, 0, sizeof(apu->inPorts));
    memset(apu->outPorts, 0, sizeof(apu->outPorts));
    memset(apu->timers, 0, sizeof(apu->timers));
    apu->spcCyclesLeft = kSpcCyclesAfterReset;
    spc_reset(apu->spc);
    dsp_reset(apu->dsp);
    apu_clearPortQueue(apu);
    apu->apuCycle = 0;
}

void apu_cycle(Apu *apu) {
    apply_due_writes(apu);
    if (apu->spcCyclesLeft == 0) apu->spcCyclesLeft = (uint8_t)spc_runOpcode(apu->spc);
    apu->spcCyclesLeft--;
    if ((apu->cycleCount & kDspClockMask) == 0) dsp_cycle(apu->dsp);
    step_timer(apu, 0);
    step_timer(apu, 1);
    step_timer(apu, 2);
    apu->cycleCount++;
    apu->apuCycle++;
}

// Cycles a span can take with no S-DSP clock and no running timer's
// prescaler found at 0 inside it: the S-DSP clocks where the cycle count is a
// multiple of 32. `count` is the cycle count the span starts at.
inline uint32_t quiet_cycles(const Apu *apu, uint32_t count) {
    uint32_t quiet = (0u - count) & kDspClockMask;
    for (const ApuTimer &timer : apu->timers)
        if (timer.enabled && timer.prescaler < quiet) quiet = timer.prescaler;
    return quiet;
}

// `owed` prescaler steps at once: a stopped timer's prescaler only counts
// down and reloads (its period is a power of two), a running one does not
// reach 0 within quiet cycles.
inline void pay_prescalers(Apu *apu, uint32_t owed) {
    for (int n = 0; n < 3; n++)
        apu->timers[n].prescaler = (uint8_t)((apu->timers[n].prescaler - owed) & kTimerReload[n]);
}

// The boot ROM's two loops that read input port 0 and branch back to the
// read while it holds the same value: CMP $F4,#$CC / BNE (waiting for the
// transfer kick) and MOV Y,$F4 / BNE (waiting for a zero).
const uint16_t kIplKickWait = 0xFFCF, kIplZeroWait = 0xFFD6;
const uint8_t kKickWaitCycles = 9, kZeroWaitCycles = 7, kTakenBneCycles = 4;

// Cycles of whole iterations of a boot-ROM port-wait loop starting now (at
// an instruction start) within `limit`, with their effect applied: each
// iteration reads the same port value, so k of them leave the registers,
// flags and PC as one does. 0 when the SPC700 is in no such loop, the loop
// would exit, or the instruction trace would record each one.
[[gnu::noinline]] uint32_t skip_port_wait(Apu *apu, uint64_t limit) {
    if (queue_depth(apu) > 0 && oldest_event(apu)->target - apu->apuCycle < limit)
        limit = oldest_event(apu)->target - apu->apuCycle; // before the next write lands
    Spc *spc = apu->spc;
    if (!apu->iplVisible || spc->stopped || spc->p ||
        (spc->pc != kIplKickWait && spc->pc != kIplZeroWait))
        return 0;
    uint8_t value = apu->inPorts[0];
    bool kick = spc->pc == kIplKickWait;
    if (value == (kick ? kTransferKick : 0)) return 0;
    uint32_t each = kick ? kKickWaitCycles : kZeroWaitCycles;
    uint64_t count = limit / each;
    if (count == 0 || spc_tracing()) return 0;
    if (count > 0xFFFF) count = 0xFFFF;
    uint8_t result = kick ? (uint8_t)(value - kTransferKick) : value;
    if (kick)
        spc->c = value >= kTransferKick;
    else
        spc->y = value;
    spc->n = result >> 7;
    spc->z = result == 0;
    spc->cycles = kTakenBneCycles;
    audio_trace_on_spc_port_reads(0, value, (uint32_t)count);
    return (uint32_t)count * each;
}

// Spans of cycles with nothing to tell apart inside: each starts where an
// instruction starts or a queued write lands and ends before the next such
// cycle. The instruction runs first (as on the span's first cycle), the
// S-DSP clocks where the cycle count is a multiple of 32, the timers step by
// the span's length. Quiet spans only count: their prescaler steps are owed
// and paid at the next span that is not quiet, at a $F1 write (which may
// start a timer) or at the end; nothing reads a prescaler in between.
// Whole iterations of a boot-ROM port-wait loop before the next queued
// write lands make one span.
void apu_runCycles(Apu *apu, uint64_t cycles) {
    uint32_t owed = 0;
    uint32_t quiet = quiet_cycles(apu, apu->cycleCount);
    uint8_t control_writes = apu->controlWrites;
    while (cycles > 0) {
        apply_due_writes(apu);
        uint32_t span = 0;
        if (apu->spcCyclesLeft == 0) {
            if (apu->spc->pc >= kIplKickWait) [[unlikely]]
                span = skip_port_wait(apu, cycles);
            if (span == 0) apu->spcCyclesLeft = (uint8_t)spc_runOpcode(apu->spc);
        }
        if (span == 0) {
            span = apu->spcCyclesLeft != 0 ? apu->spcCyclesLeft : 256;
            if (span > cycles) span = (uint32_t)cycles;
            if (queue_depth(apu) > 0) {
                uint64_t due = oldest_event(apu)->target;
                if (due - apu->apuCycle < span) span = (uint32_t)(due - apu->apuCycle);
            }
            apu->spcCyclesLeft = (uint8_t)(apu->spcCyclesLeft - span);
        }
        if (span <= quiet && apu->controlWrites == control_writes) {
            owed += span;
            quiet -= span;
        } else {
            pay_prescalers(apu, owed);
            owed = 0;
            control_writes = apu->controlWrites;
            for (uint32_t at = (0u - apu->cycleCount) & kDspClockMask; at < span;
                 at += kDspClockMask + 1)
                dsp_cycle(apu->dsp);
            step_timer_by(apu, 0, span);
            step_timer_by(apu, 1, span);
            step_timer_by(apu, 2, span);
            quiet = quiet_cycles(apu, apu->cycleCount + span);
        }
        apu->cycleCount += span;
        apu->apuCycle += span;
        cycles -= span;
    }
    pay_prescalers(apu, owed);
}

uint8_t apu_cpuRead(Apu *apu, uint16_t address) {
    if ((address & 0xFFF0) == 0x00F0) return read_register(apu, (uint8_t)address);
    if (address >= kApuIplRomBase && apu->iplVisible) return kApuIplRom[address - kApuIplRomBase];
    return apu->ram[address];
}

void apu_cpuWrite(Apu *apu, uint16_t address, uint8_t value) {
    if ((address & 0xFFF0) == 0x00F0) write_register(apu, (uint8_t)address, value);
    apu->ram[address] = value;
}

void apu_saveload(Apu *apu, RtlStateStream *stream) {
    rtl_stream_bytes(stream, apu->ram, sizeof(apu->ram));
    rtl_stream_u8(stream, &apu->iplVisible);
    rtl_stream_u8(stream, &apu->dspAdr);
    rtl_stream_zeros(stream, 2);
    rtl_stream_u32(stream, &apu->cycleCount);
    rtl_stream_bytes(stream, apu->inPorts, sizeof(apu->inPorts));
    rtl_stream_bytes(stream, apu->generalRegs, sizeof(apu->generalRegs));
    rtl_stream_bytes(stream, apu->outPorts, sizeof(apu->outPorts));
    for (ApuTimer &timer : apu->timers) {
        rtl_stream_u8(stream, &timer.prescaler);
        rtl_stream_u8(stream, &timer.divider);
        rtl_stream_u8(stream, &timer.target);
        rtl_stream_u8(stream, &timer.counter);
        rtl_stream_u8(stream, &timer.enabled);
    }
    rtl_stream_u8(stream, &apu->spcCyclesLeft);
    rtl_stream_zeros(stream, 6);
    dsp_saveload(apu->dsp, stream);
    spc_saveload(apu->spc, stream);
}

void apu_writePortNow(Apu *apu, uint8_t port, uint8_t value) {
    set_input_port(apu, port, value);
}

bool apu_schedulePortWrite(Apu *apu, uint8_t port, uint8_t value, uint64_t guest_cycle) {
    if (queue_depth(apu) >= kApuPortQueueSize) return false;
    uint64_t target;
    if (!apu->anchorValid || guest_cycle < apu->lastGuest) {
        anchor(apu, guest_cycle);
        target = apu->apuCycle;
    } else {
        target = apu->baseApu + (guest_cycle - apu->baseGuest);
        if (guest_cycle < apu->baseGuest || target < apu->apuCycle) {
            anchor(apu, guest_cycle);
            target = apu->apuCycle;
        }
    }
    if (target < apu->lastTarget) target = apu->lastTarget;
    ApuPortEvent *event = &apu->queue[apu->queueWrite & (kApuPortQueueSize - 1)];
    event->target = target;
    event->port = port & 3;
    event->value = value;
    apu->queueWrite++;
    apu->lastGuest = guest_cycle;
    apu->lastTarget = target;
    return true;
}

uint32_t apu_portQueueDepth(const Apu *apu) {
    return queue_depth(apu);
}

void apu_clearPortQueue(Apu *apu) {
    apu->queueRead = 0;
    apu->queueWrite = 0;
    apu->baseGuest = 0;
    apu->baseApu = 0;
    apu->lastGuest = 0;
    apu->lastTarget = 0;
    apu->anchorValid = 0;
}

void apu_anchorGuestClock(Apu *apu, uint64_t guest_cycle) {
    anchor(apu, guest_cycle);
}

bool apu_runUntilPortQueueEmpty(Apu *apu, uint64_t budget) {
    return run_while(apu, budget, [apu] { return queue_depth(apu) > 0; });
}

bool apu_runToGuestCycle(Apu *apu, uint64_t guest_cycle, uint64_t budget) {
    ApuPlan plan = apu_planStart(apu);
    bool reached = apu_planToGuestCycle(apu, &plan, guest_cycle, budget);
    apu_runCycles(apu, plan.cycles);
    return reached;
}

ApuPlan apu_planStart(const Apu *apu) {
    return ApuPlan{0, apu->queueRead};
}

// Every cycle lands the queued writes due by it in order, so a run of cycles
// leaves the queue past the longest run of writes due by its last cycle.
void apu_planCycles(const Apu *apu, ApuPlan *plan, uint64_t cycles) {
    if (cycles == 0) return;
    plan->cycles += cycles;
    uint64_t last = apu->apuCycle + plan->cycles - 1;
    while (plan->queueRead != apu->queueWrite &&
           apu->queue[plan->queueRead & (kApuPortQueueSize - 1)].target <= last)
        plan->queueRead++;
}

// apu_runToGuestCycle runs while the clock is short of the target or a
// write due by the target is still queued, at most `budget` cycles.
bool apu_planToGuestCycle(const Apu *apu, ApuPlan *plan, uint64_t guest_cycle, uint64_t budget) {
    if (!apu->anchorValid || guest_cycle < apu->baseGuest) return true;
    uint64_t target = apu->baseApu + (guest_cycle - apu->baseGuest);
    if (target < apu->lastTarget) target = apu->lastTarget;
    uint64_t now = apu->apuCycle + plan->cycles;
    if (now < target) {
        uint64_t cycles = target - now;
        if (cycles > budget) {
            apu_planCycles(apu, plan, budget);
            return false;
        }
        apu_planCycles(apu, plan, cycles);
        budget -= cycles;
    }
    for (uint64_t spent = 0;; spent++) {
        bool due = plan->queueRead != apu->queueWrite &&
                   apu->queue[plan->queueRead & (kApuPortQueueSize - 1)].target <= target;
        if (!due) return true;
        if (spent >= budget) return false;
        apu_planCycles(apu, plan, 1);
    }
}

bool apu_waitForTransferReady(Apu *apu, uint8_t port, uint8_t value, uint64_t budget) {
    return run_while(apu, budget, [apu, port, value] {
        if (apu->outPorts[0] == kTransferReady0 && apu->outPorts[1] == kTransferReady1)
            return false;
        if (apu->inPorts[port & 3] != value) set_input_port(apu, port, value);
        return true;
    });
}

bool apu_finishHleTransfer(Apu *apu, uint16_t address, uint64_t budget) {
    set_input_port(apu, 2, (uint8_t)address);
    set_input_port(apu, 3, (uint8_t)(address >> 8));
    set_input_port(apu, 1, 0);
    set_input_port(apu, 0, kTransferKick);
    if (!run_while(apu, budget, [apu] { return apu->outPorts[0] != kTransferKick; })) return false;
    memset(apu->inPorts, 0, sizeof(apu->inPorts));
    return true;
}

void apu_port_sched_save(const Apu *apu, uint8_t *buffer) {
    if (!apu || !buffer) return;
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, buffer, kApuPortSchedSize, true);
    stream_port_sched(const_cast<Apu *>(apu), &stream);
}

void apu_port_sched_restore(Apu *apu, const uint8_t *buffer) {
    if (!apu || !buffer) return;
    RtlStateStream stream;
    RtlStateStreamInitMemory(&stream, const_cast<uint8_t *>(buffer), kApuPortSchedSize, false);
    stream_port_sched(apu, &stream);
}

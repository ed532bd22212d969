// The APU, the console's sound unit: 64 KiB of audio RAM, the SPC700 (spc.h),
// the S-DSP, three timers, the 64-byte boot ROM and the four ports between
// the main CPU and the sound CPU, with the queue that times the main CPU's
// port writes into the APU's own clock (17,088 APU cycles per field of
// 357,368 master clocks).
//
// The APU never runs by itself: apu_cycle advances it by one APU cycle (one
// SPC700 clock), which spends the current instruction's cycles, clocks the
// S-DSP every 32 cycles and steps the timers; apu_runCycles does many at
// once by whole instructions with the same result. apu_cpuRead/apu_cpuWrite
// are the sound CPU's bus, with the registers at $F0-$FF and the boot ROM.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Spc;
struct Dsp;
struct RtlStateStream;

enum {
    kApuRamSize = 0x10000,
    kApuPortQueueSize = 1024,
    // apu_saveload's own block (before the S-DSP's and the SPC700's).
    kApuSaveBlockSize = 65576,
    // apu_port_sched_save's buffer.
    kApuPortSchedSize = 16433,
};

struct ApuPortEvent {
    uint64_t target; // APU cycle at which the write lands
    uint8_t port;
    uint8_t value;
};

struct ApuTimer {
    uint8_t prescaler; // cycles left to the next divider step
    uint8_t divider;
    uint8_t target;  // 0 means 256
    uint8_t counter; // 4 bits
    uint8_t enabled;
};

struct Apu {
    Spc *spc;
    Dsp *dsp;
    uint8_t ram[kApuRamSize];
    uint8_t iplVisible; // the boot ROM overlays $FFC0-$FFFF for reads
    uint8_t dspAdr;
    uint32_t cycleCount; // low 5 bits pace the S-DSP
    uint8_t inPorts[4];  // written by the main CPU, read by the SPC700
    uint8_t generalRegs[2];
    uint8_t outPorts[4]; // written by the SPC700, read by the main CPU
    ApuTimer timers[3];
    uint8_t spcCyclesLeft; // of the current SPC700 instruction
    uint8_t controlWrites; // steps on each $F1 write (timer enables); not saved
    ApuPortEvent queue[kApuPortQueueSize];
    uint32_t queueRead; // free-running; the slot is index & 1,023
    uint32_t queueWrite;
    uint64_t apuCycle; // total APU cycles run
    uint64_t baseGuest;
    uint64_t baseApu;
    uint64_t lastGuest;
    uint64_t lastTarget;
    uint8_t anchorValid;
};

// Timer 0 counter steps since the process started (a statistic).
extern uint64_t g_apu_timer0_total_ticks;

// The APU with its SPC700 and S-DSP, or null when memory is exhausted.
Apu *apu_init(void);
void apu_free(Apu *apu);
// Boot ROM visible, RAM, registers, ports and timers zeroed, the SPC700 and
// the S-DSP reset; the first SPC700 instruction runs on the 8th cycle.
void apu_reset(Apu *apu);
// One APU cycle: due port writes, the SPC700, the S-DSP every 32 cycles,
// the timers.
void apu_cycle(Apu *apu);
// `cycles` APU cycles, leaving the APU exactly as that many apu_cycle calls
// would (queued writes land on their cycles); stepped by whole instructions.
void apu_runCycles(Apu *apu, uint64_t cycles);
// The SPC700's bus. Every write also stores into audio RAM.
uint8_t apu_cpuRead(Apu *apu, uint16_t address);
void apu_cpuWrite(Apu *apu, uint16_t address, uint8_t value);
// The 65,576-byte block (audio RAM and registers), then the S-DSP's block,
// then the SPC700's registers. The port queue is not part of it.
void apu_saveload(Apu *apu, RtlStateStream *stream);

// Input port (port & 3) = value at once.
void apu_writePortNow(Apu *apu, uint8_t port, uint8_t value);
// Queues a write at the APU cycle that matches guest cycle `guest_cycle`;
// false when the queue is full.
bool apu_schedulePortWrite(Apu *apu, uint8_t port, uint8_t value, uint64_t guest_cycle);
// Queued writes not yet applied.
uint32_t apu_portQueueDepth(const Apu *apu);
// Empties the queue and forgets the guest-clock anchor.
void apu_clearPortQueue(Apu *apu);
// Anchors guest cycle `guest_cycle` at the APU's present cycle, as a first
// port write there would, without queueing anything.
void apu_anchorGuestClock(Apu *apu, uint64_t guest_cycle);
// Runs cycles until every queued write is applied; false when `budget`
// cycles ran out first.
bool apu_runUntilPortQueueEmpty(Apu *apu, uint64_t budget);
// Runs the APU to the APU cycle of `guest_cycle` and past every queued write
// due by then; false when `budget` cycles ran out first.
bool apu_runToGuestCycle(Apu *apu, uint64_t guest_cycle, uint64_t budget);
// Cycles counted ahead of the APU's clock without running them, with the
// queue position they would leave, so that a caller can add up several runs
// and make them as one apu_runCycles call with the same result.
struct ApuPlan {
    uint64_t cycles;
    uint32_t queueRead;
};
// An empty plan at the APU's present.
ApuPlan apu_planStart(const Apu *apu);
// Adds `cycles` cycles to the plan.
void apu_planCycles(const Apu *apu, ApuPlan *plan, uint64_t cycles);
// Adds the cycles apu_runToGuestCycle would run from the plan's end; its
// result.
bool apu_planToGuestCycle(const Apu *apu, ApuPlan *plan, uint64_t guest_cycle, uint64_t budget);
// Runs cycles until output ports 0/1 read $AA/$BB, holding input port
// (port & 3) at `value`; false when `budget` cycles ran out first.
bool apu_waitForTransferReady(Apu *apu, uint8_t port, uint8_t value, uint64_t budget);
// Ends a boot-ROM upload: asks the sound CPU to jump to `address` and runs
// until it echoes $CC on output port 0 (false when `budget` ran out), then
// zeroes the input ports.
bool apu_finishHleTransfer(Apu *apu, uint16_t address, uint64_t budget);
// The queue with its indices, the APU cycle and the anchors, to or from a
// buffer of kApuPortSchedSize bytes (little-endian); nulls are ignored.
void apu_port_sched_save(const Apu *apu, uint8_t *buffer);
void apu_port_sched_restore(Apu *apu, const uint8_t *buffer);

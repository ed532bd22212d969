// The APU: audio RAM, the S-DSP, the four ports between the main CPU and the
// sound CPU, and the queue that times the CPU's port writes into the APU's
// own clock (17,088 APU cycles per field of 357,368 master clocks).
//
// This is the least form of the APU: the record, the ports and the timed
// port-write queue with its guest-clock anchoring are here, so that port
// writes reach the input ports at the right APU cycle; there is no SPC700
// yet, so nothing runs a sound program, the S-DSP is never clocked and the
// output ports keep what was last put there.
#pragma once

#include <stdint.h>

struct Spc;
struct Dsp;

enum { kApuRamSize = 0x10000, kApuPortQueueSize = 1024 };

struct ApuPortEvent {
    uint64_t target; // APU cycle at which the write lands
    uint8_t port;
    uint8_t value;
};

struct ApuTimer {
    uint8_t prescaler;
    uint8_t divider;
    uint8_t target;
    uint8_t counter;
    uint8_t enabled;
};

struct Apu {
    Spc *spc;
    Dsp *dsp;
    uint8_t ram[kApuRamSize];
    uint8_t iplVisible;
    uint8_t dspAdr;
    uint32_t cycleCount;
    uint8_t inPorts[4]; // written by the main CPU, read by the SPC700
    uint8_t generalRegs[2];
    uint8_t outPorts[4]; // written by the SPC700, read by the main CPU
    ApuTimer timers[3];
    uint8_t spcCyclesLeft;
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

// The APU with its S-DSP, or null when memory is exhausted.
Apu *apu_init(void);
void apu_free(Apu *apu);
void apu_reset(Apu *apu);
// One APU cycle: applies the port writes that have become due.
void apu_cycle(Apu *apu);
// Input port (port & 3) = value at once.
void apu_writePortNow(Apu *apu, uint8_t port, uint8_t value);
// Queues a write at the APU cycle that matches guest cycle `guest_cycle`;
// false when the queue is full.
bool apu_schedulePortWrite(Apu *apu, uint8_t port, uint8_t value, uint64_t guest_cycle);
// Runs the APU to the APU cycle of `guest_cycle` and past every queued write
// due by then; false when `budget` cycles ran out first.
bool apu_runToGuestCycle(Apu *apu, uint64_t guest_cycle, uint64_t budget);

// Least form of the APU: its record, ports and timed port-write queue.
//
// Port writes are queued at APU cycles that keep their guest-time spacing:
// the first write anchors guest time to the APU's clock, later ones land
// that many cycles after the anchor, never before an earlier write and never
// in the APU's past (which re-anchors).
#include "console/apu.h"

#include "console/audio_trace.h"
#include "console/dsp.h"

#include <stdlib.h>
#include <string.h>

namespace {

const uint8_t kSpcCyclesAfterReset = 7;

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

} // namespace

Apu *apu_init(void) {
    Apu *apu = (Apu *)calloc(1, sizeof(Apu));
    if (!apu) return nullptr;
    apu->dsp = dsp_init(apu->ram);
    if (!apu->dsp) {
        free(apu);
        return nullptr;
    }
    return apu;
}

void apu_free(Apu *apu) {
    if (!apu) return;
    dsp_free(apu->dsp);
    free(apu);
}

void apu_reset(Apu *apu) {
    apu->iplVisible = 1;
    dsp_reset(apu->dsp);
    memset(apu->ram, 0, sizeof(apu->ram));
    apu->dspAdr = 0;
    memset(apu->generalRegs, 0, sizeof(apu->generalRegs));
    apu->cycleCount = 0;
    memset(apu->inPorts, 0, sizeof(apu->inPorts));
    memset(apu->outPorts, 0, sizeof(apu->outPorts));
    memset(apu->timers, 0, sizeof(apu->timers));
    apu->spcCyclesLeft = kSpcCyclesAfterReset;
    apu->queueRead = 0;
    apu->queueWrite = 0;
    apu->apuCycle = 0;
    apu->baseGuest = 0;
    apu->baseApu = 0;
    apu->lastGuest = 0;
    apu->lastTarget = 0;
    apu->anchorValid = 0;
}

void apu_cycle(Apu *apu) {
    while (write_due_by(apu, apu->apuCycle)) {
        const ApuPortEvent *event = oldest_event(apu);
        set_input_port(apu, event->port, event->value);
        apu->queueRead++;
    }
    apu->cycleCount++;
    apu->apuCycle++;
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

bool apu_runToGuestCycle(Apu *apu, uint64_t guest_cycle, uint64_t budget) {
    if (!apu->anchorValid || guest_cycle < apu->baseGuest) return true;
    uint64_t target = apu->baseApu + (guest_cycle - apu->baseGuest);
    if (target < apu->lastTarget) target = apu->lastTarget;
    for (uint64_t spent = 0; apu->apuCycle < target || write_due_by(apu, target); spent++) {
        if (spent >= budget) return false;
        apu_cycle(apu);
    }
    return true;
}

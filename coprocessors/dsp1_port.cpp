// The DSP-1's host port: the status register (the high byte of the status
// word) and the data register DR, as the 65816 reads and writes them.
//
// In firmware mode the firmware chooses the transfer width with DRC: set,
// one byte per transfer; clear, 16-bit words low byte first, DRS marking
// the half done. A finished transfer clears RQM, which the firmware polls.
// A byte written in 8-bit mode while RQM was set is a command byte: it is
// counted per value and starts a new command for the timing trace.
//
// The timing trace (QUARNEL_DSP1_TIMING_TRACE) follows each command through
// its stages (the command byte, then every completed 16-bit transfer) and,
// whenever an instruction raises RQM, prints how many instructions ran since
// the last transfer; when the command's parameters are all in, it also
// prints them (the shapes are the firmware-free mode's command table).
//
// Without firmware the data register belongs to the firmware-free mode's
// state machine (dsp1_hle_port.cpp); the status register reads the same.
#include "coprocessors/dsp1_core.h"

#include <stdio.h>

namespace {

void trace_advance(Dsp1 *d) {
    d->traceStage++;
    d->traceLastTransfer = d->instructions;
}

void trace_command(Dsp1 *d, uint8_t command) {
    d->commandCounts[command]++;
    d->traceCommand = command;
    d->traceStage = 0;
    d->traceWordCount = 0;
    trace_advance(d);
}

uint8_t read_data(Dsp1 *d) {
    if (d->drc) {
        d->rqm = 0;
        return (uint8_t)d->dr;
    }
    if (!d->drs) {
        d->drs = 1;
        return (uint8_t)d->dr;
    }
    d->drs = 0;
    d->rqm = 0;
    trace_advance(d);
    return (uint8_t)(d->dr >> 8);
}

void write_data(Dsp1 *d, uint8_t value) {
    if (d->drc) {
        if (d->rqm) trace_command(d, value);
        d->rqm = 0;
        d->dr = (uint16_t)((d->dr & 0xFF00) | value);
        return;
    }
    if (!d->drs) {
        d->dr = (uint16_t)((d->dr & 0xFF00) | value);
        d->drs = 1;
        return;
    }
    d->dr = (uint16_t)((d->dr & 0x00FF) | value << 8);
    d->drs = 0;
    d->rqm = 0;
    if (d->traceWordCount < kDsp1TraceWords) d->traceWords[d->traceWordCount++] = d->dr;
    trace_advance(d);
}

} // namespace

uint8_t dsp1_read(Dsp1 *dsp1, int select) {
    if (!dsp1) return 0;
    dsp1->hostReads++;
    if (select & 1) return (uint8_t)(dsp1_status_word(dsp1) >> 8);
    if (dsp1->firmwareFree) return dsp1_hle_read_data(dsp1);
    return dsp1->firmwareLoaded ? read_data(dsp1) : 0;
}

void dsp1_write(Dsp1 *dsp1, int select, uint8_t value) {
    if (!dsp1 || (select & 1)) return;
    dsp1->hostWrites++;
    if (dsp1->firmwareFree) {
        dsp1_hle_write_data(dsp1, value);
    } else if (dsp1->firmwareLoaded) {
        write_data(dsp1, value);
    }
}

void dsp1_trace_request(Dsp1 *d) {
    unsigned long long cycles = d->instructions - d->traceLastTransfer;
    fprintf(stderr, "[dsp1-timing] command=%02x stage=%u dsp_cycles=%llu\n", d->traceCommand,
            (unsigned)d->traceStage, cycles);
    int parameters = 0;
    if (!dsp1_hle_command_shape(d->traceCommand, &parameters, nullptr)) return;
    if (d->traceStage != parameters + 1) return;
    fprintf(stderr, "[dsp1-compute] command=%02x input=", d->traceCommand);
    for (int i = 0; i < d->traceWordCount; i++) {
        fprintf(stderr, i ? ",%04x" : "%04x", d->traceWords[i]);
    }
    fprintf(stderr, " dsp_cycles=%llu\n", cycles);
}

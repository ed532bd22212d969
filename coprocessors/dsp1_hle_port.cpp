// The DSP-1's host port in firmware-free mode: a state machine behind the
// data register that takes a command byte and its parameter words, computes
// the command (dsp1_commands.cpp) and hands the result words back, with a
// busy countdown standing in for the time the firmware would take.
//
// Phases: 0 waiting for a command (DRC set: one byte), 1 parameters and 2
// results (DRC clear: 16-bit words low byte first, DRS marking the half
// done), 3 stopped. RQM is clear while a busy time runs; sync counts the
// chip's cycles (7,600,000 per second of master clock) off it and raises RQM
// when it ends. Busy times: 2 cycles after a command byte and after each
// high byte that is not the last, the command's own time after its last
// parameter byte, 3 after the last result byte, 121 after $0A repeats. A
// data access while no chip time has passed since the previous one spends
// 6 cycles of the countdown (two back-to-back accesses still take time).
//
// Command $0A repeats: after its last result byte the line number grows by
// one and it runs again, until the host writes a byte during a result phase.
//
// An unsupported command byte, or a command that fails (a zenith out of
// range, a projection before its parameters, a distance too small to
// normalise), stops the chip: phase 3, RQM clear for good, the last 32
// host accesses and a request for the firmware file on standard error. A
// stopped chip stays stopped across save and load; only a reset or a new
// firmware search leaves it.
//
// Every data access goes into a 32-entry ring (time, value, direction, the
// status bits as seen, phase, command and both byte indices) for that
// report.
#include "coprocessors/dsp1_core.h"
#include "coprocessors/dsp1_hle.h"

#include "runtime/state_stream.h"

#include <stdio.h>
#include <string.h>

namespace {

enum {
    kCommandByteBusy = 2,
    kHighByteBusy = 2,
    kLastResultBusy = 3,
    kRepeatBusy = 121,
    kLongestBusy = 529, // the longest busy time of any command ($02)
    kBackToBackCycles = 6,
    kStatusSeen = 0x94, // RQM, DRS, DRC in the status byte
};

uint32_t command_busy_time(const Dsp1HleState &h) {
    const uint16_t *p = h.parameters;
    switch (h.command) {
    case 0x00:
    case 0x04:
    case 0x0C:
    case 0x20: return 4;
    case 0x08:
    case 0x18: return 6;
    case 0x10: return 40;
    case 0x28: return 65;
    case 0x0A: return 130;
    case 0x02:
        if (p[0] == 2176) return kLongestBusy;
        if (p[0] == 2048) return 483;
        if (p[0] == 3808) return p[5] == 0x8000 ? 505 : p[5] == 192 ? 517 : 521;
        return 503;
    case 0x06: {
        uint16_t q0 = h.projectionParameters[0], q5 = h.projectionParameters[5];
        uint16_t x = p[0], y = p[1];
        if (q0 == 2048) return y < 2832 ? 336 : 334;
        if (q0 != 3808) return 338;
        if (x < 1073) return q5 == 192 ? 327 : q5 == 0x8000 ? 339 : 334;
        if (x == 3680) {
            if (q5 == 192) return y & 0x80 ? 351 : 353;
            return q5 == 0x8000 ? 353 : 356;
        }
        if (x == 3808) {
            if (q5 != 192) return q5 == 0x8000 ? 321 : y == 3024 ? 298 : 338;
            return y == 3024 || y == 2832 ? 346 : y == 2640 ? 342 : 344;
        }
        return 338;
    }
    default: return 2;
    }
}

void start_busy(Dsp1 *d, uint32_t cycles) {
    d->hle.busy = cycles;
    d->rqm = 0;
}

void print_host_ring(const Dsp1 *d) {
    uint64_t ring = kDsp1HostRingSize;
    uint64_t count = d->hostRingCount < ring ? d->hostRingCount : ring;
    for (uint64_t i = d->hostRingCount - count; i < d->hostRingCount; i++) {
        const Dsp1HostAccess &a = d->hostRing[i % kDsp1HostRingSize];
        fprintf(stderr,
                "[dsp1-host] master=%llu %c=%02x sr=%02x phase=%u command=%02x input_byte=%u "
                "output_byte=%u\n",
                (unsigned long long)a.masterClock, a.write ? 'W' : 'R', a.value, a.status,
                (unsigned)a.phase, a.command, (unsigned)a.inputIndex, (unsigned)a.outputIndex);
    }
}

// The host then waits for ever: no busy time runs that could raise RQM.
void stop(Dsp1 *d) {
    Dsp1HleState &h = d->hle;
    h.phase = kDsp1HleStopped;
    h.failedCommand = h.command;
    h.busy = 0;
    d->drc = 1;
    d->drs = 0;
    d->rqm = 0;
    print_host_ring(d);
    fprintf(stderr,
            "[dsp1] HLE stopped on unsupported or invalid command %02x; provide DSP-1 firmware "
            "to continue\n",
            h.command);
}

void end_command(Dsp1 *d) {
    Dsp1HleState &h = d->hle;
    h.hostWrote = 0;
    h.parameterIndex = h.resultIndex = 0;
    h.phase = kDsp1HleWaiting;
    h.command = 0;
    h.parameterCount = h.resultCount = 0;
    d->drc = 1;
    start_busy(d, kLastResultBusy);
}

// Computes the command over its parameters; false when it stopped the chip.
bool run_command(Dsp1 *d) {
    Dsp1HleState &h = d->hle;
    if (h.command == 0x02) memcpy(h.projectionParameters, h.parameters, sizeof(h.parameters));
    int count = 0;
    if (!dsp1_hle_execute_state(&h.projection, h.command, h.parameters, h.parameterCount, h.results,
                                kDsp1HleResultWords, &count)) {
        stop(d);
        return false;
    }
    h.resultIndex = 0;
    h.hostWrote = 0;
    if (h.resultCount) {
        h.phase = kDsp1HleResults;
        d->drc = 0;
    } else {
        h.phase = kDsp1HleWaiting;
        h.command = 0;
        h.parameterCount = h.resultCount = 0;
        h.parameterIndex = 0;
        d->drc = 1;
    }
    d->drs = 0;
    d->rqm = 1;
    return true;
}

void take_command(Dsp1 *d, uint8_t value) {
    Dsp1HleState &h = d->hle;
    d->commandCounts[value]++;
    h.command = value;
    int parameters = 0, results = 0;
    if (!dsp1_hle_command_shape(value, &parameters, &results)) {
        stop(d);
        return;
    }
    memset(h.parameters, 0, sizeof(h.parameters));
    h.parameterIndex = h.resultIndex = 0;
    h.parameterCount = (uint8_t)parameters;
    h.resultCount = (uint8_t)results;
    h.hostWrote = 0;
    if (parameters) {
        h.phase = kDsp1HleParameters;
        d->drc = 0;
        d->drs = 0;
    } else if (!run_command(d)) {
        return;
    }
    start_busy(d, kCommandByteBusy);
}

void take_parameter_byte(Dsp1 *d, uint8_t value) {
    Dsp1HleState &h = d->hle;
    int index = h.parameterIndex++;
    uint16_t &word = h.parameters[index >> 1];
    bool high = index & 1;
    word = high ? (uint16_t)((word & 0x00FF) | value << 8) : (uint16_t)((word & 0xFF00) | value);
    d->drs = !high;
    if (!high) return;
    if (h.parameterIndex < 2 * h.parameterCount) {
        start_busy(d, kHighByteBusy);
        return;
    }
    if (run_command(d)) start_busy(d, command_busy_time(h));
}

// After the high byte of a result word (read, or passed over by a write).
void finish_result_word(Dsp1 *d) {
    Dsp1HleState &h = d->hle;
    if (h.resultIndex < 2 * h.resultCount) {
        start_busy(d, kHighByteBusy);
    } else if (h.command == 0x0A && !h.hostWrote) {
        h.parameters[0]++;
        if (run_command(d)) start_busy(d, kRepeatBusy);
    } else {
        end_command(d);
    }
}

// The byte a data read returns, without its effects.
uint8_t data_byte(const Dsp1 *d) {
    const Dsp1HleState &h = d->hle;
    if (h.phase != kDsp1HleResults || !d->rqm) return 0;
    uint16_t word = h.results[h.resultIndex >> 1];
    return (uint8_t)(h.resultIndex & 1 ? word >> 8 : word);
}

// The back-to-back rule and the host access ring, before each data access.
void note_access(Dsp1 *d, uint8_t value, bool write) {
    Dsp1HleState &h = d->hle;
    uint64_t now = d->clock.last;
    if (h.accessSeen && now == h.lastAccess && h.busy) {
        if (h.busy <= kBackToBackCycles) {
            h.busy = 0;
            d->rqm = 1;
        } else {
            h.busy -= kBackToBackCycles;
        }
    }
    h.lastAccess = now;
    h.accessSeen = 1;
    Dsp1HostAccess &a = d->hostRing[d->hostRingCount++ % kDsp1HostRingSize];
    a.masterClock = now;
    a.value = write ? value : data_byte(d);
    a.write = write;
    a.status = (uint8_t)(dsp1_status_word(d) >> 8) & kStatusSeen;
    a.phase = h.phase;
    a.command = h.command;
    a.inputIndex = h.parameterIndex;
    a.outputIndex = h.resultIndex;
}

// A block from a save is used only when nothing in it can index past the
// 7 parameter or 4 result words.
bool state_is_sound(const Dsp1HleState &h) {
    if (h.phase > kDsp1HleStopped) return false;
    // A countdown longer than any command's would hold RQM clear for minutes.
    if (h.busy > kLongestBusy) return false;
    int parameters = 0, results = 0;
    bool known = dsp1_hle_command_shape(h.command, &parameters, &results);
    bool running = h.phase == kDsp1HleParameters || h.phase == kDsp1HleResults;
    if (running && !known) return false;
    if (h.parameterCount != parameters && (running || h.parameterCount)) return false;
    if (h.resultCount != results && (running || h.resultCount)) return false;
    if (h.parameterIndex > 2 * h.parameterCount || h.resultIndex > 2 * h.resultCount) return false;
    if (h.phase == kDsp1HleParameters && h.parameterIndex >= 2 * h.parameterCount) return false;
    return h.phase != kDsp1HleResults || h.resultIndex < 2 * h.resultCount;
}

void wait_for_command(Dsp1 *d) {
    d->hle = Dsp1HleState{};
    d->drc = 1;
    d->drs = 0;
    d->rqm = 1;
}

void stream_words(RtlStateStream *stream, uint16_t *words, int count) {
    for (int i = 0; i < count; i++) rtl_stream_u16(stream, &words[i]);
}

} // namespace

void dsp1_hle_enter(Dsp1 *d) {
    dsp1_clear_registers(d);
    chip_clock_reset(&d->clock);
    d->clock.last = 0;
    wait_for_command(d);
}

void dsp1_hle_sync(Dsp1 *d, uint64_t target) {
    if (!chip_clock_enter(&d->clock)) return;
    int64_t cycles = chip_clock_advance(&d->clock, target, kDsp1ClockHz);
    d->clock.owed = 0; // nothing executes: the cycles only count down
    Dsp1HleState &h = d->hle;
    if (h.busy && cycles > 0) {
        if ((uint64_t)cycles >= h.busy) {
            h.busy = 0;
            d->rqm = 1;
        } else {
            h.busy -= (uint32_t)cycles;
        }
    }
    chip_clock_leave(&d->clock);
}

uint8_t dsp1_hle_read_data(Dsp1 *d) {
    note_access(d, 0, false);
    Dsp1HleState &h = d->hle;
    uint8_t value = data_byte(d);
    if (h.phase != kDsp1HleResults || !d->rqm) return value;
    bool high = h.resultIndex & 1;
    h.resultIndex++;
    d->drs = !high;
    if (high) finish_result_word(d);
    return value;
}

void dsp1_hle_write_data(Dsp1 *d, uint8_t value) {
    note_access(d, value, true);
    Dsp1HleState &h = d->hle;
    switch (h.phase) {
    case kDsp1HleWaiting: take_command(d, value); return;
    case kDsp1HleParameters: take_parameter_byte(d, value); return;
    case kDsp1HleResults: {
        h.hostWrote = 1;
        bool high = h.resultIndex & 1;
        h.resultIndex++;
        d->drs = !high;
        if (high) finish_result_word(d);
        return;
    }
    default: return; // stopped
    }
}

void dsp1_hle_saveload(Dsp1 *d, RtlStateStream *stream) {
    Dsp1HleState &h = d->hle;
    Dsp1HleProjection &p = h.projection;
    int16_t *projection[] = {&p.sinAzimuth,
                             &p.cosAzimuth,
                             &p.sinZenith,
                             &p.cosZenith,
                             &p.nx,
                             &p.ny,
                             &p.nz,
                             &p.gx,
                             &p.gy,
                             &p.gz,
                             &p.distanceCoef,
                             &p.distanceExp,
                             &p.distance,
                             &p.heightCoef,
                             &p.heightExp,
                             &p.distanceCosZenith,
                             &p.invCosZenithCoef,
                             &p.invCosZenithExp};
    for (int16_t *value : projection) rtl_stream_i16(stream, value);
    rtl_stream_u8(stream, &p.valid);
    rtl_stream_zeros(stream, 1);
    stream_words(stream, h.parameters, kDsp1HleParameterWords);
    stream_words(stream, h.results, kDsp1HleResultWords);
    uint8_t *bytes[] = {&h.phase,          &h.command,     &h.parameterCount, &h.resultCount,
                        &h.parameterIndex, &h.resultIndex, &h.hostWrote,      &h.failedCommand};
    for (uint8_t *value : bytes) rtl_stream_u8(stream, value);
    rtl_stream_u32(stream, &h.busy);
    stream_words(stream, h.projectionParameters, kDsp1HleParameterWords);
    rtl_stream_zeros(stream, 2);
    rtl_stream_u64(stream, &h.lastAccess);
    rtl_stream_u8(stream, &h.accessSeen);
    rtl_stream_zeros(stream, 7);
    if (RtlStateStreamSaving(stream) || !d->firmwareFree || state_is_sound(h)) return;
    wait_for_command(d);
    fputs("[dsp1] firmware-free state in the save was invalid; reset\n", stderr);
}

// The per-frame diagnostic traces. They cost one cached flag each while
// their variables are unset.
#include "runtime/frame_traces.h"

#include "console/apu.h"
#include "console/dsp.h"
#include "runtime/common_rtl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Only the first 8,192 bytes of work RAM are traced; the same count sizes that trace's comparison
// buffer below.
enum { kWramTraceBytes = 8192 };

// A trace of a byte range: the previous values and a frame count from 1.
struct ByteTrace {
    const char *variable;
    size_t size;
    uint8_t *previous;
    // Set on the first check whatever the result, so an unset variable or a failed open keeps the
    // trace off without reading the environment again.
    bool checked;
    FILE *file;
    uint32_t frame;
};

uint8_t s_wram_previous[kWramTraceBytes];
uint8_t s_apuram_previous[kApuRamSize];
uint8_t s_dspreg_previous[kDspRegisterCount];

ByteTrace s_wram_trace = {
    "QUARNEL_WRAM_TRACE_FILE", kWramTraceBytes, s_wram_previous, false, nullptr, 0};
ByteTrace s_apuram_trace = {
    "QUARNEL_APURAM_TRACE_FILE", kApuRamSize, s_apuram_previous, false, nullptr, 0};
ByteTrace s_dspreg_trace = {
    "QUARNEL_DSPREG_TRACE_FILE", kDspRegisterCount, s_dspreg_previous, false, nullptr, 0};

struct DspOutTrace {
    bool checked;
    FILE *file;
    // False until the first call records the write counter, so the first frame only notes a
    // starting point and writes no audio.
    bool noted;
    uint32_t written; // ring write counter at the last note
};

DspOutTrace s_dspout;

FILE *open_trace_file(const char *variable, const char *mode) {
    const char *path = getenv(variable);
    if (!path || !path[0]) return nullptr;
    return fopen(path, mode);
}

bool trace_open(ByteTrace *trace) {
    if (!trace->checked) {
        trace->checked = true;
        trace->file = open_trace_file(trace->variable, "a");
    }
    return trace->file != nullptr;
}

void write_byte_trace(ByteTrace *trace, const uint8_t *current) {
    trace->frame++;
    bool first = trace->frame == 1;
    for (size_t i = 0; i < trace->size; i++) {
        // Frame 1 writes every byte with old reported as 0; later frames write only changed bytes,
        // e.g. byte 0x10 going from 3a to 3b on frame 5 gives f 5, adr "0x00010", old "0x3a", val
        // "0x3b".
        if (!first && current[i] == trace->previous[i]) continue;
        fprintf(trace->file,
                "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n",
                trace->frame, (unsigned)i, first ? 0 : trace->previous[i], current[i]);
    }
    memcpy(trace->previous, current, trace->size);
    // Flushed on every 30th frame, so up to 29 frames of lines may still sit in the stdio buffer.
    if (trace->frame % 30 == 0) fflush(trace->file);
}

void write_dspout_trace(Dsp *dsp) {
    if (!s_dspout.checked) {
        s_dspout.checked = true;
        s_dspout.file = open_trace_file("QUARNEL_DSPOUT", "wb");
    }
    if (!s_dspout.file) return;
    uint32_t written = dsp_output_ring_write(dsp);
    if (s_dspout.noted) {
        // The counter steps with unsigned wraparound and stops on equality, so a write counter
        // that wrapped past zero still yields each new stereo frame once.
        for (uint32_t counter = s_dspout.written; counter != written; counter++) {
            int16_t frame[2];
            dsp_peek(dsp, counter - dsp->ringRead, &frame[0], &frame[1]);
            fwrite(frame, sizeof(frame), 1, s_dspout.file);
        }
    }
    s_dspout.noted = true;
    s_dspout.written = written;
}

} // namespace

void rtl_frame_traces_write(void) {
    if (trace_open(&s_wram_trace)) write_byte_trace(&s_wram_trace, g_ram);
    Apu *apu = g_snes->apu;
    if (trace_open(&s_apuram_trace)) write_byte_trace(&s_apuram_trace, apu->ram);
    if (trace_open(&s_dspreg_trace)) {
        uint8_t regs[kDspRegisterCount];
        // The registers are read one by one through dsp_read into a contiguous snapshot, because
        // write_byte_trace compares one flat buffer.
        for (int r = 0; r < kDspRegisterCount; r++) regs[r] = dsp_read(apu->dsp, (uint8_t)r);
        write_byte_trace(&s_dspreg_trace, regs);
    }
    write_dspout_trace(apu->dsp);
}

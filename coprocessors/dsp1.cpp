// DSP-1 least form: data and status ports without command execution.
#include "coprocessors/dsp1.h"

#include "runtime/state_stream.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kDsp1StatusReady = 0x80 };

Dsp1 *dsp1_create(void) {
    Dsp1 *dsp1 = (Dsp1 *)calloc(1, sizeof(Dsp1));
    if (dsp1) dsp1_reset(dsp1);
    return dsp1;
}

void dsp1_destroy(Dsp1 *dsp1) {
    free(dsp1);
}

void dsp1_reset(Dsp1 *dsp1) {
    if (!dsp1) return;
    dsp1->status = kDsp1StatusReady;
    dsp1->dataOut = 0;
    dsp1->lastDataIn = 0;
    dsp1->dataWrites = 0;
    chip_clock_reset(&dsp1->clock);
}

int dsp1_load_firmware(Dsp1 *dsp1, const char *rom_path) {
    (void)rom_path;
    if (!dsp1) return 0;
    dsp1->firmwareLoaded = 0;
    dsp1->firmwareFree = 1;
    return 0;
}

void dsp1_sync(Dsp1 *dsp1, uint64_t target) {
    if (!dsp1 || !chip_clock_enter(&dsp1->clock)) return;
    chip_clock_advance(&dsp1->clock, target, kDsp1ClockHz);
    if (!dsp1->firmwareLoaded && !dsp1->firmwareFree && !dsp1->missingReported) {
        dsp1->missingReported = 1;
        fputs("[dsp1] firmware missing; DSP-1 will not execute. Set QUARNEL_DSP1_ROM or place "
              "dsp1b.rom/dsp1.rom nearby.\n",
              stderr);
    }
    dsp1->clock.owed = 0; // nothing runs yet, and no command is ever busy
    chip_clock_leave(&dsp1->clock);
}

void dsp1_saveload(Dsp1 *dsp1, RtlStateStream *stream) {
    if (!dsp1 || !stream) return;
    rtl_stream_u8(stream, &dsp1->status);
    rtl_stream_u8(stream, &dsp1->dataOut);
    rtl_stream_u8(stream, &dsp1->lastDataIn);
    rtl_stream_u32(stream, &dsp1->dataWrites);
    rtl_stream_u64(stream, &dsp1->clock.last);
    if (!RtlStateStreamSaving(stream)) dsp1->clock.timeKnown = 1;
}

uint8_t dsp1_read(Dsp1 *dsp1, int select) {
    if (!dsp1) return 0;
    return select == 1 ? dsp1->status : dsp1->dataOut;
}

void dsp1_write(Dsp1 *dsp1, int select, uint8_t value) {
    if (!dsp1 || select != 0) return;
    dsp1->lastDataIn = value;
    dsp1->dataWrites++;
}

const char *dsp1_firmware_path_from_env(void) {
    static bool read;
    static char path[1024];
    if (!read) {
        read = true;
        const char *value = getenv("QUARNEL_DSP1_ROM");
        // A path that does not fit is no path.
        if (value && strlen(value) < sizeof(path)) strcpy(path, value);
    }
    return path[0] ? path : nullptr;
}

bool dsp1_timing_trace_enabled(void) {
    static int enabled = -1;
    if (enabled < 0) {
        const char *value = getenv("QUARNEL_DSP1_TIMING_TRACE");
        enabled = value && value[0] == '1';
    }
    return enabled == 1;
}

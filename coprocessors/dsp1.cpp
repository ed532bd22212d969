// DSP-1 least form: data and status ports without command execution.
#include "coprocessors/dsp1.h"

#include "runtime/state_stream.h"

#include <stdlib.h>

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
    dsp1->lastSync = 0;
}

int dsp1_load_firmware(Dsp1 *dsp1, const char *rom_path) {
    (void)dsp1;
    (void)rom_path;
    return 0;
}

void dsp1_sync(Dsp1 *dsp1, uint64_t target) {
    if (dsp1) dsp1->lastSync = target;
}

void dsp1_saveload(Dsp1 *dsp1, RtlStateStream *stream) {
    if (!dsp1 || !stream) return;
    rtl_stream_u8(stream, &dsp1->status);
    rtl_stream_u8(stream, &dsp1->dataOut);
    rtl_stream_u8(stream, &dsp1->lastDataIn);
    rtl_stream_u32(stream, &dsp1->dataWrites);
    rtl_stream_u64(stream, &dsp1->lastSync);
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

// Least form of the S-DSP: its register file and an output ring that stays
// empty.
#include "console/dsp.h"

#include <stdlib.h>
#include <string.h>

namespace {

const uint8_t kEndxRegister = 0x7C;

} // namespace

Dsp *dsp_init(uint8_t *ram) {
    Dsp *dsp = (Dsp *)calloc(1, sizeof(Dsp));
    if (dsp) dsp->ram = ram;
    return dsp;
}

void dsp_free(Dsp *dsp) {
    free(dsp);
}

void dsp_reset(Dsp *dsp) {
    memset(dsp->regs, 0, sizeof(dsp->regs));
    dsp->regs[kEndxRegister] = 0xFF;
    memset(dsp->ring, 0, sizeof(dsp->ring));
    dsp->ringWrite = 0;
    dsp->ringRead = 0;
}

uint8_t dsp_read(Dsp *dsp, uint8_t reg) {
    return dsp->regs[reg & (kDspRegisterCount - 1)];
}

uint32_t dsp_available(Dsp *dsp) {
    return dsp->ringWrite - dsp->ringRead;
}

void dsp_peek(Dsp *dsp, uint32_t offset, int16_t *left, int16_t *right) {
    uint32_t frame = (dsp->ringRead + offset) % kDspRingFrames;
    *left = dsp->ring[frame][0];
    *right = dsp->ring[frame][1];
}

uint32_t dsp_output_ring_write(Dsp *dsp) {
    return dsp ? dsp->ringWrite : 0;
}

// Least form of the S-DSP: its register file and an output ring that stays
// empty.
#include "console/dsp.h"

#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

namespace {

const uint8_t kEndxRegister = 0x7C;
// Voice records and the echo and noise state between the registers and the
// ring in the save-state block (offsets 128 to 883), and the spare word
// after the ring counters.
const size_t kVoiceAndEchoBytes = 756;
const size_t kBlockTailBytes = 4;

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

void dsp_write(Dsp *dsp, uint8_t reg, uint8_t value) {
    reg &= kDspRegisterCount - 1;
    dsp->regs[reg] = reg == kEndxRegister ? 0 : value;
}

void dsp_cycle(Dsp *) {}

void dsp_saveload(Dsp *dsp, RtlStateStream *stream) {
    rtl_stream_bytes(stream, dsp->regs, sizeof(dsp->regs));
    rtl_stream_zeros(stream, kVoiceAndEchoBytes);
    for (int16_t(&frame)[2] : dsp->ring) {
        rtl_stream_i16(stream, &frame[0]);
        rtl_stream_i16(stream, &frame[1]);
    }
    rtl_stream_u32(stream, &dsp->ringWrite);
    rtl_stream_u32(stream, &dsp->ringRead);
    rtl_stream_zeros(stream, kBlockTailBytes);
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

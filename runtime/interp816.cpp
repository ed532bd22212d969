// The interpreter instance: creation, power-on reset, the packed status byte
// and the 28-byte register block of save states. The step and the
// instruction set are in interp816_exec.cpp.
#include "runtime/interp816.h"

#include "runtime/interp816_internal.h"
#include "runtime/state_stream.h"

#include <stdlib.h>

Interp816 *interp816_init(void *user, Interp816Read8Fn read8, Interp816Write8Fn write8) {
    Interp816 *p = (Interp816 *)calloc(1, sizeof(Interp816));
    if (!p) return nullptr;
    p->user = user;
    p->read8 = read8;
    p->write8 = write8;
    p->brkReportEnabled = 1;
    return p;
}

void interp816_free(Interp816 *p) {
    free(p);
}

void interp816_reset(Interp816 *p) {
    p->A = p->X = p->Y = 0;
    p->S = 0x0100;
    p->D = 0;
    p->PB = p->DB = 0;
    p->C = p->Z = p->V = p->N = 0;
    p->I = 1;
    p->flagD = 0;
    p->flagX = p->M = p->E = 1;
    p->irqPending = p->nmiPending = p->waiting = p->stopped = 0;
    p->cycles = 0;
    // The reset vector is always read byte by byte, low byte first.
    uint8_t low = p->read8(p->user, 0x00FFFC);
    uint8_t high = p->read8(p->user, 0x00FFFD);
    p->PC = (uint16_t)(low | high << 8);
}

void interp816_set_brk_hook_enabled(Interp816 *p, bool enabled) {
    if (p) p->brkReportEnabled = enabled ? 1 : 0;
}

// The block moves as a whole: a load that runs short changes nothing (the
// stream is marked failed and the caller discards the load).
void interp816_saveload(Interp816 *p, RtlStateStream *stream) {
    Interp816 block = *p;
    rtl_stream_u16(stream, &block.A);
    rtl_stream_u16(stream, &block.X);
    rtl_stream_u16(stream, &block.Y);
    rtl_stream_u16(stream, &block.S);
    rtl_stream_u16(stream, &block.PC);
    rtl_stream_u16(stream, &block.D);
    rtl_stream_u8(stream, &block.PB);
    rtl_stream_u8(stream, &block.DB);
    uint8_t *flags[] = {&block.C,     &block.Z,     &block.V, &block.N, &block.I,
                        &block.flagD, &block.flagX, &block.M, &block.E};
    for (uint8_t *flag : flags) rtl_stream_u8(stream, flag);
    rtl_stream_u8(stream, &block.irqPending);
    rtl_stream_u8(stream, &block.nmiPending);
    rtl_stream_u8(stream, &block.waiting);
    rtl_stream_u8(stream, &block.stopped);
    rtl_stream_u8(stream, &block.brkReportEnabled);
    if (!RtlStateStreamSaving(stream) && !RtlStateStreamFailed(stream)) *p = block;
}

uint8_t interp816_getFlags(const Interp816 *p) {
    return interp816_pack_flags(p);
}

void interp816_setFlags(Interp816 *p, uint8_t value) {
    interp816_unpack_flags(p, value);
}

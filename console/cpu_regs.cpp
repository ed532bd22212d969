// The console's CPU register record: reset values, flag packing and its
// 24-byte save-state layout, streamed field by field.
#include "console/cpu_regs.h"

#include "runtime/state_stream.h"

#include <stdlib.h>

// calloc leaves every field zero, E included, so a new record does not hold power-on values until
// cpu_reset runs on it.
CpuRegs *cpu_init(void) {
    return (CpuRegs *)calloc(1, sizeof(CpuRegs));
}

void cpu_free(CpuRegs *regs) {
    free(regs);
}

void cpu_reset(CpuRegs *regs) {
    *regs = CpuRegs{};
    regs->sp = 0x0100;
    regs->i = 1;
    regs->xf = 1;
    regs->mf = 1;
    regs->e = 1;
}

// Six words (12 bytes), eleven flag bytes and one pad byte make the 24 bytes of
// kCpuRegsStreamSize. The same walk serves saving and loading because each stream call takes the
// field's address.
void cpu_saveload(CpuRegs *regs, RtlStateStream *stream) {
    uint16_t *words[] = {&regs->a, &regs->x, &regs->y, &regs->sp, &regs->pc, &regs->dp};
    for (uint16_t *word : words) rtl_stream_u16(stream, word);
    uint8_t *bytes[] = {&regs->pb, &regs->db, &regs->c,  &regs->z,  &regs->v, &regs->n,
                        &regs->i,  &regs->d,  &regs->xf, &regs->mf, &regs->e};
    for (uint8_t *byte : bytes) rtl_stream_u8(stream, byte);
    rtl_stream_zeros(stream, 1);
}

// Each flag is expected to be 0 or 1. For example, N and C set with everything else clear packs to
// 0x81.
uint8_t cpu_getFlags(const CpuRegs *regs) {
    return (uint8_t)(regs->n << 7 | regs->v << 6 | regs->mf << 5 | regs->xf << 4 | regs->d << 3 |
                     regs->i << 2 | regs->z << 1 | regs->c);
}

void cpu_setFlags(CpuRegs *regs, uint8_t p) {
    regs->n = (p >> 7) & 1;
    regs->v = (p >> 6) & 1;
    regs->mf = (p >> 5) & 1;
    regs->xf = (p >> 4) & 1;
    regs->d = (p >> 3) & 1;
    regs->i = (p >> 2) & 1;
    regs->z = (p >> 1) & 1;
    regs->c = p & 1;
    // This test runs after unpacking, so in emulation mode M and X bits written from p are forced
    // back to 1. The width test that follows then sees xf = 1 and truncates X and Y.
    if (regs->e) {
        regs->sp = (uint16_t)((regs->sp & 0xFF) | 0x100);
        regs->xf = 1;
        regs->mf = 1;
    }
    if (regs->e || regs->xf) {
        regs->x &= 0xFF;
        regs->y &= 0xFF;
    }
}

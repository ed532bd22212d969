// The console's own copy of the main CPU's registers: a 24-byte record that
// is reset with the console and streamed first in save states. The live CPU
// state the runtime executes against is CpuState (runtime/cpu_state.h); this
// record only carries the registers the console and the save-state section
// know about.
#pragma once

#include <stdint.h>

struct RtlStateStream;

enum { kCpuRegsStreamSize = 24 };

struct CpuRegs {
    uint16_t a, x, y, sp, pc, dp;
    uint8_t pb, db;
    // Flags, each 0 or 1: carry, zero, overflow, negative, IRQ disable,
    // decimal, index width (xf), accumulator width (mf), emulation.
    uint8_t c, z, v, n, i, d, xf, mf, e;
};

// A zeroed record, or null when memory is exhausted.
CpuRegs *cpu_init(void);
void cpu_free(CpuRegs *regs);
// Power-on values: S = $0100, I, X, M and E set, everything else 0.
void cpu_reset(CpuRegs *regs);
// The 24 bytes: A, X, Y, S, PC, D (16-bit each), PB, DB, the nine flags in
// the order C Z V N I D X M E, one zero byte.
void cpu_saveload(CpuRegs *regs, RtlStateStream *stream);
// The packed status byte N V M X D I Z C.
uint8_t cpu_getFlags(const CpuRegs *regs);
// Unpacks p; in emulation mode S stays in page 1 and both widths are 8-bit,
// and 8-bit index registers lose their high bytes.
void cpu_setFlags(CpuRegs *regs, uint8_t p);

// The SPC700, the APU's sound CPU: an interpreter that executes one
// instruction per call and says how many APU cycles it took.
//
// It reaches memory only through the APU's bus (apu_cpuRead/apu_cpuWrite), so
// the registers at $F0-$FF and the boot ROM see exactly the instruction's
// reads and writes. spc_runOpcodeOnRam runs the same executor over 64 KiB of
// plain RAM instead (no registers, no boot ROM), for running the processor on
// its own; the choice of bus is made at compile time, so the APU's path pays
// nothing for it.
//
// With QUARNEL_SPC_TRACE set (read once) every executed instruction's address
// and opcode go into a process-wide ring of 65,536 entries; when SLEEP or
// STOP halts the processor, the ring is printed oldest first on standard
// error.
#pragma once

#include <stdint.h>

struct Apu;
struct RtlStateStream;

struct Spc {
    Apu *apu;
    uint8_t a, x, y, sp;
    uint16_t pc;
    // Flags, 0 or 1 each.
    uint8_t c, z, v, n, i, h, p, b;
    uint8_t stopped; // SLEEP or STOP ran; only a reset of the APU clears it
    uint8_t cycles;  // cycles of the current instruction
};

// A zeroed processor bound to the APU (null when memory is exhausted).
Spc *spc_init(Apu *apu);
void spc_free(Spc *spc);
// Registers and flags 0, running again, PC = the word at $FFFE read through
// the APU's bus (the boot ROM's reset vector while the ROM is visible).
void spc_reset(Spc *spc);
// Runs one instruction on the APU's bus; returns its APU cycles (1 while
// stopped, without touching memory).
int spc_runOpcode(Spc *spc);
// Whether QUARNEL_SPC_TRACE records every executed instruction.
bool spc_tracing(void);
// The same over 64 KiB of plain RAM; the processor need not have an APU.
int spc_runOpcodeOnRam(Spc *spc, uint8_t *ram);
// The 15-byte register piece: A, X, Y, SP, PC (little-endian), C, Z, V, N,
// I, H, P, B, stopped.
void spc_saveload(Spc *spc, RtlStateStream *stream);
// PSW as pushed: N V P B H I Z C from bit 7 down.
uint8_t spc_getPsw(const Spc *spc);
void spc_setPsw(Spc *spc, uint8_t psw);

// What the interpreter's own files share and no owner should use: the packing
// of the status byte, and the profiling counters that the step updates in
// place (defined in interp816_profile.cpp).
#pragma once

#include "runtime/interp816.h"

// The packed status byte: bit 7 N, 6 V, 5 M, 4 X, 3 D, 2 I, 1 Z, 0 C.
static inline uint8_t interp816_pack_flags(const Interp816 *p) {
    return (uint8_t)((p->N ? 0x80 : 0) | (p->V ? 0x40 : 0) | (p->M ? 0x20 : 0) |
                     (p->flagX ? 0x10 : 0) | (p->flagD ? 0x08 : 0) | (p->I ? 0x04 : 0) |
                     (p->Z ? 0x02 : 0) | (p->C ? 0x01 : 0));
}

// The width rule every P load ends with: emulation mode forces 8-bit registers
// and a page-1 stack; 8-bit index registers have a zero high byte.
static inline void interp816_apply_width_rule(Interp816 *p) {
    if (p->E) {
        p->M = 1;
        p->flagX = 1;
        p->S = (uint16_t)(0x0100 | (p->S & 0xFF));
    }
    if (p->flagX) {
        p->X &= 0xFF;
        p->Y &= 0xFF;
    }
}

static inline void interp816_unpack_flags(Interp816 *p, uint8_t value) {
    p->N = (value >> 7) & 1;
    p->V = (value >> 6) & 1;
    p->M = (value >> 5) & 1;
    p->flagX = (value >> 4) & 1;
    p->flagD = (value >> 3) & 1;
    p->I = (value >> 2) & 1;
    p->Z = (value >> 1) & 1;
    p->C = value & 1;
    interp816_apply_width_rule(p);
}

// Profiling counters (process-wide; see interp816_profile.cpp).
enum { kInterp816PageCount = 65536 };
extern uint64_t s_interp816_opcodes_run;
extern uint64_t s_interp816_insns;
extern uint64_t s_interp816_cycles;
extern uint64_t s_interp_page_insns[kInterp816PageCount];
extern uint64_t s_interp_page_cycles[kInterp816PageCount];
// -1 until the switch is looked up, then 0 (off) or 1 (on).
extern int s_phase_ms;
extern int s_oh_on;

// PC sampler: looks the switch up on first use; samples every 8th call.
void interp816_profile_offer_pc(uint32_t pc24);
// Opcode timer: looks the switch up on first use; true for every 64th
// executed instruction while the timer is on.
bool interp816_profile_timer_due(void);
void interp816_profile_record_opcode_time(uint8_t opcode, uint64_t nanoseconds);

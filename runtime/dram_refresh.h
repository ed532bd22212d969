// The DRAM-refresh account of the register I/O module, and its charge as an
// inline function: the interpreter bridge charges refresh after every
// instruction, where a call would cost more than the charge itself. Other
// code uses snes_refresh_charge (runtime/register_io.h), which is this.
#pragma once

#include "console/snes.h"
#include "runtime/cpu_state.h"

#include <stdint.h>

extern uint64_t s_refresh_phase;        // master clocks since the last charged line boundary
extern uint64_t g_refresh_charged_upto; // CPU master clock charged up to

enum : uint64_t {
    kRefreshClocksPerLine = kSnesClocksPerLine,
    kRefreshClocksCharged = 40,
    kRefreshLongestGap = 5588307, // a longer gap charges nothing
};

// The account brought up to the CPU clock `now`; returns the clocks that
// go onto the CPU's clock (the account then stands at `now` plus those).
inline uint64_t dram_refresh_owed(uint64_t now) {
    uint64_t charged = g_refresh_charged_upto;
    // Nothing charged yet (0) or a clock that went back: one test for both.
    if (charged - 1 >= now) {
        g_refresh_charged_upto = now;
        return 0;
    }
    uint64_t elapsed = s_refresh_phase + now - charged;
    if (elapsed < kRefreshClocksPerLine) { // the usual case, tested first
        s_refresh_phase = elapsed;
        g_refresh_charged_upto = now;
        return 0;
    }
    uint64_t owed = 0;
    if (elapsed > kRefreshLongestGap) {
        s_refresh_phase = 0;
    } else {
        s_refresh_phase = elapsed % kRefreshClocksPerLine;
        owed = kRefreshClocksCharged * (elapsed / kRefreshClocksPerLine);
    }
    g_refresh_charged_upto = now + owed;
    return owed;
}

// 40 master clocks per 1,364 elapsed since the last charge go onto the CPU's
// clock; the phase keeps the part of a line not yet charged.
inline void dram_refresh_charge(CpuState *cpu) {
    cpu->master_clock += dram_refresh_owed(cpu->master_clock);
}

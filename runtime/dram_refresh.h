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

// 40 master clocks per 1,364 elapsed since the last charge go onto the CPU's
// clock; the phase keeps the part of a line not yet charged.
inline void dram_refresh_charge(CpuState *cpu) {
    uint64_t now = cpu->master_clock;
    uint64_t charged = g_refresh_charged_upto;
    // Nothing charged yet (0) or a clock that went back: one test for both.
    if (charged - 1 >= now) {
        g_refresh_charged_upto = now;
        return;
    }
    uint64_t elapsed = s_refresh_phase + now - charged;
    if (elapsed < kRefreshClocksPerLine) { // the usual case, tested first
        s_refresh_phase = elapsed;
        g_refresh_charged_upto = now;
        return;
    }
    if (elapsed > kRefreshLongestGap) {
        s_refresh_phase = 0;
    } else {
        s_refresh_phase = elapsed % kRefreshClocksPerLine;
        cpu->master_clock += kRefreshClocksCharged * (elapsed / kRefreshClocksPerLine);
    }
    g_refresh_charged_upto = cpu->master_clock;
}

// What the DSP-1's own files share beyond dsp1.h: the status word, the
// interpreter's run functions and the timing trace's hook for a rising
// request-for-master bit. Not for use outside coprocessors/dsp1*.
#pragma once

#include "coprocessors/dsp1.h"

#include <stdint.h>

// The 16-bit uPD77C25 status word: bit 15 RQM, 14 USF1, 13 USF0, 12 DRS
// (only while DRC is 0), 11 DMA, 10 DRC, 9 SOC, 8 SIC, 7 EI, 1 P1, 0 P0.
uint16_t dsp1_status_word(const Dsp1 *dsp1);
// Clears the registers, both flag sets and the status flags.
void dsp1_clear_registers(Dsp1 *dsp1);

// Run functions for chip_clock_sync_batched: one instruction per cycle
// while cycles are owed, at most max_steps. The traced one prints the
// timing trace when an instruction raises RQM.
uint64_t dsp1_core_run(void *dsp1, int64_t *owed, uint64_t max_steps);
uint64_t dsp1_core_run_traced(void *dsp1, int64_t *owed, uint64_t max_steps);

// Timing trace lines for an instruction that raised RQM (dsp1_port.cpp).
void dsp1_trace_request(Dsp1 *dsp1);

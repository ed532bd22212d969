// Register I/O for guest code: the state the runtime keeps beside its
// register routing (FastROM select, the last HDMA enable, the DRAM-refresh
// account).
//
// This is the least form of the register I/O module: its state and the
// refresh-state accessors; the routing (ReadReg, WriteReg, RomPtr ...) and the
// refresh charge come with the full module.
#pragma once

#include <stdint.h>

extern uint8_t g_memsel;              // $420D bit 0 as last written
extern uint8_t g_quarnel_last_hdmaen; // last value written to $420C

void snes_refresh_state_get(uint64_t *phase_out, uint64_t *upto_out);
void snes_refresh_state_set(uint64_t phase, uint64_t upto);

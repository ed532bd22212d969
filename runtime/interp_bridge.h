// Placeholder until the interpreter bridge lands: the slice protocol the
// game's frame function uses. Runs nothing.
#pragma once

#include <stdint.h>

struct CpuState;

int interp_bridge_run_until_quiescent(CpuState *cpu, uint32_t pc);
void interp_bridge_set_master_deadline(uint64_t master_clock);
uint32_t interp_bridge_lle_resume_pc(void);
int interp_bridge_lle_took_wai(void);

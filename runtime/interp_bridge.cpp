// Placeholder until the interpreter bridge lands.
#include "runtime/interp_bridge.h"

int interp_bridge_run_until_quiescent(CpuState *, uint32_t) {
    return 0;
}

void interp_bridge_set_master_deadline(uint64_t) {}

uint32_t interp_bridge_lle_resume_pc(void) {
    return 0;
}

int interp_bridge_lle_took_wai(void) {
    return 0;
}

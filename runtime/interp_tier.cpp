// Least form of the interpreter entries: see interp_tier.h.
#include "runtime/interp_tier.h"

#include "runtime/cpu_state.h"

static uint32_t s_tier_hits;

int interp_tier_dispatch_popped_return(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s) {
    (void)target;
    (void)site;
    s_tier_hits++;
    cpu->S = s;
    return 0;
}

int interp_tier_run_call(CpuState *cpu, uint32_t target, uint32_t site) {
    return interp_tier_run_call_frame(cpu, target, site, 2, nullptr);
}

int interp_tier_run_call_frame(CpuState *cpu, uint32_t target, uint32_t site, uint8_t frame_bytes,
                               uint32_t *return_pc_out) {
    (void)target;
    (void)site;
    (void)return_pc_out;
    s_tier_hits++;
    cpu->S = (uint16_t)(cpu->S + frame_bytes);
    return 0;
}

uint32_t interp_tier_hit_count(void) {
    return s_tier_hits;
}

// Interpreter entries for recompiled code: a call, jump or return whose
// target has no native code runs the target on the interpreter until it
// returns. Each entry counts a tier hit and returns the result the native
// caller acts on.
//
// Least form: the hand-over to the bridge's run entries is not wired yet, so
// the run is taken to bail at once (result 0) and each entry leaves S as its
// bail rule says. No generated module with native code exists in this build,
// so nothing reaches these entries yet.
#pragma once

#include <stdint.h>

struct CpuState;

// Return or jump target whose row exists but cannot run natively: runs the
// target; on a bail S becomes `s`.
int interp_tier_dispatch_popped_return(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s);
// JSR-style call (2 return bytes already pushed): on a bail S = S before + 2.
int interp_tier_run_call(CpuState *cpu, uint32_t target, uint32_t site);
// Call with `frame_bytes` return bytes pushed by the caller; the PC the
// callee returned to goes to `return_pc_out` when given. On a bail
// S = S before + frame_bytes.
int interp_tier_run_call_frame(CpuState *cpu, uint32_t target, uint32_t site, uint8_t frame_bytes,
                               uint32_t *return_pc_out);

// Tier hits since the last coverage reset.
uint32_t interp_tier_hit_count(void);

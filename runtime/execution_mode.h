// Execution policy: whether optimized replacements (hand-written or
// generated code standing in for the faithful interpreter floor) may run,
// decided once per process, and the books kept on them: the optimizations a
// build registers and the times one of them fell back to the floor.
//
// The build passes its default policy; QUARNEL_EXECUTION_MODE (off, on,
// force, verify, auto, or lle = off and hle = on, in any case) overrides it
// and QUARNEL_FORCE_FLOOR (set, not starting with '0') overrides both with
// "off". The first call resolves and reports the policy on standard error;
// every later call returns that mode whatever its argument.
//
// Nothing in this program asks for the policy or registers an optimization:
// the operations are offered to generated code, so every policy runs the
// floor here. Emulation thread only; no locking.
#pragma once

#include <stdint.h>

enum {
    kExecutionModeOff = 0,    // optimized code blocked; publishes the floor
    kExecutionModeOn = 1,     // allowed; publishes optimized results
    kExecutionModeForce = 2,  // allowed; a fallback to the floor is a failure
    kExecutionModeVerify = 3, // allowed; publishes the floor
    kExecutionModeAuto = 4,   // allowed; publishes optimized results
    kExecutionOptimizationSlots = 32,
};

// The effective mode, resolved on the first call and cached.
uint32_t quarnel_execution_mode(uint32_t build_default);
// "off", "on", "force", "verify", "auto"; "off" for any other value.
const char *quarnel_execution_mode_name(uint32_t mode);
// Mode is not off (other values count as allowed).
bool quarnel_execution_optimized_allowed(uint32_t mode);
// Mode is off or verify.
bool quarnel_execution_publishes_floor(uint32_t mode);
// Mode is force.
bool quarnel_execution_fallback_is_failure(uint32_t mode);

// Keeps the name pointer (not a copy) in the next of 32 slots while one is
// free and counts every registration; null or empty names are ignored.
void quarnel_execution_register_optimization(const char *name);
uint32_t quarnel_execution_optimization_count(void);
// Counts one fallback and returns the new total; reported while the total
// is at most 8 and then at every multiple of 256.
uint32_t quarnel_execution_note_fallback(const char *name);
uint32_t quarnel_execution_fallback_count(void);

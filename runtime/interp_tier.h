// Interpreter entries for recompiled code (tier misses): a call, jump, return
// or interrupt of native code whose target has no native version runs the
// target on the interpreter until it returns, and control then goes back to
// the native caller with a result it acts on.
//
// Every entry takes the CPU record first and returns:
// - 0x40000000 while an unwind is armed (the native caller hands it up);
// - r - 2 when the interpreter run returned a nested bounce's code r >= 2;
// - otherwise the entry's own result below: 0 for a normal return, or the
//   number of compiled frames to unwind (the post-return skip) when the
//   guest returned past its caller's frame; after a run that bailed (step
//   cap) S is put where the caller expects it.
// Each entry counts a tier hit, records the miss as a discovery for coverage
// capture and records the outcome of the run (yielded, completed or bail).
// PCs are 24-bit (masked on entry).
//
// The balanced and tail entries run the work-RAM write log's target
// (QUARNEL_WLOG_INTERP_TARGET, default $BB:8DB5) inside a write-log scope
// tagged "interp:scoped_target". Emulation thread only.
#pragma once

#include <stdint.h>

struct CpuState;

// A jump to `target`: runs it with the current S as the owner's.
int interp_tier_dispatch(CpuState *cpu, uint32_t target);
// An interrupt vector: runs the handler until its RTI, inside an interrupt
// context of the recompiled-call stack.
int interp_tier_dispatch_interrupt(CpuState *cpu, uint32_t target);
// A call made by native code that pushed `return_bytes` bytes, S at the call
// being `s_call` (the S expected after the callee is s_call + return_bytes).
// With `indirect` the target is a dispatched PC, and the discovery names the
// first PC the interpreter reached instead. A bail abandons the dispatch
// (S = s_call + return_bytes).
int interp_tier_dispatch_balanced(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s_call,
                                  uint8_t return_bytes, int indirect);
// A tail call: inside an interrupt context the target runs as an interrupt
// handler; when the native code was itself called from the interpreter, an
// unwind to the target is armed and nothing runs; otherwise as balanced.
int interp_tier_dispatch_tail(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s_call,
                              uint8_t return_bytes);
int interp_tier_dispatch_tail_ex(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s_call,
                                 uint8_t return_bytes, int indirect);
// Return or jump target whose row exists but cannot run natively: runs the
// target; on a bail S becomes `s`.
int interp_tier_dispatch_popped_return(CpuState *cpu, uint32_t target, uint32_t site, uint16_t s);
// A return address rewritten by native code: runs the target, or arms an
// unwind to it when the interpreter below owns the return.
int interp_tier_dispatch_rewritten_return(CpuState *cpu, uint32_t target, uint32_t site);
// JSR-style call (2 return bytes already pushed): 0 when the callee returned
// with S = S before + 2; on a bail S = S before + 2.
int interp_tier_run_call(CpuState *cpu, uint32_t target, uint32_t site);
// Call with `frame_bytes` return bytes pushed by the caller; the PC the
// callee returned to goes to `return_pc_out` when given. On a bail
// S = S before + frame_bytes.
int interp_tier_run_call_frame(CpuState *cpu, uint32_t target, uint32_t site, uint8_t frame_bytes,
                               uint32_t *return_pc_out);
// A call into a bank without native code: runs the code at `site`.
int interp_tier_dispatch_bank_miss(CpuState *cpu, uint32_t site, uint16_t s_call,
                                   uint8_t return_bytes);

// Tier hits since the last coverage reset.
uint32_t interp_tier_hit_count(void);

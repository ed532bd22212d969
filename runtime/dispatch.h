// Dispatch lookup and work-RAM guards: whenever control reaches a 24-bit
// guest address, the runtime asks whether the selected program module has
// native code for it in the CPU's current register widths (mode index
// (m << 1) | x) and runs it when it has.
//
// Guarantees:
// - Every lookup is a binary search over the active table, sorted by address;
//   keys are masked to 24 bits. Nothing here allocates.
// - A lookup that misses at pc retries at pc ^ $800000 when both halves of the
//   map show the same ROM byte (the mirror's guard never applies: it is ROM).
// - Native code for a work-RAM address runs only while the FNV-1a-32 hash of
//   its live bytes (read through the bus) equals the guard row's; otherwise,
//   or without a guard row, the target runs on the interpreter and a
//   "[ram-guard]" line is printed on hits 1, 2, 4, 8, ... per address.
// - While no module is selected, the built-in tables of the delivered module
//   are used; `cpu_select_interpreted_program` makes every lookup miss.
#pragma once

#include "runtime/safe_text.h"

#include <stdint.h>
#include <stdio.h>

struct CpuState;
struct DispatchEntry;
struct RamRoutineGuard;
struct CpuDispatchLogEvent;

// Native dispatches that ran (the new value is each entry's sequence number)
// and dispatches that found nothing.
extern uint64_t g_dispatch_found1;
extern uint64_t g_dispatch_found0;

void cpu_select_program(const DispatchEntry *dispatch, uint32_t dispatch_count,
                        const RamRoutineGuard *guards, uint32_t guard_count);
void cpu_select_interpreted_program(void);

// Dispatch of a return or jump target. On a miss without any row, S = s,
// PB = bank of pc and 0 is returned for the caller to handle.
int cpu_dispatch_pc(CpuState *cpu, uint32_t pc, uint16_t s);
int cpu_dispatch_pc_from(CpuState *cpu, uint32_t pc, uint16_t s, uint32_t from);
// JSR-style call: pushes ret + 2 at bank 0, then runs target natively or on
// the interpreter.
int cpu_dispatch_call_pc(CpuState *cpu, uint32_t target, uint32_t ret);
// A call whose `frame` return bytes the caller pushed already; `extra`
// receives the PC the interpreted callee returned to.
int cpu_dispatch_call_pc_pushed(CpuState *cpu, uint32_t target, uint32_t ret, uint8_t frame,
                                uint32_t *extra);
// Runs native code for pc when there is some, else returns 0.
int cpu_dispatch_pc_paired(CpuState *cpu, uint32_t pc, uint8_t frame);
// 1 when a usable native entry exists now (mode and guard included).
int cpu_dispatch_has_entry(CpuState *cpu, uint32_t pc);
uint8_t cpu_dispatch_inline_arg_bytes(uint32_t pc);
// Why pc has or has no exact entry in mode index (mode & 3): one of
// "missing_entry", "missing_exact_variant", "ram_guard_missing",
// "ram_guard_mismatch", "compiled_entry_available_check_policy".
const char *cpu_dispatch_entry_reason(uint32_t pc, int mode);
// 1 when the cartridge maps the `length` (1-4) bytes at pc to ROM image
// offsets rom_offset and on.
int cpu_aot_rom_mapping_matches(uint32_t pc, uint32_t rom_offset, uint32_t length);
void cpu_dispatch_found_totals(uint64_t *out_hits, uint64_t *out_misses);

// Dispatch logging is switched off in this build: the log is always empty.
int cpu_dispatch_log_count(void);
const CpuDispatchLogEvent *cpu_dispatch_log_at(int index);
// The post-mortem report's fixed "dispatch_log" line.
void CpuDispatchLogDumpJson(SafeText *text);

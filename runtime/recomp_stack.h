// The recompiled-call stack: a shadow call stack of the guest routines that
// are active (a name and the guest S at entry for each), the interrupt-context
// depth, the tail-call return context, the skip computations the tier
// dispatch unwinds with, the table of abandoned unresolved dispatches, and
// the frame watchdog.
//
// Guarantees:
// - At most 64 entries are stored; a push onto a full stack stores nothing
//   (only the last routine name changes), so the matching pop removes an
//   older entry.
// - The watchdog jumps back to `g_watchdog_jmp` (set by the frame driver with
//   setjmp right after `WatchdogFrameStart`) once a frame has used more than
//   5 seconds of process CPU time. Nothing on the path from the check to the
//   jump owns a C++ object with a destructor. The clock is replaceable
//   (`watchdog_set_clock`) so that tests need not wait.
#pragma once

#include "runtime/safe_text.h"

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

struct CpuState;

enum {
    kRecompStackCapacity = 64,
    kUnresolvedAbandonCapacity = 256,
    kWatchdogCheckInterval = 10000,
};

// Shadow call stack; index 0 is the outermost entry.
extern const char *g_redava_stack[kRecompStackCapacity];
extern uint16_t g_cpu_entry_s[kRecompStackCapacity];
extern uint8_t g_cpu_entry_s_valid[kRecompStackCapacity]; // compiled entries 1, interpreter 0
extern uint8_t g_cpu_entry_tailcall[kRecompStackCapacity];
extern uint8_t g_cpu_entry_return_frame[kRecompStackCapacity]; // 2 JSR, 3 JSL, 0 unknown
extern int g_redava_stack_top;
extern const char *g_last_redava_func; // initially "(none)"

extern int g_interrupt_context_depth;
extern uint8_t g_tailcall_context_valid;
extern uint16_t g_tailcall_entry_s;
extern uint8_t g_tailcall_hrv;

struct UnresolvedAbandon {
    uint32_t site; // 24-bit guest address
    uint64_t hits;
    int32_t first_frame;
    int32_t last_frame;
    uint8_t last_frame_size;
};
extern UnresolvedAbandon g_unresolved_abandons[kUnresolvedAbandonCapacity];
extern int g_unresolved_abandon_count;
extern uint64_t g_unresolved_abandon_total;
extern uint64_t g_unresolved_abandon_overflow;

// Stack depth at which the recompiled-call stack opened a work-RAM log scope,
// or -1.
extern int g_wlog_aot_slot;

extern jmp_buf g_watchdog_jmp;
extern clock_t g_frame_start_clock;
extern uint8_t g_watchdog_enabled;
extern uint8_t g_watchdog_tripped;
extern int g_watchdog_counter;

// The tail-call context as a record, for save and restore around nested runs.
struct CpuTailcallContext {
    uint8_t valid;
    uint16_t entry_s;
    uint8_t size;
};

void RedavaStackPush(const char *name);
void RedavaStackPushInterpreter(const char *name);
const char *RedavaStackPop(void);
const char *RedavaStackPopYield(void);
void RedavaStackDump(void);
// The same lines as RedavaStackDump, through signal-safe text.
void RedavaStackDumpTo(SafeText *text);
void redava_dump_frame_array(FILE *file, uint16_t s);
void RedavaStackBalDumpStderr(void);
void RedavaStackBalDumpJson(SafeText *text);
int redava_snap_lookup(void);

void cpu_interrupt_context_enter(void);
int cpu_interrupt_context_leave(void);
int cpu_interrupt_context_active(void);

void cpu_tailcall_inherit_return_context(uint16_t entry_s, uint8_t size);
int cpu_take_tailcall_return_context(uint16_t *entry_s_out, uint8_t *size_out);
void cpu_tailcall_context_save(CpuTailcallContext *record);
void cpu_tailcall_context_restore(const CpuTailcallContext *record);

// Compiled frames to unwind for a guest S after a return (or for an ancestor
// whose entry S equals s); -1 when none matches or the depth is not 2-64.
int cpu_resolve_post_return_skip(uint16_t s);
int cpu_resolve_ancestor_skip(uint16_t s);

// Abandons a dispatch whose target could not be resolved: S becomes
// entry_s + size (size 1, a legacy marker, restores entry_s); returns 0.
int cpu_unresolved_abandon_balanced(CpuState *cpu, uint32_t site, uint16_t entry_s, uint8_t size);
void CpuUnresolvedAbandonDumpJson(SafeText *text);

typedef clock_t (*WatchdogClockFn)(void);
// Replaces the process CPU clock the watchdog reads; null restores `clock`.
void watchdog_set_clock(WatchdogClockFn fn);
void WatchdogFrameStart(void);
void WatchdogCheck(void);

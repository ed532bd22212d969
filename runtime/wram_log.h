// Work-RAM write logs: two text logs of guest memory writes, for tracking
// down which code corrupts which RAM byte. Both are off unless environment
// variables name an output file; both configure themselves once, on first
// use, and keep their files open for the process.
//
// - The scoped log (QUARNEL_WLOG, QUARNEL_WLOG_MAXCALLS) records every CPU
//   write made while a scope is open, framed by the registers at entry and
//   exit. The recompiled-call stack and the interpreter entries for
//   recompiled code open and close scopes; only the first 3 scopes that
//   write anything are logged (scopes without writes do not count).
// - The address log (QUARNEL_WLOG_ADDR "lo:hi:path", QUARNEL_WLOG_ADDR_CAP,
//   QUARNEL_WLOG_STATE, QUARNEL_WLOG_ADDR_HALT "off:min") records every
//   write whose 16-bit address falls in a window, in any bank, from the CPU
//   and from the console's own work-RAM writes; its file is unbuffered so
//   the last lines survive a crash. Its halt watch ends the process with
//   exit code 42 when a chosen work-RAM byte receives a value of at least a
//   chosen minimum.
//
// The main CPU's write accessors feed both and pay two tests of cached
// values while both are off. A log never changes what the game computes:
// the register snapshot reads the direct page without bus side effects.
// Emulation thread only.
#pragma once

#include <stdint.h>
#include <stdio.h>

// A scope is open and still within the limit of logged scopes.
extern bool g_wlog_active;
// -1 until the address log is configured, then 1 when its file is open, else 0.
extern int g_wlog_addr_enabled;

// Dumps the interpreter's recent steps before the halt (set by the bridge's
// diagnostics at start-up; null without them).
extern void (*g_interp_recent_dump_hook)(int n, FILE *file);

// 1 when a scope may be opened (its file is open and the limit not reached).
int wlog_scope_available(void);
// Opens a scope tagged `tag` (null: empty; at most 79 characters kept).
void wlog_scope_enter(const char *tag);
void wlog_scope_exit(void);

// Configures the address log; run by the first CPU write.
void wlog_addr_lazy(void);

// The CPU write accessors' notes: a byte or word (width 1 or 2) written at
// bank:address, to the open scope and to the address log.
void wlog_scope_note_write(uint8_t bank, uint16_t address, uint16_t value, int width);
void wlog_addr_note_cpu_write(uint8_t bank, uint16_t address, uint16_t value, int width);
// Writes one address-log line (`via` the console's source text, or null for
// a CPU write) and applies the halt watch.
void wlog_addr_note_via(uint8_t bank, uint16_t address, uint16_t value, int width, const char *via);

// The console's work-RAM write hook: offset 0-$1FFFF; 1 when it lies in the
// second 64 KiB bank.
int wlog_addr_note_direct(uint32_t offset, uint8_t value, const char *via);

// Work-RAM write logs: a scoped log of every CPU write made while a scope is
// open, and an address-window log of writes to chosen addresses. The main
// CPU's write accessors feed both; a write pays two tests of cached values
// while both logs are off.
//
// Least form: neither log is configured yet, so no scope ever opens and the
// address log configures itself as off on the first write.
#pragma once

#include <stdint.h>

// A scope is open and still within the limit of logged scopes.
extern bool g_wlog_active;
// -1 until the address log is configured, then 1 when its file is open, else 0.
extern int g_wlog_addr_enabled;

// 1 when a scope may be opened (its file is open and the limit not reached).
int wlog_scope_available(void);
void wlog_scope_enter(const char *tag);
void wlog_scope_exit(void);

// Configures the address log; run by the first CPU write.
void wlog_addr_lazy(void);

// The CPU write accessors' notes: a byte or word (width 1 or 2) written at
// bank:address, to the open scope and to the address log.
void wlog_scope_note_write(uint8_t bank, uint16_t address, uint16_t value, int width);
void wlog_addr_note_cpu_write(uint8_t bank, uint16_t address, uint16_t value, int width);

// The console's work-RAM write hook: offset 0-$1FFFF; 1 when it lies in the
// second 64 KiB bank.
int wlog_addr_note_direct(uint32_t offset, uint8_t value, const char *via);

// Routines the game runs from work RAM, noted by coverage capture: such code
// can only be covered by a native build when its bytes are known and stable,
// so each routine keeps the first 512 bytes at its entry and their hash, and
// is re-checked on its first 64 hits and on every 256th hit after; bytes that
// changed mark it nondeterministic (the first bytes and hash stay). At most
// 64 routines are kept; more are counted as overflow.
//
// The bytes are read straight from work RAM, wrapping inside the entry's
// bank, never through the bus: noting a routine must not change the open-bus
// byte or anything else the game can see. Emulation thread only.
#pragma once

#include <stdint.h>
#include <stdio.h>

enum { kRamRoutineBytes = 512, kRamRoutineMost = 64 };

// Notes that `entry` was entered from `caller` in M/X/E code `mxe`; only
// entries in banks $7E and $7F are routines of work RAM.
void ram_routine_note(uint32_t entry, uint32_t caller, uint8_t mxe);

struct RamRoutine {
    uint32_t entry, first_caller;
    uint8_t mxe;
    uint8_t nondeterministic;
    uint16_t likely_length; // 0: none known (nothing sets it)
    uint32_t hash;          // FNV-1a 32-bit of the bytes
    uint64_t hits;
    uint32_t first_frame;
    uint8_t bytes[kRamRoutineBytes];
};
int ram_routine_count(void);
uint64_t ram_routine_overflow(void);
const RamRoutine *ram_routine_at(int index);
// The "ram_routines_overflow" and "ram_routines" manifest keys, the array
// followed by a comma; false on a write error.
bool ram_routine_write_section(FILE *file);
// Forgets every routine and the overflow count.
void ram_routine_clear_all(void);

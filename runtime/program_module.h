// Program modules: the native code that the toolkit's source generator made
// from the game's routines, as a descriptor with its identity, a dispatch
// table (guest routine address -> native entry per register width) and a
// guard table for routines that run from work RAM.
//
// Each generated tree registers its module from a static constructor; the
// registry holds up to 16, never shrinks, and refuses a module without an id,
// a second module with the same id and any module past the sixteenth, with a
// "[program-module]" line on standard error. Selecting a module hands its
// tables to the dispatch lookup (dispatch.h).
//
// The program as delivered carries the "main" module with one placeholder
// dispatch row and one placeholder guard row: every lookup misses and the
// whole game runs on the interpreter.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct CpuState;

// A native entry: called with the CPU record and the dispatch sequence
// number (the new hit count); returns the result the dispatcher hands on.
typedef int (*DispatchEntryFn)(CpuState *cpu, uint64_t sequence);

// One generated dispatch row (48 bytes).
struct DispatchEntry {
    uint32_t address; // 24-bit guest routine address
    uint32_t reserved0;
    DispatchEntryFn entry[4]; // by (M flag << 1) | X flag; null: no variant
    uint8_t inline_arg_bytes; // bytes after the call instruction the caller skips
    uint8_t reserved1[7];
};
static_assert(sizeof(DispatchEntry) == 48, "DispatchEntry is a 48-byte generated row");

// A routine that runs from work RAM and the FNV-1a-32 hash of its bytes as
// compiled (12 bytes).
struct RamRoutineGuard {
    uint32_t address; // 24-bit, banks $7E-$7F
    uint32_t length;
    uint32_t fnv1a;
};
static_assert(sizeof(RamRoutineGuard) == 12, "RamRoutineGuard is a 12-byte generated row");

struct SnesProgramModule {
    const char *id;                // unique in the registry; "main" for the program's own tree
    const char *label;             // may be empty
    const DispatchEntry *dispatch; // ascending addresses
    uint32_t dispatch_count;
    const RamRoutineGuard *guards; // ascending addresses
    uint32_t guard_count;
    uint32_t rom_size; // size of the image generated from; 0 accepts any size
    uint8_t rom_sha256[32];
    const char *program_digest;    // 64 lower-case hex digits
    const char *generation_digest; // 64 hex digits
};

enum { kProgramModuleCapacity = 16 };

// 1 registered, 0 refused.
int snes_program_module_register(const SnesProgramModule *module);
uint32_t snes_program_module_count(void);
// Null for an index at or past the count.
const SnesProgramModule *snes_program_module_at(uint32_t index);
// Exact, case-sensitive; null for a null id or no such module.
const SnesProgramModule *snes_program_module_find(const char *id);
// 1 when module, image and a nonzero size are given, the module accepts the
// size and the image's SHA-256 equals the module's digest.
int snes_program_module_rom_matches(const SnesProgramModule *module, const uint8_t *image,
                                    size_t size);
// 1 when the module carries no native routine (no dispatch row has an entry
// function): every lookup misses and the interpreter runs whatever image is
// loaded, so any image suits it. The delivered tree is such a module.
int snes_program_module_interprets_all(const SnesProgramModule *module);
// Makes the module active and hands its tables to the dispatch lookup; null
// deselects, and dispatch falls back to the built-in tables.
void snes_program_module_select(const SnesProgramModule *module);
const SnesProgramModule *snes_program_module_active(void);

// The delivered tree: its module, its built-in tables (used by dispatch while
// no module is selected) and the static constructor's registration.
extern SnesProgramModule g_program_module;
extern const DispatchEntry g_dispatch_table[];
extern const uint32_t g_dispatch_table_count;
extern const RamRoutineGuard g_ram_routine_guards[];
extern const uint32_t g_ram_routine_guard_count;
void snes_program_module_register_generated(void);

// Coverage capture: whether interpreter take-overs are recorded, and the
// identity (ROM, program module, mapper, generation) they are recorded for.
//
// This is the least form of coverage capture: it keeps the settings (the
// default, the host's expose flag, configuration and command-line values) and
// the identity it is given and never switches capture on, so nothing is recorded
// and no file is written; the switch evaluation, paths and files come with the
// full module.
#pragma once

#include <stdint.h>

// Names why a target has no exact dispatch entry in mode index `mode`.
typedef const char *Tier2EntryProbe(uint32_t pc, int mode);
typedef void Tier2CheckpointHook(void);

void tier2_capture_set_default_enabled(int enabled);
// Stores the host's settings: whether the Coverage Capture mod may be offered
// (0/1), the configuration file's value and the command line's value (each -1
// unset, 0 off, 1 on). The least form keeps them without switching capture on.
void tier2_capture_configure(int expose, int config_value, int launch_value);
// The expose flag last stored by tier2_capture_configure.
int tier2_capture_exposed(void);
int tier2_capture_enabled(void);
void tier2_capture_set_checkpoint_hook(Tier2CheckpointHook *hook);
void tier2_capture_set_entry_probe(Tier2EntryProbe *probe);
// Null ROM or program text: empty; null module: "main"; null mapper: empty.
void tier2_capture_set_identity(const char *rom_sha256, const char *module_id,
                                const char *program_digest, const char *mapper);
void tier2_capture_set_build_digest(const char *digest);
// 1 when an identity with a ROM digest was set.
int tier2_capture_has_identity(void);
// Counts one interpreted instruction of the main CPU (mode code M * 2 + X);
// 1 when counted, 0 while capture is off.
int tier2_capture_instruction(uint32_t pc, uint8_t mx, uint8_t e, int cycles);

// Non-zero while capture is on; a coprocessor that runs 65816 code reads it
// before each step. Always 0 here.
extern int g_tier2_capture_active;
// Adds one interpreted instruction of processor `cpu` (0 main CPU, 1 SA-1)
// at bank:PC `pc` with mode code M << 1 | X, the E flag and its cycles to the
// cost table; nothing while capture is off (always, here).
void tier2_capture_cpu_instruction(int cpu, uint32_t pc, uint8_t mx, uint8_t e, int cycles);

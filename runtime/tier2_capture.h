// Coverage capture: records where interpreted code stood in for recompiled
// code, so that the next native build can cover those places. This module
// decides whether capture is on, holds the identity of what is captured (ROM,
// program module, executable, generation), chooses the per-run file names and
// writes the two formats: a journal of JSON lines appended as discoveries
// happen, and a JSON manifest rewritten whole through a temporary file. It
// also keeps the per-instruction cost table. The discovery records and the
// RAM-routine table live in tier2_coverage.
//
// The switch, in rising precedence: the game's default or the Coverage
// Capture mod ("default"/"mod"), the configuration value ("config"),
// QUARNEL_TIER2_CAPTURE or else QUARNEL_TIER2 as a boolean ("environment"),
// or a set QUARNEL_TIER2_JOURNAL when the environment gave no boolean
// ("journal environment"), and the command line ("launch"). It is evaluated
// at the first query and again by every setter; the environment is read at
// each evaluation.
//
// Files go to <base>/<title>/<capture id>.json and .jsonl, the base being
// QUARNEL_COVERAGE_DIR or the per-user data folder followed by
// "/quarnel-coverage"; QUARNEL_TIER2_MANIFEST and QUARNEL_TIER2_JOURNAL name
// the files outright. Every failure is one "[coverage]" line on standard error
// and the game runs on. Emulation thread only.
#pragma once

#include <stdint.h>
#include <stdio.h>

// Names why a target has no exact dispatch entry in mode index (m << 1) | x.
typedef const char *Tier2EntryProbe(uint32_t pc, int mode);
typedef void Tier2CheckpointHook(void);

// ---------------------------------------------------------------- the switch

// Non-zero while capture is on; the run loop and the SA-1 read it before
// reporting each instruction.
extern int g_tier2_capture_active;

void tier2_capture_set_default_enabled(int enabled);
// Whether the player enabled the Coverage Capture mod feature.
void tier2_capture_set_selection(int enabled);
// The host's settings: whether the Coverage Capture mod may be offered (0/1),
// the configuration file's value and the command line's value (each -1 unset,
// 0 off, 1 on). Stores them and evaluates the switch.
void tier2_capture_configure(int expose, int config_value, int launch_value);
int tier2_capture_enabled(void);
int tier2_capture_exposed(void);
// "default", "mod", "config", "environment", "journal environment" or
// "launch": which setting decided the switch.
const char *tier2_capture_setting_source(void);
// Called when capture is switched off while it was on (the final manifest).
void tier2_capture_set_checkpoint_hook(Tier2CheckpointHook *hook);
void tier2_capture_set_entry_probe(Tier2EntryProbe *probe);
// The probe's text for `target` in M/X/E code `mxe` (E * 4 + M * 2 + X), or
// "exact_entry_unavailable" without a probe.
const char *tier2_capture_entry_reason(uint32_t target, uint8_t mxe);

// ---------------------------------------------------------------- identity

// Starts a new capture: closes the journal, archives an explicitly named
// manifest, forgets both paths and empties the cost table, then keeps the
// texts (null ROM or program text: empty; null module: "main"; null or empty
// mapper: empty). Each text is kept JSON-safe: control bytes, double quotes
// and backslashes become "_".
void tier2_capture_set_identity(const char *rom_sha256, const char *module_id,
                                const char *program_digest, const char *mapper);
// The generation digest (null: empty).
void tier2_capture_set_build_digest(const char *digest);
// 1 when an identity with a ROM digest was set.
int tier2_capture_has_identity(void);

// ---------------------------------------------------------------- files

// The paths of this capture, prepared on first use after start or after a
// new identity (empty after a failure).
const char *tier2_capture_manifest_path(const char *title);
const char *tier2_capture_journal_path(const char *title);
uint64_t tier2_capture_next_sequence(void);
uint64_t tier2_capture_dropped_costs(void);
// 1 after the journal failed (until the next path preparation).
int tier2_capture_journal_failed(void);

// The open journal, opened on first use; null while capture is off or after
// a journal failure.
FILE *tier2_capture_journal(const char *title);
// Opens a record: the header object, left open and followed by a comma; the
// discovery schema for journal rows (`discovery` 1), the coverage schema for
// manifests. Returns what the print returned (negative on a write error).
int tier2_capture_write_header(FILE *file, const char *title, int discovery);
void tier2_capture_flush(void);
void tier2_capture_close(void);
// Moves the finished temporary file over the final one (write-through); 1 on
// success, 0 when the final file was left as it was.
int tier2_capture_replace(const char *temporary_path, const char *final_path);

// Writes a manifest at `path` through "<path>.tmp": the next sequence number,
// the header with the coverage schema, then `body` (true when it wrote
// everything), then the temporary file replaces the manifest. A temporary
// path longer than 1,099 characters writes nothing; a temporary file that
// cannot be opened, a write error, a failed close or a failed replace is
// reported, the temporary file is removed and the previous manifest stays.
// 1 when the manifest was replaced.
typedef bool Tier2ManifestBody(FILE *file, void *context);
int tier2_capture_publish_manifest(const char *path, const char *title, Tier2ManifestBody *body,
                                   void *context);

// One discovery row object as journal rows and manifests write it.
struct Tier2Row {
    uint32_t site, target;
    const char *entry_mx; // "M0X0" ... "M1X1"
    int emulation;
    const char *site_kind;
    const char *fallback_reason;
    uint64_t observed, completed, yielded, pending, bail, sequence;
    int32_t first_frame, last_frame;
};
// Writes the row object; negative on a write error.
int tier2_capture_write_row(FILE *file, const Tier2Row *row);
// Writes one journal line: the header with the discovery schema, "row" and
// the row object, the closing brace and a newline; negative on a write error.
int tier2_capture_write_journal_line(FILE *file, const char *title, const Tier2Row *row);

// ---------------------------------------------------------------- costs

// Counts one interpreted instruction of processor `cpu` (0 main CPU, 1 SA-1)
// at bank:PC `pc`, mode code `mx` (M * 2 + X), E flag `e`, taking `cycles`.
// 1 when it went into the table; 0 while capture is off or when it was
// dropped (no slot free within 32 of its place, or no table).
int tier2_capture_cpu_instruction(int cpu, uint32_t pc, uint8_t mx, uint8_t e, int cycles);
// The same for the main CPU.
int tier2_capture_instruction(uint32_t pc, uint8_t mx, uint8_t e, int cycles);
// The cost section of a manifest, ending with "],".
int tier2_capture_write_costs(FILE *file);
// Empties the cost table and its drop count.
void tier2_capture_clear_costs(void);
// A manifest holding only the costs. 1 on success or while capture is off.
int tier2_capture_write_cost_checkpoint(const char *title);
// One journal row built from the arguments (`outcome` -1 pending, 0 bail,
// 1 completed, 2 observed, 3 yielded: that counter is 1). 1 on success or
// while capture is off.
int tier2_capture_append_discovery(const char *title, uint32_t site, uint32_t target,
                                   const char *entry_mx, const char *site_kind, int outcome,
                                   int32_t frame);

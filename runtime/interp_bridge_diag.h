// Diagnostics of the interpreter bridge: what the interpreted game did last,
// and switches that print traces or stop the process at a suspicious state.
//
// - Three always-on rings, written in order and never cleared: the resume
//   ring (every change of the scheduler's resume or unwind PC), the edge ring
//   (control transfers between guest code locations, repeats among the last
//   8 entries merged into one counted entry) and the step ring (every
//   interpreted instruction). Each keeps a 64-bit count of entries ever
//   written; an entry can be read back until it is overwritten.
// - Dumps of the rings and of a run's own trace (its first 8 instructions,
//   and with QUARNEL_INTERP_TRACE its last 256).
// - The interpreter-target list (QUARNEL_LLE_INTERP_TARGET_FILE): guest PCs
//   that are never handed to recompiled code.
// - The trace switches, read once per process (QUARNEL_WLOG_STATE at the
//   start of every run). With all of them off an instruction pays one step
//   ring store, the edge note of a transfer and two tests of one cached byte.
//
// None of this changes what the guest computes, except QUARNEL_TRAP_BADPB,
// which ends the process with exit code 43 when an instruction is fetched
// from banks $40-$7D, where this game never runs code. Its own code runs in
// banks $C0-$CC, so the upper banks are not trapped.
// Emulation thread only.
#pragma once

#include "console/snes.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

// Why the scheduler's resume PC changed (the site of a resume note).
enum InterpResumeSite : uint8_t {
    kResumeIrqPending = 0,
    kResumeDeadline = 1,
    kResumeD9Irq = 2,
    kResumeD9Deadline = 3,
    kResumeQuiescent = 4,
    kResumeStablePoll = 5,
    kResumeJoypadWait = 6,
    kResumeNestedHandoff = 7,
    kResumeYieldFlag = 8,
    kResumeWai = 9,
    kResumeDeadlineUnwind = 10,
    kResumeYieldUnwind = 11,
    kResumeYieldPrimitive = 12,
    kResumeStepCap = 13,
    kResumeExternal = 14,
    kResumeRollback = 15,
};

enum InterpResumeKind : uint8_t {
    kResumeKindSet = 0,
    kResumeKindUnwindArm = 1,
    kResumeKindUnwindConsume = 2,
    kResumeKindRestore = 3,
};

enum InterpEdgeKind : uint8_t {
    kEdgeBranch = 1,
    kEdgeJump = 2,
    kEdgeCall = 3,
    kEdgeReturn = 4,
    kEdgeVector = 5,
    kEdgeExternal = 6,
    kEdgeAotCall = 7,
    kEdgeEntry = 8,
};

enum {
    kInterpResumeRingSize = 1024,
    kInterpEdgeRingSize = 16384,
    kInterpStepRingSize = 8192,
    kInterpEdgeMergeWindow = 8,
    kInterpTraceRingSize = 256,
};

struct InterpResumeEntry {
    uint32_t from_pc; // resume or unwind PC before the change
    uint32_t to_pc;
    uint32_t frame; // snes_frame_counter
    uint16_t s;
    uint8_t site, kind;
    uint8_t bridge_depth, sched_depth;
};

struct InterpEdgeEntry {
    uint32_t from_pc, to_pc;
    uint32_t first_frame, last_frame;
    uint32_t count; // times seen while the entry was among the last 8
    uint16_t s;
    uint8_t kind, opcode;
};

struct InterpStepEntry {
    uint32_t pc, frame;
    uint16_t s;
    uint8_t opcode, zero;
};

extern InterpResumeEntry g_resume_ring[kInterpResumeRingSize];
extern uint64_t g_resume_ring_n;
extern InterpEdgeEntry g_interp_edges[kInterpEdgeRingSize];
extern uint64_t g_interp_edges_n;
extern InterpStepEntry g_itrace_recent[kInterpStepRingSize];
extern uint64_t g_itrace_recent_n;

// Site names for 0-15, kind names for 0-3, edge kind names for 1-8; "?"
// otherwise.
const char *interp_bridge_resume_site_name(int site);
const char *interp_bridge_resume_kind_name(int kind);
const char *interp_bridge_edge_kind_name(int kind);

// Appends a resume entry (PCs masked to 24 bits; frame and depths filled in).
void resume_ring_note(uint8_t site, uint8_t kind, uint32_t from_pc, uint32_t to_pc, uint16_t s);

// Entries ever written, ring capacity, and a copy of entry number `index`:
// 0 when out is null, index >= total or the entry was overwritten.
uint64_t interp_bridge_resume_total(void);
int interp_bridge_resume_capacity(void);
int interp_bridge_resume_get(uint64_t index, InterpResumeEntry *out);
uint64_t interp_bridge_edge_total(void);
int interp_bridge_edge_capacity(void);
int interp_bridge_edge_get(uint64_t index, InterpEdgeEntry *out);

// The entry the last edge note counted or appended (its running index): in
// a loop the same edge comes again and again while the newest entry is the
// loop's last appended edge.
extern uint64_t g_interp_edge_hint;

// The edge note's search of the last 8 entries and its append.
void interp_edge_note_slow(uint32_t from_pc, uint32_t to_pc, uint8_t kind, uint8_t opcode,
                           uint16_t s);

// A transfer from `from_pc` to `to_pc`: counted on an entry among the last 8
// with the same from PC, to PC and kind, else appended. No two of the last 8
// entries are the same edge (an edge among them is counted, not appended),
// so the hinted entry, when it is among them and matches, is the one the
// search would find; it is tested here.
inline void interp_edge_note(uint32_t from_pc, uint32_t to_pc, uint8_t kind, uint8_t opcode,
                             uint16_t s) {
    to_pc &= 0xFFFFFF;
    uint64_t n = g_interp_edges_n, hint = g_interp_edge_hint;
    if (n - hint - 1 < (uint64_t)kInterpEdgeMergeWindow) {
        InterpEdgeEntry &hinted = g_interp_edges[hint & (kInterpEdgeRingSize - 1)];
        if (hinted.to_pc == to_pc && hinted.from_pc == from_pc && hinted.kind == kind) {
            hinted.count++;
            hinted.last_frame = snes_frame_counter;
            return;
        }
    }
    interp_edge_note_slow(from_pc, to_pc, kind, opcode, s);
}

// One interpreted instruction for the step ring, stored as two words.
inline void interp_step_note(uint32_t pc, uint16_t s, uint8_t opcode) {
    static_assert(sizeof(InterpStepEntry) == 12 && offsetof(InterpStepEntry, frame) == 4 &&
                      offsetof(InterpStepEntry, s) == 8 && offsetof(InterpStepEntry, opcode) == 10,
                  "the step entry's words");
    uint64_t n = g_itrace_recent_n;
    unsigned char *entry = (unsigned char *)&g_itrace_recent[n & (kInterpStepRingSize - 1)];
    uint64_t pc_frame = pc | (uint64_t)snes_frame_counter << 32;
    uint32_t s_opcode = s | (uint32_t)opcode << 16; // and the zero byte
    memcpy(entry, &pc_frame, 8);
    memcpy(entry + 8, &s_opcode, 4);
    g_itrace_recent_n = n + 1;
}

// The last n entries, oldest first (n <= 0: all the ring holds); a null file
// means standard error.
void interp_bridge_dump_resume_ring(int n, FILE *file);
void interp_bridge_dump_recent_edges(int n, FILE *file);
void interp_bridge_dump_recent_steps(int n, FILE *file);
// Steps (n), edges (n when n < 4, else n / 4), then the last 64 resume entries.
void interp_bridge_dump_recent(int n, FILE *file);
// Prints the last `count` edges as " $%06X>$%06X(%s x%u)" pairs (the
// step-cap report's edge list).
void interp_bridge_print_last_edges(FILE *file, int count);

// One instruction of a run's own trace.
struct InterpTraceStep {
    uint32_t pc;
    uint8_t opcode;
};

// A run's own trace: its entry PC, its first steps, and a 256-entry ring
// indexed by step number AND 255 after `total_steps` steps.
void itrace_dump(uint32_t entry_pc, const InterpTraceStep *first_steps, int first_count,
                 const InterpTraceStep *ring, long total_steps);
// A static constructor: makes interp_bridge_dump_recent the work-RAM write
// log's dump hook (g_interp_recent_dump_hook).
void itrace_install_dump_hook(void);

// The interpreter-target list: loaded once from QUARNEL_LLE_INTERP_TARGET_FILE
// (silently absent without the variable or the file); 1 when the PC is on it.
void ensure_interp_file_targets_loaded(void);
int interp_file_target_cmp(const void *a, const void *b);
int interp_file_target_listed(uint32_t pc);
// The loaded list, sorted ascending (null and 0 when absent).
const uint32_t *interp_file_targets(int *count_out);

// ---------------------------------------------------------------- per-run traces

struct InterpRun;

// Non-zero while any per-instruction trace is on for the current run: the
// run loop then calls the two step hooks below.
extern uint8_t g_interp_diag_step;

// At the start of every run: reads the switches (once; QUARNEL_WLOG_STATE
// every time) and prints the "[ibr] ENTER" line of a watched run.
void interp_diag_begin_run(InterpRun *run);
// Before an instruction executes (after its fetch), and after its time was
// charged (`master_delta` master clocks).
void interp_diag_before_step(InterpRun *run, uint32_t pc, uint8_t opcode);
void interp_diag_after_step(InterpRun *run, uint32_t pc, uint8_t opcode, int cycles,
                            uint64_t master_delta);
// "[ibr]" lines of a watched run: after a bounce (its result), for a call
// the interpreter follows into the target, and at RTS/RTL of a plain run.
void interp_diag_bounced(const InterpRun *run, uint32_t call_pc, uint8_t opcode, uint32_t target,
                         uint16_t s_before, int result);
void interp_diag_interpreted_call(const InterpRun *run, uint32_t call_pc, uint8_t opcode,
                                  uint32_t target);
void interp_diag_returned(const InterpRun *run, uint32_t pc, uint8_t opcode, bool leaves_run);
// At a step-cap bail under QUARNEL_INTERP_TRACE: the run's trace, the last
// 64 edges and the last 32 resume notes.
void interp_diag_step_cap(const InterpRun *run);

// 1 when the run entered at `entry_pc` is watched (QUARNEL_IBRWATCH).
int interp_bridge_run_watched(uint32_t entry_pc);

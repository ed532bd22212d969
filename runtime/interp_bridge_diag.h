// Diagnostics of the interpreter bridge: the resume ring (every change of
// the scheduler's resume PC), the edge ring (control transfers between guest
// code locations), the step ring (interpreted instructions), the list of
// guest PCs that are never handed to recompiled code, and the trap that ends
// the process when code runs from an impossible program bank.
//
// This is the least form of the diagnostics: the names of sites, kinds and
// edge kinds are real, but the rings keep nothing, no run is watched, no
// target list is ever loaded and the bad-bank trap never fires; the rings,
// dumps, trace switches and the target file come with the full module.
#pragma once

#include <stdint.h>
#include <stdio.h>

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

// Site names for 0-15, kind names for 0-3, edge kind names for 1-8; "?"
// otherwise.
const char *interp_bridge_resume_site_name(int site);
const char *interp_bridge_resume_kind_name(int kind);
const char *interp_bridge_edge_kind_name(int kind);

void resume_ring_note(uint8_t site, uint8_t kind, uint32_t from_pc, uint32_t to_pc, uint16_t s);
// The edge and step notes and the bad-bank trap are called around every
// interpreted instruction; while the rings keep nothing they are inline and
// empty, so the step pays nothing for them.
inline void interp_edge_note(uint32_t, uint32_t, uint8_t, uint8_t, uint16_t) {}
// One interpreted instruction for the step ring.
inline void interp_step_note(uint32_t, uint16_t, uint8_t) {}
// Prints the last `count` edges as " $%06X>$%06X(%s x%u)" pairs (the
// step-cap report's edge list).
void interp_bridge_print_last_edges(FILE *file, int count);

// 1 when the run entered at `entry_pc` is watched ("[ibr]" lines).
int interp_bridge_run_watched(uint32_t entry_pc);
// 1 when the PC is on the interpreter-target list.
int interp_file_target_listed(uint32_t pc);
// Called before every instruction fetch; ends the process with exit code 43
// when the trap is armed and the program bank is impossible.
inline void interp_bridge_trap_bad_program_bank(uint32_t, uint8_t, uint16_t) {}

// What the bridge's own files share and no one else should use: the bus
// tally and epochs of the bus side, the scheduler state, and the per-run
// record the run loop keeps in its frame and lends to the scheduler's step
// tests and bounce results.
#pragma once

#include "runtime/cpu_state.h"
#include "runtime/interp816.h"
#include "runtime/interp_bridge.h"

#include <stdint.h>

// ---------------------------------------------------------------- bus side

extern int s_interp_bus_timing_active;
extern uint32_t s_interp_bus_cycles;
extern uint64_t s_interp_bus_master;
extern uint64_t s_interp_volatile_read_epoch;
extern uint64_t s_interp_continuous_read_epoch;
extern uint64_t s_interp_dynamic_progress_epoch;
extern uint64_t s_apu_pending_master;

struct PreOpcodeHookSlot {
    uint32_t address; // compared on the low 23 bits
    InterpBridgePreOpcodeHook hook;
};
extern PreOpcodeHookSlot s_pre_opcode_hooks[kInterpBridgePreOpcodeHookCapacity];
extern int s_pre_opcode_hook_count;
extern int s_pre_opcode_redirect_set;
extern uint32_t s_pre_opcode_redirect_pc;

inline uint8_t bool_byte(uint8_t value) {
    return value ? 1 : 0;
}

// sync_interp_to_cpu, inline for the run loop's every step.
inline void bridge_copy_interp_to_cpu(const Interp816 *interp, CpuState *cpu) {
    cpu->A = interp->A;
    cpu->X = interp->X;
    cpu->Y = interp->Y;
    cpu->S = interp->S;
    cpu->D = interp->D;
    cpu->DB = interp->DB;
    cpu->PB = interp->PB;
    cpu->N = bool_byte(interp->N);
    cpu->V = bool_byte(interp->V);
    cpu->Z = bool_byte(interp->Z);
    cpu->C = bool_byte(interp->C);
    cpu->I = bool_byte(interp->I);
    cpu->Dflag = bool_byte(interp->flagD);
    cpu->m = bool_byte(interp->M);
    cpu->x = bool_byte(interp->flagX);
    cpu->e = bool_byte(interp->E);
    cpu->P = cpu_packed_status(cpu);
}

// The reverse: registers and flags from the CPU record (any non-zero flag
// byte counts as 1), the interpreter's PC kept.
inline void load_interp_from_cpu(Interp816 *interp, const CpuState *cpu) {
    interp->A = cpu->A;
    interp->X = cpu->X;
    interp->Y = cpu->Y;
    interp->S = cpu->S;
    interp->D = cpu->D;
    interp->DB = cpu->DB;
    interp->PB = cpu->PB;
    interp->N = bool_byte(cpu->N);
    interp->V = bool_byte(cpu->V);
    interp->Z = bool_byte(cpu->Z);
    interp->C = bool_byte(cpu->C);
    interp->I = bool_byte(cpu->I);
    interp->flagD = bool_byte(cpu->Dflag);
    interp->M = bool_byte(cpu->m);
    interp->flagX = bool_byte(cpu->x);
    interp->E = bool_byte(cpu->e);
}
// Brings the bridge's table of direct ROM pointers up to the cartridge;
// each run calls it before its first step.
void bridge_prepare_rom_pages(void);
// APU flush threshold in master clocks (QUARNEL_LLE_APU_FLUSH_THRESH, read
// once; 1,024 without it).
uint64_t bridge_apu_flush_threshold(void);

// Environment switches, looked up once into `*cached` (-1 before): `on`
// wants a value that is neither empty nor "0", `present` any value.
bool bridge_switch_on(int8_t *cached, const char *name);
bool bridge_switch_present(int8_t *cached, const char *name);

inline bool same_place(uint32_t a, uint32_t b) {
    return ((a ^ b) & 0x7FFFFF) == 0;
}

// ---------------------------------------------------------------- scheduler

extern uint64_t s_lle_master_deadline;
extern uint32_t s_lle_resume_pc24;
extern int s_lle_wai_yield;
extern int s_lle_quiescent_yield;
extern int s_lle_sched_depth;
extern int s_interp_bridge_depth;
extern int s_sched_yield_pc; // 24-bit PC, or 0 / -2 when the innermost scheduler has none
extern uint16_t s_sched_yield_flag_addr;
extern uint8_t s_sched_yield_flag_value;
extern uint16_t s_interp_owner_exit_s;
extern int s_interp_owner_exit_valid;
extern int s_interp_owner_is_scheduler;
extern int s_interp_bounce_owner_depth;
extern int s_interp_bounce_redava_base;
extern int s_lle_unwind_active;
extern uint32_t s_lle_unwind_pc24;
extern int s_lle_unwind_owner_depth;
extern int s_lle_unwind_is_deadline;
extern int s_lle_next_unwind_is_deadline;
extern int s_scheduler_aot_policy;

// Stores a new resume PC with its note.
void sched_set_resume_pc(uint8_t site, uint32_t pc, uint16_t s);
// Arms an unwind that the run at `owner_depth` consumes.
void sched_arm_unwind(uint8_t site, uint32_t pc, int owner_depth, int is_deadline, uint16_t s);
void sched_clear_unwind(void);
// Whether a call from a scheduler or quiescent run may bounce at all, and
// whether this target is kept on the interpreter.
bool sched_bounce_policy_allows(void);
bool sched_bounce_target_excluded(uint32_t target);

// ---------------------------------------------------------------- one run

// The registers and flags that the quiescence history and the loop-head
// slots compare, packed into three words in registers (comparing words that
// were just stored byte by byte would stall on store forwarding).
struct InterpRegSnapshot {
    uint64_t pc_a_x;      // PC (24 bits), A, X
    uint64_t y_s_d_banks; // Y, S, D, DB, PB
    uint64_t flags;       // C Z V N I D X M E, one bit each
    uint32_t pc(void) const { return (uint32_t)pc_a_x & 0xFFFFFF; }
    bool operator==(const InterpRegSnapshot &other) const {
        return pc_a_x == other.pc_a_x && y_s_d_banks == other.y_s_d_banks && flags == other.flags;
    }
};

inline InterpRegSnapshot capture_regs(const Interp816 *p) {
    InterpRegSnapshot snapshot;
    snapshot.pc_a_x =
        (uint64_t)((uint32_t)p->PB << 16 | p->PC) | (uint64_t)p->A << 32 | (uint64_t)p->X << 48;
    snapshot.y_s_d_banks = (uint64_t)p->Y | (uint64_t)p->S << 16 | (uint64_t)p->D << 32 |
                           (uint64_t)p->DB << 48 | (uint64_t)p->PB << 56;
    snapshot.flags =
        (uint64_t)(p->C != 0) | (uint64_t)(p->Z != 0) << 1 | (uint64_t)(p->V != 0) << 2 |
        (uint64_t)(p->N != 0) << 3 | (uint64_t)(p->I != 0) << 4 | (uint64_t)(p->flagD != 0) << 5 |
        (uint64_t)(p->flagX != 0) << 6 | (uint64_t)(p->M != 0) << 7 | (uint64_t)(p->E != 0) << 8;
    return snapshot;
}

struct InterpHistoryEntry {
    InterpRegSnapshot regs;
    uint64_t write_epoch;
    uint64_t continuous_epoch;
    int64_t step;
    uint8_t repeat;
};

struct InterpLoopHead {
    InterpRegSnapshot regs;
    uint64_t write_epoch;
    uint64_t volatile_epoch;
    int64_t step;
    bool used;
};

enum {
    kInterpHistorySlots = 64,
    kInterpLoopHeads = 4,
    kInterpFirstSteps = 8,
};

struct InterpRun {
    Interp816 interp;
    CpuState *cpu;
    // Parameters.
    uint32_t entry_pc;
    uint16_t owner_exit_s;
    uint32_t *first_pc_out;
    uint32_t *return_pc_out;
    int yield_mode;
    uint16_t flag_address;
    uint8_t wanted_value;
    int step_reset;
    const uint32_t *stop_list;
    int stop_count;
    bool interrupt_run;
    // Kinds of run.
    bool quiescent;          // yield mode -2
    bool scheduler;          // yield mode != 0
    bool yield_pc_run;       // a scheduler run with a yield PC
    bool nested_under_yield; // a plain run nested in a scheduler run with a yield PC
    int depth;               // bridge depth of this run
    // Progress of the run.
    int64_t steps;         // the step count (restarts on progress, capped)
    uint64_t iterations;   // loop iterations of this run
    uint64_t executed;     // instructions executed by this run
    uint64_t captured;     // instructions counted by coverage capture
    bool bounced_normally; // the last call bounced and returned
    uint32_t prev_pc;
    uint8_t prev_opcode;
    bool have_prev;
    uint32_t fallthrough_pc;
    InterpHistoryEntry history[kInterpHistorySlots];
    uint32_t history_pc[kInterpHistorySlots]; // the entries' PCs, compared first
    uint64_t history_write_epoch;
    uint64_t history_continuous_epoch;
    int64_t history_epoch_step; // step at which the compared epochs last changed
    uint64_t mark_write_epoch;
    uint64_t mark_dynamic_epoch;
    InterpLoopHead heads[kInterpLoopHeads];
    int head_next;
    uint32_t first_pcs[kInterpFirstSteps];
    uint8_t first_opcodes[kInterpFirstSteps];
    int first_count;
};

enum { kRunContinues = -1 };

inline uint32_t run_pc(const InterpRun *run) {
    return (uint32_t)run->interp.PB << 16 | run->interp.PC;
}

// Stops the run for a site: note, resume PC, registers into the CPU record,
// pending APU time flushed. Returns the run's result (1).
int run_stop_at(InterpRun *run, uint8_t site, uint32_t resume_pc);
// Registers into the CPU record and the pending APU time flushed.
void run_sync_and_flush(InterpRun *run);
// A side-effect-free look at a code byte (ROM and work RAM directly).
uint8_t peek_code_byte(CpuState *cpu, uint32_t address);

// The scheduler's tests before the stop list (poll gate, joypad wait, yield
// flag, nested hand-off); kRunContinues or the run's result.
int sched_step_checks(InterpRun *run, uint32_t pc);
// The result of a bounce that did not simply return: kRunContinues (the
// interpreter continues where the run state now points) or the run's result.
int sched_bounce_result(InterpRun *run, int result, uint32_t call_pc, uint32_t target,
                        uint16_t s_before);

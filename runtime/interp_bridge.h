// The interpreter bridge: runs the main CPU's guest code on the 65816
// interpreter against the CPU record `g_cpu` and the console's bus, in runs
// that nest when recompiled code and interpreted code call each other.
//
// Three parts share this header:
// - The bus side (interp_bridge.cpp): the four bus callbacks of the bridge's
//   interpreter instance, which read and write through the CPU record's
//   accessors, tally each instruction's bus time, classify every read into
//   epochs (volatile, continuous, dynamic progress) and catch the APU up
//   before the CPU looks at or writes its ports; the register copy from the
//   interpreter into the CPU record; the pre-opcode hooks.
// - The run loop (interp_run.cpp): one instruction at a time until an exit
//   condition holds, charging bus clocks plus 6 per internal cycle to the
//   master clock, syncing the console and the coprocessors after every
//   instruction (or, on boards without a coprocessor, wherever the console
//   could tell the difference) and the APU every 1,024 master clocks; the
//   quiescence test, the step cap and the run entry points.
// - The scheduler (interp_sched.cpp): the state frame drivers read between
//   slices (deadline, resume PC, WAI and quiescent flags), the unwind
//   protocol by which recompiled code gives a slice back (0x40000000), the
//   cooperative yields of scheduler runs and the bounce policy.
//
// Guarantees: the bridge never raises the interpreter's IRQ or NMI lines
// (the frame drivers deliver interrupts themselves); a run allocates nothing;
// every run restores the nesting state it changed. Emulation thread only.
#pragma once

#include <stdint.h>

struct CpuState;
struct Interp816;

// ---------------------------------------------------------------- bus side

// The interpreter's callbacks (user = the CpuState).
uint8_t bridge_bus_read(void *user, uint32_t address);
void bridge_bus_write(void *user, uint32_t address, uint8_t value);
// The word callbacks take every pair (true). Only I/O pairs of the system
// banks (low offset $2000-$5FFE, high = low + 1) are one 16-bit access, but
// not a write with the high byte first; everything else is done here as the
// interpreter's two byte accesses (read8 or write8, in its order).
bool bridge_bus_read_word(void *user, uint32_t low, uint32_t high, uint16_t *out);
bool bridge_bus_write_word(void *user, uint32_t low, uint32_t high, uint16_t value,
                           bool high_byte_first);

// Copies A, X, Y, S, D, DB, PB and the flags into the CPU record and rebuilds
// its packed P; the PC stays with the interpreter.
void sync_interp_to_cpu(const Interp816 *interp, CpuState *cpu);

// The console's beam and the cartridge's coprocessors catch up with the
// CPU's master clock, which the coprocessor clock takes too. The run loop
// calls it after every instruction, the frame functions between slices.
void interp_bridge_sync_machine_to_cpu(CpuState *cpu);

// Test-only setting (not a player option): true makes every run sync the
// console after every instruction and copy the registers around the
// block-enter hook at every step, as the step-by-step run does; false (the
// default) lets runs on boards without a coprocessor leave the console
// behind while the CPU touches only work RAM and ROM, short of the beam's
// next event. Both reach the same machine state wherever anything looks.
void interp_bridge_force_step_sync(bool on);

// Advances the APU by the master clocks the CPU ran since the last flush
// (dropped instead under QUARNEL_INTERP_NOAPU).
void bridge_apu_flush(CpuState *cpu);
// Master clocks not yet handed to the APU.
uint64_t interp_bridge_apu_pending(void);

// Guest writes made through the bridge.
extern uint64_t g_interp_bridge_write_epoch;

struct InterpBridgeEpochs {
    uint64_t write;            // guest writes
    uint64_t volatile_reads;   // reads of places other hardware may change
    uint64_t continuous_reads; // reads of registers and memory others change over time
    uint64_t dynamic_progress; // continuous reads that saw a new value
};
void interp_bridge_epochs(InterpBridgeEpochs *out);
// Clears the 64 dynamic-value slots and the four epochs; returns 0.
int interp_bridge_reset_dynamic_cache(void);

// A pre-opcode hook runs before the instruction at its address (compared on
// the low 23 bits) with the CPU record freshly synced; what it changes in
// the record reaches the interpreter before the instruction.
typedef void (*InterpBridgePreOpcodeHook)(CpuState *cpu, uint32_t pc24);
enum { kInterpBridgePreOpcodeHookCapacity = 192 };
// 1 when added or already present with the same hook; 0 for a null hook or a
// full table.
int interp_bridge_add_pre_opcode_hook(uint32_t address, InterpBridgePreOpcodeHook hook);
// A null hook empties the table; an address already present gets the new
// hook; a full table drops the pair with a once-per-process line.
void interp_bridge_set_pre_opcode_hook(uint32_t address, InterpBridgePreOpcodeHook hook);
// Called by a hook: the run continues at `address` instead of executing the
// instruction at which the hook ran.
void interp_bridge_pre_opcode_redirect(uint32_t address);
int interp816_opcode_hook(void);

// Tool hooks, null unless a tool sets them: before every interpreted
// instruction (PC, m, x), and before every bounce into recompiled code.
extern void (*g_interp_bridge_pc_hook)(uint32_t pc24, uint8_t m, uint8_t x);
extern void (*g_interp_bridge_bounce_hook)(uint32_t target, uint8_t m, uint8_t x);
// PC of the instruction being executed, for the work-RAM write log; 0 before
// a bounce and after a run.
extern uint32_t g_interp_wlog_pc24;

// ---------------------------------------------------------------- run loop

enum {
    kInterpYieldPlain = 0,      // yield mode of a plain run
    kInterpYieldQuiescent = -2, // yield mode of the frame drivers' slices
    kInterpUnwindResult = 0x40000000,
    kInterpDefaultStepCap = 2000000,
};

// Results: 1 stopped (reason in the scheduler state), returned or ended on a
// bounce result at the outermost level; 0 step cap, or a scheduler run left
// by a non-local return of recompiled code; r + 2 a nested bounce's result r.
int interp_bridge_run_until_quiescent(CpuState *cpu, uint32_t pc);
int interp_bridge_run_interrupt(CpuState *cpu, uint32_t vector_pc);
int interp_bridge_run(CpuState *cpu, uint32_t pc);
int interp_bridge_resume_task(CpuState *cpu, uint32_t pc, uint16_t owner_exit_s,
                              const uint32_t *stop_list, int stop_count);
int interp_bridge_run_loop(CpuState *cpu, uint32_t pc, uint32_t yield_pc, uint16_t flag_address,
                           uint8_t wanted_value);
int interp_bridge_run_scheduler(CpuState *cpu, uint32_t pc, uint32_t yield_pc,
                                uint16_t flag_address);
// Every run parameter: yield mode 0 plain, -2 quiescent, else the yield PC of
// a scheduler run; `step_reset` (0 or the count to restart from after every
// bounce that returned normally); `interrupt_run` ends at RTI.
int interp_bridge_run_ex2(CpuState *cpu, uint32_t entry_pc, uint16_t owner_exit_s,
                          uint32_t *first_pc_out, uint32_t *return_pc_out, int yield_mode,
                          uint16_t flag_address, uint8_t wanted_value, int step_reset,
                          const uint32_t *stop_list, int stop_count, bool interrupt_run);

// Instructions executed and bounces made by all runs.
extern uint64_t g_interp_bridge_steps;
extern uint64_t g_interp_bridge_bounces;
// The step cap: QUARNEL_INTERP_STEP_CAP above 999, else 1,000 when set,
// else 2,000,000 (read once).
int interp_bridge_step_cap(void);

// ---------------------------------------------------------------- scheduler

void interp_bridge_set_master_deadline(uint64_t master_clock);
uint32_t interp_bridge_lle_resume_pc(void);
int interp_bridge_set_lle_resume_pc(uint32_t pc);
// Each returns its flag and clears it.
int interp_bridge_lle_took_wai(void);
int interp_bridge_lle_took_quiescent(void);
int interp_bridge_in_lle_scheduler(void);
// After a jump out of running guest code (the frame watchdog's trip), which
// skips every run's own restore: the bridge's run state goes back to idle
// (no run, no scheduler run, no slice deadline, yield, owner or unwind, the
// APU not driven by the interpreter). The resume PC and the WAI and
// quiescent flags stay for the frame driver.
void interp_bridge_abandon_all(void);
// 1 when recompiled code called from a scheduler run must give up the
// slice; it then calls interp_bridge_lle_yield_unwind with its resume PC.
int interp_bridge_lle_master_deadline_reached(CpuState *cpu);
// Arms an unwind to `resume_pc` and returns 0x40000000.
int interp_bridge_lle_yield_unwind(CpuState *cpu, uint32_t resume_pc);
int interp_bridge_has_direct_paired_bounce(void);
int interp_bridge_return_targets_owner(uint16_t s_after_return, uint16_t s_compare);
// Keeps the first 16 PCs (24-bit); count 0 clears the list.
void interp_bridge_set_lle_bounce_exclusions(const uint32_t *pcs, int count);
// -1 unset (QUARNEL_LLE_BOUNCE decides), 0 no bounces from scheduler runs,
// 1 bounces allowed; returns the stored policy.
int interp_bridge_set_scheduler_aot_policy(int policy);
// 1 when the PC is listed in the interpreter-target file.
int rtl_aot_node_denied(uint32_t pc);

// ---------------------------------------------------------------- rollback block
//
// The bridge's part of a rollback snapshot: 584 bytes, little-endian, "SRBI"
// at 0, a zero word, then the pending APU time (8), the write, continuous-
// read and dynamic-progress epochs (24..39), the current instruction's bus
// master clocks (40), access count (48) and timing flag (52), the resume PC
// (56), the WAI flag (60), the master deadline (64) and the 64 dynamic-value
// slots from 72 (address 4, value 1, valid 1, two zero bytes each). The
// volatile-read epoch, the quiescent flag, depths, unwind state, rings and
// hooks are not kept. Load between frames only.
enum { kInterpBridgeRbStateBytes = 584 };
int interp_bridge_rb_state_size(void);
// Zeroes the block and fills it; nothing for a null block.
void interp_bridge_rb_state_save(void *block);
// Nothing for a null block or a wrong magic; a changed resume PC is noted
// in the resume ring first (site rollback, kind restore).
void interp_bridge_rb_state_load(const void *block);

// The bridge's scheduler: the state frame drivers read between slices, the
// unwind protocol by which recompiled code gives a slice back, the bounce
// policy, and the stops of scheduler runs with a yield PC and of plain runs
// nested inside one (poll gate, joypad wait, yield flag, nested hand-off).
//
// An unwind is armed with the bridge depth of the run that must consume it;
// runs between it and that run stop (result 1) and leave it armed, the
// owner clears it and continues interpreting at the unwind PC. A scheduler
// run never ends with an unwind armed.
#include "runtime/apu_sync.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge_diag.h"
#include "runtime/interp_bridge_internal.h"
#include "runtime/recomp_stack.h"

#include "console/snes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Master-clock value at which a deadline may fire; zero turns the check in
// interp_bridge_lle_master_deadline_reached off.
uint64_t s_lle_master_deadline;
// Where the scheduler run resumes next, always stored masked to 24 bits by sched_set_resume_pc.
uint32_t s_lle_resume_pc24;
// Read-and-clear flag: interp_bridge_lle_took_wai returns it and resets it to zero, so each flag
// is reported once.
int s_lle_wai_yield;
int s_lle_quiescent_yield;
// Nonzero while inside a scheduler run; a deadline can fire only while this and the bounce owner
// depth are both nonzero.
int s_lle_sched_depth;
int s_interp_bridge_depth;
// Yield PC of the scheduler run; nested_handoff compares against it with same_place and also
// requires the flag byte at s_sched_yield_flag_addr to equal s_sched_yield_flag_value.
int s_sched_yield_pc;
uint16_t s_sched_yield_flag_addr;
uint8_t s_sched_yield_flag_value;
// Stack pointer compared with signed 16-bit differences in interp_bridge_return_targets_owner; it
// counts only while s_interp_owner_exit_valid is set.
uint16_t s_interp_owner_exit_s;
int s_interp_owner_exit_valid;
int s_interp_owner_is_scheduler;
int s_interp_bounce_owner_depth;
// Index into the recompiled-code stack arrays; -1 means no base is recorded.
int s_interp_bounce_redava_base = -1;
// The armed unwind: set together by sched_arm_unwind and reset together by sched_clear_unwind, so
// the four fields never disagree.
int s_lle_unwind_active;
uint32_t s_lle_unwind_pc24;
int s_lle_unwind_owner_depth;
int s_lle_unwind_is_deadline;
// Latched by the deadline check and moved onto the next unwind armed by
// interp_bridge_lle_yield_unwind, which clears it.
int s_lle_next_unwind_is_deadline;
// -1 defers to the environment switch; 0 or 1 overrides it in sched_bounce_policy_allows.
int s_scheduler_aot_policy = -1;

namespace {

// Exclusions past this count are dropped when the list is set.
constexpr int kBounceExclusionCapacity = 16;
// Largest step distance between two visits of one loop head that still counts as a stable poll.
constexpr int kPollGateWindow = 256;
// Largest backward distance, in bytes within one bank, that counts as a loop branch.
constexpr uint32_t kPollGateReach = 64;
// The yield-flag spin stops the run only after it has taken more than this many steps.
constexpr int64_t kYieldFlagPatienceSteps = 16;

uint32_t s_lle_bounce_exclusions[kBounceExclusionCapacity];
int s_lle_bounce_exclusion_count;

// Tri-state switch caches: -1 means the environment has not been read yet.
int8_t s_no_pollgate = -1, s_bounce_switch = -1, s_deadline_diag = -1, s_yield_diag = -1,
       s_yield_stack_diag = -1;
int s_interp_target = -2; // -2 not read yet, -1 none
// The trap range is parsed once, as two hex numbers separated by a dash; any other form leaves
// tracing off.
int s_trap_yield_read;
unsigned long s_trap_yield_first, s_trap_yield_last;
bool s_trap_yield_on;
// Counters that cap each diagnostic so a long session prints only a few lines.
int s_deadline_suppressed_lines, s_deadline_fired_lines, s_yield_diag_lines, s_nlr_lines;

// Reported as the old value when a new unwind is armed; 0 when none is armed.
uint32_t previous_unwind_pc(void) {
    return s_lle_unwind_active ? s_lle_unwind_pc24 : 0;
}

// The byte at a flag address in bank $00, read without moving the bus.
uint8_t flag_byte(CpuState *cpu, uint16_t address) {
    return peek_code_byte(cpu, address);
}

// Prints one line when the resume PC falls inside the inclusive trap range taken from the
// environment.
void maybe_trace_yield(CpuState *cpu, uint32_t resume_pc) {
    if (!s_trap_yield_read) {
        s_trap_yield_read = 1;
        const char *value = getenv("QUARNEL_TRAP_YIELD");
        s_trap_yield_on =
            value && sscanf(value, "%lx-%lx", &s_trap_yield_first, &s_trap_yield_last) == 2;
    }
    if (!s_trap_yield_on || resume_pc < s_trap_yield_first || resume_pc > s_trap_yield_last) {
        return;
    }
    fprintf(stderr, "[trap-yield] f%d resume=$%06X S=$%04X func=%s deadline=%d depth=%d\n",
            (int)snes_frame_counter, resume_pc, cpu ? cpu->S : 0,
            g_last_redava_func ? g_last_redava_func : "?", s_lle_next_unwind_is_deadline,
            s_interp_bounce_owner_depth);
    fflush(stderr);
}

// The yield of the poll gate and the joypad wait: a scheduler run with a
// yield PC resumes at `pc` next time; a nested plain run hands the stop to
// the run below it as an unwind.
int cooperative_yield(InterpRun *run, uint32_t pc, uint8_t site) {
    if (run->yield_pc_run) {
        sched_set_resume_pc(site, pc, run->interp.S);
    } else {
        sched_arm_unwind(site, pc, run->depth - 1, 0, run->interp.S);
    }
    run_sync_and_flush(run);
    return 1;
}

// Four loop-head slots: the one holding this PC, else the next in turn.
InterpLoopHead *loop_head_for(InterpRun *run, uint32_t pc) {
    for (InterpLoopHead &head : run->heads)
        if (head.used && head.regs.pc() == pc) return &head;
    InterpLoopHead *head = &run->heads[run->head_next];
    run->head_next = (run->head_next + 1) % kInterpLoopHeads;
    return head;
}

// True only for a jump 1 to 64 bytes backward within the same bank, e.g. prev $80:1240 to pc
// $80:1210 is 48 bytes back, while any bank change fails.
bool is_short_backward_step(const InterpRun *run, uint32_t pc) {
    if (!run->have_prev || (pc >> 16) != (run->prev_pc >> 16)) return false;
    return pc < run->prev_pc && run->prev_pc - pc <= kPollGateReach;
}

// A short backward branch that returns to the same loop head within 256 steps, with identical
// registers and with neither epoch counter changed since, is treated as an idle poll and yields.
// Otherwise the new snapshot replaces the slot, so the next pass compares against this one.
int poll_gate(InterpRun *run, uint32_t pc) {
    if (!is_short_backward_step(run, pc)) return kRunContinues;
    InterpLoopHead now = {};
    now.regs = capture_regs(&run->interp);
    now.write_epoch = g_interp_bridge_write_epoch;
    now.volatile_epoch = s_interp_volatile_read_epoch;
    now.step = run->steps;
    now.used = true;
    InterpLoopHead *head = loop_head_for(run, pc);
    // age > 0 rules out a snapshot taken at this same step.
    int64_t age = run->steps - head->step;
    if (head->used && age > 0 && age <= kPollGateWindow && head->regs == now.regs &&
        head->write_epoch == now.write_epoch && head->volatile_epoch == now.volatile_epoch) {
        return cooperative_yield(run, pc, kResumeStablePoll);
    }
    *head = now;
    return kRunContinues;
}

// LDA $4218 / BNE +5 / LDA $4219 / BEQ back: waiting for a button.
int joypad_wait(InterpRun *run, uint32_t pc) {
    static const uint8_t kPattern[8] = {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42};
    CpuState *cpu = run->cpu;
    if (!run->interp.Z || peek_code_byte(cpu, pc) != 0xF0) return kRunContinues;
    uint32_t bank = pc & 0xFF0000;
    for (int i = 0; i < 8; i++) {
        // Addresses wrap at 16 bits so the pattern is read within pc's bank.
        if (peek_code_byte(cpu, bank | ((pc - 8 + i) & 0xFFFF)) != kPattern[i]) {
            return kRunContinues;
        }
    }
    int8_t offset = (int8_t)peek_code_byte(cpu, bank | ((pc + 1) & 0xFFFF));
    if (offset >= 0) return kRunContinues;
    return cooperative_yield(run, bank | ((pc + 2 + offset) & 0xFFFF), kResumeJoypadWait);
}

// At the configured yield PC, stops with a recorded resume PC when the flag already holds the
// wanted value. Otherwise, when the code at pc is a fixed five-byte spin whose operand equals the
// flag address, it sets M and DB and, after more than 16 steps, syncs and returns 1 without
// recording a resume PC.
int yield_flag_check(InterpRun *run, uint32_t pc) {
    if (!same_place(pc, (uint32_t)run->yield_mode)) return kRunContinues;
    CpuState *cpu = run->cpu;
    uint8_t flag = flag_byte(cpu, run->flag_address);
    if (flag == run->wanted_value) return run_stop_at(run, kResumeYieldFlag, pc);
    uint32_t bank = pc & 0xFF0000;
    uint8_t bytes[5];
    for (int i = 0; i < 5; i++) bytes[i] = peek_code_byte(cpu, bank | ((pc + i) & 0xFFFF));
    // The operand is read little-endian from bytes 1 and 2.
    bool spins_on_flag = bytes[0] == 0xAD && (bytes[1] | bytes[2] << 8) == run->flag_address &&
                         bytes[3] == 0xD0 && bytes[4] == 0xFB;
    if (!spins_on_flag) return kRunContinues;
    run->interp.M = 1;
    run->interp.DB = run->interp.PB;
    if (run->steps <= kYieldFlagPatienceSteps) return kRunContinues;
    if (bridge_switch_present(&s_yield_diag, "QUARNEL_YIELD_DIAG") && s_yield_diag_lines < 64) {
        s_yield_diag_lines++;
        const Interp816 &p = run->interp;
        fprintf(stderr,
                "[yield_diag] pc=$%06X flag=$%02X want=$%02X m=%u x=%u db=$%02X sp=$%04X "
                "a=$%04X z=%u\n",
                pc, flag, run->wanted_value, p.M, p.flagX, p.DB, p.S, p.A, p.Z);
    }
    run_sync_and_flush(run);
    return 1;
}

// A nested plain run reaching the scheduler's yield PC while the yield flag holds its value arms
// an unwind for the run below instead of looping there.
int nested_handoff(InterpRun *run, uint32_t pc) {
    if (!same_place(pc, (uint32_t)s_sched_yield_pc)) return kRunContinues;
    if (flag_byte(run->cpu, s_sched_yield_flag_addr) != s_sched_yield_flag_value) {
        return kRunContinues;
    }
    sched_arm_unwind(kResumeNestedHandoff, pc, run->depth - 1, 0, run->interp.S);
    if (run->watched) {
        fprintf(stderr, "[ibr] nested yield hand-off -> $%06X sp=$%04X flag=$%02X owner_depth=%d\n",
                pc, run->interp.S, s_sched_yield_flag_value, run->depth - 1);
    }
    run_sync_and_flush(run);
    return 1;
}

// Read once and cached; the value is hex masked to 24 bits, and unset or empty gives -1, seen by
// callers as 0xFFFFFFFF, meaning no target.
uint32_t interp_target_pc(void) {
    if (s_interp_target == -2) {
        const char *value = getenv("QUARNEL_LLE_INTERP_TARGET");
        s_interp_target = value && value[0] ? (int)(strtoul(value, nullptr, 16) & 0xFFFFFF) : -1;
    }
    return (uint32_t)s_interp_target;
}

void note_suppressed_deadline(void) {
    if (!bridge_switch_present(&s_deadline_diag, "QUARNEL_DEADLINE_DIAG")) return;
    if (s_deadline_suppressed_lines >= 8) return;
    s_deadline_suppressed_lines++;
    fprintf(stderr,
            "[deadline_diag] past deadline but suppressed: sched_depth=%d bounce_owner_depth=%d "
            "master=%llu deadline=%llu\n",
            s_lle_sched_depth, s_interp_bounce_owner_depth, (unsigned long long)g_cpu.master_clock,
            (unsigned long long)s_lle_master_deadline);
}

void note_fired_deadline(const CpuState *cpu) {
    if (!bridge_switch_present(&s_deadline_diag, "QUARNEL_DEADLINE_DIAG")) return;
    if (s_deadline_fired_lines >= 4) return;
    s_deadline_fired_lines++;
    fprintf(stderr,
            "[deadline_diag] FIRED master=%llu deadline=%llu sched=%d bounce=%d S=%04X X=%04X "
            "Y=%04X DB=%02X D=%04X PB=%02X m=%u x=%u\n",
            (unsigned long long)cpu->master_clock, (unsigned long long)s_lle_master_deadline,
            s_lle_sched_depth, s_interp_bounce_owner_depth, cpu->S, cpu->X, cpu->Y, cpu->DB, cpu->D,
            cpu->PB, cpu->m, cpu->x);
}

} // namespace

// ---------------------------------------------------------------- shared with the run loop

void sched_set_resume_pc(uint8_t site, uint32_t pc, uint16_t s) {
    pc &= 0xFFFFFF;
    resume_ring_note(site, kResumeKindSet, s_lle_resume_pc24, pc, s);
    s_lle_resume_pc24 = pc;
}

// Arming replaces any unwind already armed; the ring keeps the replaced PC.
void sched_arm_unwind(uint8_t site, uint32_t pc, int owner_depth, int is_deadline, uint16_t s) {
    pc &= 0xFFFFFF;
    resume_ring_note(site, kResumeKindUnwindArm, previous_unwind_pc(), pc, s);
    s_lle_unwind_active = 1;
    s_lle_unwind_pc24 = pc;
    s_lle_unwind_owner_depth = owner_depth;
    s_lle_unwind_is_deadline = is_deadline;
}

void sched_clear_unwind(void) {
    s_lle_unwind_active = 0;
    s_lle_unwind_pc24 = 0;
    s_lle_unwind_owner_depth = 0;
    s_lle_unwind_is_deadline = 0;
}

// An explicit policy wins. Otherwise the environment value disables bounces only when it starts
// with '0'; unset or anything else allows them.
bool sched_bounce_policy_allows(void) {
    if (s_scheduler_aot_policy >= 0) return s_scheduler_aot_policy != 0;
    if (s_bounce_switch < 0) {
        const char *value = getenv("QUARNEL_LLE_BOUNCE");
        s_bounce_switch = !(value && value[0] == '0');
    }
    return s_bounce_switch != 0;
}

// Excluded when it matches the environment target by same_place, exactly matches a stored
// exclusion, or is listed by rtl_aot_node_denied.
bool sched_bounce_target_excluded(uint32_t target) {
    target &= 0xFFFFFF;
    uint32_t env_target = interp_target_pc();
    if (env_target != 0xFFFFFFFFu && same_place(env_target, target)) return true;
    for (int i = 0; i < s_lle_bounce_exclusion_count; i++)
        if (s_lle_bounce_exclusions[i] == target) return true;
    return rtl_aot_node_denied(target) != 0;
}

// Poll gate, then joypad wait, both skipped when the switch is on; then the yield-flag check for
// runs with a yield PC, or the nested hand-off for the rest. The first result other than
// kRunContinues is returned.
int sched_step_checks(InterpRun *run, uint32_t pc) {
    if (!bridge_switch_on(&s_no_pollgate, "QUARNEL_NO_POLLGATE")) {
        int result = poll_gate(run, pc);
        if (result != kRunContinues) return result;
        result = joypad_wait(run, pc);
        if (result != kRunContinues) return result;
    }
    if (run->yield_pc_run) return yield_flag_check(run, pc);
    return nested_handoff(run, pc);
}

// Decides what a run does after a bounce returns. Without an unwind, a plain run stops and a
// scheduler run bails out with 0. A deadline unwind is consumed only by a scheduler run, any other
// unwind only by the run at its owner depth; every other run stops with 1 and leaves it armed.
int sched_bounce_result(InterpRun *run, int result, uint32_t call_pc, uint32_t target,
                        uint16_t s_before) {
    CpuState *cpu = run->cpu;
    if (!s_lle_unwind_active) {
        if (!run->scheduler) {
            run_sync_and_flush(run);
            // A nested plain run passes result + 2 down, so result 0 at depth 3 gives 2; depth 1
            // returns 1.
            return run->depth > 1 ? result + 2 : 1;
        }
        if (s_nlr_lines < 8) {
            s_nlr_lines++;
            fprintf(stderr,
                    "[interp_bridge] yield-mode NLR exit (non-unwind) _air=%d target=$%06X "
                    "frame=%d site=$%06X sp_pre=$%04X sp=$%04X s_enter=$%04X - contained bail\n",
                    result, target, (int)snes_frame_counter, call_pc, s_before, cpu->S,
                    run->owner_exit_s);
        }
        run_sync_and_flush(run);
        return 0;
    }
    uint32_t unwind_pc = s_lle_unwind_pc24;
    if (s_lle_unwind_is_deadline) {
        if (!run->scheduler) {
            run_sync_and_flush(run);
            return 1; // left armed for the scheduler run below
        }
        sched_clear_unwind();
        return run_stop_at(run, kResumeDeadlineUnwind, unwind_pc);
    }
    // Runs above the owner stop and leave the unwind armed for the run below.
    if (run->depth != s_lle_unwind_owner_depth) {
        run_sync_and_flush(run);
        return 1;
    }
    if (bridge_switch_present(&s_yield_stack_diag, "QUARNEL_YIELD_STACK_DIAG") &&
        snes_frame_counter > 5389) {
        fprintf(stderr,
                "[yield_stack] frame=%d bounce=$%06X sp_pre=$%04X sp_unwind=$%04X resume=$%06X\n",
                (int)snes_frame_counter, target, s_before, cpu->S, unwind_pc);
    }
    sched_clear_unwind();
    if (run->watched) {
        fprintf(stderr, "[ibr] yield-unwind -> $%06X sp=$%04X yield_pc=$%06X sched=%d depth=%d\n",
                unwind_pc, cpu->S, (uint32_t)s_sched_yield_pc & 0xFFFFFF, s_lle_sched_depth,
                run->depth);
    }
    resume_ring_note(kResumeYieldUnwind, kResumeKindUnwindConsume, call_pc, unwind_pc, cpu->S);
    // The registers are reloaded from the CPU first, then PB and PC are overwritten, so execution
    // continues at the unwind PC with the post-bounce state.
    load_interp_from_cpu(&run->interp, cpu);
    run->interp.PB = (uint8_t)(unwind_pc >> 16);
    run->interp.PC = (uint16_t)unwind_pc;
    interp_edge_note(call_pc, unwind_pc, kEdgeExternal, 0, cpu->S);
    return kRunContinues;
}

// ---------------------------------------------------------------- public interface

void interp_bridge_set_master_deadline(uint64_t master_clock) {
    s_lle_master_deadline = master_clock;
}

uint32_t interp_bridge_lle_resume_pc(void) {
    return s_lle_resume_pc24;
}

int interp_bridge_set_lle_resume_pc(uint32_t pc) {
    sched_set_resume_pc(kResumeExternal, pc, 0);
    return 0;
}

int interp_bridge_lle_took_wai(void) {
    int taken = s_lle_wai_yield;
    s_lle_wai_yield = 0;
    return taken;
}

int interp_bridge_lle_took_quiescent(void) {
    int taken = s_lle_quiescent_yield;
    s_lle_quiescent_yield = 0;
    return taken;
}

int interp_bridge_in_lle_scheduler(void) {
    return s_lle_sched_depth > 0 ? 1 : 0;
}

// Fires only when a nonzero deadline has been reached and both the scheduler and bounce owner
// depths are nonzero; firing latches the flag so the next yield unwind is armed as a deadline
// unwind.
int interp_bridge_lle_master_deadline_reached(CpuState *cpu) {
    if (!cpu) return 0;
    if (!s_lle_master_deadline || cpu->master_clock < s_lle_master_deadline) return 0;
    if (s_lle_sched_depth == 0 || s_interp_bounce_owner_depth == 0) {
        note_suppressed_deadline();
        return 0;
    }
    s_lle_next_unwind_is_deadline = 1;
    note_fired_deadline(cpu);
    return 1;
}

// Arms an unwind owned by the current bounce owner depth, taking and clearing the latched deadline
// flag, and returns the unwind result for the recompiled code to propagate.
int interp_bridge_lle_yield_unwind(CpuState *cpu, uint32_t resume_pc) {
    resume_pc &= 0xFFFFFF;
    maybe_trace_yield(cpu, resume_pc);
    cpu_take_tailcall_return_context(nullptr, nullptr);
    int is_deadline = s_lle_next_unwind_is_deadline;
    s_lle_next_unwind_is_deadline = 0;
    sched_arm_unwind(kResumeYieldPrimitive, resume_pc, s_interp_bounce_owner_depth, is_deadline,
                     cpu ? cpu->S : 0);
    return kInterpUnwindResult;
}

// Returns 1 when every recompiled level above the base entered with the base's stack pointer; a
// base out of range also counts as paired, and no bounce owner gives 0.
int interp_bridge_has_direct_paired_bounce(void) {
    if (s_interp_bounce_owner_depth == 0) return 0;
    int base = s_interp_bounce_redava_base;
    // The top is clamped to the array capacity before indexing.
    int top = g_redava_stack_top < kRecompStackCapacity ? g_redava_stack_top : kRecompStackCapacity;
    if (base < 0 || base >= top) return 1;
    for (int level = base + 1; level < top; level++)
        if (g_cpu_entry_s[level] != g_cpu_entry_s[base]) return 0;
    return 1;
}

// Signed 16-bit differences keep the comparisons correct across wrap: S $0001 against entry $FFFF
// gives +2. The return must pop above the base's entry S, and then either the owner is a scheduler
// run or s_compare is at or below the owner's exit S.
int interp_bridge_return_targets_owner(uint16_t s_after_return, uint16_t s_compare) {
    int base = s_interp_bounce_redava_base;
    if (s_interp_bounce_owner_depth == 0 || base < 0 || !s_interp_owner_exit_valid) return 0;
    if (base >= g_redava_stack_top || base >= kRecompStackCapacity) return 0;
    if ((int16_t)(s_after_return - g_cpu_entry_s[base]) <= 0) return 0;
    return s_interp_owner_is_scheduler || (int16_t)(s_compare - s_interp_owner_exit_s) <= 0;
}

// Resets the depth, deadline, yield, owner and unwind state. The resume PC, bounce exclusions and
// AOT policy are left as they are.
void interp_bridge_abandon_all(void) {
    s_interp_bridge_depth = 0;
    s_lle_sched_depth = 0;
    s_lle_master_deadline = 0;
    s_sched_yield_pc = 0;
    s_sched_yield_flag_addr = 0;
    s_sched_yield_flag_value = 0;
    s_interp_owner_exit_s = 0;
    s_interp_owner_exit_valid = 0;
    s_interp_owner_is_scheduler = 0;
    s_interp_bounce_owner_depth = 0;
    s_interp_bounce_redava_base = -1;
    s_lle_next_unwind_is_deadline = 0;
    sched_clear_unwind();
    s_interp_bus_timing_active = 0;
    g_interp_wlog_pc24 = 0;
    g_interp_apu_driving = false;
    // The console catches up with the CPU where the abandoned run left it.
    if (s_console_behind && g_snes) bridge_console_catch_up(&g_cpu);
    bridge_apu_hand_over();
    s_sync_deferrable = false;
    s_run_rom_cart = nullptr;
    s_console_event_master = 0;
}

// Replaces the whole list; null or a non-positive count empties it, and entries are masked to 24
// bits.
void interp_bridge_set_lle_bounce_exclusions(const uint32_t *pcs, int count) {
    if (!pcs || count <= 0) {
        s_lle_bounce_exclusion_count = 0;
        return;
    }
    int kept = count < kBounceExclusionCapacity ? count : kBounceExclusionCapacity;
    for (int i = 0; i < kept; i++) s_lle_bounce_exclusions[i] = pcs[i] & 0xFFFFFF;
    s_lle_bounce_exclusion_count = kept;
}

// Normalised to -1, 0 or 1, and the stored value is returned.
int interp_bridge_set_scheduler_aot_policy(int policy) {
    s_scheduler_aot_policy = policy < 0 ? -1 : (policy != 0 ? 1 : 0);
    return s_scheduler_aot_policy;
}

int rtl_aot_node_denied(uint32_t pc) {
    return interp_file_target_listed(pc & 0xFFFFFF);
}

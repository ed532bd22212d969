// The bridge's run loop and its entry points: guest code one instruction at
// a time on a fresh interpreter instance built from the CPU record, with the
// instruction's time charged to the master clock (bus clocks of each access
// plus 6 per internal cycle) and the console and coprocessors synced after
// every instruction, until the run returns, reaches its stop condition, is
// handed a stop by the scheduler or hits the step cap. On boards without a
// coprocessor the console is left behind while an instruction touches only
// work RAM and ROM short of the beam's next event, and the APU's catch-ups
// at progress are done in batches (interp_bridge_internal.h): the machine
// is the same wherever anything can look at it. A run with no hook, probe,
// scheduler test, stop list, per-step diagnostics or coverage capture takes
// a lean copy of the loop without those tests, and reads an opcode behind a
// direct ROM page once, as the instruction's own fetch.
//
// Quiescent runs (the frame drivers' slices) also stop at the slice
// deadline, when an interrupt is waiting, at WAI and when the same state
// comes round a third time without a write or a continuous read in between;
// they take two idle shortcuts at fixed addresses of the one game this
// program runs (its wait loop on $00D9 and its vertical-blank polls).
#include "runtime/interp_bridge.h"

#include "console/cart.h"
#include "console/ppu_dma_trace.h"
#include "console/snes.h"
#include "runtime/apu_sync.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/debug_hooks.h"
#include "runtime/dispatch.h"
#include "runtime/dram_refresh.h"
#include "runtime/interp816_lengths.h"
#include "runtime/interp_bridge_diag.h"
#include "runtime/interp_bridge_internal.h"
#include "runtime/recomp_stack.h"
#include "runtime/register_io.h"
#include "runtime/tier2_capture.h"
#include "runtime/tier2_coverage.h"
#include "runtime/wram_log.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

uint64_t g_interp_bridge_steps;
uint64_t g_interp_bridge_bounces;

bool s_sync_deferrable;
bool s_console_behind;
uint64_t s_console_event_master;
uint64_t s_console_query_clock;

namespace {

constexpr int kScopeNameSlots = 4096;
constexpr int kCapReportLines = 32;
constexpr int kQuiescenceWindow = 256;
constexpr uint64_t kCoverageTickInterval = 16384;
constexpr int kShortcutTookStep = -3;
constexpr uint32_t kVffApuPiece = 188220; // 9,000 APU cycles
constexpr int kVffApuPieces = 64;
constexpr uint64_t kVblankStart = (uint64_t)kSnesVblankLine * kSnesClocksPerLine;

// The vertical-blank polls of the game that the fast-forward may skip.
const uint32_t kVblankPollPcs[] = {
    0xC0849E, 0xC084A1, 0xC084A3, 0xC084A6, 0xC20B51, 0xC20B57, 0xC20B82, 0xC20B87,
    0xC2DB39, 0xC2DB3E, 0xC618D1, 0xC618D6, 0xC8F40F, 0xC8F414, 0xC8F425, 0xC8F42A,
    0xCA6D13, 0xCA6D18, 0xCC0538, 0xCC053D, 0xCC054E, 0xCC0553,
};

struct ScopeName {
    uint8_t used;
    uint32_t pc;
    char name[20];
};
ScopeName s_scope_names[kScopeNameSlots];

int s_step_cap = -1;
bool s_force_step_sync;
int8_t s_no_d9ff = -1, s_no_vblank_ff = -1, s_vff_log = -1;
int8_t s_d9_state = -1; // -1 not checked, 0 never used, 1 the loop's bytes are there
int s_cap_reports;
uint32_t s_last_bail_pc = 0xFFFFFFFF;

constexpr uint8_t edge_kind_of(uint8_t opcode) {
    switch (opcode) {
    case 0x10:
    case 0x30:
    case 0x50:
    case 0x70:
    case 0x80:
    case 0x82:
    case 0x90:
    case 0xB0:
    case 0xD0:
    case 0xF0: return kEdgeBranch;
    case 0x4C:
    case 0x5C:
    case 0x6C:
    case 0x7C:
    case 0xDC: return kEdgeJump;
    case 0x20:
    case 0x22:
    case 0xFC: return kEdgeCall;
    case 0x40:
    case 0x60:
    case 0x6B: return kEdgeReturn;
    case 0x00:
    case 0x02: return kEdgeVector;
    default: return kEdgeExternal;
    }
}

// Return-address bytes of a call instruction, 0 for any other opcode.
constexpr uint8_t call_length_of(uint8_t opcode) {
    switch (opcode) {
    case 0x20:
    case 0xFC: return 3;
    case 0x22: return 4;
    default: return 0;
    }
}

// What the run loop needs to know of every opcode, looked up in one table
// (a switch per step would be an indirect jump the processor mispredicts).
// Opcodes the loop looks at after the step, by kind (a run picks the kinds
// it cares about once, and one test per step asks about all of them).
enum : uint8_t {
    kAttendCall = 1,     // JSR, JSL, JSR (a,X): a possible bounce
    kAttendReturn = 2,   // RTS, RTL: a possible exit of a plain run
    kAttendRti = 4,      // RTI: the end of an interrupt run
    kAttendIndirect = 8, // JMP (a), JMP (a,X), JML [a]: a goto gap for coverage
    kAttendAny = 16,     // every opcode has it
    kAttendAll = 0xFF,   // every opcode (the run's first instruction)
};

struct alignas(8) OpcodeTraits {
    uint8_t length_by_mx[4]; // by M * 2 + X: the immediates' width already in
    uint8_t edge_kind;
    uint8_t call_length;
    bool indirect_jump;      // JMP (a), JMP (a,X), JML [a]
    uint8_t attention;       // kAttend* kinds of the opcode
    uint8_t fetched_by_m[2]; // operand bytes fetched from the stream, by M
};

struct OpcodeTable {
    OpcodeTraits op[256];
};

constexpr OpcodeTable make_opcode_table(void) {
    OpcodeTable table = {};
    for (int opcode = 0; opcode < 256; opcode++) {
        uint8_t code = (uint8_t)opcode;
        uint8_t growth = immediate_growth(code);
        OpcodeTraits &traits = table.op[opcode];
        for (int mx = 0; mx < 4; mx++) {
            bool m = mx & 2, x = mx & 1;
            traits.length_by_mx[mx] =
                (uint8_t)(kInterp816Length[opcode] + ((growth & kGrowsWithM) && !m) +
                          ((growth & kGrowsWithX) && !x));
        }
        traits.edge_kind = edge_kind_of(code);
        traits.call_length = call_length_of(code);
        traits.indirect_jump = code == 0x6C || code == 0x7C || code == 0xDC;
        for (int m = 0; m < 2; m++) {
            traits.fetched_by_m[m] =
                immediate_read_as_data(code)
                    ? 0
                    : (uint8_t)(kInterp816Length[opcode] - 1 + (code == 0x89 && !m));
        }
        traits.attention = (uint8_t)((traits.call_length ? kAttendCall : 0) |
                                     (code == 0x60 || code == 0x6B ? kAttendReturn : 0) |
                                     (code == 0x40 ? kAttendRti : 0) |
                                     (traits.indirect_jump ? kAttendIndirect : 0) | kAttendAny);
    }
    return table;
}

constexpr OpcodeTable kOpcodes = make_opcode_table();

// Bytes of the instruction in the M and X modes `mx` (M * 2 + X).
uint8_t instruction_length(uint8_t opcode, uint8_t mx) {
    return kOpcodes.op[opcode].length_by_mx[mx & 3];
}

uint8_t edge_kind_after(uint8_t opcode) {
    return kOpcodes.op[opcode].edge_kind;
}

int call_length(uint8_t opcode) {
    return kOpcodes.op[opcode].call_length;
}

inline uint8_t mxe_code(const CpuState *cpu) {
    return (uint8_t)(cpu->e * 4 + cpu->m * 2 + cpu->x);
}

bool apu_time_on_frame_timeline(void) {
    const Cart *cart = g_snes ? g_snes->cart : nullptr;
    if (!cart || cart->type != kCartSa1 || !cart->sa1) return false;
    return !rtl_apu_extended_frame_timing() && rtl_apu_frame_timeline_active();
}

bool deadline_reached(const CpuState *cpu) {
    // 0 is no deadline: it wraps round to the largest clock, never passed.
    return cpu->master_clock > s_lle_master_deadline - 1;
}

const char *scope_name(uint32_t pc) {
    pc &= 0xFFFFFF;
    uint32_t slot = (pc * 0x9E3779B1u) & (kScopeNameSlots - 1);
    for (int probe = 0; probe < kScopeNameSlots; probe++) {
        ScopeName &entry = s_scope_names[(slot + probe) & (kScopeNameSlots - 1)];
        if (entry.used && entry.pc == pc) return entry.name;
        if (!entry.used) {
            entry.used = 1;
            entry.pc = pc;
            snprintf(entry.name, sizeof(entry.name), "interp@$%06X", pc);
            return entry.name;
        }
    }
    return "interp@(table full)";
}

// ---------------------------------------------------------------- setup

// snes_irq_line_up with the coprocessors asked only on boards that have one.
inline bool irq_line_up(const InterpRun *run) {
    const Snes *snes = g_snes;
    if (!snes) return false;
    return snes->irqFlag || (run->coprocessor_irq && snes_irq_line_up(snes));
}

// Whether this run may leave the console behind the CPU: a console with a
// board without a coprocessor, no hook or probe that looks at the machine
// between or inside instructions, and no scheduler tests that read memory
// at every step.
bool sync_deferrable(const InterpRun *run) {
    if (s_force_step_sync || !g_snes || !g_snes->cart || cart_has_chip(g_snes->cart)) return false;
    if (run->yield_pc_run || run->nested_under_yield || run->copy_regs_for_block_hook) return false;
    if (s_pre_opcode_hook_count || g_interp_bridge_pc_hook || g_interp_diag_step) return false;
    if (g_tier2_capture_active || g_wlog_active) return false;
    if (g_wlog_addr_enabled < 0) wlog_addr_lazy();
    return g_wlog_addr_enabled == 0;
}

void build_instance(InterpRun *run) {
    Interp816 *p = &run->interp;
    CpuState *cpu = run->cpu;
    p->user = cpu;
    p->read8 = bridge_bus_read;
    p->write8 = bridge_bus_write;
    p->read16 = bridge_bus_read_word;
    p->write16 = bridge_bus_write_word;
    load_interp_from_cpu(p, cpu);
    p->PC = (uint16_t)run->entry_pc;
    p->PB = (uint8_t)(run->entry_pc >> 16);
    p->irqPending = p->nmiPending = p->waiting = p->stopped = 0;
    p->cycles = 0;
    p->brkReportEnabled = 1;
}

// History slots by state: the registers of every stored snapshot hash into
// one of 64 buckets, and each bucket's word has a bit for every slot whose
// snapshot fell into it. A test compares only the slots of its own bucket,
// the only ones that can hold an equal state.
inline uint8_t history_bucket(const InterpRegSnapshot &regs) {
    uint64_t mixed = regs.a_x_y_s * 0x9E3779B97F4A7C15ull ^
                     regs.pc_d_banks_cz * 0xC2B2AE3D27D4EB4Full ^
                     regs.flags * 0x165667B19E3779F9ull;
    return (uint8_t)(mixed >> 58);
}

void begin_run(InterpRun *run) {
    bridge_prepare_rom_pages();
    build_instance(run);
    interp_diag_begin_run(run);
    interp_edge_note(0, run->entry_pc, kEdgeEntry, 0, run->cpu->S);
    run->mark_write_epoch = g_interp_bridge_write_epoch;
    run->mark_dynamic_epoch = s_interp_dynamic_progress_epoch;
    run->history_write_epoch = g_interp_bridge_write_epoch;
    run->history_continuous_epoch = s_interp_continuous_read_epoch;
    run->history_slots_by_bucket[0] = ~0ull; // every slot starts in bucket 0
}

// ---------------------------------------------------------------- quiescent runs

// The wait loop LDA $D9 / BEQ at $C0:84B2, run without the interpreter until
// $00D9 turns non-zero, an IRQ is waiting or the deadline is reached.
bool wait_loop_applies(const InterpRun *run, uint32_t pc) {
    const Interp816 *p = &run->interp;
    if (p->PB != 0xC0 || (p->PC != 0x84B2 && p->PC != 0x84B4)) return false;
    if (p->D != 0 || !p->M || p->E || p->I || bridge_switch_on(&s_no_d9ff, "QUARNEL_NO_D9FF")) {
        return false;
    }
    if (!g_snes || !g_snes->vIrqEnabled || g_snes->vTimer != 216) return false;
    if (s_d9_state < 0) {
        static const uint8_t kLoop[4] = {0xA5, 0xD9, 0xF0, 0xFC};
        s_d9_state = 1;
        for (int i = 0; i < 4; i++)
            if (bridge_bus_read(run->cpu, (pc & 0xFF0000) | (0x84B2 + i)) != kLoop[i])
                s_d9_state = 0;
    }
    return s_d9_state == 1;
}

void charge_shortcut(CpuState *cpu, uint32_t cycles, uint32_t clocks) {
    cpu->cycles += cycles;
    cpu->master_clock += clocks;
    interp_bridge_sync_machine_to_cpu(cpu);
}

int wait_loop_stop(InterpRun *run, uint16_t at) {
    Interp816 *p = &run->interp;
    uint8_t site;
    if (!p->I && g_snes->irqFlag) {
        site = kResumeD9Irq;
    } else if (deadline_reached(run->cpu)) {
        site = kResumeD9Deadline;
    } else {
        return kRunContinues;
    }
    p->PC = at;
    return run_stop_at(run, site, 0xC00000u | at);
}

int wait_loop_shortcut(InterpRun *run, uint32_t pc) {
    if (!wait_loop_applies(run, pc)) return kRunContinues;
    Interp816 *p = &run->interp;
    CpuState *cpu = run->cpu;
    // The loop counts its simulated instructions against the step cap, so
    // that a wait no IRQ and no deadline will ever end still ends the run.
    int64_t budget = interp_bridge_step_cap() - run->steps;
    uint16_t at = p->PC;
    for (int64_t simulated = 0; simulated < budget; simulated++) {
        int stop = wait_loop_stop(run, at);
        if (stop != kRunContinues) return stop;
        if (at == 0x84B4) {
            if (!p->Z) {
                // Falls through the two-byte BEQ to the next instruction.
                charge_shortcut(cpu, 2, 12);
                p->PC = 0x84B6;
                return kShortcutTookStep;
            }
            charge_shortcut(cpu, 3, 18);
            at = 0x84B2;
            continue;
        }
        uint8_t value = cpu->wram[0x00D9];
        p->A = (uint16_t)((p->A & 0xFF00) | value);
        p->Z = value == 0;
        p->N = value >> 7;
        charge_shortcut(cpu, 3, 18);
        at = 0x84B4;
        stop = wait_loop_stop(run, at);
        if (stop != kRunContinues) return stop;
    }
    p->PC = at;
    run->steps = interp_bridge_step_cap() - 1; // the bail follows this step
    return kShortcutTookStep;
}

bool is_vblank_poll_pc(uint32_t pc) {
    for (uint32_t candidate : kVblankPollPcs)
        if (candidate == pc) return true;
    return false;
}

// Master clocks the poll at `pc` may skip, 0 for none.
uint64_t vblank_skip(CpuState *cpu, uint32_t pc, uint8_t *branch_out, uint32_t *cost_out) {
    uint32_t bank = pc & 0xFF0000;
    auto byte_at = [&](uint32_t k) { return peek_code_byte(cpu, bank | ((pc + k) & 0xFFFF)); };
    uint32_t cost, branch_at;
    uint8_t opcode = byte_at(0);
    if (byte_at(1) != 0x12 || byte_at(2) != 0x42) return 0;
    if (opcode == 0xAD) {
        cost = 42;
        branch_at = 3;
    } else if (opcode == 0xAF) {
        cost = 48;
        branch_at = 4;
    } else {
        return 0;
    }
    uint8_t branch = byte_at(branch_at);
    *branch_out = branch;
    *cost_out = cost;
    const Snes *snes = g_snes;
    uint64_t position = cpu->master_clock % kSnesClocksPerField;
    unsigned line = snes->vPos;
    unsigned vtime = snes->vTimer;
    if (branch == 0x10 && line >= 1 && line <= 224) {
        if (snes->vIrqEnabled && line < vtime && vtime <= 224) {
            uint64_t irq_at = (uint64_t)vtime * kSnesClocksPerLine;
            if (position >= irq_at || irq_at - position - 1 < cost) return 0;
            return (irq_at - position - 1) / cost * cost;
        }
        if (kVblankStart < position || kVblankStart - position < cost) return 0;
        return (kVblankStart - position + cost - 1) / cost * cost;
    }
    if (branch == 0x30 && line >= 225 && line <= 261) {
        if (snes->vIrqEnabled && line <= vtime && vtime <= 261) return 0;
        uint64_t left = kSnesClocksPerField - position;
        if (left < cost) return 0;
        return left / cost * cost;
    }
    return 0;
}

void vblank_fast_forward(InterpRun *run, uint32_t pc) {
    const Interp816 *p = &run->interp;
    if (p->PB < 0xC0 || p->PB > 0xCC || p->I || !g_snes || g_snes->hIrqEnabled) return;
    if (snes_frame_counter <= 10 || !is_vblank_poll_pc(pc)) return;
    if (bridge_switch_on(&s_no_vblank_ff, "QUARNEL_NO_VBLANK_FF")) return;
    CpuState *cpu = run->cpu;
    if (s_console_behind) bridge_console_catch_up(cpu);
    bool log = bridge_switch_on(&s_vff_log, "QUARNEL_VFF_LOG");
    uint64_t m = cpu->master_clock;
    if (log) {
        fprintf(stderr,
                "[VFF] entry f=%d pc=%06X m=%llu intra=%llu v=%u h=%u beamML=%llu apu_pend=%llu\n",
                (int)snes_frame_counter, pc, (unsigned long long)m,
                (unsigned long long)(m % kSnesClocksPerField), g_snes->vPos, g_snes->hPos,
                (unsigned long long)g_snes->masterClock, (unsigned long long)s_apu_pending_master);
    }
    uint8_t branch = 0;
    uint32_t cost = 0;
    uint64_t skip = vblank_skip(cpu, pc, &branch, &cost);
    if (skip == 0) return;
    if (log) {
        fprintf(stderr, "[VFF] fire f=%d pc=%06X m=%llu v=%u h=%u d=%llu target=%llu skip=%llu\n",
                (int)snes_frame_counter, pc, (unsigned long long)m, g_snes->vPos, g_snes->hPos,
                (unsigned long long)(m % kSnesClocksPerField), (unsigned long long)(m + skip),
                (unsigned long long)skip);
    }
    uint64_t owed = s_apu_pending_master + skip;
    for (int piece = 0; piece < kVffApuPieces && owed > 0; piece++) {
        uint64_t part = owed < kVffApuPiece ? owed : kVffApuPiece;
        s_apu_pending_master = part;
        owed -= part;
        bridge_apu_flush(cpu);
    }
    s_apu_pending_master = owed;
    cpu->master_clock = m + skip;
    snes_sync_master_clock(g_snes, cpu->master_clock);
}

// The slots of the steps `step` - `span` to `step` - 1.
inline uint64_t history_window(int64_t step, int64_t span) {
    if (span <= 0) return 0;
    if (span >= kInterpHistorySlots) return ~0ull;
    uint64_t slots = (1ull << span) - 1;
    unsigned first = (unsigned)((step - span) & (kInterpHistorySlots - 1));
    return (slots << first) | (slots >> ((64 - first) & 63));
}

void store_history_bucket(InterpRun *run, int slot, uint8_t bucket) {
    uint64_t bit = 1ull << slot;
    run->history_slots_by_bucket[run->history_bucket[slot]] &= ~bit;
    run->history_slots_by_bucket[bucket] |= bit;
    run->history_bucket[slot] = bucket;
}

// The key of a PC in the table of the tests at which PCs were last stored:
// its two offset bytes (PCs that differ only by bank share a key, which
// costs at most a comparison that finds nothing).
inline uint8_t history_pc_key(uint32_t pc) {
    return (uint8_t)(pc ^ pc >> 8);
}

// The third sighting of one state within 256 steps, with no write and no
// continuous read in between, ends a quiescent run. Snapshots older than the
// last change of the two epochs cannot match and are not compared; of the
// others only those in the slots of the state's bucket are. A state whose PC
// was not stored inside that window cannot match either: the run counts its
// tests (never reset, and every step of a window takes at most one), and a
// table keeps by PC key the low 16 bits of the test at which a PC of that
// key was last stored; a key last stored more tests ago than the window
// spans then means nothing to compare, and no bucket is computed (a count
// that wrapped round can only send a test to the comparison for nothing). Snapshots stored
// meanwhile wait unbucketed until a test that compares finds them inside its window, so that code
// which moves on, or loops round a write, never hashes a state.
[[gnu::always_inline]] inline int quiescence_test(InterpRun *run, uint32_t pc,
                                                  const InterpRegSnapshot &regs) {
    const uint64_t write_epoch = g_interp_bridge_write_epoch;
    const uint64_t continuous_epoch = s_interp_continuous_read_epoch;
    const int64_t step = run->steps;
    const int64_t test = ++run->history_tests;
    if (write_epoch != run->history_write_epoch ||
        continuous_epoch != run->history_continuous_epoch) {
        run->history_write_epoch = write_epoch;
        run->history_continuous_epoch = continuous_epoch;
        run->history_epoch_step = step;
    }
    int64_t span = step - run->history_epoch_step;
    if (span > kInterpHistorySlots) span = kInterpHistorySlots;
    if (span > kQuiescenceWindow) span = kQuiescenceWindow;
    const uint32_t regs_pc = pc; // what regs.pc() gives: the registers are those at `pc`
    const uint8_t pc_key = history_pc_key(pc);
    const int slot = (int)(step & (kInterpHistorySlots - 1));
    bool matched = false, bucketed = false;
    uint8_t bucket = 0;
    if (span > 0 && (uint16_t)(test - run->history_pc_test[pc_key]) <= span) {
        const uint64_t window = history_window(step, span);
        uint64_t waiting = run->history_unbucketed & window;
        run->history_unbucketed &= ~window;
        while (waiting) {
            int waiting_slot = __builtin_ctzll(waiting);
            waiting &= waiting - 1;
            store_history_bucket(run, waiting_slot,
                                 history_bucket(run->history[waiting_slot].regs));
        }
        bucket = history_bucket(regs);
        bucketed = true;
        uint64_t candidates = run->history_slots_by_bucket[bucket] & window;
        while (candidates) {
            int candidate = __builtin_ctzll(candidates);
            candidates &= candidates - 1;
            int64_t age = ((step - candidate - 1) & (kInterpHistorySlots - 1)) + 1;
            if (run->history_pc[candidate] != regs_pc) continue;
            const InterpHistoryEntry &entry = run->history[candidate];
            if (entry.step == 0 || entry.step != step - age || !(entry.regs == regs)) continue;
            if (entry.write_epoch != write_epoch || entry.continuous_epoch != continuous_epoch) {
                continue;
            }
            if (entry.repeat) {
                s_lle_quiescent_yield = 1;
                return run_stop_at(run, kResumeQuiescent, pc);
            }
            matched = true;
        }
    }
    // Stored field by field: a copy of a whole record just built on the
    // stack would stall on store forwarding in this per-step path.
    InterpHistoryEntry &entry = run->history[slot];
    entry.regs.a_x_y_s = regs.a_x_y_s;
    entry.regs.pc_d_banks_cz = regs.pc_d_banks_cz;
    entry.regs.flags = regs.flags;
    entry.write_epoch = write_epoch;
    entry.continuous_epoch = continuous_epoch;
    entry.step = step;
    entry.repeat = matched ? 1 : 0;
    run->history_pc[slot] = regs_pc;
    run->history_pc_test[pc_key] = (uint16_t)test;
    if (bucketed) {
        store_history_bucket(run, slot, bucket);
        run->history_unbucketed &= ~(1ull << slot);
    } else {
        run->history_unbucketed |= 1ull << slot;
    }
    return kRunContinues;
}

// Deadline, wait loop, vertical-blank fast-forward and quiescence, in that
// order; kShortcutTookStep when the wait loop consumed the step. `regs` is
// the step's register state (the wait loop changes it only when it takes
// the step or stops).
[[gnu::always_inline]] inline int quiescent_run_checks(InterpRun *run, uint32_t pc,
                                                       const InterpRegSnapshot &regs) {
    if (deadline_reached(run->cpu)) return run_stop_at(run, kResumeDeadline, pc);
    if (run->interp.PB == 0xC0) { // the wait loop's bank, tested here without a call
        int result = wait_loop_shortcut(run, pc);
        if (result != kRunContinues) return result;
    }
    if (!s_lle_master_deadline) vblank_fast_forward(run, pc);
    return quiescence_test(run, pc, regs);
}

// ---------------------------------------------------------------- one step

// Hooks at the PC in table order; true when one redirected the run.
bool run_pre_opcode_hooks(InterpRun *run, uint32_t pc) {
    CpuState *cpu = run->cpu;
    for (int i = 0; i < s_pre_opcode_hook_count; i++) {
        if (!same_place(s_pre_opcode_hooks[i].address, pc)) continue;
        sync_interp_to_cpu(&run->interp, cpu);
        s_pre_opcode_redirect_set = 0;
        s_pre_opcode_hooks[i].hook(cpu, pc);
        load_interp_from_cpu(&run->interp, cpu);
        if (s_pre_opcode_redirect_set) {
            s_pre_opcode_redirect_set = 0;
            run->interp.PB = (uint8_t)(s_pre_opcode_redirect_pc >> 16);
            run->interp.PC = (uint16_t)s_pre_opcode_redirect_pc;
            return true;
        }
    }
    return false;
}

bool on_stop_list(const InterpRun *run, uint32_t pc) {
    for (int i = 0; i < run->stop_count; i++)
        if (same_place(run->stop_list[i], pc)) return true;
    return false;
}

template <bool kLean>
[[gnu::always_inline]] inline void note_fetch(InterpRun *run, uint32_t pc, uint8_t opcode,
                                              uint8_t mx) {
    uint16_t s = run->interp.S;
    interp_step_note(pc, s, opcode);
    if (!kLean && g_interp_diag_step) [[unlikely]]
        interp_diag_before_step(run, pc, opcode);
    if (run->first_count < kInterpFirstSteps) {
        run->first_steps[run->first_count] = {pc, opcode};
        run->first_count++;
    }
    if (pc != run->fallthrough_pc && run->have_prev) {
        interp_edge_note(run->prev_pc, pc, edge_kind_after(run->prev_opcode), run->prev_opcode, s);
    }
    run->fallthrough_pc = (pc & 0xFF0000) | ((pc + instruction_length(opcode, mx)) & 0xFFFF);
}

// The bus tally of the instruction at `pc` starts, with `cycles` bus
// cycles of `clocks` master clocks already made.
[[gnu::always_inline]] inline void begin_instruction(uint32_t pc, uint32_t cycles = 0,
                                                     uint64_t clocks = 0) {
    g_interp_wlog_pc24 = pc;
    s_interp_bus_cycles = cycles;
    s_interp_bus_master = clocks;
    s_interp_bus_timing_active = 1;
}

// Whether an interrupt request or the halt state is up: the interpreter's
// next step may then read no opcode.
inline bool interp_lines_raised(const Interp816 *p) {
    return (p->irqPending | p->nmiPending | p->waiting | p->stopped) != 0;
}

// Cycles of one instruction, its bus time tallied by the bus callbacks.
template <bool kLean>
[[gnu::always_inline]] inline int execute_one(InterpRun *run, uint32_t pc) {
    Interp816 *p = &run->interp;
    begin_instruction(pc);
    if (!kLean && g_interp_bridge_pc_hook) g_interp_bridge_pc_hook(pc, p->M, p->flagX);
    int cycles = interp816_runOpcode(p);
    s_interp_bus_timing_active = 0;
    return cycles;
}

// An instruction whose opcode came from a direct ROM page: when its operand
// bytes lie on the same page, they are taken from there too, as the bus
// would move them (tallied at the page's speed, the last one left on the
// data bus and heard by the cartridge) before the instruction runs; its
// fetches come first, ahead of any data access that could look. `speed`
// is the page's (bridge_rom_page_speed), as it was for the opcode.
[[gnu::always_inline]] inline int run_fetched_instruction(Interp816 *p, CpuState *cpu,
                                                          const uint8_t *page, uint32_t pc,
                                                          uint8_t opcode, uint32_t speed) {
    uint32_t count = kOpcodes.op[opcode].fetched_by_m[p->M & 1];
    uint32_t at = pc & 0x7FFF;
    if (count == 0 || at + count > 0x7FFF) return interp816_runFetchedOpcode(p, opcode);
    s_interp_bus_cycles += count;
    s_interp_bus_master += count * speed;
    bridge_take_rom_byte(cpu, page, pc + count);
    return interp816_runFetchedInstruction(p, opcode, page + at + 1, (int)count);
}

void capture_coverage(InterpRun *run, uint32_t pc, uint8_t mx, uint8_t e, int cycles) {
    if (!g_tier2_capture_active) [[likely]]
        return;
    if (!tier2_capture_instruction(pc, mx, e, cycles)) return;
    if (++run->captured % kCoverageTickInterval == 0) Tier2CoverageTick();
}

// Bus clocks plus 6 per internal cycle; returns the master clocks charged.
[[gnu::always_inline]] inline uint64_t charge_instruction(CpuState *cpu, int cycles) {
    uint32_t internal = (uint32_t)cycles > s_interp_bus_cycles ? cycles - s_interp_bus_cycles : 0;
    uint64_t delta = s_interp_bus_master + 6ull * internal;
    cpu->cycles += (uint64_t)cycles;
    // The account follows g_cpu, as snes_refresh_charge does; for the usual
    // run on g_cpu the clock just charged is its clock.
    if (cpu == &g_cpu) {
        uint64_t now = cpu->master_clock + delta;
        cpu->master_clock = now + dram_refresh_owed(now);
    } else {
        cpu->master_clock += delta;
        dram_refresh_charge(&g_cpu);
    }
    if (cpu->master_clock < s_console_event_master &&
        g_snes->masterClock == s_console_query_clock) {
        cpu->coproc_clock = cpu->master_clock;
        s_console_behind = true;
    } else {
        interp_bridge_sync_machine_to_cpu(cpu);
    }
    g_interp_bridge_steps++;
    return delta;
}

// `threshold` is bridge_apu_flush_threshold(), read once for the run (it
// never changes once read).
template <bool kLean>
[[gnu::always_inline]] inline void pace_apu(const InterpRun *run, CpuState *cpu, uint64_t delta,
                                            uint64_t threshold) {
    if (!kLean && run->sa1_board && apu_time_on_frame_timeline()) return;
    s_apu_pending_master += delta;
    if (s_apu_pending_master >= threshold) bridge_apu_flush(cpu);
}

int wai_stop(InterpRun *run) {
    s_lle_wai_yield = 1;
    return run_stop_at(run, kResumeWai, run_pc(run));
}

[[gnu::always_inline]] inline int progress_and_wai(InterpRun *run) {
    Interp816 *p = &run->interp;
    if (!run->quiescent) {
        if (!p->waiting) return kRunContinues;
        p->waiting = 0;
        return run->yield_pc_run ? wai_stop(run) : kRunContinues;
    }
    bool progressed = g_interp_bridge_write_epoch != run->mark_write_epoch ||
                      s_interp_dynamic_progress_epoch != run->mark_dynamic_epoch;
    if (p->waiting) return wai_stop(run);
    if (progressed) {
        bridge_apu_flush_at_progress(run->cpu);
        run->mark_write_epoch = g_interp_bridge_write_epoch;
        run->mark_dynamic_epoch = s_interp_dynamic_progress_epoch;
        run->steps = 0;
    }
    return kRunContinues;
}

void note_goto_gap(InterpRun *run, uint32_t site) {
    if (!tier2_capture_enabled()) return;
    CpuState *cpu = run->cpu;
    uint32_t target = run_pc(run);
    sync_interp_to_cpu(&run->interp, cpu);
    if (cpu_dispatch_has_entry(cpu, target)) return;
    tier2_discover(site, target, mxe_code(cpu), kTier2KindGotoGap, 1);
    tier2_record(site, target, mxe_code(cpu), kTier2KindGotoGap, kTier2OutcomeObserved);
}

// A call whose callee has native code goes there (a bounce) when the run's
// policy allows; the interpreter then continues after the call. Anything
// else is interpreted, and a callee without native code is a call gap.
int handle_call(InterpRun *run, uint32_t call_pc, uint8_t opcode, int length, uint16_t s_before) {
    Interp816 *p = &run->interp;
    CpuState *cpu = run->cpu;
    uint32_t target = run_pc(run);
    sync_interp_to_cpu(p, cpu);
    bool has_entry = cpu_dispatch_has_entry(cpu, target) != 0;
    bool allowed = !run->scheduler || sched_bounce_policy_allows();
    if (allowed) allowed = !sched_bounce_target_excluded(target);
    if (!allowed || !has_entry) {
        if (!has_entry && tier2_capture_enabled()) {
            tier2_discover(call_pc, target, mxe_code(cpu), kTier2KindCallGap, 1);
            tier2_record(call_pc, target, mxe_code(cpu), kTier2KindCallGap, kTier2OutcomeObserved);
        }
        if (run->watched) interp_diag_interpreted_call(run, call_pc, opcode, target);
        return kRunContinues;
    }
    if (s_console_behind) bridge_console_catch_up(cpu);
    bridge_apu_hand_over();
    if (s_apu_pending_master >= bridge_apu_flush_threshold()) bridge_apu_flush(cpu);
    g_interp_bridge_bounces++;
    bool saved_driving = g_interp_apu_driving;
    int saved_owner = s_interp_bounce_owner_depth, saved_base = s_interp_bounce_redava_base;
    g_interp_apu_driving = false;
    s_interp_bounce_owner_depth = run->depth;
    s_interp_bounce_redava_base = g_redava_stack_top;
    if (g_interp_bridge_bounce_hook) g_interp_bridge_bounce_hook(target, cpu->m, cpu->x);
    interp_edge_note(call_pc, target, kEdgeAotCall, opcode, cpu->S);
    g_interp_wlog_pc24 = 0;
    int result = cpu_dispatch_pc_paired(cpu, target, opcode == 0x22 ? 3 : 2);
    g_interp_apu_driving = saved_driving;
    s_interp_bounce_owner_depth = saved_owner;
    s_interp_bounce_redava_base = saved_base;
    load_interp_from_cpu(p, cpu);
    if (run->watched) interp_diag_bounced(run, call_pc, opcode, target, s_before, result);
    uint8_t inline_bytes = cpu_dispatch_inline_arg_bytes(target);
    if (!s_lle_unwind_active) {
        bool above_owner = s_interp_owner_exit_valid && !s_interp_owner_is_scheduler &&
                           (int16_t)(cpu->S - s_interp_owner_exit_s) > 0;
        if (result == 0 || (result == 1 && !above_owner)) {
            p->PB = (uint8_t)(call_pc >> 16);
            p->PC = (uint16_t)(call_pc + length + inline_bytes);
            run->bounced_normally = true;
            return kRunContinues;
        }
    }
    return sched_bounce_result(run, result, call_pc, target, s_before);
}

uint8_t yield_flag_for_report(const InterpRun *run) {
    return run->yield_pc_run ? peek_code_byte(run->cpu, run->flag_address) : 0;
}

int step_cap_bail(InterpRun *run) {
    Interp816 *p = &run->interp;
    CpuState *cpu = run->cpu;
    uint32_t pc = run_pc(run);
    if (s_cap_reports < kCapReportLines) {
        s_cap_reports++;
        fprintf(stderr,
                "[interp_cap] entry=$%06X last=$%06X op=$%02X m=%u x=%u db=$%02X sp=$%04X "
                "a=$%04X flag=$%02X\n",
                run->entry_pc, run->prev_pc, run->prev_opcode, p->M, p->flagX, p->DB, p->S, p->A,
                yield_flag_for_report(run));
        fprintf(stderr, "[interp_cap] head:");
        for (int i = 0; i < run->first_count; i++)
            fprintf(stderr, " $%06X/%02X", run->first_steps[i].pc, run->first_steps[i].opcode);
        fprintf(stderr, "\n[interp_cap] edges:");
        interp_bridge_print_last_edges(stderr, 8);
        fprintf(stderr, "\n");
    }
    interp_diag_step_cap(run);
    if (!run->interrupt_run) sched_set_resume_pc(kResumeStepCap, pc, p->S);
    run_sync_and_flush(run);
    if (pc != s_last_bail_pc) {
        s_last_bail_pc = pc;
        uint8_t opcode = peek_code_byte(cpu, pc);
        fprintf(stderr,
                "[diag] PC=$%06X op=$%02X m=%u x=%u db=$%02X a=$%04X x16=$%04X y16=$%04X "
                "sp=$%04X\n",
                pc, opcode, p->M, p->flagX, p->DB, p->A, p->X, p->Y, p->S);
        if (opcode == 0xCD) {
            uint32_t bank = pc & 0xFF0000;
            uint16_t operand = (uint16_t)(peek_code_byte(cpu, bank | ((pc + 1) & 0xFFFF)) |
                                          peek_code_byte(cpu, bank | ((pc + 2) & 0xFFFF)) << 8);
            fprintf(stderr, "  -> CMP $%04X mem=$%02X\n", operand,
                    peek_code_byte(cpu, (uint32_t)p->DB << 16 | operand));
        }
    }
    return 0;
}

// The registers go into the CPU record for the block hook; what the hook
// changes there comes back. A record the hook left alone would come back as
// it went, so the copy back is skipped then.
void enter_block_with_record(InterpRun *run) {
    Interp816 *p = &run->interp;
    CpuState *cpu = run->cpu;
    CpuRegWords words = interp_reg_words(p, cpu->call_frame, cpu->open_bus);
    store_cpu_reg_words(cpu, words);
    debug_on_block_enter(run_pc(run));
    if (!words.flags_were_bools || !cpu_holds_reg_words(cpu, words)) load_interp_from_cpu(p, cpu);
}

bool is_indirect_jump(uint8_t opcode) {
    return kOpcodes.op[opcode].indirect_jump;
}

// Whether a run may take the lean loop: nothing observes block entry, no
// pre-opcode or PC hook, no scheduler step tests, no stop list, no per-step
// diagnostics or coverage capture, and a board without a chip that raises
// the IRQ line or keeps the APU's time. Each test the lean loop leaves out
// then has its known answer. Only native code can change this during a run
// (a bounce), so it is asked again after every bounce.
bool lean_loop_applies(const InterpRun *run) {
    if (run->copy_regs_for_block_hook || run->yield_pc_run || run->nested_under_yield) return false;
    if (run->stop_count || run->coprocessor_irq || run->sa1_board) return false;
    if (s_pre_opcode_hook_count || g_interp_bridge_pc_hook || g_interp_diag_step) return false;
    return !g_tier2_capture_active && !tier2_capture_enabled();
}

// The lean loop's answer when a bounce left it no longer applicable: the
// run goes on in the general loop from the next instruction.
constexpr int kLeanLoopEnded = -4;

// The kinds of opcode after which a run has something to do: calls always
// (a bounce), RTI in interrupt runs, returns in plain runs (the owner's
// exit), indirect jumps where coverage may note a goto gap.
template <bool kLean>
uint8_t steady_attention(const InterpRun *run) {
    uint8_t kinds = kAttendCall;
    if (run->interrupt_run) kinds |= kAttendRti;
    if (!run->scheduler && !run->interrupt_run) kinds |= kAttendReturn;
    if (!kLean) kinds |= kAttendIndirect;
    return kinds;
}

// The step's tail for the run's first instruction and for the opcodes the
// run attends to: the end of an interrupt run at RTI, the first PC out, a
// goto gap, a call (perhaps a bounce) and a plain run's exit.
template <bool kLean>
int attend_after_step(InterpRun *run, uint32_t pc, uint8_t opcode, uint16_t s_before) {
    Interp816 *p = &run->interp;
    if (run->interrupt_run && opcode == 0x40) {
        run_sync_and_flush(run);
        return 1;
    }
    if (run->executed == 1 && run->first_pc_out) *run->first_pc_out = run_pc(run);
    if (!kLean && is_indirect_jump(opcode)) note_goto_gap(run, pc);
    run->bounced_normally = false;
    if (int length = call_length(opcode)) {
        int result = handle_call(run, pc, opcode, length, s_before);
        if (result != kRunContinues) return result;
    }
    if (!run->scheduler && !run->interrupt_run && (opcode == 0x60 || opcode == 0x6B)) {
        bool leaves = run->owner_exit_s < p->S;
        if (run->watched) interp_diag_returned(run, pc, opcode, leaves);
        if (leaves) {
            run_sync_and_flush(run);
            if (run->return_pc_out) *run->return_pc_out = run_pc(run);
            return 1;
        }
    }
    return kRunContinues;
}

template <bool kLean>
int run_steps(InterpRun *run) {
    Interp816 *p = &run->interp;
    CpuState *cpu = run->cpu;
    const int64_t cap = interp_bridge_step_cap();
    const uint8_t steady = steady_attention<kLean>(run);
    uint8_t attention = run->executed == 0 ? (uint8_t)kAttendAll : steady;
    const uint64_t flush_threshold = bridge_apu_flush_threshold();
    // Kept here rather than in the run record, which only says whether the
    // loop has begun (a run goes on in the general loop after the lean one).
    bool first_iteration = !run->loop_begun;
    run->loop_begun = true;
    for (;;) {
        if (!kLean && run->copy_regs_for_block_hook) [[unlikely]]
            enter_block_with_record(run);
        uint32_t pc = run_pc(run);
        int result;
        if (run->quiescent) {
            if (!first_iteration && !p->I) {
                bool irq = kLean ? g_snes && g_snes->irqFlag : irq_line_up(run);
                if (irq) return run_stop_at(run, kResumeIrqPending, pc);
            }
            first_iteration = false;
            result = quiescent_run_checks(run, pc, capture_regs(p));
            if (result == kShortcutTookStep) {
                if (++run->steps >= cap) return step_cap_bail(run);
                continue;
            }
            if (result != kRunContinues) return result;
        }
        if (!kLean) {
            if (s_pre_opcode_hook_count && run_pre_opcode_hooks(run, pc)) {
                if (++run->steps >= cap) return step_cap_bail(run);
                continue;
            }
            if (run->yield_pc_run || run->nested_under_yield) {
                result = sched_step_checks(run, pc);
                if (result != kRunContinues) return result;
            }
            if (run->stop_count && on_stop_list(run, pc)) {
                run_sync_and_flush(run);
                cpu_dispatch_pc_paired(cpu, pc, 0);
                return 1;
            }
        }

        // The lean loop reads an opcode behind a direct ROM page once, as
        // the instruction's own fetch; any other opcode is read here and
        // again by the interpreter.
        const uint8_t *opcode_page =
            kLean && !interp_lines_raised(p) ? bridge_direct_rom_page(pc) : nullptr;
        uint8_t opcode;
        uint32_t page_speed = 0;
        if (opcode_page) {
            page_speed = bridge_rom_page_speed(pc);
            begin_instruction(pc, 1, page_speed);
            opcode = bridge_take_rom_byte(cpu, opcode_page, pc);
        } else {
            int rom_opcode = bridge_read_direct_rom(cpu, pc);
            opcode = rom_opcode >= 0 ? (uint8_t)rom_opcode : bridge_bus_read(cpu, pc);
        }
        uint8_t mx = (uint8_t)(p->M * 2 + p->flagX), e = p->E;
        note_fetch<kLean>(run, pc, opcode, mx);
        uint16_t s_before = p->S;
        int cycles;
        if (opcode_page) {
            cycles = run_fetched_instruction(p, cpu, opcode_page, pc, opcode, page_speed);
            s_interp_bus_timing_active = 0;
        } else {
            cycles = execute_one<kLean>(run, pc);
        }
        run->executed++;
        if (!kLean) capture_coverage(run, pc, mx, e, cycles);
        uint64_t master_delta = charge_instruction(cpu, cycles);
        pace_apu<kLean>(run, cpu, master_delta, flush_threshold);
        if (!kLean && g_interp_diag_step) [[unlikely]]
            interp_diag_after_step(run, pc, opcode, cycles, master_delta);
        result = progress_and_wai(run);
        if (result != kRunContinues) return result;
        bool bounced = false;
        if (kOpcodes.op[opcode].attention & attention) [[unlikely]] {
            result = attend_after_step<kLean>(run, pc, opcode, s_before);
            if (result != kRunContinues) return result;
            bounced = run->bounced_normally;
            attention = steady;
        }
        run->prev_pc = pc;
        run->prev_opcode = opcode;
        run->have_prev = true;
        if (bounced && run->step_reset)
            run->steps = run->step_reset;
        else
            run->steps++;
        if (run->steps >= cap) return step_cap_bail(run);
        if (kLean && bounced && !lean_loop_applies(run)) return kLeanLoopEnded;
    }
}

int run_core(InterpRun *run) {
    begin_run(run);
    if (lean_loop_applies(run)) {
        int result = run_steps<true>(run);
        if (result != kLeanLoopEnded) return result;
    }
    return run_steps<false>(run);
}

} // namespace

// ---------------------------------------------------------------- shared helpers

// Defined here, beside the run loop that calls it after every instruction.
void interp_bridge_sync_machine_to_cpu(CpuState *cpu) {
    cpu->coproc_clock = cpu->master_clock;
    s_console_behind = false;
    bridge_apu_hand_over();
    if (!g_snes) return;
    snes_sync_master_clock(g_snes, cpu->master_clock);
    // A board without a chip would return at once: no call for it.
    Cart *cart = g_snes->cart;
    if (cart && cart_has_chip(cart)) cart_sync_coprocessors(cart, cpu->master_clock);
    if (s_sync_deferrable) {
        // Asked only where the beam stands at the CPU's clock (an IRQ that
        // fired leaves it short, and the next instruction syncs again).
        s_console_query_clock = g_snes->masterClock;
        s_console_event_master =
            g_snes->masterClock == cpu->master_clock ? snes_next_event_master(g_snes) : 0;
    }
}

void bridge_console_catch_up(CpuState *cpu) {
    s_console_behind = false;
    snes_sync_master_clock(g_snes, cpu->master_clock);
}

void interp_bridge_force_step_sync(bool on) {
    s_force_step_sync = on;
}

void run_sync_and_flush(InterpRun *run) {
    if (s_console_behind) bridge_console_catch_up(run->cpu);
    sync_interp_to_cpu(&run->interp, run->cpu);
    bridge_apu_flush(run->cpu);
}

int run_stop_at(InterpRun *run, uint8_t site, uint32_t resume_pc) {
    sched_set_resume_pc(site, resume_pc, run->interp.S);
    run_sync_and_flush(run);
    return 1;
}

uint8_t peek_code_byte(CpuState *cpu, uint32_t address) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t offset = (uint16_t)address;
    if ((bank & 0xFE) == 0x7E) return cpu->wram[(uint32_t)(bank & 1) << 16 | offset];
    bool system_bank = (bank & 0x40) == 0;
    if (system_bank && offset < 0x2000) return cpu->wram[offset];
    if (system_bank && offset < 0x6000) return cpu->open_bus; // registers are never peeked
    Cart *cart = g_snes ? g_snes->cart : nullptr;
    if (cart) {
        if (const uint8_t *byte = cart_getRomPtr(cart, bank, offset)) return *byte;
    }
    return cpu_read8(cpu, bank, offset);
}

// ---------------------------------------------------------------- entry points

int interp_bridge_step_cap(void) {
    if (s_step_cap < 0) {
        const char *value = getenv("QUARNEL_INTERP_STEP_CAP");
        if (!value) {
            s_step_cap = kInterpDefaultStepCap;
        } else {
            long cap = atol(value);
            s_step_cap = cap > 999 ? (int)(cap > 0x7FFFFFFF ? 0x7FFFFFFF : cap) : 1000;
        }
    }
    return s_step_cap;
}

int interp_bridge_run_ex2(CpuState *cpu, uint32_t entry_pc, uint16_t owner_exit_s,
                          uint32_t *first_pc_out, uint32_t *return_pc_out, int yield_mode,
                          uint16_t flag_address, uint8_t wanted_value, int step_reset,
                          const uint32_t *stop_list, int stop_count, bool interrupt_run) {
    bool saved_driving = g_interp_apu_driving;
    int saved_yield_pc = s_sched_yield_pc;
    uint16_t saved_flag_address = s_sched_yield_flag_addr;
    uint8_t saved_flag_value = s_sched_yield_flag_value;
    uint16_t saved_owner_s = s_interp_owner_exit_s;
    int saved_owner_valid = s_interp_owner_exit_valid;
    int saved_owner_scheduler = s_interp_owner_is_scheduler;
    g_interp_apu_driving = true;
    bool scheduler = yield_mode != kInterpYieldPlain;
    if (scheduler) {
        s_lle_sched_depth++;
        if (yield_mode != kInterpYieldQuiescent) {
            s_sched_yield_pc = yield_mode;
            s_sched_yield_flag_addr = flag_address;
            s_sched_yield_flag_value = wanted_value;
        }
    }
    s_interp_owner_exit_s = owner_exit_s;
    s_interp_owner_exit_valid = 1;
    s_interp_owner_is_scheduler = scheduler;
    int depth = ++s_interp_bridge_depth;
    const char *name = scope_name(entry_pc);
    g_last_redava_func = name;
    RedavaStackPushInterpreter(name);

    InterpRun run_state;
    InterpRun *run = &run_state;
    memset((void *)run, 0, sizeof(*run));
    run->cpu = cpu;
    run->entry_pc = entry_pc & 0xFFFFFF;
    run->owner_exit_s = owner_exit_s;
    run->first_pc_out = first_pc_out;
    run->return_pc_out = return_pc_out;
    run->yield_mode = yield_mode;
    run->flag_address = flag_address;
    run->wanted_value = wanted_value;
    run->step_reset = step_reset;
    run->stop_list = stop_list;
    run->stop_count = stop_list ? stop_count : 0;
    run->interrupt_run = interrupt_run;
    run->quiescent = yield_mode == kInterpYieldQuiescent;
    run->scheduler = scheduler;
    run->yield_pc_run = scheduler && !run->quiescent;
    run->nested_under_yield = !scheduler && depth >= 2 && s_lle_sched_depth > 0 &&
                              s_sched_yield_pc != 0 && s_sched_yield_pc != kInterpYieldQuiescent;
    run->depth = depth;
    run->copy_regs_for_block_hook = g_debug_block_enter_observed || s_force_step_sync;
    bool saved_deferrable = s_sync_deferrable;
    Cart *saved_rom_cart = s_run_rom_cart;
    bridge_prepare_rom_pages();
    Cart *cart = g_snes ? g_snes->cart : nullptr;
    s_run_rom_cart = cart && bridge_rom_pages_current(cart) && !s_force_step_sync ? cart : nullptr;
    run->coprocessor_irq = cart && (cart->superfx || cart->cx4 || cart->sa1);
    run->sa1_board = cart && cart->sa1;
    if (s_console_behind) bridge_console_catch_up(cpu);
    s_sync_deferrable = sync_deferrable(run);
    s_console_event_master = 0;
    int result = run_core(run);
    if (s_console_behind) bridge_console_catch_up(cpu);
    bridge_apu_hand_over();
    s_sync_deferrable = saved_deferrable;
    s_run_rom_cart = saved_rom_cart;
    s_console_event_master = 0;

    g_interp_wlog_pc24 = 0;
    RedavaStackPop();
    g_interp_apu_driving = saved_driving;
    s_sched_yield_pc = saved_yield_pc;
    s_sched_yield_flag_addr = saved_flag_address;
    s_sched_yield_flag_value = saved_flag_value;
    s_interp_owner_exit_s = saved_owner_s;
    s_interp_owner_exit_valid = saved_owner_valid;
    s_interp_owner_is_scheduler = saved_owner_scheduler;
    s_interp_bridge_depth--;
    if (scheduler) {
        s_lle_sched_depth--;
        if (s_lle_unwind_active) {
            fprintf(stderr,
                    "[interp_bridge] stale LLE yield unwind cleared at scheduler exit (pc=$%06X)\n",
                    s_lle_unwind_pc24);
            sched_clear_unwind();
        }
    }
    return result;
}

int interp_bridge_run_until_quiescent(CpuState *cpu, uint32_t pc) {
    return interp_bridge_run_ex2(cpu, pc, cpu->S, nullptr, nullptr, kInterpYieldQuiescent, 0, 0, 0,
                                 nullptr, 0, false);
}

int interp_bridge_run_interrupt(CpuState *cpu, uint32_t vector_pc) {
    ppudma_note_interrupt(vector_pc);
    return interp_bridge_run_ex2(cpu, vector_pc, cpu->S, nullptr, nullptr, kInterpYieldPlain, 0, 0,
                                 0, nullptr, 0, true);
}

int interp_bridge_run(CpuState *cpu, uint32_t pc) {
    return interp_bridge_run_ex2(cpu, pc, cpu->S, nullptr, nullptr, kInterpYieldPlain, 0, 0, 0,
                                 nullptr, 0, false);
}

int interp_bridge_resume_task(CpuState *cpu, uint32_t pc, uint16_t owner_exit_s,
                              const uint32_t *stop_list, int stop_count) {
    return interp_bridge_run_ex2(cpu, pc, owner_exit_s, nullptr, nullptr, kInterpYieldPlain, 0, 0,
                                 1, stop_list, stop_count, false);
}

int interp_bridge_run_loop(CpuState *cpu, uint32_t pc, uint32_t yield_pc, uint16_t flag_address,
                           uint8_t wanted_value) {
    return interp_bridge_run_ex2(cpu, pc, cpu->S, nullptr, nullptr, (int)(yield_pc & 0xFFFFFF),
                                 flag_address, wanted_value, 0, nullptr, 0, false);
}

int interp_bridge_run_scheduler(CpuState *cpu, uint32_t pc, uint32_t yield_pc,
                                uint16_t flag_address) {
    return interp_bridge_run_loop(cpu, pc, yield_pc, flag_address, 0);
}

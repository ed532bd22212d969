// What the bridge's own files share and no one else should use: the bus
// tally and epochs of the bus side, the scheduler state, and the per-run
// record the run loop keeps in its frame and lends to the scheduler's step
// tests and bounce results.
#pragma once

#include "console/cart.h"
#include "console/cart_state.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp816.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bridge_diag.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// ---------------------------------------------------------------- bus side

extern int s_interp_bus_timing_active;
extern uint32_t s_interp_bus_cycles;
extern uint64_t s_interp_bus_master;
extern uint64_t s_interp_volatile_read_epoch;
extern uint64_t s_interp_continuous_read_epoch;
extern uint64_t s_interp_dynamic_progress_epoch;
extern uint64_t s_apu_pending_master;

// ---------------------------------------------------------------- deferred console sync
//
// On a board without a coprocessor, in a run without hooks or probes, the
// run loop may leave the console behind the CPU after an instruction that
// touched only work RAM (banks $7E/$7F, the low mirror) or ROM through a
// direct page, as long as the CPU's clock stays short of the beam's next
// event and nothing else moved the console since that event was asked for.
// Every other access first brings the console up to the clock at which its
// instruction started, where the step-by-step run would have it, and clears
// the event clock, so that the instruction ends with a sync. The event
// clock is set only by a sync in a run that may defer, and cleared when
// such a run begins or ends: a non-zero event clock means the run defers.
extern bool s_sync_deferrable;          // this run may leave the console behind
extern bool s_console_behind;           // the console is behind the CPU's clock
extern uint64_t s_console_event_master; // the beam's next event (0: sync at once)
extern uint64_t s_console_query_clock;  // the console's clock when it was asked

// Catch-ups held back at progress: each is done later exactly as it would
// have been done then (same amount, same clock, same order), all under one
// lock. Nothing reaches the APU in between: every other catch-up, every
// port access, every stop and the end of every run hands them over first,
// so how many are held before a hand-over changes nothing the APU shows;
// the batch is as long as the table.
struct HeldCatchup {
    uint64_t master;
    uint64_t pending;
};
constexpr int kHeldCatchups = 128;
extern HeldCatchup s_held[kHeldCatchups];
extern int s_held_count;
extern int8_t s_noapu; // QUARNEL_INTERP_NOAPU, looked up once (-1 before)

// The held catch-ups' credits put on the account `*account` in table order,
// each followed by one take (snes_take_from_account); returns the cycles
// taken, and the account is left as those takes leave it, to the bit.
uint64_t bridge_take_held_credits(double *account);

// The APU's catch-up at progress in a quiescent run: held back (with the
// CPU's clock) when the run may defer, until the table is full or anything
// else catches the APU up; else a flush.
void bridge_apu_flush_at_progress_slow(CpuState *cpu);
inline void bridge_apu_flush_at_progress(CpuState *cpu) {
    uint64_t pending = s_apu_pending_master;
    if (s_sync_deferrable && pending != 0 && s_noapu == 0 && s_held_count < kHeldCatchups - 1 &&
        g_snes && g_snes->apu) [[likely]] {
        s_apu_pending_master = 0;
        s_held[s_held_count++] = {cpu->master_clock, pending};
        return;
    }
    bridge_apu_flush_at_progress_slow(cpu);
}
// Every held catch-up done, in order, under one lock: before anything else
// can reach the APU (an I/O access, a DMA or HDMA of a console sync, a
// bounce, a stop, the end of a run).
void bridge_apu_hand_over_held(void);
inline void bridge_apu_hand_over(void) {
    if (s_held_count) [[unlikely]]
        bridge_apu_hand_over_held();
}
// Brings the console up to the CPU's master clock.
void bridge_console_catch_up(CpuState *cpu);

// Before an access the console could see.
inline void bridge_observable_access(CpuState *cpu) {
    s_console_event_master = 0;
    if (s_console_behind) [[unlikely]]
        bridge_console_catch_up(cpu);
    bridge_apu_hand_over();
}

// Work RAM: banks $7E/$7F and the low mirror of the system banks.
inline bool bridge_is_work_ram(uint8_t bank, uint16_t offset) {
    return (bank & 0xFE) == 0x7E || ((bank & 0x40) == 0 && offset < 0x2000);
}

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

// ---------------------------------------------------------------- register words
//
// The run loop copies the interpreter's registers into the CPU record before
// every instruction. It does so in three 64-bit words, the CPU record's bytes
// 0-23, built from the interpreter's register block with shifts and masks:
//   word 0: A X Y S
//   word 1: D, DB, PB, call frame, P, m, x
//   word 2: e, N, V, Z, C, I, Dflag, open bus
// The layouts below are what the shifts rely on.

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "register words are little-endian");
static_assert(offsetof(CpuState, A) == 0 && offsetof(CpuState, X) == 2 &&
                  offsetof(CpuState, Y) == 4 && offsetof(CpuState, S) == 6 &&
                  offsetof(CpuState, D) == 8 && offsetof(CpuState, DB) == 10 &&
                  offsetof(CpuState, PB) == 11 && offsetof(CpuState, call_frame) == 12 &&
                  offsetof(CpuState, P) == 13 && offsetof(CpuState, m) == 14 &&
                  offsetof(CpuState, x) == 15 && offsetof(CpuState, e) == 16 &&
                  offsetof(CpuState, N) == 17 && offsetof(CpuState, V) == 18 &&
                  offsetof(CpuState, Z) == 19 && offsetof(CpuState, C) == 20 &&
                  offsetof(CpuState, I) == 21 && offsetof(CpuState, Dflag) == 22 &&
                  offsetof(CpuState, open_bus) == 23,
              "the CPU record's register bytes");
static_assert(offsetof(Interp816, X) == offsetof(Interp816, A) + 2 &&
                  offsetof(Interp816, Y) == offsetof(Interp816, A) + 4 &&
                  offsetof(Interp816, S) == offsetof(Interp816, A) + 6 &&
                  offsetof(Interp816, PC) == offsetof(Interp816, A) + 8 &&
                  offsetof(Interp816, D) == offsetof(Interp816, A) + 10 &&
                  offsetof(Interp816, PB) == offsetof(Interp816, A) + 12 &&
                  offsetof(Interp816, DB) == offsetof(Interp816, A) + 13 &&
                  offsetof(Interp816, C) == offsetof(Interp816, A) + 14 &&
                  offsetof(Interp816, Z) == offsetof(Interp816, C) + 1 &&
                  offsetof(Interp816, V) == offsetof(Interp816, C) + 2 &&
                  offsetof(Interp816, N) == offsetof(Interp816, C) + 3 &&
                  offsetof(Interp816, I) == offsetof(Interp816, C) + 4 &&
                  offsetof(Interp816, flagD) == offsetof(Interp816, C) + 5 &&
                  offsetof(Interp816, flagX) == offsetof(Interp816, C) + 6 &&
                  offsetof(Interp816, M) == offsetof(Interp816, C) + 7 &&
                  offsetof(Interp816, E) == offsetof(Interp816, C) + 8,
              "the interpreter's register block");

struct CpuRegWords {
    uint64_t w0, w1, w2;
    // Every flag byte of the interpreter was 0 or 1, as the interpreter
    // keeps them: a copy into the CPU record and back then leaves the
    // interpreter exactly as it was.
    bool flags_were_bools;
};

inline uint64_t load_word(const void *at) {
    uint64_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

inline void store_word(void *at, uint64_t value) {
    memcpy(at, &value, sizeof(value));
}

// Every byte turned into 1 when it is not zero, else 0.
inline uint64_t bytes_to_bools(uint64_t bytes) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ((((bytes & low7) + low7) | bytes) >> 7) & 0x0101010101010101ull;
}

// The packed status byte from the flag bools C Z V N I D X M (bytes 0-7):
// their bits gathered in that order, then moved to P's places (bit 7 N,
// 6 V, 5 M, 4 X, 3 D, 2 I, 1 Z, 0 C).
inline uint8_t status_byte(uint64_t flags) {
    uint64_t gathered = (flags * 0x0102040810204080ull) >> 56;
    return (uint8_t)((gathered & 0x03) | ((gathered >> 2) & 0x3C) | ((gathered << 4) & 0xC0));
}

// The CPU record's words for the interpreter's registers, with the record's
// own call frame and open-bus byte.
inline CpuRegWords interp_reg_words(const Interp816 *p, uint8_t call_frame, uint8_t open_bus) {
    uint64_t raw_flags = load_word(&p->C); // C Z V N I D X M
    uint64_t flags = bytes_to_bools(raw_flags);
    uint64_t reversed = __builtin_bswap64(flags); // M X D I N V Z C
    uint64_t pc_d_banks = load_word(&p->PC);      // PC D PB DB C Z
    CpuRegWords words;
    words.w0 = load_word(&p->A);
    words.w1 = ((pc_d_banks >> 16) & 0xFFFF) | ((pc_d_banks >> 24) & 0xFF0000) |
               ((pc_d_banks >> 8) & 0xFF000000) | (uint64_t)call_frame << 32 |
               (uint64_t)status_byte(flags) << 40 | reversed << 48;
    words.w2 = (uint64_t)bool_byte(p->E) | ((reversed >> 24) & 0x000000FFFFFFFF00ull) |
               ((reversed << 16) & 0x0000FF0000000000ull) |
               ((reversed << 32) & 0x00FF000000000000ull) | (uint64_t)open_bus << 56;
    words.flags_were_bools = raw_flags == flags && p->E <= 1;
    return words;
}

inline void store_cpu_reg_words(CpuState *cpu, const CpuRegWords &words) {
    store_word(&cpu->A, words.w0);
    store_word(&cpu->D, words.w1);
    store_word(&cpu->e, words.w2);
}

inline bool cpu_holds_reg_words(const CpuState *cpu, const CpuRegWords &words) {
    return load_word(&cpu->A) == words.w0 && load_word(&cpu->D) == words.w1 &&
           load_word(&cpu->e) == words.w2;
}

// sync_interp_to_cpu, inline for the run loop's every step: A, X, Y, S, D,
// DB, PB and the flag bytes (0 or 1), P rebuilt from them.
inline void bridge_copy_interp_to_cpu(const Interp816 *interp, CpuState *cpu) {
    store_cpu_reg_words(cpu, interp_reg_words(interp, cpu->call_frame, cpu->open_bus));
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
// ---------------------------------------------------------------- direct ROM pages
//
// Plain LoROM and HiROM boards answer every address that has a direct ROM
// pointer with the byte behind it: the CPU record's read would find the same
// byte by a longer road. Their mapping is linear inside each 32 KiB half of
// a bank, so the bridge keeps the cartridge's pointer for the start of every
// half (null where the cartridge maps no ROM) and adds the offset. The table
// belongs to one cartridge at one mapping generation; any other cartridge,
// or any later generation, finds no page and takes the general road.
struct BridgeRomPages {
    Cart *cart; // null: no table
    uint32_t generation;
    uint8_t *page[512]; // bank * 2 + (offset >> 15)
};
extern BridgeRomPages s_rom_pages;

// The cartridge whose table is current, checked once when a run starts (a
// mapping changes only when a cartridge is made, loaded or freed, never
// while guest code runs); null outside runs and without a current table.
// While it is set, work-RAM reads and stores take their short roads too.
// Step-by-step runs leave it null: they take the general roads, the
// reference the short ones are held to.
extern Cart *s_run_rom_cart;

inline bool bridge_rom_pages_current(const Cart *cart) {
    return s_rom_pages.cart == cart && s_rom_pages.generation == g_cart_mapping_generation;
}

// The direct ROM page of an address, null for none.
inline const uint8_t *bridge_direct_rom_page(uint32_t address) {
    Cart *cart = s_run_rom_cart;
    if (!cart) {
        cart = g_snes ? g_snes->cart : nullptr;
        if (!cart || !bridge_rom_pages_current(cart)) return nullptr;
    }
    return s_rom_pages.page[address >> 15 & 511];
}

// The byte behind a direct ROM page, read as the CPU record's read would
// read it (the cartridge hears the bus address, the byte stays on the data
// bus) and tallied at ROM speed. Such reads count no epoch.
// A page never covers the system banks below $8000: ROM speed, 6 clocks in
// banks $80-$FF with FastROM on, else 8.
inline uint32_t bridge_rom_page_speed(uint32_t address) {
    return 8 - 2 * ((address >> 23) & g_memsel & 1);
}

// The byte behind the page as the bus moves it, without the tally.
inline uint8_t bridge_take_rom_byte(CpuState *cpu, const uint8_t *page, uint32_t address) {
    uint8_t value = page[address & 0x7FFF];
    s_rom_pages.cart->lastCpuBusAddress = address & 0xFFFFFF; // what cart_note_cpu_bus records
    cpu->open_bus = value;
    return value;
}

inline uint8_t bridge_read_rom_page(CpuState *cpu, const uint8_t *page, uint32_t address) {
    if (s_interp_bus_timing_active) {
        s_interp_bus_cycles++;
        s_interp_bus_master += bridge_rom_page_speed(address);
    }
    return bridge_take_rom_byte(cpu, page, address);
}

// The same read for any address; -1, with nothing done, for an address
// without a page.
inline int bridge_read_direct_rom(CpuState *cpu, uint32_t address) {
    const uint8_t *page = bridge_direct_rom_page(address);
    return page ? bridge_read_rom_page(cpu, page, address) : -1;
}

// Brings the bridge's table of direct ROM pointers up to the cartridge;
// each run calls it before its first step.
void bridge_prepare_rom_pages(void);
// APU flush threshold in master clocks (QUARNEL_LLE_APU_FLUSH_THRESH, read
// once into s_flush_threshold, -1 before; 1,024 without it).
extern int64_t s_flush_threshold;
uint64_t bridge_read_apu_flush_threshold(void);
inline uint64_t bridge_apu_flush_threshold(void) {
    return s_flush_threshold >= 0 ? (uint64_t)s_flush_threshold : bridge_read_apu_flush_threshold();
}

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
// slots compare, as three words of the interpreter's own register block.
struct InterpRegSnapshot {
    uint64_t a_x_y_s;
    uint64_t pc_d_banks_cz; // PC, D, PB, DB, C, Z
    uint64_t flags;         // V N I Dflag X M E
    uint32_t pc(void) const {
        return (uint32_t)(pc_d_banks_cz >> 16 & 0xFF0000) | (uint32_t)(pc_d_banks_cz & 0xFFFF);
    }
    bool operator==(const InterpRegSnapshot &other) const {
        return a_x_y_s == other.a_x_y_s && pc_d_banks_cz == other.pc_d_banks_cz &&
               flags == other.flags;
    }
};

// The snapshot straight from the interpreter's register block: A X Y S;
// PC D PB DB C Z; V N I D X M E (the flag bytes are 0 or 1 there).
inline InterpRegSnapshot capture_regs(const Interp816 *p) {
    InterpRegSnapshot snapshot;
    snapshot.a_x_y_s = load_word(&p->A);
    snapshot.pc_d_banks_cz = load_word(&p->PC);
    snapshot.flags = load_word(&p->V) & 0x00FFFFFFFFFFFFFFull;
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
    bool loop_begun;       // the run's loop made its first iteration
    uint64_t executed;     // instructions executed by this run
    uint64_t captured;     // instructions counted by coverage capture
    bool bounced_normally; // the last call bounced and returned
    uint32_t prev_pc;
    uint8_t prev_opcode;
    bool have_prev;
    uint32_t fallthrough_pc;
    InterpHistoryEntry history[kInterpHistorySlots];
    uint32_t history_pc[kInterpHistorySlots];              // the entries' PCs, compared first
    uint8_t history_bucket[kInterpHistorySlots];           // the entries' state buckets
    uint64_t history_slots_by_bucket[kInterpHistorySlots]; // the slots of each bucket
    uint64_t history_unbucketed;   // slots stored since their bucket was last set
    int64_t history_tests;         // quiescence tests made by the run
    uint16_t history_pc_test[256]; // by PC key, the test that last stored such a PC (low bits)
    uint64_t history_write_epoch;
    uint64_t history_continuous_epoch;
    int64_t history_epoch_step; // step at which the compared epochs last changed
    uint64_t mark_write_epoch;
    uint64_t mark_dynamic_epoch;
    InterpLoopHead heads[kInterpLoopHeads];
    int head_next;
    // Traces (interp_bridge_diag.h): the first instructions, always kept;
    // the last 256 under QUARNEL_INTERP_TRACE; the switches of this run and
    // what the per-step traces compare after an instruction.
    InterpTraceStep first_steps[kInterpFirstSteps];
    int first_count;
    InterpTraceStep trace[kInterpTraceRingSize];
    bool copy_regs_for_block_hook; // something observes block entry, or step-by-step sync
    bool coprocessor_irq;          // the board has a chip that can raise the IRQ line
    bool sa1_board;                // the APU's time may be kept by the frame timeline
    bool watched;                  // QUARNEL_IBRWATCH
    bool wlog_state;               // QUARNEL_WLOG_STATE
    uint16_t d_before, s_before;
    uint8_t e_before;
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

// Diagnostics of the interpreter bridge: rings, dumps, the interpreter-target
// list and the trace switches. See interp_bridge_diag.h.
#include "runtime/interp_bridge_diag.h"

#include "console/cart.h"
#include "coprocessors/sdd1.h"
#include "runtime/interp_bridge_internal.h"
#include "runtime/wram_log.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Entry number i of each ring sits at slot i AND (size - 1), which works only because every ring
// size in the header is a power of two (1024, 16384, 8192, 256); each count keeps rising past the
// size, so the slot a count points to holds the oldest entry once the ring has wrapped.
InterpResumeEntry g_resume_ring[kInterpResumeRingSize];
uint64_t g_resume_ring_n;
InterpEdgeEntry g_interp_edges[kInterpEdgeRingSize];
uint64_t g_interp_edges_n;
// Running index of the edge entry last counted or appended; interp_edge_note tests this entry
// first, so an edge that repeats in a loop skips the search of the last 8 entries.
uint64_t g_interp_edge_hint;
InterpStepEntry g_itrace_recent[kInterpStepRingSize];
uint64_t g_itrace_recent_n;
// Set anew at the start of every run by interp_diag_begin_run, so a change of QUARNEL_WLOG_STATE
// shows up from the next run on.
uint8_t g_interp_diag_step;

namespace {

// Indexed by the InterpResumeSite values 0-15 in the enum's order; a new site needs its name at
// the same position, or name_in answers "?".
const char *const kSiteNames[] = {
    "irq_pending",     "deadline",    "d9_irq",          "d9_deadline",
    "quiescent",       "stable_poll", "joypad_wait",     "nested_handoff",
    "yield_flag",      "wai",         "deadline_unwind", "yield_unwind",
    "yield_primitive", "step_cap",    "external",        "rollback",
};
const char *const kKindNames[] = {"set", "unwind_arm", "unwind_consume", "restore"};
// Edge kinds start at 1, so interp_bridge_edge_kind_name subtracts 1 first: kind 3 (kEdgeCall)
// reads entry 2, "call".
const char *const kEdgeKindNames[] = {"branch", "jump",     "call",     "return",
                                      "vector", "external", "aot_call", "entry"};

// Print limits: resume notes in interp_bridge_dump_recent, last steps in itrace_dump, prior pairs
// on the low-exec and COP lines, the per-process cap of each of those two line kinds, and the
// per-process cap of c2watch lines.
constexpr int kRecentResumeLines = 64;
constexpr int kTraceDumpSteps = 48;
constexpr int kLowExecPrior = 64;
constexpr int kCopPrior = 16;
constexpr int kTraceLinesPerKind = 8;
constexpr int kC2WatchLines = 3000;
// Inclusive PC range that c2watch_step reports; PCs outside it print nothing.
constexpr uint32_t kC2WatchFirst = 0xC2FC40, kC2WatchLast = 0xC2FF00;
// fgets reads at most 63 characters per call, so a longer line comes back in pieces, each parsed
// on its own.
constexpr int kTargetLineLength = 63;
// The target array starts at 256 entries and doubles whenever it fills: 256, 512, 1024.
constexpr int kTargetInitialRoom = 256;
constexpr int kBadBankExitCode = 43;

// N is deduced from the array, so the bound check always follows the table's real length.
template <int N>
const char *name_in(const char *const (&names)[N], int index) {
    return index >= 0 && index < N ? names[index] : "?";
}

// Copies entry number `index` of a ring that has seen `total` entries; 0
// when out is null, the entry is not written yet or was overwritten.
template <typename Entry, int Size>
int ring_get(const Entry (&ring)[Size], uint64_t total, uint64_t index, Entry *out) {
    // Example with Size 1024 and total 1500: index 400 gives 1500 - 400 = 1100 > 1024, so its slot
    // already holds entry 1424 and 0 comes back; index 476 is the oldest entry still held.
    if (!out || index >= total || total - index > (uint64_t)Size) return 0;
    *out = ring[index & (Size - 1)];
    return 1;
}

FILE *or_stderr(FILE *file) {
    return file ? file : stderr;
}

// First entry number of the last `n` entries a ring of `size` holds.
uint64_t first_of_last(int n, uint64_t total, uint64_t size) {
    // Example: n 0 (or n above what is held), total 3000, size 1024 gives held 1024 and first
    // 1976; n 10 with total 5 gives first 0.
    uint64_t held = total < size ? total : size;
    uint64_t shown = n <= 0 || (uint64_t)n > held ? held : (uint64_t)n;
    return total - shown;
}

// An inclusive "%lx-%lx" range.
struct PcRange {
    // A zeroed range has on false, so holds matches nothing when the variable is unset or
    // malformed.
    bool on;
    unsigned long first, last;
    bool holds(uint32_t pc) const { return on && pc >= first && pc <= last; }
};

PcRange range_switch(const char *name) {
    PcRange range = {};
    const char *value = getenv(name);
    // Both bounds must parse; a lone "C08000" leaves the switch off. %lx also accepts a leading 0x
    // on each bound.
    range.on = value && sscanf(value, "%lx-%lx", &range.first, &range.last) == 2;
    return range;
}

// The trace switches, read once per process.
struct DiagSwitches {
    // Guards the one-time fill in switches(); every other field is meaningful only once it is
    // true.
    bool read;
    bool trace, dtrace, xce, c2watch, trap_badpb;
    long pctrace; // 0: off
    PcRange ibrwatch, cyc;
    bool ibr_frame_on;
    long ibr_frame;
    uint8_t step_flags; // any per-step trace except QUARNEL_WLOG_STATE
};
DiagSwitches s_switches;

// Per-process counts, never reset: once a kind reaches its cap it prints nothing more until the
// process ends.
int s_low_exec_lines, s_cop_lines, s_c2watch_lines;

const DiagSwitches &switches(void) {
    DiagSwitches &sw = s_switches;
    // Only the first call reads the environment; variables changed later have no effect on these
    // switches.
    if (sw.read) return sw;
    sw.read = true;
    sw.trace = getenv("QUARNEL_INTERP_TRACE") != nullptr;
    sw.dtrace = getenv("QUARNEL_INTERP_DTRACE") != nullptr;
    sw.xce = getenv("QUARNEL_XCE_TRACE") != nullptr;
    sw.c2watch = getenv("QUARNEL_C2WATCH") != nullptr;
    sw.trap_badpb = getenv("QUARNEL_TRAP_BADPB") != nullptr;
    const char *pctrace = getenv("QUARNEL_INTERP_PCTRACE");
    // atol of a non-number gives 0, which, like a negative value, leaves the step trace off.
    sw.pctrace = pctrace ? atol(pctrace) : 0;
    if (sw.pctrace < 0) sw.pctrace = 0;
    sw.ibrwatch = range_switch("QUARNEL_IBRWATCH");
    sw.cyc = range_switch("QUARNEL_CYC_WATCH");
    const char *frame = getenv("QUARNEL_IBRWATCH_FRAME");
    sw.ibr_frame_on = frame != nullptr;
    // Base 0: the frame number may be written in decimal, as 0x hex or with a leading 0 as octal.
    sw.ibr_frame = frame ? strtol(frame, nullptr, 0) : 0;
    // The bools convert to 1 or 0, so step_flags is 1 when any per-step trace is on.
    sw.step_flags = sw.trace || sw.dtrace || sw.xce || sw.c2watch || sw.trap_badpb ||
                    sw.pctrace > 0 || sw.cyc.on;
    return sw;
}

// ---------------------------------------------------------------- target list

uint32_t *s_targets;
int s_target_count;
bool s_targets_loaded;

// Reads the list; the values read so far stay when the array cannot grow.
void load_targets(FILE *file) {
    // room starts at 0, so this needs s_target_count to be 0 on entry;
    // ensure_interp_file_targets_loaded makes this the only call.
    int room = 0;
    char line[kTargetLineLength + 1];
    while (fgets(line, sizeof(line), file)) {
        char *end = nullptr;
        unsigned long value = strtoul(line, &end, 16);
        // Lines without leading hex digits (blank lines, text) are skipped; strtoul skips leading
        // blanks and accepts an optional 0x.
        if (end == line) continue;
        if (s_target_count == room) {
            int grown = room ? room * 2 : kTargetInitialRoom;
            uint32_t *array = (uint32_t *)realloc(s_targets, (size_t)grown * sizeof(uint32_t));
            // A failed realloc leaves the old array in place, so the entries read so far stay and
            // the rest of the file is ignored.
            if (!array) break;
            s_targets = array;
            room = grown;
        }
        // Stored as 24-bit PCs: a line "1C08000" is kept as $C08000.
        s_targets[s_target_count++] = (uint32_t)(value & 0xFFFFFF);
    }
}

// ---------------------------------------------------------------- per-run traces

void print_prior_pairs(const InterpRun *run, int most) {
    // Prints the `most` newest entries of the run's 256-entry trace ring; trace_step calls this
    // before storing the current step, so the list ends with the instruction before pc.
    long total = (long)run->executed;
    long first = total > most ? total - most : 0;
    for (long step = first; step < total; step++) {
        const InterpTraceStep &entry = run->trace[step & (kInterpTraceRingSize - 1)];
        fprintf(stderr, " $%06X/%02X", entry.pc, entry.opcode);
    }
    fprintf(stderr, "\n");
}

// QUARNEL_INTERP_TRACE: the run's ring, and the low-memory and COP lines.
void trace_step(InterpRun *run, uint32_t pc, uint8_t opcode) {
    const Interp816 &p = run->interp;
    // A low-exec line is printed when execution moves from offset $8000-$FFFF of a bank to below
    // $8000; have_prev keeps the run's first step from being compared against stale values.
    if (run->have_prev && (run->prev_pc & 0xFFFF) >= 0x8000 && (pc & 0xFFFF) < 0x8000 &&
        s_low_exec_lines < kTraceLinesPerKind) {
        s_low_exec_lines++;
        fprintf(stderr,
                "[interp_low_exec] from=$%06X/%02X to=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X "
                "prior:",
                run->prev_pc, run->prev_opcode, pc, p.M, p.flagX, p.DB, p.S, p.A);
        print_prior_pairs(run, kLowExecPrior);
    }
    // 0x02 is the 65816 COP opcode.
    if (opcode == 0x02 && s_cop_lines < kTraceLinesPerKind) {
        s_cop_lines++;
        fprintf(stderr, "[interp_cop] pc=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", pc, p.M,
                p.flagX, p.DB, p.S, p.A);
        print_prior_pairs(run, kCopPrior);
    }
    // Stored after the prints, at slot executed AND 255, so the prior lists above exclude this
    // instruction.
    InterpTraceStep &entry = run->trace[run->executed & (kInterpTraceRingSize - 1)];
    entry.pc = pc;
    entry.opcode = opcode;
}

void c2watch_step(InterpRun *run, uint32_t pc, uint8_t opcode) {
    if (pc < kC2WatchFirst || pc > kC2WatchLast || s_c2watch_lines >= kC2WatchLines) return;
    s_c2watch_lines++;
    CpuState *cpu = run->cpu;
    const Interp816 &p = run->interp;
    uint8_t bytes[3];
    for (int i = 0; i < 3; i++)
        bytes[i] = peek_code_byte(cpu, (pc & 0xFF0000) | ((pc + 1 + i) & 0xFFFF));
    // 255 is what gets printed when the cartridge has no S-DD1.
    uint8_t regs[4] = {255, 255, 255, 255};
    Cart *cart = g_snes ? g_snes->cart : nullptr;
    if (cart && cart->sdd1)
        for (int i = 0; i < 4; i++) regs[i] = sdd1_read(cart->sdd1, (uint16_t)(0x4804 + i));
    fprintf(stderr,
            "[c2w] f=%d pc=$%06X m=%u x=%u e=%u db=$%02X sp=$%04X a=$%04X b=%02X %02X %02X %02X "
            "r4804=%02X r4805=%02X r4806=%02X r4807=%02X\n",
            (int)snes_frame_counter, pc, p.M, p.flagX, p.E, p.DB, p.S, p.A, opcode, bytes[0],
            bytes[1], bytes[2], regs[0], regs[1], regs[2], regs[3]);
}

[[noreturn]] void trap_bad_bank(InterpRun *run, uint32_t pc, uint8_t opcode) {
    fprintf(stderr,
            "[trap-badpb] interp entered PB=$%02X at pc=$%06X op=$%02X frame=%d sp=$%04X — "
            "corrupted control transfer\n",
            pc >> 16, pc, opcode, (int)snes_frame_counter, run->interp.S);
    // Under QUARNEL_INTERP_TRACE the run's own trace comes before the ring dumps.
    if (switches().trace) {
        itrace_dump(run->entry_pc, run->first_steps, run->first_count, run->trace,
                    (long)run->executed);
    }
    interp_bridge_dump_recent(512, stderr);
    fflush(stderr);
    exit(kBadBankExitCode);
}

// Banks $40-$7D never hold any of this game's code; its own code runs in
// banks $C0-$CC, which must not be trapped.
inline bool is_bad_program_bank(uint32_t pc) {
    // pc is 24-bit, so bits 16-23 are the program bank.
    uint32_t bank = pc >> 16;
    return bank >= 0x40 && bank <= 0x7D;
}

} // namespace

// ---------------------------------------------------------------- names

const char *interp_bridge_resume_site_name(int site) {
    return name_in(kSiteNames, site);
}

const char *interp_bridge_resume_kind_name(int kind) {
    return name_in(kKindNames, kind);
}

const char *interp_bridge_edge_kind_name(int kind) {
    return name_in(kEdgeKindNames, kind - 1);
}

// ---------------------------------------------------------------- rings

void resume_ring_note(uint8_t site, uint8_t kind, uint32_t from_pc, uint32_t to_pc, uint16_t s) {
    // Once 1024 notes were made each note overwrites the oldest; the depths keep only their low 8
    // bits.
    InterpResumeEntry &entry = g_resume_ring[g_resume_ring_n & (kInterpResumeRingSize - 1)];
    entry.from_pc = from_pc & 0xFFFFFF;
    entry.to_pc = to_pc & 0xFFFFFF;
    entry.frame = snes_frame_counter;
    entry.s = s;
    entry.site = site;
    entry.kind = kind;
    entry.bridge_depth = (uint8_t)s_interp_bridge_depth;
    entry.sched_depth = (uint8_t)s_lle_sched_depth;
    g_resume_ring_n++;
}

uint64_t interp_bridge_resume_total(void) {
    return g_resume_ring_n;
}

int interp_bridge_resume_capacity(void) {
    return kInterpResumeRingSize;
}

int interp_bridge_resume_get(uint64_t index, InterpResumeEntry *out) {
    return ring_get(g_resume_ring, g_resume_ring_n, index, out);
}

uint64_t interp_bridge_edge_total(void) {
    return g_interp_edges_n;
}

int interp_bridge_edge_capacity(void) {
    return kInterpEdgeRingSize;
}

int interp_bridge_edge_get(uint64_t index, InterpEdgeEntry *out) {
    return ring_get(g_interp_edges, g_interp_edges_n, index, out);
}

void interp_edge_note_slow(uint32_t from_pc, uint32_t to_pc, uint8_t kind, uint8_t opcode,
                           uint16_t s) {
    to_pc &= 0xFFFFFF;
    uint64_t n = g_interp_edges_n;
    // Searches the newest entries first, at most 8 and fewer while the ring holds fewer; only an
    // exact match of from PC, to PC and kind is counted.
    uint64_t searched = n < (uint64_t)kInterpEdgeMergeWindow ? n : (uint64_t)kInterpEdgeMergeWindow;
    for (uint64_t back = 1; back <= searched; back++) {
        InterpEdgeEntry &entry = g_interp_edges[(n - back) & (kInterpEdgeRingSize - 1)];
        if (entry.to_pc == to_pc && entry.from_pc == from_pc && entry.kind == kind) {
            entry.count++;
            entry.last_frame = snes_frame_counter;
            // Points the hint at the counted entry so the next identical edge is caught by the
            // inline test in interp_edge_note.
            g_interp_edge_hint = n - back;
            return;
        }
    }
    // Every field is written, replacing whatever older entry the slot held; to_pc is masked to 24
    // bits but from_pc is stored as given.
    InterpEdgeEntry &entry = g_interp_edges[n & (kInterpEdgeRingSize - 1)];
    entry.from_pc = from_pc;
    entry.to_pc = to_pc;
    entry.first_frame = entry.last_frame = snes_frame_counter;
    entry.count = 1;
    entry.s = s;
    entry.kind = kind;
    entry.opcode = opcode;
    g_interp_edge_hint = n;
    g_interp_edges_n = n + 1;
}

// ---------------------------------------------------------------- dumps

void interp_bridge_dump_resume_ring(int n, FILE *file) {
    file = or_stderr(file);
    uint64_t total = g_resume_ring_n;
    uint64_t first = first_of_last(n, total, kInterpResumeRingSize);
    // total - first is the number of lines that follow, which is n only when the ring holds that
    // many.
    fprintf(file, "[interp_resume] last %d resume-PC writes (of %llu total):\n",
            (int)(total - first), (unsigned long long)total);
    for (uint64_t i = first; i < total; i++) {
        const InterpResumeEntry &e = g_resume_ring[i & (kInterpResumeRingSize - 1)];
        fprintf(file, "  f%-6d %-15s %-14s $%06X -> $%06X sp=%04X depth=%d sched=%d\n",
                (int)e.frame, interp_bridge_resume_site_name(e.site),
                interp_bridge_resume_kind_name(e.kind), e.from_pc, e.to_pc, e.s, e.bridge_depth,
                e.sched_depth);
    }
}

void interp_bridge_dump_recent_edges(int n, FILE *file) {
    file = or_stderr(file);
    uint64_t total = g_interp_edges_n;
    uint64_t first = first_of_last(n, total, kInterpEdgeRingSize);
    fprintf(file, "[interp_edges] last %d control transfers (of %llu recorded):\n",
            (int)(total - first), (unsigned long long)total);
    for (uint64_t i = first; i < total; i++) {
        const InterpEdgeEntry &e = g_interp_edges[i & (kInterpEdgeRingSize - 1)];
        fprintf(file, "  f%-6d..%-6d %-8s $%06X -> $%06X op=%02X sp=%04X x%u\n", (int)e.first_frame,
                (int)e.last_frame, interp_bridge_edge_kind_name(e.kind), e.from_pc, e.to_pc,
                e.opcode, e.s, e.count);
    }
}

void interp_bridge_dump_recent_steps(int n, FILE *file) {
    file = or_stderr(file);
    uint64_t total = g_itrace_recent_n;
    uint64_t first = first_of_last(n, total, kInterpStepRingSize);
    // The header names n itself whenever the ring has seen that many steps.
    int named = n > 0 && (uint64_t)n <= total ? n : (int)(total - first);
    fprintf(file, "[interp_recent] last %d interp steps (of %llu total):\n", named,
            (unsigned long long)total);
    for (uint64_t i = first; i < total; i++) {
        const InterpStepEntry &e = g_itrace_recent[i & (kInterpStepRingSize - 1)];
        fprintf(file, "  f%-6d $%06X op=%02X sp=%04X\n", (int)e.frame, e.pc, e.opcode, e.s);
    }
}

void interp_bridge_dump_recent(int n, FILE *file) {
    interp_bridge_dump_recent_steps(n, file);
    // Example: trap_bad_bank's 512 prints 512 steps, 128 edges and 64 resume notes.
    interp_bridge_dump_recent_edges(n < 4 ? n : n / 4, file);
    interp_bridge_dump_resume_ring(kRecentResumeLines, file);
}

void interp_bridge_print_last_edges(FILE *file, int count) {
    file = or_stderr(file);
    uint64_t total = g_interp_edges_n;
    for (uint64_t i = first_of_last(count, total, kInterpEdgeRingSize); i < total; i++) {
        const InterpEdgeEntry &e = g_interp_edges[i & (kInterpEdgeRingSize - 1)];
        fprintf(file, " $%06X>$%06X(%s x%u)", e.from_pc, e.to_pc,
                interp_bridge_edge_kind_name(e.kind), e.count);
    }
}

void itrace_dump(uint32_t entry_pc, const InterpTraceStep *first_steps, int first_count,
                 const InterpTraceStep *ring, long total_steps) {
    fprintf(stderr, "[interp_trace] BAIL entry=$%06X total_steps=%ld\n", entry_pc, total_steps);
    fprintf(stderr, "[interp_trace] entry path:\n");
    for (int i = 0; i < first_count; i++)
        fprintf(stderr, "    [%d] $%06X op=$%02X\n", i, first_steps[i].pc, first_steps[i].opcode);
    // At most 48 steps, all within the 256-entry ring, so none of them was overwritten.
    long shown = total_steps < kTraceDumpSteps ? total_steps : kTraceDumpSteps;
    fprintf(stderr, "[interp_trace] last %ld steps (the spin):\n", shown);
    for (long step = total_steps - shown; step < total_steps; step++) {
        const InterpTraceStep &entry = ring[step & (kInterpTraceRingSize - 1)];
        fprintf(stderr, "    $%06X op=$%02X\n", entry.pc, entry.opcode);
    }
}

// Runs before main, so the write log has its dump hook before any guest code executes.
__attribute__((constructor)) void itrace_install_dump_hook(void) {
    g_interp_recent_dump_hook = interp_bridge_dump_recent;
}

// ---------------------------------------------------------------- target list

int interp_file_target_cmp(const void *a, const void *b) {
    // Compares instead of subtracting, since the difference of two uint32_t values does not carry
    // the right sign in an int.
    uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
    return x < y ? -1 : (x > y ? 1 : 0);
}

void ensure_interp_file_targets_loaded(void) {
    if (s_targets_loaded) return;
    // Set before anything can fail, so a missing variable or unreadable file is not retried on
    // every lookup.
    s_targets_loaded = true;
    const char *path = getenv("QUARNEL_LLE_INTERP_TARGET_FILE");
    if (!path || !path[0]) return;
    FILE *file = fopen(path, "r");
    if (!file) return;
    load_targets(file);
    fclose(file);
    // An empty list leaves a null pointer and count 0, which interp_file_targets hands out as
    // "absent".
    if (s_target_count == 0) {
        free(s_targets);
        s_targets = nullptr;
        return;
    }
    // Sorted ascending so interp_file_target_listed can binary-search; duplicates are kept.
    qsort(s_targets, (size_t)s_target_count, sizeof(uint32_t), interp_file_target_cmp);
}

int interp_file_target_listed(uint32_t pc) {
    ensure_interp_file_targets_loaded();
    // With no list, high starts at -1, the loop never runs and the null array is not touched.
    int low = 0, high = s_target_count - 1;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        if (s_targets[middle] == pc) return 1;
        if (s_targets[middle] < pc)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

const uint32_t *interp_file_targets(int *count_out) {
    ensure_interp_file_targets_loaded();
    if (count_out) *count_out = s_target_count;
    return s_targets;
}

// ---------------------------------------------------------------- per-run traces

int interp_bridge_run_watched(uint32_t entry_pc) {
    const DiagSwitches &sw = switches();
    // The range is tested on the 24-bit entry PC; QUARNEL_IBRWATCH_FRAME further limits watching
    // to one frame number.
    if (!sw.ibrwatch.holds(entry_pc & 0xFFFFFF)) return 0;
    return !sw.ibr_frame_on || (long)snes_frame_counter == sw.ibr_frame;
}

void interp_diag_begin_run(InterpRun *run) {
    const DiagSwitches &sw = switches();
    // Read at every run, unlike the other switches, so this trace can be toggled between runs.
    run->wlog_state = getenv("QUARNEL_WLOG_STATE") != nullptr;
    // Combined into one byte so the run loop needs a single test to skip both step hooks.
    g_interp_diag_step = sw.step_flags | run->wlog_state;
    run->watched = interp_bridge_run_watched(run->entry_pc) != 0;
    if (run->watched) {
        fprintf(stderr, "[ibr] ENTER frame=%d pc=$%06X s_exit=$%04X cpu->S=$%04X\n",
                (int)snes_frame_counter, run->entry_pc, run->owner_exit_s, run->cpu->S);
    }
}

void interp_diag_before_step(InterpRun *run, uint32_t pc, uint8_t opcode) {
    const DiagSwitches &sw = switches();
    if (sw.trap_badpb && is_bad_program_bank(pc)) trap_bad_bank(run, pc, opcode);
    if (sw.trace) trace_step(run, pc, opcode);
    // Saved so interp_diag_after_step can report changes of D, S and E made by this instruction.
    run->d_before = run->interp.D;
    run->s_before = run->interp.S;
    run->e_before = run->interp.E;
    if (sw.pctrace > 0) {
        long step = (long)run->executed;
        // Prints every pctrace-th step, step 0 included, plus a before line for steps 0-3.
        if (step % sw.pctrace == 0)
            fprintf(stderr, "[pctrace] step=%ld pc=%06X op=%02X\n", step, pc, opcode);
        if (step < 4) fprintf(stderr, "[pctrace] step=%ld pre-runOpcode pc=%06X\n", step, pc);
    }
    if (sw.c2watch) c2watch_step(run, pc, opcode);
    // Copies the registers so the CPU record holds this instruction's starting registers while it
    // executes.
    if (run->wlog_state) sync_interp_to_cpu(&run->interp, run->cpu);
}

void interp_diag_after_step(InterpRun *run, uint32_t pc, uint8_t opcode, int cycles,
                            uint64_t master_delta) {
    const DiagSwitches &sw = switches();
    const Interp816 &p = run->interp;
    if (sw.dtrace && p.D != run->d_before) {
        fprintf(stderr, "[interp_d] f=%d pc=$%06X op=$%02X D=$%04X->$%04X S=$%04X->$%04X\n",
                (int)snes_frame_counter, pc, opcode, run->d_before, p.D, run->s_before, p.S);
    }
    if (sw.xce && opcode == 0xFB) {
        fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", (int)snes_frame_counter, pc,
                run->e_before, p.E, p.S);
    }
    // executed has moved past this instruction by now, so subtracting 1 gives the step number
    // interp_diag_before_step used.
    long step = (long)run->executed - 1;
    if (sw.pctrace > 0 && step < 4) {
        fprintf(stderr, "[pctrace] step=%ld post-runOpcode cyc=%d pc=%02X:%04X\n", step, cycles,
                p.PB, p.PC);
    }
    if (sw.cyc.holds(pc)) {
        uint32_t bus = s_interp_bus_cycles;
        // Internal cycles are the instruction's cycles minus its bus transfers, clamped at 0: 5
        // cycles with 3 transfers gives 2.
        uint32_t internal = (uint32_t)cycles > bus ? (uint32_t)cycles - bus : 0;
        fprintf(stderr,
                "[cyc] f=%d pc=$%06X op=$%02X cyc=%d bus_xfers=%u bus_master=%llu internal=%u "
                "master_delta=%llu\n",
                (int)snes_frame_counter, pc, opcode, cycles, bus,
                (unsigned long long)s_interp_bus_master, internal,
                (unsigned long long)master_delta);
    }
}

void interp_diag_bounced(const InterpRun *run, uint32_t call_pc, uint8_t opcode, uint32_t target,
                         uint16_t s_before, int result) {
    // The three "[ibr]" printers do nothing for runs that interp_diag_begin_run did not mark as
    // watched.
    if (!run->watched) return;
    fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X sp_pre=$%04X aot_ret=%d sp_post=$%04X\n",
            opcode, call_pc, target, s_before, result, run->cpu->S);
}

void interp_diag_interpreted_call(const InterpRun *run, uint32_t call_pc, uint8_t opcode,
                                  uint32_t target) {
    if (!run->watched) return;
    fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n", opcode,
            call_pc, target, run->interp.S);
}

void interp_diag_returned(const InterpRun *run, uint32_t pc, uint8_t opcode, bool leaves_run) {
    if (!run->watched) return;
    fprintf(stderr, "[ibr] ret  op=$%02X pc=$%06X sp=$%04X (s_enter=$%04X exit=%d)\n", opcode, pc,
            run->interp.S, run->owner_exit_s, leaves_run ? 1 : 0);
}

void interp_diag_step_cap(const InterpRun *run) {
    // Without QUARNEL_INTERP_TRACE the run's trace ring was never filled, so nothing is dumped.
    if (!switches().trace) return;
    itrace_dump(run->entry_pc, run->first_steps, run->first_count, run->trace, (long)run->executed);
    interp_bridge_dump_recent_edges(64, stderr);
    interp_bridge_dump_resume_ring(32, stderr);
}

// Dispatch lookup and work-RAM guards: see dispatch.h.
#include "runtime/dispatch.h"

#include "console/cart.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_tier.h"
#include "runtime/program_module.h"

// Counts native entries taken; each entry receives the new value as its second argument, since the
// count is raised just before the call.
uint64_t g_dispatch_found1;
// Counts dispatch attempts that found no runnable native entry, whether the interpreter then ran
// the target or nothing ran.
uint64_t g_dispatch_found0;

// The selected tables; s_program_dispatch null means none is selected and the
// built-in tables of the delivered module are used.
static const DispatchEntry *s_program_dispatch;
// The counts are forced to 0 whenever their table pointer is null, so a count never describes a
// missing table.
static uint32_t s_program_dispatch_count;
static const RamRoutineGuard *s_program_guards;
static uint32_t s_program_guard_count;

namespace {

// A dispatch key is the 24-bit bank:address; flipping kMirrorBit moves a bank between $00-$7F and
// $80-$FF, e.g. $008000 and $808000.
constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint32_t kMirrorBit = 0x800000;
constexpr int kGuardReportCapacity = 32;

// Stands for the empty table of `cpu_select_interpreted_program`.
const DispatchEntry kNoRows[1] = {};

// One guard address and how many times it has been refused, used only to thin out the log lines.
struct GuardReport {
    uint32_t address;
    uint64_t count;
};
GuardReport s_guard_reports[kGuardReportCapacity];
int s_guard_report_count;

// Binary search that needs rows sorted by ascending address; a null table or a count of 0 yields
// null.
template <typename Row>
const Row *find_row(const Row *rows, uint32_t count, uint32_t key) {
    if (!rows) return nullptr;
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (rows[mid].address == key) return &rows[mid];
        if (rows[mid].address < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// Selected tables replace the module's built-in ones completely, even when a selected table is
// empty.
const DispatchEntry *find_dispatch_row(uint32_t pc) {
    if (s_program_dispatch) return find_row(s_program_dispatch, s_program_dispatch_count, pc);
    return find_row(g_dispatch_table, g_dispatch_table_count, pc);
}

// While a program is selected, a null guard table finds no rows, so every work-RAM target with a
// native entry is refused.
const RamRoutineGuard *find_guard_row(uint32_t pc) {
    if (s_program_dispatch) return find_row(s_program_guards, s_program_guard_count, pc);
    return find_row(g_ram_routine_guards, g_ram_routine_guard_count, pc);
}

// True for banks $7E and $7F only: $7F1234 gives $7F, and $7F & $FE is $7E.
inline bool is_wram_target(uint32_t pc) {
    return (pc >> 16 & 0xFE) == 0x7E;
}

// FNV-1a-32 (offset basis $811C9DC5, prime $01000193) of `length` bytes from
// pc on, the offset wrapping inside pc's 64 KiB bank.
template <typename ReadByte>
uint32_t fnv1a_in_bank(uint32_t pc, uint32_t length, ReadByte read_byte) {
    // The bank stays fixed and the address wraps: pc $7EFFFE with length 4 reads $FFFE, $FFFF,
    // $0000 and $0001 of bank $7E.
    uint8_t bank = (uint8_t)(pc >> 16);
    uint32_t hash = 0x811C9DC5u;
    for (uint32_t k = 0; k < length; k++) {
        hash ^= read_byte(bank, (uint16_t)(pc + k));
        hash *= 0x01000193u;
    }
    return hash;
}

// The report count of a guard address after this report, and whether the
// line is printed (on counts 1, 2, 4, 8, ...). When the table is full, a new
// address shares the first entry's count.
bool guard_report_due(uint32_t pc, uint64_t *count_out) {
    // Linear search over at most kGuardReportCapacity entries.
    GuardReport *report = nullptr;
    for (int i = 0; i < s_guard_report_count && !report; i++) {
        if (s_guard_reports[i].address == pc) report = &s_guard_reports[i];
    }
    if (!report) {
        if (s_guard_report_count < kGuardReportCapacity) {
            report = &s_guard_reports[s_guard_report_count++];
            *report = GuardReport{pc, 0};
        } else {
            report = &s_guard_reports[0];
        }
    }
    // A power of two has one bit set, so count & (count - 1) is 0: 8 & 7 is 0 and prints, 6 & 5 is
    // 4 and stays quiet.
    report->count++;
    *count_out = report->count;
    return (report->count & (report->count - 1)) == 0;
}

// 1 when compiled code for a work-RAM address may not run: its guard row is
// missing or its live bytes no longer hash to the compiled snapshot.
int ram_guard_blocks(CpuState *cpu, uint32_t pc) {
    // Targets outside banks $7E-$7F are never checked here.
    if (!is_wram_target(pc)) return 0;
    uint64_t count;
    const RamRoutineGuard *guard = find_guard_row(pc);
    if (guard) {
        // Reads go through cpu_read8, so the check also updates the open-bus byte and tells the
        // cartridge the bus address.
        uint32_t live = fnv1a_in_bank(pc, guard->length, [cpu](uint8_t bank, uint16_t address) {
            return cpu_read8(cpu, bank, address);
        });
        if (live == guard->fnv1a) return 0;
        if (guard_report_due(pc, &count)) {
            fprintf(stderr,
                    "[ram-guard] $%06X live WRAM bytes no longer match the recompiled snapshot "
                    "(expected FNV %08X, got %08X); running interpreter floor [x%llu]\n",
                    pc, guard->fnv1a, live, (unsigned long long)count);
            fflush(stderr);
        }
        return 1;
    }
    if (guard_report_due(pc, &count)) {
        fprintf(stderr,
                "[ram-guard] $%06X has an AOT body but no guard record; refusing to bounce, "
                "running interpreter floor [x%llu]\n",
                pc, (unsigned long long)count);
        fflush(stderr);
    }
    return 1;
}

// The native entry at pc for the CPU's mode, or null (no row, no variant, or
// blocked by the work-RAM guard).
DispatchEntryFn dispatch_lookup(CpuState *cpu, uint32_t pc) {
    // The row's entry is picked by mode index (m << 1) | x, so a routine compiled only for 16-bit
    // registers gives null when m = 1.
    const DispatchEntry *row = find_dispatch_row(pc);
    if (!row) return nullptr;
    DispatchEntryFn entry = row->entry[cpu_mode_index(cpu)];
    if (!entry) return nullptr;
    return ram_guard_blocks(cpu, pc) ? nullptr : entry;
}

// 1 when pc (system bank, $8000 and up) shows the same ROM byte as
// pc ^ $800000; taken as so without a console or cartridge.
int dispatch_has_rom_mirror(uint32_t pc) {
    // Banks with bit 6 set ($40-$7F, $C0-$FF), including work RAM, and addresses below $8000 have
    // no mirror, so mirrors never bypass the work-RAM guard.
    uint8_t bank = (uint8_t)(pc >> 16);
    uint16_t address = (uint16_t)pc;
    if ((bank & 0x40) || address < 0x8000) return 0;
    Cart *cart = g_snes ? g_snes->cart : nullptr;
    if (!cart) return 1;
    const uint8_t *here = cart_getRomPtr(cart, bank, address);
    return here && here == cart_getRomPtr(cart, bank ^ 0x80, address) ? 1 : 0;
}

// pc's row, else its ROM mirror's row.
const DispatchEntry *find_row_or_mirror(uint32_t pc) {
    const DispatchEntry *row = find_dispatch_row(pc);
    // The mirror's row is used only when pc has no row of its own.
    if (!row && dispatch_has_rom_mirror(pc)) row = find_dispatch_row(pc ^ kMirrorBit);
    return row;
}

// Unlike dispatch_lookup, no guard check is made: the mirror test already rules out work RAM.
DispatchEntryFn mirror_entry(CpuState *cpu, uint32_t pc) {
    if (!dispatch_has_rom_mirror(pc)) return nullptr;
    const DispatchEntry *row = find_dispatch_row(pc ^ kMirrorBit);
    return row ? row->entry[cpu_mode_index(cpu)] : nullptr;
}

DispatchEntryFn lookup_with_mirror(CpuState *cpu, uint32_t pc) {
    DispatchEntryFn entry = dispatch_lookup(cpu, pc);
    return entry ? entry : mirror_entry(cpu, pc);
}

// frame is stored first so the native body knows how many return bytes its caller pushed.
int run_native(CpuState *cpu, DispatchEntryFn entry, uint8_t frame) {
    cpu->call_frame = frame;
    g_dispatch_found1++;
    return entry(cpu, g_dispatch_found1);
}

} // namespace

// Passing a null dispatch table returns to the module's built-in tables.
void cpu_select_program(const DispatchEntry *dispatch, uint32_t dispatch_count,
                        const RamRoutineGuard *guards, uint32_t guard_count) {
    s_program_dispatch = dispatch;
    s_program_dispatch_count = dispatch ? dispatch_count : 0;
    s_program_guards = guards;
    s_program_guard_count = guards ? guard_count : 0;
}

// kNoRows is non-null with count 0: a program counts as selected, no row is ever found and no
// guard exists, so every target is interpreted.
void cpu_select_interpreted_program(void) {
    cpu_select_program(kNoRows, 0, nullptr, 0);
}

int cpu_dispatch_pc(CpuState *cpu, uint32_t pc, uint16_t s) {
    return cpu_dispatch_pc_from(cpu, pc, s, kAddressMask);
}

// On a native hit, PB becomes the target bank and call_frame 0. On a miss with a row (missing
// variant or refused guard), the interpreter runs pc with from as its return; with no row at all,
// S is restored to s and 0 returned.
int cpu_dispatch_pc_from(CpuState *cpu, uint32_t pc, uint16_t s, uint32_t from) {
    pc &= kAddressMask;
    uint8_t bank = (uint8_t)(pc >> 16);
    DispatchEntryFn entry = lookup_with_mirror(cpu, pc);
    if (entry) {
        cpu->call_frame = 0;
        g_dispatch_found1++;
        cpu->PB = bank;
        return entry(cpu, g_dispatch_found1);
    }
    g_dispatch_found0++;
    cpu->PB = bank;
    if (find_row_or_mirror(pc)) {
        // A row that cannot run natively now: the interpreter runs the target.
        cpu->call_frame = 0;
        return interp_tier_dispatch_popped_return(cpu, pc, from & kAddressMask, s);
    }
    cpu->S = s;
    return 0;
}

// Pushes ret + 2 high byte first through bank 0, as a two-byte call does: ret $8123 pushes $81 at
// S and $25 at S - 1, leaving S two lower; the frame of 2 matches those bytes.
int cpu_dispatch_call_pc(CpuState *cpu, uint32_t target, uint32_t ret) {
    target &= kAddressMask;
    uint16_t pushed = (uint16_t)(ret + 2);
    cpu_write8(cpu, 0, cpu->S, (uint8_t)(pushed >> 8));
    cpu->S--;
    cpu_write8(cpu, 0, cpu->S, (uint8_t)pushed);
    cpu->S--;
    DispatchEntryFn entry = lookup_with_mirror(cpu, target);
    if (entry) return run_native(cpu, entry, 2);
    g_dispatch_found0++;
    return interp_tier_run_call(cpu, target, ret & kAddressMask);
}

// The caller has already pushed frame bytes; nothing is written to the stack here.
int cpu_dispatch_call_pc_pushed(CpuState *cpu, uint32_t target, uint32_t ret, uint8_t frame,
                                uint32_t *extra) {
    target &= kAddressMask;
    DispatchEntryFn entry = lookup_with_mirror(cpu, target);
    if (entry) return run_native(cpu, entry, frame);
    g_dispatch_found0++;
    return interp_tier_run_call_frame(cpu, target, ret & kAddressMask, frame, extra);
}

// No interpreter fallback: a miss returns 0 after counting it.
int cpu_dispatch_pc_paired(CpuState *cpu, uint32_t pc, uint8_t frame) {
    DispatchEntryFn entry = lookup_with_mirror(cpu, pc & kAddressMask);
    if (entry) return run_native(cpu, entry, frame);
    g_dispatch_found0++;
    return 0;
}

// Includes the work-RAM guard check, so asking about a work-RAM target reads through the bus.
int cpu_dispatch_has_entry(CpuState *cpu, uint32_t pc) {
    return lookup_with_mirror(cpu, pc & kAddressMask) ? 1 : 0;
}

// 0 both for no row and for a row that takes no inline bytes.
uint8_t cpu_dispatch_inline_arg_bytes(uint32_t pc) {
    const DispatchEntry *row = find_row_or_mirror(pc & kAddressMask);
    return row ? row->inline_arg_bytes : 0;
}

// Checks run in the order row, variant, work RAM, guard row, hash, so the first failing step names
// the reason; mode & 3 matches cpu_mode_index.
const char *cpu_dispatch_entry_reason(uint32_t pc, int mode) {
    pc &= kAddressMask;
    const DispatchEntry *row = find_row_or_mirror(pc);
    if (!row) return "missing_entry";
    if (!row->entry[mode & 3]) return "missing_exact_variant";
    if (!is_wram_target(pc)) return "compiled_entry_available_check_policy";
    const RamRoutineGuard *guard = find_guard_row(pc);
    if (!guard) return "ram_guard_missing";
    // Read work RAM directly: asking must not move the bus.
    const uint8_t *wram = g_cpu.wram;
    // Without work RAM the hash cannot be taken, so the guard is reported as mismatched.
    if (!wram) return "ram_guard_mismatch";
    uint32_t live = fnv1a_in_bank(pc, guard->length, [wram](uint8_t bank, uint16_t address) {
        // Bank bit 0 picks the half: $7E at offset 0, $7F at $10000.
        return wram[(uint32_t)(bank & 1) << 16 | address];
    });
    return live == guard->fnv1a ? "compiled_entry_available_check_policy" : "ram_guard_mismatch";
}

int cpu_aot_rom_mapping_matches(uint32_t pc, uint32_t rom_offset, uint32_t length) {
    // Only spans of 1 to 4 bytes are checked.
    if (length < 1 || length > 4) return 0;
    Cart *cart = g_snes ? g_snes->cart : nullptr;
    if (!cart || !cart->rom) return 0;
    // Subtracting after the first test keeps the bound free of overflow: romSize $8000 and offset
    // $7FFE allow a length of at most 2.
    if (rom_offset >= cart->romSize || cart->romSize - rom_offset < length) return 0;
    uint8_t bank = (uint8_t)(pc >> 16);
    // Each bus address, wrapping inside pc's bank, must map to the next byte of the image, in
    // order.
    for (uint32_t k = 0; k < length; k++) {
        const uint8_t *p = cart_getRomPtr(cart, bank, (uint16_t)(pc + k));
        if (p != cart->rom + rom_offset + k) return 0;
    }
    return 1;
}

// Either output pointer may be null to skip it.
void cpu_dispatch_found_totals(uint64_t *out_hits, uint64_t *out_misses) {
    if (out_hits) *out_hits = g_dispatch_found1;
    if (out_misses) *out_misses = g_dispatch_found0;
}

// The dispatch log keeps no events: the count is 0, every index yields null and the JSON records
// it as disabled.
int cpu_dispatch_log_count(void) {
    return 0;
}

const CpuDispatchLogEvent *cpu_dispatch_log_at(int index) {
    (void)index;
    return nullptr;
}

void CpuDispatchLogDumpJson(SafeText *text) {
    safe_text_put(
        text, "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
}

// The bridge's bus side: the interpreter's four bus callbacks over the CPU
// record's accessors, the per-instruction bus tally, the read epochs with
// their dynamic-value slots, the APU catch-up and the pre-opcode hooks.
//
// Every guest read is classified by place: work RAM of banks $7E/$7F and ROM
// with a direct pointer count nothing; the low RAM mirror counts as a
// continuous read (other code may change it between two looks); most of the
// I/O space counts as volatile, and the registers that other hardware moves
// over time (PPU read registers, APU ports, the SuperFX window, the joypad
// ports, HVBJOY) as both. A continuous read whose value differs from the one
// last seen at that address counts as dynamic progress.
#include "runtime/interp_bridge.h"

#include "console/apu.h"
#include "console/audio_trace.h"
#include "console/cart.h"
#include "console/cart_state.h"
#include "console/snes.h"
#include "runtime/apu_sync.h"
#include "runtime/audio_lock.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/debug_hooks.h"
#include "runtime/interp_bridge_internal.h"
#include "runtime/le_bytes.h"
#include "runtime/wram_log.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

uint64_t g_interp_bridge_write_epoch;
void (*g_interp_bridge_pc_hook)(uint32_t pc24, uint8_t m, uint8_t x);
void (*g_interp_bridge_bounce_hook)(uint32_t target, uint8_t m, uint8_t x);
uint32_t g_interp_wlog_pc24;

int s_interp_bus_timing_active;
uint32_t s_interp_bus_cycles;
uint64_t s_interp_bus_master;
uint64_t s_interp_volatile_read_epoch;
uint64_t s_interp_continuous_read_epoch;
uint64_t s_interp_dynamic_progress_epoch;
uint64_t s_apu_pending_master;
int8_t s_noapu = -1;
int64_t s_flush_threshold = -1;
int s_held_count;
HeldCatchup s_held[kHeldCatchups];

BridgeRomPages s_rom_pages;
Cart *s_run_rom_cart;

PreOpcodeHookSlot s_pre_opcode_hooks[kInterpBridgePreOpcodeHookCapacity];
int s_pre_opcode_hook_count;
int s_pre_opcode_redirect_set;
uint32_t s_pre_opcode_redirect_pc;

namespace {

constexpr int kDynamicSlots = 64;
constexpr int kApuPortWriteLines = 131072;
constexpr int kApuPortReadLines = 256;
constexpr uint64_t kDefaultApuFlushThreshold = 1024;

struct DynamicValueSlot {
    uint32_t address;
    uint8_t value;
    uint8_t valid;
};
DynamicValueSlot s_bridge_dynamic_values[kDynamicSlots];

// How a read at a place counts.
enum ReadPlace : uint8_t {
    kPlaceQuiet,              // no epoch
    kPlaceVolatile,           // volatile only
    kPlaceContinuous,         // continuous, value tracked
    kPlaceVolatileContinuous, // both, value tracked
};

int8_t s_regwrite_diag = -1, s_apu_port_diag = -1;
int s_apu_port_write_lines, s_apu_port_read_lines;
uint16_t s_last_port_read_printed;
bool s_port_read_printed;
bool s_hook_table_full_reported;

inline bool is_system_bank(uint8_t bank) {
    return (bank & 0x40) == 0;
}

inline bool is_apu_port(uint16_t offset) {
    return offset >= 0x2140 && offset <= 0x217F;
}

inline bool has_sdd1(const Cart *cart) {
    return cart && cart->type == kCartSdd1;
}

// The I/O registers whose value other hardware changes over time.
inline bool is_continuous_register(uint16_t offset) {
    return (offset >= 0x2134 && offset <= 0x217F) || (offset >= 0x3000 && offset <= 0x32FF) ||
           offset == 0x4016 || offset == 0x4017 || offset == 0x4212;
}

inline bool plain_rom_board(const Cart *cart) {
    return cart->type == kCartLoRom || cart->type == kCartHiRom;
}

void rebuild_rom_pages(Cart *cart) {
    s_rom_pages.cart = cart;
    s_rom_pages.generation = g_cart_mapping_generation;
    for (int page = 0; page < 512; page++) {
        s_rom_pages.page[page] =
            cart_getRomPtr(cart, (uint8_t)(page >> 1), (uint16_t)((page & 1) << 15));
    }
}

// The places outside the cartridge's ROM; kPlaceRom for the rest.
enum : uint8_t { kPlaceRom = 4 };

inline uint8_t classify_read(const Cart *cart, uint8_t bank, uint16_t offset) {
    if ((bank & 0xFE) == 0x7E) return has_sdd1(cart) ? kPlaceContinuous : kPlaceQuiet;
    if (is_system_bank(bank)) {
        if (offset < 0x2000) return kPlaceContinuous;
        if (offset < 0x8000) {
            return is_continuous_register(offset) ? kPlaceVolatileContinuous : kPlaceVolatile;
        }
    } else if (bank >= 0xC0 && has_sdd1(cart)) {
        return kPlaceVolatileContinuous;
    }
    return kPlaceRom;
}

// A read of the cartridge region without a direct ROM page: quiet where the
// cartridge gives a direct ROM pointer, volatile elsewhere.
uint8_t read_cartridge_place(CpuState *cpu, Cart *cart, uint32_t address) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t offset = (uint16_t)address;
    if (!cart || !cart_getRomPtr(cart, bank, offset)) s_interp_volatile_read_epoch++;
    return cpu_read8(cpu, bank, offset);
}

inline Cart *console_cart(void) {
    return g_snes ? g_snes->cart : nullptr;
}

inline void tally_access(uint32_t address) {
    if (!s_interp_bus_timing_active) return;
    s_interp_bus_cycles++;
    s_interp_bus_master += cpu_region_speed(address);
}

inline void track_value(uint32_t address, uint8_t value) {
    DynamicValueSlot &slot =
        s_bridge_dynamic_values[((address >> 8) ^ (address >> 16) ^ address) & (kDynamicSlots - 1)];
    if (slot.valid && slot.address == address && slot.value == value) return;
    s_interp_dynamic_progress_epoch++;
    slot.address = address;
    slot.value = value;
    slot.valid = 1;
}

// The APU hears a port write at the CPU's time.
void sync_apu_after_port_write(void) {
    if (!g_snes || !g_snes->apu) return;
    RtlApuLock();
    rtl_sync_apu_to_cpu_locked();
    RtlApuUnlock();
}

bool apu_time_kept_by_timeline(void) {
    if (!rtl_apu_frame_timeline_active()) return false;
    const Cart *cart = g_snes->cart;
    if (cart && cart->type == kCartSa1 && cart->sa1) return true;
    return rtl_apu_extended_frame_timing() && g_snes->apu->anchorValid;
}

// The APU cycles that `pending` master clocks are worth on the account.
inline double account_credit(uint64_t pending) {
    return (double)pending * (double)kRtlApuCyclesPerFrame / (double)kSnesClocksPerField;
}

void credit_account(uint64_t pending) {
    g_snes->apuCatchupCycles += account_credit(pending);
}

// One catch-up of the APU by `pending` master clocks at the CPU's clock
// `master`; the caller holds RtlApuLock.
void advance_apu_by_account_locked(uint64_t master, uint64_t pending) {
    credit_account(pending);
    g_apu_last_sync_master = master;
    snes_catchupApu(g_snes);
    rtl_sync_apu_to_master_locked(master);
}

void advance_apu_locked(uint64_t master, uint64_t pending) {
    if (!apu_time_kept_by_timeline()) {
        advance_apu_by_account_locked(master, pending);
        return;
    }
    g_apu_last_sync_master = master;
    rtl_sync_apu_to_master_locked(master);
}

// Whether every catch-up of a batch goes by the account: the board and the
// frame timing mode do not change while the APU runs, and without an SA-1
// and without extended frame timing the timeline never keeps the APU's time.
bool apu_batch_by_account(void) {
    const Cart *cart = g_snes->cart;
    if (cart && cart->type == kCartSa1 && cart->sa1) return false;
    return !rtl_apu_extended_frame_timing();
}

// The takes of the held catch-ups form one chain through the account. In
// the usual case, more than nothing and at most the 10,000 limit, a take
// removes the whole part and leaves x - trunc(x), which equals
// x - (double)(uint32_t)x exactly there; where the processor rounds in one
// instruction that is about half the chain of the two conversions, so the
// loop comes in two builds.
template <bool kRoundInstruction>
[[gnu::always_inline]] inline uint64_t take_held_credits(double *account_io) {
    double account = *account_io;
    uint64_t cycles = 0;
    for (int i = 0; i < s_held_count; i++) {
        double owed = account + account_credit(s_held[i].pending);
        if (kRoundInstruction && owed > 0.0 && owed <= 10000.0) [[likely]] {
            double whole = __builtin_trunc(owed);
            cycles += (uint64_t)whole;
            account = owed - whole;
        } else {
            account = owed;
            cycles += snes_take_from_account(&account);
        }
    }
    *account_io = account;
    return cycles;
}

#if defined(__x86_64__)
[[gnu::target("sse4.1")]] uint64_t take_held_credits_rounding(double *account) {
    return take_held_credits<true>(account);
}

bool rounds_in_one_instruction(void) {
    static const bool supported = __builtin_cpu_supports("sse4.1");
    return supported;
}
#endif

// Held catch-ups by the account alone, where the sync that follows each one
// takes the account `takes` times in all and plans nothing else: outside a
// frame's timeline it takes it a second time, and the first take leaves
// less than a cycle (a fraction or zero), so that take only counts; in a
// frame before any port write has anchored the APU the sync plans nothing.
// The account stays in a local over the loop, and since cycles planned one
// run after another reach the same queue position as their sum, they are
// planned once.
void plan_held_catchups_by_account(ApuPlan *plan, uint64_t takes) {
    double account = g_snes->apuCatchupCycles;
    uint64_t cycles = bridge_take_held_credits(&account);
    g_snes->apuCatchupCycles = account;
    snes_count_catchups(takes * (uint64_t)s_held_count, cycles);
    apu_planCycles(g_snes->apu, plan, cycles);
}

// The catch-ups counted one by one (same arithmetic, same order) and run as
// one batch: nothing between them looks at the APU.
void run_held_catchups_as_one_locked(void) {
    Apu *apu = g_snes->apu;
    ApuPlan plan = apu_planStart(apu);
    bool by_account = !apu_time_kept_by_timeline();
    if (!rtl_apu_frame_timeline_active()) {
        plan_held_catchups_by_account(&plan, 2);
    } else if (!apu->anchorValid) {
        if (by_account) plan_held_catchups_by_account(&plan, 1);
    } else {
        for (int i = 0; i < s_held_count; i++) {
            uint64_t master = s_held[i].master;
            if (by_account) {
                credit_account(s_held[i].pending);
                apu_planCycles(apu, &plan, snes_takeApuCatchup(g_snes));
            }
            g_apu_last_sync_master = master;
            rtl_plan_apu_sync_to_master_locked(master, &plan);
        }
    }
    g_apu_last_sync_master = s_held[s_held_count - 1].master;
    audio_trace_set_producer(1);
    apu_runCycles(apu, plan.cycles);
    audio_trace_set_producer(0);
}

void hand_over_held_catchups(void) {
    if (s_held_count == 0) return;
    RtlApuLock();
    if (rtl_apu_sync_plannable()) {
        run_held_catchups_as_one_locked();
    } else if (apu_batch_by_account()) {
        for (int i = 0; i < s_held_count; i++)
            advance_apu_by_account_locked(s_held[i].master, s_held[i].pending);
    } else {
        for (int i = 0; i < s_held_count; i++)
            advance_apu_locked(s_held[i].master, s_held[i].pending);
    }
    RtlApuUnlock();
    s_held_count = 0;
}

void note_port_word_read(const CpuState *cpu, uint16_t offset, uint16_t value) {
    if (offset != 0x2140 || !bridge_switch_present(&s_apu_port_diag, "QUARNEL_APU_PORT_DIAG"))
        return;
    if (s_port_read_printed && value == s_last_port_read_printed) return;
    if (s_apu_port_read_lines >= kApuPortReadLines) return;
    s_apu_port_read_lines++;
    s_port_read_printed = true;
    s_last_port_read_printed = value;
    fprintf(stderr, "[apu_port] read $2140=%04X pc-master=%llu pending=%llu\n", value,
            (unsigned long long)cpu->master_clock, (unsigned long long)s_apu_pending_master);
}

void note_port_write(const CpuState *cpu, const char *form, uint16_t offset, unsigned value,
                     int digits) {
    if (!bridge_switch_present(&s_apu_port_diag, "QUARNEL_APU_PORT_DIAG")) return;
    if (s_apu_port_write_lines >= kApuPortWriteLines) return;
    s_apu_port_write_lines++;
    fprintf(stderr, "[apu_port] %s $%04X=%0*X master=%llu\n", form, offset, digits, value,
            (unsigned long long)cpu->master_clock);
}

int find_hook_slot(uint32_t address) {
    for (int i = 0; i < s_pre_opcode_hook_count; i++)
        if (same_place(s_pre_opcode_hooks[i].address, address)) return i;
    return -1;
}

// Every read without a direct ROM page.
__attribute__((noinline)) uint8_t read_by_place(CpuState *cpu, uint32_t address) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t offset = (uint16_t)address;
    uint8_t value;
    tally_access(address);
    Cart *cart = console_cart();
    switch (classify_read(cart, bank, offset)) {
    case kPlaceRom: bridge_observable_access(cpu); return read_cartridge_place(cpu, cart, address);
    case kPlaceQuiet: return cpu_read8(cpu, bank, offset);
    case kPlaceVolatile:
        bridge_observable_access(cpu);
        s_interp_volatile_read_epoch++;
        return cpu_read8(cpu, bank, offset);
    case kPlaceContinuous:
        if (!bridge_is_work_ram(bank, offset)) bridge_observable_access(cpu);
        s_interp_continuous_read_epoch++;
        value = cpu_read8(cpu, bank, offset);
        break;
    default:
        bridge_observable_access(cpu);
        s_interp_volatile_read_epoch++;
        s_interp_continuous_read_epoch++;
        if (is_system_bank(bank) && is_apu_port(offset)) bridge_apu_flush(cpu);
        value = cpu_read8(cpu, bank, offset);
        break;
    }
    track_value(address, value);
    return value;
}

inline bool is_high_work_ram_bank(uint8_t bank) {
    return (bank & 0xFE) == 0x7E;
}

// Where a work-RAM address (bridge_is_work_ram) lands in the CPU's work RAM:
// banks $7E/$7F whole, the low mirror at its offset.
inline uint32_t work_ram_index(uint32_t address) {
    return is_high_work_ram_bank((uint8_t)(address >> 16)) ? address & 0x1FFFF : address & 0xFFFF;
}

// The bus tally of one work-RAM access (8 master clocks), as tally_access
// makes it for such an address.
inline void tally_work_ram_access(void) {
    if (!s_interp_bus_timing_active) return;
    s_interp_bus_cycles++;
    s_interp_bus_master += 8;
}

// A work-RAM read inside a run on a plain ROM board (`cart`), as cpu_read8
// makes it (the cartridge hears the bus address, the byte stays on the data
// bus), tallied at work-RAM speed: quiet in banks $7E/$7F, a continuous read
// with its value tracked in the low mirror. -1 for any other address.
inline int read_plain_work_ram(CpuState *cpu, Cart *cart, uint32_t address) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t offset = (uint16_t)address;
    if (!bridge_is_work_ram(bank, offset)) return -1;
    tally_work_ram_access();
    cart->lastCpuBusAddress = address & 0xFFFFFF;
    uint8_t value = cpu->wram[work_ram_index(address)];
    cpu->open_bus = value;
    if (!is_high_work_ram_bank(bank)) {
        s_interp_continuous_read_epoch++;
        track_value(address, value);
    }
    return value;
}

// A work-RAM store inside a run on a plain ROM board (`cart`) with no write
// log and no stage-window hook, as bridge_bus_write and cpu_write8 make it
// there: tallied at work-RAM speed, a write epoch, the cartridge hears the
// bus address, the byte stays on the data bus, the debugging hook hears the
// store. False, with nothing done, for any other store.
inline bool write_plain_work_ram(CpuState *cpu, Cart *cart, uint32_t address, uint8_t value) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t offset = (uint16_t)address;
    if (!bridge_is_work_ram(bank, offset)) return false;
    if (g_wlog_active || g_wlog_addr_enabled != 0 || g_stage_window_store_hook) return false;
    // The register-write report looks at the offset alone.
    if (offset >= 0x2100 && offset <= 0x43FF && s_regwrite_diag != 0) return false;
    tally_work_ram_access();
    g_interp_bridge_write_epoch++;
    cart->lastCpuBusAddress = address & 0xFFFFFF;
    cpu->open_bus = value;
    uint32_t index = work_ram_index(address);
    uint8_t old = cpu->wram[index];
    cpu->wram[index] = value;
    debug_on_wram_write_byte(index, old, value);
    return true;
}

} // namespace

uint64_t bridge_take_held_credits(double *account) {
#if defined(__x86_64__)
    if (rounds_in_one_instruction()) return take_held_credits_rounding(account);
#endif
    return take_held_credits<false>(account);
}

namespace {

// Every store without the work-RAM short road.
__attribute__((noinline)) void write_by_place(CpuState *cpu, uint32_t address, uint8_t value) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint16_t offset = (uint16_t)address;
    if (!bridge_is_work_ram(bank, offset)) bridge_observable_access(cpu);
    tally_access(address);
    g_interp_bridge_write_epoch++;
    bool diag = offset >= 0x2100 && offset <= 0x43FF &&
                bridge_switch_present(&s_regwrite_diag, "QUARNEL_REGWRITE_DIAG");
    if (diag) fprintf(stderr, "[regwrite] -> $%04X = %02X\n", offset, value);
    if (is_system_bank(bank) && is_apu_port(offset)) {
        note_port_write(cpu, "write", offset, value, 2);
        bridge_apu_flush(cpu);
        cpu_write8(cpu, bank, offset, value);
        sync_apu_after_port_write();
    } else {
        cpu_write8(cpu, bank, offset, value);
    }
    if (diag) fprintf(stderr, "[regwrite]    $%04X done\n", offset);
}

// The byte access of the interpreter's read8 and write8: the short roads
// inline, everything else out of line, so that the short roads pay for no
// more registers than they use.
[[gnu::always_inline]] inline uint8_t bus_read_byte(CpuState *cpu, uint32_t address) {
    int rom_byte = bridge_read_direct_rom(cpu, address);
    if (rom_byte >= 0) return (uint8_t)rom_byte;
    if (Cart *cart = s_run_rom_cart) {
        int ram_byte = read_plain_work_ram(cpu, cart, address);
        if (ram_byte >= 0) return (uint8_t)ram_byte;
    }
    return read_by_place(cpu, address);
}

[[gnu::always_inline]] inline void bus_write_byte(CpuState *cpu, uint32_t address, uint8_t value) {
    if (Cart *cart = s_run_rom_cart) {
        if (write_plain_work_ram(cpu, cart, address, value)) return;
    }
    write_by_place(cpu, address, value);
}

// An I/O pair of the system banks (low offset $2000-$5FFE, high = low + 1):
// one 16-bit access of the console.
inline bool is_io_word_pair(uint32_t low, uint32_t high) {
    uint8_t bank = (uint8_t)(low >> 16);
    uint16_t offset = (uint16_t)low;
    return high == low + 1 && offset >= 0x2000 && offset <= 0x5FFE && is_system_bank(bank);
}

__attribute__((noinline)) uint16_t read_io_word(CpuState *cpu, uint32_t low, uint32_t high) {
    uint8_t bank = (uint8_t)(low >> 16);
    uint16_t offset = (uint16_t)low;
    bridge_observable_access(cpu);
    tally_access(low);
    tally_access(high);
    s_interp_volatile_read_epoch++;
    uint16_t next = (uint16_t)(offset + 1);
    bool continuous = is_continuous_register(offset) || is_continuous_register(next);
    if (!continuous) return cpu_read16(cpu, bank, offset);
    s_interp_continuous_read_epoch++;
    if (is_apu_port(offset) || is_apu_port(next)) bridge_apu_flush(cpu);
    uint16_t value = cpu_read16(cpu, bank, offset);
    track_value(low, (uint8_t)value);
    track_value(high, (uint8_t)(value >> 8));
    note_port_word_read(cpu, offset, value);
    return value;
}

__attribute__((noinline)) void write_io_word(CpuState *cpu, uint32_t low, uint32_t high,
                                             uint16_t value) {
    uint8_t bank = (uint8_t)(low >> 16);
    uint16_t offset = (uint16_t)low;
    bridge_observable_access(cpu);
    tally_access(low);
    tally_access(high);
    g_interp_bridge_write_epoch++;
    if (is_apu_port(offset) || is_apu_port((uint16_t)(offset + 1))) {
        note_port_write(cpu, "writew", offset, value, 4);
        bridge_apu_flush(cpu);
        cpu_write16(cpu, bank, offset, value);
        sync_apu_after_port_write();
    } else {
        cpu_write16(cpu, bank, offset, value);
    }
}

} // namespace

uint8_t bridge_bus_read(void *user, uint32_t address) {
    return bus_read_byte((CpuState *)user, address);
}

void bridge_bus_write(void *user, uint32_t address, uint8_t value) {
    bus_write_byte((CpuState *)user, address, value);
}

// A pair that is not an I/O pair is read here as the interpreter would read
// it without this callback, low byte then high byte through read8's roads,
// which saves the interpreter two calls.
bool bridge_bus_read_word(void *user, uint32_t low, uint32_t high, uint16_t *out) {
    CpuState *cpu = (CpuState *)user;
    if (is_io_word_pair(low, high)) [[unlikely]] {
        *out = read_io_word(cpu, low, high);
        return true;
    }
    uint8_t low_byte = bus_read_byte(cpu, low);
    uint8_t high_byte = bus_read_byte(cpu, high);
    *out = (uint16_t)(low_byte | high_byte << 8);
    return true;
}

// The same for stores: an I/O pair with the low byte first is one 16-bit
// store; anything else is stored as two byte stores in the interpreter's
// order (high byte first for read-modify-write instructions).
bool bridge_bus_write_word(void *user, uint32_t low, uint32_t high, uint16_t value,
                           bool high_byte_first) {
    CpuState *cpu = (CpuState *)user;
    if (!high_byte_first && is_io_word_pair(low, high)) [[unlikely]] {
        write_io_word(cpu, low, high, value);
        return true;
    }
    if (high_byte_first) {
        bus_write_byte(cpu, high, (uint8_t)(value >> 8));
        bus_write_byte(cpu, low, (uint8_t)value);
    } else {
        bus_write_byte(cpu, low, (uint8_t)value);
        bus_write_byte(cpu, high, (uint8_t)(value >> 8));
    }
    return true;
}

void sync_interp_to_cpu(const Interp816 *interp, CpuState *cpu) {
    bridge_copy_interp_to_cpu(interp, cpu);
}

bool bridge_switch_on(int8_t *cached, const char *name) {
    if (*cached < 0) {
        const char *value = getenv(name);
        *cached = value && value[0] && strcmp(value, "0") != 0;
    }
    return *cached != 0;
}

bool bridge_switch_present(int8_t *cached, const char *name) {
    if (*cached < 0) *cached = getenv(name) != nullptr;
    return *cached != 0;
}

void bridge_apu_flush(CpuState *cpu) {
    hand_over_held_catchups();
    if (bridge_switch_present(&s_noapu, "QUARNEL_INTERP_NOAPU")) {
        s_apu_pending_master = 0;
        return;
    }
    uint64_t pending = s_apu_pending_master;
    if (pending == 0) return;
    s_apu_pending_master = 0;
    if (!g_snes || !g_snes->apu) return;
    RtlApuLock();
    advance_apu_locked(cpu->master_clock, pending);
    RtlApuUnlock();
}

void bridge_apu_flush_at_progress_slow(CpuState *cpu) {
    uint64_t pending = s_apu_pending_master;
    if (!s_sync_deferrable || pending == 0 || !g_snes || !g_snes->apu ||
        bridge_switch_present(&s_noapu, "QUARNEL_INTERP_NOAPU")) {
        bridge_apu_flush(cpu);
        return;
    }
    s_apu_pending_master = 0;
    s_held[s_held_count++] = {cpu->master_clock, pending};
    if (s_held_count == kHeldCatchups) hand_over_held_catchups();
}

void bridge_apu_hand_over_held(void) {
    hand_over_held_catchups();
}

void bridge_prepare_rom_pages(void) {
    Cart *cart = console_cart();
    if (cart && plain_rom_board(cart) && !bridge_rom_pages_current(cart)) rebuild_rom_pages(cart);
}

uint64_t interp_bridge_apu_pending(void) {
    return s_apu_pending_master;
}

uint64_t bridge_read_apu_flush_threshold(void) {
    const char *value = getenv("QUARNEL_LLE_APU_FLUSH_THRESH");
    long long threshold =
        value && value[0] ? strtoll(value, nullptr, 0) : (long long)kDefaultApuFlushThreshold;
    s_flush_threshold = threshold < 0 ? 0 : threshold;
    return (uint64_t)s_flush_threshold;
}

void interp_bridge_epochs(InterpBridgeEpochs *out) {
    out->write = g_interp_bridge_write_epoch;
    out->volatile_reads = s_interp_volatile_read_epoch;
    out->continuous_reads = s_interp_continuous_read_epoch;
    out->dynamic_progress = s_interp_dynamic_progress_epoch;
}

int interp_bridge_reset_dynamic_cache(void) {
    for (DynamicValueSlot &slot : s_bridge_dynamic_values) slot = DynamicValueSlot{};
    s_interp_continuous_read_epoch = 0;
    s_interp_dynamic_progress_epoch = 0;
    s_interp_volatile_read_epoch = 0;
    g_interp_bridge_write_epoch = 0;
    return 0;
}

int interp_bridge_add_pre_opcode_hook(uint32_t address, InterpBridgePreOpcodeHook hook) {
    if (!hook) return 0;
    int slot = find_hook_slot(address);
    if (slot >= 0 && s_pre_opcode_hooks[slot].hook == hook) return 1;
    if (s_pre_opcode_hook_count == kInterpBridgePreOpcodeHookCapacity) return 0;
    s_pre_opcode_hooks[s_pre_opcode_hook_count++] = {address & 0xFFFFFF, hook};
    return 1;
}

void interp_bridge_set_pre_opcode_hook(uint32_t address, InterpBridgePreOpcodeHook hook) {
    if (!hook) {
        s_pre_opcode_hook_count = 0;
        return;
    }
    int slot = find_hook_slot(address);
    if (slot >= 0) {
        s_pre_opcode_hooks[slot].hook = hook;
    } else if (s_pre_opcode_hook_count < kInterpBridgePreOpcodeHookCapacity) {
        s_pre_opcode_hooks[s_pre_opcode_hook_count++] = {address & 0xFFFFFF, hook};
    } else if (!s_hook_table_full_reported) {
        s_hook_table_full_reported = true;
        fprintf(stderr, "[interp_bridge] pre-opcode hook table full (%d); pc=$%06X ignored\n",
                kInterpBridgePreOpcodeHookCapacity, address & 0xFFFFFF);
    }
}

void interp_bridge_pre_opcode_redirect(uint32_t address) {
    s_pre_opcode_redirect_set = 1;
    s_pre_opcode_redirect_pc = address & 0xFFFFFF;
}

int interp816_opcode_hook(void) {
    return 0;
}

// ---------------------------------------------------------------- rollback block

namespace {

constexpr uint32_t kRbMagic = 0x49425253; // "SRBI"
constexpr int kRbSlotsOffset = 72;
constexpr int kRbSlotBytes = 8;

} // namespace

int interp_bridge_rb_state_size(void) {
    return kInterpBridgeRbStateBytes;
}

void interp_bridge_rb_state_save(void *block) {
    if (!block) return;
    uint8_t *out = (uint8_t *)block;
    memset(out, 0, kInterpBridgeRbStateBytes);
    le_put32(out + 0, kRbMagic);
    le_put64(out + 8, s_apu_pending_master);
    le_put64(out + 16, g_interp_bridge_write_epoch);
    le_put64(out + 24, s_interp_continuous_read_epoch);
    le_put64(out + 32, s_interp_dynamic_progress_epoch);
    le_put64(out + 40, s_interp_bus_master);
    le_put32(out + 48, s_interp_bus_cycles);
    le_put32(out + 52, (uint32_t)s_interp_bus_timing_active);
    le_put32(out + 56, s_lle_resume_pc24);
    le_put32(out + 60, (uint32_t)s_lle_wai_yield);
    le_put64(out + 64, s_lle_master_deadline);
    for (int i = 0; i < kDynamicSlots; i++) {
        // The slot's two trailing bytes stay zero: they are padding in memory.
        uint8_t *slot = out + kRbSlotsOffset + i * kRbSlotBytes;
        le_put32(slot, s_bridge_dynamic_values[i].address);
        slot[4] = s_bridge_dynamic_values[i].value;
        slot[5] = s_bridge_dynamic_values[i].valid;
    }
}

void interp_bridge_rb_state_load(const void *block) {
    if (!block) return;
    const uint8_t *in = (const uint8_t *)block;
    if (le_get32(in) != kRbMagic) return;
    uint32_t resume_pc = le_get32(in + 56);
    if (resume_pc != s_lle_resume_pc24)
        resume_ring_note(kResumeRollback, kResumeKindRestore, s_lle_resume_pc24, resume_pc, 0);
    s_apu_pending_master = le_get64(in + 8);
    g_interp_bridge_write_epoch = le_get64(in + 16);
    s_interp_continuous_read_epoch = le_get64(in + 24);
    s_interp_dynamic_progress_epoch = le_get64(in + 32);
    s_interp_bus_master = le_get64(in + 40);
    s_interp_bus_cycles = le_get32(in + 48);
    s_interp_bus_timing_active = (int)le_get32(in + 52);
    s_lle_resume_pc24 = resume_pc;
    s_lle_wai_yield = (int)le_get32(in + 60);
    s_lle_master_deadline = le_get64(in + 64);
    for (int i = 0; i < kDynamicSlots; i++) {
        const uint8_t *slot = in + kRbSlotsOffset + i * kRbSlotBytes;
        s_bridge_dynamic_values[i].address = le_get32(slot);
        s_bridge_dynamic_values[i].value = slot[4];
        s_bridge_dynamic_values[i].valid = slot[5];
    }
}

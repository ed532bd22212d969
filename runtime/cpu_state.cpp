// The main CPU's register record and its view of the bus: see cpu_state.h.
//
// Routing by address: banks $7E/$7F and $0000-$1FFF of the system banks
// (bank bit 6 clear) are work RAM; $2000-$5FFF of the system banks are the
// registers; the rest is the cartridge region, which goes to the cartridge
// for coprocessor boards (whole, in their $6000-$7FFF windows, for reads of
// the Cx4's vector area, or the S-DD1's banks $C0-$FF, where a read may be a
// decompressed byte) and otherwise to battery RAM or the ROM image.
#include "runtime/cpu_state.h"

#include "console/cart.h"
#include "console/snes.h"
#include "runtime/apu_sync.h"
#include "runtime/common_rtl.h"
#include "runtime/debug_hooks.h"
#include "runtime/interp816.h"
#include "runtime/register_io.h"
#include "runtime/wram_log.h"

#include <stdio.h>
#include <stdlib.h>

CpuState g_cpu;

CpuStageWindowStoreHook g_stage_window_store_hook;

namespace {

// How the cartridge region of an address is reached.
enum CartRoute {
    kRouteGeneral, // battery RAM or the ROM image
    kRouteWhole,   // SuperFX and SA-1 boards: every access through the cartridge;
                   // S-DD1 boards in banks $C0-$FF (its decompressing reads)
    kRouteWindow,  // Cx4 and DSP-1 boards inside their $6000-$7FFF window
    kRouteVectors, // reads of $FFC0-$FFFF in banks $00/$80 on Cx4 boards, which the
                   // chip overrides while it owns the bus
};

inline Cart *bus_cart(void) {
    return g_snes ? g_snes->cart : nullptr;
}

inline void note_bus_address(Cart *cart, uint8_t bank, uint16_t address) {
    if (cart) cart_note_cpu_bus(cart, bank, address);
}

inline bool is_system_bank(uint8_t bank) {
    return (bank & 0x40) == 0;
}

inline bool is_wram_bank(uint8_t bank) {
    return (bank & 0xFE) == 0x7E;
}

inline bool is_low_wram(uint8_t bank, uint16_t address) {
    return is_system_bank(bank) && address < 0x2000;
}

inline bool is_io(uint8_t bank, uint16_t address) {
    return is_system_bank(bank) && address >= 0x2000 && address < 0x6000;
}

inline bool in_expansion_window(uint16_t address) {
    return address >= 0x6000 && address < 0x8000;
}

inline uint32_t wram_bank_offset(uint8_t bank, uint16_t address) {
    return (uint32_t)(bank & 1) << 16 | address;
}

inline bool is_vector_area(uint8_t bank, uint16_t address) {
    return (bank & 0x7F) == 0 && address >= 0xFFC0;
}

// `reading`: the route of a read (a Cx4 board's vector area goes to the
// cartridge only for reads; writes there are ROM writes, dropped).
CartRoute cart_route(const Cart *cart, uint8_t bank, uint16_t address, bool reading) {
    if (!cart) return kRouteGeneral;
    switch (cart->type) {
    case kCartSuperFx:
    case kCartSa1: return kRouteWhole;
    case kCartCx4:
        if (is_system_bank(bank) && in_expansion_window(address)) return kRouteWindow;
        return reading && is_vector_area(bank, address) ? kRouteVectors : kRouteGeneral;
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
        return (bank & 0x60) == 0 && in_expansion_window(address) ? kRouteWindow : kRouteGeneral;
    case kCartSdd1: return bank >= 0xC0 ? kRouteWhole : kRouteGeneral;
    default: return kRouteGeneral;
    }
}

// A LoROM board answers nothing at $6000-$7FFF of the system banks when no
// battery RAM lies there: the data bus keeps its last byte.
inline bool is_lorom_open_window(const Cart *cart, uint8_t bank, uint16_t address) {
    return cart && cart->type == kCartLoRom && is_system_bank(bank) && in_expansion_window(address);
}

inline void count_io_access(uint16_t address) {
    g_main_cpu_cycles_estimate += 256;
    if (address >= 0x2140 && address <= 0x217F) g_apu_pace_cycles_estimate += 256;
}

inline void note_write_logs(uint8_t bank, uint16_t address, uint16_t value, int width) {
    if (g_wlog_active) wlog_scope_note_write(bank, address, value, width);
    if (g_wlog_addr_enabled != 0) {
        if (g_wlog_addr_enabled < 0) wlog_addr_lazy();
        if (g_wlog_addr_enabled > 0) wlog_addr_note_cpu_write(bank, address, value, width);
    }
}

// Whether a work-RAM store at bank:address is one the stage-window hook
// watches (bank $7F never is).
inline bool stage_window_watched(uint8_t bank, uint16_t address, uint16_t first) {
    return g_stage_window_store_hook && bank != 0x7F && address >= first && address <= 0x1E79;
}

uint8_t read_rom_byte(CpuState *cpu, uint8_t bank, uint16_t address) {
    const uint8_t *p = RomPtr((uint32_t)bank << 16 | address);
    return p ? *p : cpu->open_bus;
}

// True when p and the byte after it both lie inside the cartridge's ROM image.
bool rom_has_next_byte(const Cart *cart, const uint8_t *p) {
    if (!cart || !cart->rom || !p) return false;
    uintptr_t start = (uintptr_t)cart->rom, at = (uintptr_t)p;
    return at >= start && at - start + 1 < cart->romSize;
}

// The high byte of a word read that continues through the plain byte path:
// the low byte is on the bus first.
uint8_t read_high_through_bus(CpuState *cpu, uint8_t bank, uint16_t next, uint8_t low) {
    cpu->open_bus = low;
    return cpu_read8(cpu, bank, next);
}

uint8_t read_cart_region8(CpuState *cpu, Cart *cart, uint8_t bank, uint16_t address) {
    if (cart_route(cart, bank, address, true) != kRouteGeneral)
        return cart_read(cart, bank, address);
    uint32_t offset = cpu_sram_offset(bank, address);
    if (offset != kCpuSramUnmapped) return g_sram[offset];
    if (is_lorom_open_window(cart, bank, address)) return cpu->open_bus;
    return read_rom_byte(cpu, bank, address);
}

uint16_t read_cart_region16(CpuState *cpu, Cart *cart, uint8_t bank, uint16_t address) {
    uint16_t next = (uint16_t)(address + 1);
    uint8_t low, high;
    switch (cart_route(cart, bank, address, true)) {
    case kRouteWhole:
        low = cart_read(cart, bank, address);
        high = cart_read(cart, bank, next);
        break;
    case kRouteWindow:
    case kRouteVectors:
        // The word's high byte leaves the area at $7FFF and $FFFF.
        low = cart_read(cart, bank, address);
        high = address == 0x7FFF || address == 0xFFFF ? read_high_through_bus(cpu, bank, next, low)
                                                      : cart_read(cart, bank, next);
        break;
    default: {
        uint32_t offset = cpu_sram_offset(bank, address);
        if (offset != kCpuSramUnmapped) {
            low = g_sram[offset];
            uint32_t next_offset = cpu_sram_offset(bank, next);
            high = next_offset != kCpuSramUnmapped ? g_sram[next_offset]
                                                   : read_high_through_bus(cpu, bank, next, low);
        } else if (is_lorom_open_window(cart, bank, address)) {
            low = cpu_read8(cpu, bank, address);
            high = cpu_read8(cpu, bank, next);
        } else {
            const uint8_t *p = RomPtr((uint32_t)bank << 16 | address);
            low = p ? p[0] : cpu->open_bus;
            // The last byte of the image has no byte after it: the high
            // byte comes from the next address of the bank instead.
            high = rom_has_next_byte(cart, p) ? p[1] : read_high_through_bus(cpu, bank, next, low);
        }
        break;
    }
    }
    return (uint16_t)(high << 8 | low);
}

void write_cart_region8(Cart *cart, uint8_t bank, uint16_t address, uint8_t value) {
    if (cart_route(cart, bank, address, false) != kRouteGeneral) {
        cart_write(cart, bank, address, value);
        return;
    }
    uint32_t offset = cpu_sram_offset(bank, address);
    if (offset != kCpuSramUnmapped) g_sram[offset] = value;
}

void write_cart_region16(CpuState *cpu, Cart *cart, uint8_t bank, uint16_t address,
                         uint16_t value) {
    uint16_t next = (uint16_t)(address + 1);
    uint8_t low = (uint8_t)value, high = (uint8_t)(value >> 8);
    switch (cart_route(cart, bank, address, false)) {
    case kRouteWhole:
        cart_write(cart, bank, address, low);
        cart_write(cart, bank, next, high);
        break;
    case kRouteWindow:
        cart_write(cart, bank, address, low);
        if (address == 0x7FFF)
            cpu_write8(cpu, bank, 0x8000, high);
        else
            cart_write(cart, bank, next, high);
        break;
    default: {
        uint32_t offset = cpu_sram_offset(bank, address);
        if (offset == kCpuSramUnmapped) break; // ROM or nothing: dropped
        g_sram[offset] = low;
        uint32_t next_offset = cpu_sram_offset(bank, next);
        if (next_offset != kCpuSramUnmapped)
            g_sram[next_offset] = high;
        else
            cpu_write8(cpu, bank, next, high);
        break;
    }
    }
}

void store_wram_word(CpuState *cpu, uint8_t bank, uint16_t address, uint16_t value) {
    uint32_t offset = wram_bank_offset(is_wram_bank(bank) ? bank : 0x7E, address);
    uint16_t old = (uint16_t)(cpu->wram[offset] | cpu->wram[offset + 1] << 8);
    cpu->wram[offset] = (uint8_t)value;
    cpu->wram[offset + 1] = (uint8_t)(value >> 8);
    if (stage_window_watched(bank, address, 0x1E71)) {
        bool odd_half = address == 0x1E74 || address == 0x1E78;
        g_stage_window_store_hook(odd_half ? (uint16_t)(address + 1) : address, g_interp816_cur_pc);
    }
    debug_on_wram_write_word(offset, old, value);
}

// Cached QUARNEL_PACELOG lookup, one per paced accessor.
bool pacelog_enabled(int8_t *cached) {
    if (*cached < 0) *cached = getenv("QUARNEL_PACELOG") != nullptr;
    return *cached != 0;
}

void charge_access(CpuState *cpu, int8_t *pacelog, const char *kind, uint8_t bank, uint16_t address,
                   uint32_t clocks) {
    cpu->master_clock += clocks;
    if (pacelog_enabled(pacelog)) {
        fprintf(stderr, "[pace] f=%d %s b=$%02X a=$%04X sp=%u\n", (int)snes_frame_counter, kind,
                bank, address, clocks);
    }
}

uint32_t byte_speed(uint8_t bank, uint16_t address) {
    return cpu_region_speed((uint32_t)bank << 16 | address);
}

uint32_t word_speed(uint8_t bank, uint16_t address) {
    return byte_speed(bank, address) + byte_speed(bank, (uint16_t)(address + 1));
}

int8_t s_pacelog_r8 = -1, s_pacelog_r16 = -1, s_pacelog_w8 = -1, s_pacelog_w16 = -1;

} // namespace

void cpu_state_init(CpuState *cpu, uint8_t *wram) {
    *cpu = CpuState{};
    cpu->S = 0x01FF;
    cpu->P = 0x34;
    cpu->m = cpu->x = cpu->e = 1;
    cpu->I = 1;
    cpu->wram = wram;
}

uint8_t cpu_read8(CpuState *cpu, uint8_t bank, uint16_t address) {
    Cart *cart = bus_cart();
    note_bus_address(cart, bank, address);
    uint8_t value;
    if (is_wram_bank(bank)) {
        value = cpu->wram[wram_bank_offset(bank, address)];
    } else if (is_low_wram(bank, address)) {
        value = cpu->wram[address];
    } else if (is_io(bank, address)) {
        count_io_access(address);
        value = ReadRegOpenBus(address, cpu->open_bus);
    } else {
        value = read_cart_region8(cpu, cart, bank, address);
    }
    cpu->open_bus = value;
    return value;
}

uint16_t cpu_read16(CpuState *cpu, uint8_t bank, uint16_t address) {
    Cart *cart = bus_cart();
    note_bus_address(cart, bank, address);
    uint16_t next = (uint16_t)(address + 1);
    uint16_t value;
    if (is_wram_bank(bank)) {
        value = (uint16_t)(cpu->wram[wram_bank_offset(bank, address)] |
                           cpu->wram[wram_bank_offset(bank, next)] << 8);
    } else if (is_low_wram(bank, address)) {
        uint8_t low = cpu->wram[address];
        uint8_t high =
            address == 0x1FFF ? read_high_through_bus(cpu, bank, next, low) : cpu->wram[next];
        value = (uint16_t)(high << 8 | low);
    } else if (is_io(bank, address)) {
        count_io_access(address);
        if (address >= 0x2140 && address <= 0x217F) {
            value = ReadRegWord(address);
        } else {
            uint8_t low = ReadRegOpenBus(address, cpu->open_bus);
            value = (uint16_t)(ReadRegOpenBus(next, low) << 8 | low);
        }
    } else {
        value = read_cart_region16(cpu, cart, bank, address);
    }
    cpu->open_bus = (uint8_t)(value >> 8);
    return value;
}

void cpu_write8(CpuState *cpu, uint8_t bank, uint16_t address, uint8_t value) {
    Cart *cart = bus_cart();
    note_bus_address(cart, bank, address);
    cpu->open_bus = value;
    note_write_logs(bank, address, value, 1);
    if (bank == 0x7F) {
        uint32_t offset = 0x10000u | address;
        uint8_t old = cpu->wram[offset];
        cpu->wram[offset] = value;
        debug_on_wram_write_byte(offset, old, value);
    } else if (bank == 0x7E || is_low_wram(bank, address)) {
        uint8_t old = cpu->wram[address];
        cpu->wram[address] = value;
        if (stage_window_watched(bank, address, 0x1E72)) {
            g_stage_window_store_hook(address, g_interp816_cur_pc);
        }
        debug_on_wram_write_byte(address, old, value);
    } else if (is_io(bank, address)) {
        count_io_access(address);
        WriteReg(address, value);
    } else {
        write_cart_region8(cart, bank, address, value);
    }
}

void cpu_write16(CpuState *cpu, uint8_t bank, uint16_t address, uint16_t value) {
    Cart *cart = bus_cart();
    note_bus_address(cart, bank, address);
    cpu->open_bus = (uint8_t)value;
    note_write_logs(bank, address, value, 2);
    bool wram_bank = is_wram_bank(bank);
    if (wram_bank || is_low_wram(bank, address)) {
        // A word that straddles the end of its work-RAM window is two bytes:
        // $7E/$7F:FFFF wraps to $0000 of the bank, $1FFF reaches $2000.
        if (address == (wram_bank ? 0xFFFF : 0x1FFF)) {
            cpu_write8(cpu, bank, address, (uint8_t)value);
            cpu_write8(cpu, bank, (uint16_t)(address + 1), (uint8_t)(value >> 8));
        } else {
            store_wram_word(cpu, bank, address, value);
        }
    } else if (is_io(bank, address)) {
        count_io_access(address);
        WriteRegWord(address, value);
    } else {
        write_cart_region16(cpu, cart, bank, address, value);
    }
    cpu->open_bus = (uint8_t)(value >> 8);
}

uint8_t cpu_read8_paced(CpuState *cpu, uint8_t bank, uint16_t address) {
    charge_access(cpu, &s_pacelog_r8, "r8", bank, address, byte_speed(bank, address));
    return cpu_read8(cpu, bank, address);
}

uint16_t cpu_read16_paced(CpuState *cpu, uint8_t bank, uint16_t address) {
    charge_access(cpu, &s_pacelog_r16, "r16", bank, address, word_speed(bank, address));
    return cpu_read16(cpu, bank, address);
}

void cpu_write8_paced(CpuState *cpu, uint8_t bank, uint16_t address, uint8_t value) {
    charge_access(cpu, &s_pacelog_w8, "w8", bank, address, byte_speed(bank, address));
    cpu_write8(cpu, bank, address, value);
}

void cpu_write16_paced(CpuState *cpu, uint8_t bank, uint16_t address, uint16_t value) {
    charge_access(cpu, &s_pacelog_w16, "w16", bank, address, word_speed(bank, address));
    cpu_write16(cpu, bank, address, value);
}

// The cartridge's own battery RAM map, so that these accessors and the
// console's bus (DMA) see one memory; g_sram is the cartridge's battery RAM.
uint32_t cpu_sram_offset(uint8_t bank, uint16_t address) {
    const Cart *cart = bus_cart();
    if (g_sram_size == 0 || !g_sram || !cart) return kCpuSramUnmapped;
    uint32_t offset = cart_battery_offset(cart, bank, address);
    return offset < g_sram_size ? offset : kCpuSramUnmapped;
}

void cpu_set_stage_window_store_hook(CpuStageWindowStoreHook hook) {
    g_stage_window_store_hook = hook;
}

void cpu_dbg_funcname(const char *name) {
    (void)name;
}

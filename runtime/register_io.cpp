// Register I/O and ROM addressing for guest code: see register_io.h.
//
// The routing tables are written as chains of address tests in table order:
// the first range that matches (and whose cartridge condition holds) owns
// the access.
#include "runtime/register_io.h"

#include "console/cart.h"
#include "console/dma.h"
#include "console/msu1.h"
#include "console/ppu.h"
#include "console/snes.h"
#include "console/snes_bus.h"
#include "coprocessors/cx4.h"
#include "coprocessors/sa1.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_state.h"
#include "runtime/dram_refresh.h"
#include "runtime/interp816.h"
#include "runtime/recomp_stack.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

uint8_t g_memsel;
uint8_t g_quarnel_last_hdmaen;
bool g_fail;
uint64_t s_refresh_phase;
uint64_t g_refresh_charged_upto;

namespace {

// Stands in for the ROM image when there is none, so that a pointer handed
// to compiled code is never null.
uint8_t s_no_rom_block[0x10000];

inline bool in_range(uint16_t address, uint16_t first, uint16_t last) {
    return address >= first && address <= last;
}

inline Cart *console_cart(void) {
    return g_snes ? g_snes->cart : nullptr;
}

inline bool cart_is(const Cart *cart, CartType type) {
    return cart && cart->type == type;
}

inline bool sa1_window(const Cart *cart, uint16_t address) {
    return cart_is(cart, kCartSa1) && cart->sa1 &&
           (in_range(address, 0x2200, 0x23FF) || in_range(address, 0x3000, 0x37FF));
}

inline void sync_coprocessors(Cart *cart) {
    cart_sync_coprocessors(cart, g_cpu.master_clock);
}

inline void sync_console(void) {
    snes_sync_master_clock(g_snes, g_cpu.master_clock);
}

inline bool is_apu_port(uint16_t address) {
    return in_range(address, 0x2140, 0x217F);
}

uint8_t read_routed(Cart *cart, uint16_t address, uint8_t open_bus) {
    if (sa1_window(cart, address)) {
        sync_coprocessors(cart);
        return sa1_cpu_read(cart->sa1, 0, address, open_bus);
    }
    if (in_range(address, 0x2000, 0x2007)) {
        return snes_msu1_answers(address) ? msu1_read(address) : open_bus;
    }
    if (address == 0x2137) {
        sync_console(); // the H/V counter latch needs the beam in step
        return ppu_read(g_ppu, 0x37);
    }
    if (in_range(address, 0x3000, 0x32FF) && !cart_is(cart, kCartSa1)) {
        if (!cart_is(cart, kCartSuperFx)) return open_bus;
        sync_coprocessors(cart);
        return cart_read(cart, 0, address);
    }
    if (in_range(address, 0x2100, 0x213F)) return ppu_read(g_ppu, (uint8_t)address);
    if (is_apu_port(address)) return snes_read_apu_port(g_snes, address);
    if (address == 0x2180) return snes_readBBus(g_snes, 0x80);
    if (in_range(address, 0x4016, 0x4017)) return redava_read_internal_reg(address, open_bus);
    if (in_range(address, 0x4200, 0x421F)) return redava_read_internal_reg(address, open_bus);
    if (in_range(address, 0x4300, 0x437F)) return dma_read(g_dma, address);
    if (in_range(address, 0x4800, 0x4807)) {
        if (!cart_is(cart, kCartSdd1)) return open_bus;
        sync_coprocessors(cart);
        return cart_read(cart, 0, address);
    }
    return open_bus;
}

void write_routed(Cart *cart, uint16_t address, uint8_t value) {
    if (sa1_window(cart, address)) {
        sync_coprocessors(cart);
        cart_write(cart, 0, address, value);
    } else if (in_range(address, 0x2000, 0x2007)) {
        if (snes_msu1_answers(address)) msu1_write(address, value);
    } else if (in_range(address, 0x3000, 0x32FF)) {
        if (!cart_is(cart, kCartSuperFx)) return;
        sync_coprocessors(cart);
        cart_write(cart, 0, address, value);
    } else if (in_range(address, 0x2100, 0x213F)) {
        ppu_write(g_ppu, (uint8_t)address, value);
    } else if (is_apu_port(address)) {
        snes_write_apu_port(address, value);
    } else if (in_range(address, 0x2180, 0x2183)) {
        snes_writeBBus(g_snes, (uint8_t)address, value);
    } else if (address == 0x4016 || in_range(address, 0x4200, 0x421F)) {
        redava_write_internal_reg(address, value);
    } else if (in_range(address, 0x4300, 0x437F)) {
        snes_write_dma_register(g_snes, address, value);
    } else if (in_range(address, 0x4800, 0x4807)) {
        if (!cart_is(cart, kCartSdd1)) return;
        sync_coprocessors(cart);
        cart_write(cart, 0, address, value);
    }
}

bool offrails_report_enabled(void) {
    const char *value = getenv("QUARNEL_OFFRAILS_STDERR");
    return value && value[0] && value[0] != '0';
}

// The first off-rails address of the process is reported (when the switch
// asks for it) and marks g_fail; later ones pass silently.
void note_off_rails(uint32_t address) {
    if (g_fail) return;
    g_fail = true;
    if (!offrails_report_enabled()) return;
    const char *func = g_last_redava_func ? g_last_redava_func : "<none>";
    fprintf(stderr,
            "[off-rails-romptr] addr=$%06X PB=$%02X DB=$%02X S=$%04X func=%s interp=$%06X\n",
            address & 0xFFFFFF, g_cpu.PB, g_cpu.DB, g_cpu.S, func, g_interp816_cur_pc & 0xFFFFFF);
}

uint8_t *rom_image_start(void) {
    return g_rom ? g_rom : s_no_rom_block;
}

// The cartridge's pointer for bank:offset, with the Cx4's data RAM in its
// window; null when the cartridge maps nothing there.
uint8_t *cartridge_pointer(uint8_t bank, uint16_t offset) {
    Cart *cart = console_cart();
    if (!cart) return nullptr;
    if (cart->type == kCartCx4 && in_range(offset, 0x6000, 0x7FFF) && !(bank & 0x40)) {
        uint8_t *ram = cx4_ram_ptr(cart->cx4, offset);
        if (ram) return ram;
    }
    return cart_getRomPtr(cart, bank, offset);
}

inline bool is_wram_bank(uint8_t bank) {
    return (bank & 0xFE) == 0x7E;
}

// Work RAM for banks $7E/$7F and for offsets below $2000 (the low mirror of
// bank $7E, whatever the bank's parity), else the ROM pointer.
uint8_t *resolve_far(uint32_t address) {
    address &= 0xFFFFFF;
    if (is_wram_bank((uint8_t)(address >> 16))) return &g_ram[address & 0x1FFFF];
    if ((address & 0xFFFF) < 0x2000) return &g_ram[address & 0x1FFF];
    return RomPtr(address);
}

} // namespace

uint8_t ReadRegOpenBus(uint16_t address, uint8_t open_bus) {
    if (!g_snes) return open_bus;
    return read_routed(g_snes->cart, address, open_bus);
}

uint8_t ReadReg(uint16_t address) {
    return ReadRegOpenBus(address, g_cpu.open_bus);
}

uint16_t ReadRegWord(uint16_t address) {
    uint16_t value;
    if (g_snes && g_snes->apu && is_apu_port(address)) {
        value = snes_read_apu_port_pair(g_snes, address);
    } else {
        uint8_t low = ReadRegOpenBus(address, g_cpu.open_bus);
        g_cpu.open_bus = low;
        uint8_t high = ReadRegOpenBus((uint16_t)(address + 1), low);
        value = (uint16_t)(high << 8 | low);
    }
    g_cpu.open_bus = (uint8_t)(value >> 8);
    return value;
}

void WriteReg(uint16_t address, uint8_t value) {
    if (address == 0x420C) g_quarnel_last_hdmaen = value;
    if (address == 0x420D) g_memsel = value & 1;
    if (!g_snes) return;
    sync_console();
    write_routed(g_snes->cart, address, value);
}

void WriteRegWord(uint16_t address, uint16_t value) {
    uint8_t low = (uint8_t)value, high = (uint8_t)(value >> 8);
    if (address == 0x2118 && g_snes && g_ppu) {
        sync_console();
        ppu_write_vram_word(g_ppu, value); // the two byte stores, as one call
    } else if (is_apu_port(address)) {
        WriteReg((uint16_t)(address + 1), high);
        WriteReg(address, low);
    } else {
        WriteReg(address, low);
        WriteReg((uint16_t)(address + 1), high);
    }
}

void redava_write_internal_reg(uint16_t address, uint8_t value) {
    snes_writeReg(g_snes, address, value);
}

uint8_t redava_read_internal_reg(uint16_t address, uint8_t open_bus) {
    (void)open_bus; // the console's system registers drive every bit they answer
    return snes_readReg(g_snes, address);
}

uint8_t *RomPtr(uint32_t address) {
    uint8_t bank = (uint8_t)(address >> 16);
    uint8_t *pointer = cartridge_pointer(bank, (uint16_t)address);
    if (is_wram_bank(bank)) {
        note_off_rails(address); // work RAM asked for as ROM
        return pointer ? pointer : rom_image_start();
    }
    if (pointer) return pointer;
    note_off_rails(address);
    return rom_image_start();
}

uint8_t *SnesRomPtr(uint32_t address) {
    return RomPtr(address);
}

uint8_t *IndirPtr_Slow(const uint8_t *far_pointer, uint16_t offset) {
    uint32_t base = (uint32_t)far_pointer[2] << 16 | far_pointer[0] | far_pointer[1] << 8;
    return resolve_far(base + offset);
}

uint8_t *IndirPtrDB(uint16_t dp_offset, uint16_t offset) {
    // The running CPU's data bank: the console's CpuRegs copy is only a
    // save-state record and never follows it.
    uint32_t base =
        (uint32_t)g_cpu.DB << 16 | g_ram[dp_offset] | g_ram[(uint16_t)(dp_offset + 1)] << 8;
    return resolve_far(base + offset);
}

void MemCpy(void *destination, const void *source, uint32_t length) {
    memmove(destination, source, length);
}

int Unreachable(void) {
    printf("Unreachable!\n");
    g_ram[0x1FFFF] = 1;
    return 0;
}

void snes_refresh_charge(void) {
    dram_refresh_charge(&g_cpu);
}

void snes_refresh_exempt(void) {
    g_refresh_charged_upto = g_cpu.master_clock;
}

void snes_refresh_state_get(uint64_t *phase_out, uint64_t *upto_out) {
    if (phase_out) *phase_out = s_refresh_phase;
    if (upto_out) *upto_out = g_refresh_charged_upto;
}

void snes_refresh_state_set(uint64_t phase, uint64_t upto) {
    s_refresh_phase = phase;
    g_refresh_charged_upto = upto;
}

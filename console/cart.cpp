// Cartridge mapping and coprocessor dispatch (see cart.h).
#include "console/cart.h"

#include "console/cart_state.h"
#include "console/snes.h"
#include "console/snes_saveload.h"
#include "coprocessors/cx4.h"
#include "coprocessors/dsp1.h"
#include "coprocessors/sa1.h"
#include "coprocessors/sdd1.h"
#include "coprocessors/superfx.h"
#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

// Incremented on every cart init, load and free, so its value changes whenever the memory map may
// have changed.
uint32_t g_cart_mapping_generation;

// calloc leaves every chip and memory pointer null. The clock source defaults to the console's, or
// null without one. Returns null if allocation fails.
Cart *cart_init(Snes *snes) {
    Cart *cart = (Cart *)calloc(1, sizeof(Cart));
    if (!cart) return nullptr;
    g_cart_mapping_generation++;
    cart->owner = snes;
    cart->type = kCartNone;
    cart->masterClockSource = snes ? &snes->masterClock : nullptr;
    return cart;
}

// Each pointer is reset after destruction, so a later reset, sync or save skips the chip.
static void destroy_chips(Cart *cart) {
    superfx_destroy(cart->superfx);
    cx4_destroy(cart->cx4);
    dsp1_destroy(cart->dsp1);
    sa1_destroy(cart->sa1);
    sdd1_destroy(cart->sdd1);
    cart->superfx = nullptr;
    cart->cx4 = nullptr;
    cart->dsp1 = nullptr;
    cart->sa1 = nullptr;
    cart->sdd1 = nullptr;
}

// Also zeroes the sizes, which cart_getRomPtr and cart_battery_offset test before mapping
// anything.
static void free_memory(Cart *cart) {
    free(cart->rom);
    free(cart->ram);
    cart->rom = nullptr;
    cart->ram = nullptr;
    cart->romSize = 0;
    cart->imageLength = 0;
    cart->ramSize = 0;
}

void cart_free(Cart *cart) {
    if (!cart) return;
    g_cart_mapping_generation++;
    destroy_chips(cart);
    free_memory(cart);
    free(cart);
}

void cart_reset(Cart *cart) {
    if (!cart) return;
    if (cart->superfx) superfx_reset(cart->superfx);
    if (cart->cx4) cx4_reset(cart->cx4);
    if (cart->dsp1) dsp1_reset(cart->dsp1);
    if (cart->sa1) sa1_reset(cart->sa1);
    if (cart->sdd1) sdd1_reset(cart->sdd1);
}

// Chips are given the cart's own buffers, and every path here destroys the chips before those
// buffers are freed. A failed creation leaves the pointer null while cart_load still returns true.
static void create_chip(Cart *cart) {
    uint8_t *rom = cart->rom, *ram = cart->ram;
    uint32_t rom_size = cart->romSize, ram_size = cart->ramSize;
    switch (cart->type) {
    case kCartSuperFx: cart->superfx = superfx_create(rom, rom_size, ram, ram_size); break;
    case kCartCx4:
        cart->cx4 = cx4_create(rom, rom_size, ram, ram_size);
        if (cart->cx4) cx4_load_firmware(cart->cx4, nullptr);
        break;
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
        cart->dsp1 = dsp1_create();
        if (cart->dsp1) dsp1_load_firmware(cart->dsp1, nullptr);
        break;
    case kCartSa1: cart->sa1 = sa1_create(rom, rom_size, ram, ram_size); break;
    case kCartSdd1: cart->sdd1 = sdd1_create(rom, rom_size, ram, ram_size); break;
    default: break;
    }
}

bool cart_load(Cart *cart, CartType type, const uint8_t *image, uint32_t size,
               uint32_t battery_size) {
    if (!cart) return false;
    g_cart_mapping_generation++;
    // The chips are destroyed before the buffers they were created over are freed.
    destroy_chips(cart);
    cart->type = type;
    free_memory(cart);
    // A zero size leaves ROM null, and battery RAM starts zeroed.
    cart->rom = size ? (uint8_t *)malloc(size) : nullptr;
    cart->ram = battery_size ? (uint8_t *)calloc(1, battery_size) : nullptr;
    // If an allocation fails, the cart is left empty as kCartNone with no chip, and false is
    // returned.
    if ((size && !cart->rom) || (battery_size && !cart->ram)) {
        free_memory(cart);
        cart->type = kCartNone;
        return false;
    }
    if (size) memcpy(cart->rom, image, size);
    cart->romSize = size;
    cart->imageLength = size;
    cart->ramSize = battery_size;
    // Chips are created last, once the sizes they receive are set.
    create_chip(cart);
    return true;
}

// Saving and loading share this one path, so the field order must not change. Super FX state is
// streamed only for save versions above 8, and the SA-1's last bus address comes before its state.
void cart_saveload(Cart *cart, RtlStateStream *stream) {
    if (!cart) return;
    if (cart->ram) rtl_stream_bytes(stream, cart->ram, cart->ramSize);
    if (cart->superfx && snes_saveload_get_version() > 8) superfx_saveload(cart->superfx, stream);
    if (cart->cx4) cx4_saveload(cart->cx4, stream);
    if (cart->dsp1) dsp1_saveload(cart->dsp1, stream);
    if (cart->sdd1) sdd1_saveload(cart->sdd1, stream);
    if (cart->sa1) {
        rtl_stream_u32(stream, &cart->lastCpuBusAddress);
        sa1_saveload(cart->sa1, stream);
    }
}

void cart_sync_coprocessors(Cart *cart, uint64_t target) {
    // Runs after every interpreted instruction: a board without a chip
    // answers with one test.
    if (!cart || !cart_has_chip(cart)) return;
    if (cart->superfx) superfx_sync(cart->superfx, target);
    if (cart->cx4) cx4_sync(cart->cx4, target);
    if (cart->dsp1) dsp1_sync(cart->dsp1, target);
    if (cart->sdd1) sdd1_sync(cart->sdd1, target);
    if (cart->sa1) {
        // The SA-1 is given the last CPU bus address before it catches up.
        sa1_set_cpu_bus_address(cart->sa1, cart->lastCpuBusAddress);
        sa1_sync(cart->sa1, target);
    }
}

void cart_set_master_clock_source(Cart *cart, uint64_t *source) {
    if (cart) cart->masterClockSource = source;
}

void cart_note_cpu_bus(Cart *cart, uint8_t bank, uint16_t offset) {
    // Packs bank and offset into 24 bits; for example, bank $80 offset $1234 gives $801234.
    if (cart) cart->lastCpuBusAddress = (uint32_t)bank << 16 | offset;
}

// ---------------------------------------------------------------- mapping rules

static bool in_system_bank(uint8_t bank) {
    // Bit 6 clear covers banks $00-$3F and $80-$BF. The rules below treat addresses under $8000 in
    // these banks as not ROM.
    return (bank & 0x40) == 0;
}

// An offset folded into the ROM image; a mask for the power-of-two sizes the
// loader makes (this runs for every ROM byte the CPU fetches).
static uint32_t rom_wrap(const Cart *cart, uint32_t offset) {
    uint32_t size = cart->romSize;
    // For example, a 1 MiB image with offset $123456 masks to $23456, while a 1.5 MiB image uses
    // the modulo. Callers rule out size 0.
    return (size & (size - 1)) == 0 ? offset & (size - 1) : offset % size;
}

static uint32_t lorom_offset(const Cart *cart, uint8_t bank, uint16_t address) {
    // Each bank provides 32 KiB of ROM. For example, bank $81 address $8123 maps to offset $8123,
    // and bank $00 address $8000 to 0.
    return rom_wrap(cart, (uint32_t)(bank & 0x7F) * 0x8000 + (address & 0x7FFF));
}

static uint32_t hirom_offset(const Cart *cart, uint8_t bank, uint16_t address) {
    // Each bank provides 64 KiB, and bits 6 and 7 are ignored. Bank $C1 address $1234 maps to
    // $11234, as does bank $41.
    return rom_wrap(cart, (uint32_t)(bank & 0x3F) * 0x10000 + address);
}

static uint8_t *lorom_rom_rule(Cart *cart, uint8_t bank, uint16_t address) {
    // Returns null for the system half, and rom_byte turns that into a read of 0.
    if (in_system_bank(bank) && address < 0x8000) return nullptr;
    return &cart->rom[lorom_offset(cart, bank, address)];
}

static uint8_t *hirom_rom_rule(Cart *cart, uint8_t bank, uint16_t address) {
    if (in_system_bank(bank) && address < 0x8000) return nullptr;
    return &cart->rom[hirom_offset(cart, bank, address)];
}

static bool in_lorom_battery_banks(uint8_t bank, uint16_t address) {
    // Covers banks $70-$7D and $F0-$FF below $8000; banks $7E and $7F are excluded.
    return ((bank >= 0x70 && bank <= 0x7D) || bank >= 0xF0) && address < 0x8000;
}

static bool in_chip_window(uint16_t address) {
    return address >= 0x6000 && address <= 0x7FFF;
}

static bool in_sdd1_registers(uint8_t bank, uint16_t address) {
    return address >= 0x4800 && address <= 0x4807 && in_system_bank(bank);
}

static uint32_t lorom_battery_offset(const Cart *cart, uint8_t bank, uint16_t address) {
    if (!in_lorom_battery_banks(bank, address)) return kCartBatteryUnmapped;
    // Each bank contributes 32 KiB before the RAM-size mask. With 8 KiB of RAM, bank $71 address
    // $0010 gives ($8000 + $10) & $1FFF = $10, so every bank mirrors the same RAM.
    return ((uint32_t)(bank & 0x0F) * 0x8000 + address) & (cart->ramSize - 1);
}

static uint32_t hirom_battery_offset(const Cart *cart, uint8_t bank, uint16_t address) {
    if (!in_system_bank(bank) || !in_chip_window(address)) return kCartBatteryUnmapped;
    // Each bank contributes 8 KiB. With 32 KiB of RAM, bank $21 address $6005 gives ($42000 + 5) &
    // $7FFF = $2005.
    return ((uint32_t)(bank & 0x7F) * 0x2000 + (address & 0x1FFF)) & (cart->ramSize - 1);
}

// The DSP-1 boards: the chip in banks $00-$1F/$80-$9F at $6000-$7FFF, 8 KiB
// of battery RAM windows in banks $20-$3F/$A0-$BF there; elsewhere the
// LoROM-map board keeps its battery RAM where LoROM does.
static uint32_t dsp1_battery_offset(const Cart *cart, uint8_t bank, uint16_t address) {
    if (in_chip_window(address)) {
        // Banks with bits 5 and 6 clear hold the chip, never RAM.
        if ((bank & 0x60) == 0) return kCartBatteryUnmapped;
        // Only the first 8 KiB is reachable through this window.
        if ((bank & 0x60) == 0x20) return (address & (cart->ramSize - 1)) & 0x1FFF;
    }
    // Banks with bit 6 set fall through here, and only the LoROM-map board has RAM there.
    if (cart->type != kCartDsp1LoRom) return kCartBatteryUnmapped;
    return lorom_battery_offset(cart, bank, address);
}

uint32_t cart_battery_offset(const Cart *cart, uint8_t bank, uint16_t address) {
    // Every offset returned below is masked by ramSize - 1, so it stays below ramSize.
    if (!cart || !cart->ram || cart->ramSize == 0) return kCartBatteryUnmapped;
    switch (cart->type) {
    case kCartLoRom: return lorom_battery_offset(cart, bank, address);
    case kCartHiRom: return hirom_battery_offset(cart, bank, address);
    case kCartCx4:
        // The Cx4 occupies the chip window in system banks, so no RAM is mapped there.
        if (in_chip_window(address) && in_system_bank(bank)) return kCartBatteryUnmapped;
        return lorom_battery_offset(cart, bank, address);
    case kCartDsp1LoRom:
    case kCartDsp1HiRom: return dsp1_battery_offset(cart, bank, address);
    case kCartSdd1:
        // With the chip, banks $C0-$FF are its ROM window, never battery RAM.
        if (in_sdd1_registers(bank, address) || (bank >= 0xC0 && cart->sdd1)) {
            return kCartBatteryUnmapped;
        }
        return lorom_battery_offset(cart, bank, address);
    default: return kCartBatteryUnmapped;
    }
}

// The battery RAM byte behind an address, or null.
static uint8_t *battery_byte(Cart *cart, uint8_t bank, uint16_t address) {
    uint32_t offset = cart_battery_offset(cart, bank, address);
    return offset == kCartBatteryUnmapped ? nullptr : &cart->ram[offset];
}

static uint8_t *dsp1_rom_ptr(Cart *cart, uint8_t bank, uint16_t address) {
    bool hirom = cart->type == kCartDsp1HiRom;
    if (in_chip_window(address)) {
        if ((bank & 0x60) == 0) return nullptr;
        // Without RAM, the window outside the chip banks follows the normal ROM rules, which still
        // return null for banks $20-$3F and $A0-$BF.
        if (!cart->ram) {
            return hirom ? hirom_rom_rule(cart, bank, address)
                         : lorom_rom_rule(cart, bank, address);
        }
        // With RAM, these banks' windows belong to RAM, and the remaining banks read ROM directly.
        if ((bank & 0x60) == 0x20) return nullptr;
        return &cart->rom[hirom ? hirom_offset(cart, bank, address)
                                : lorom_offset(cart, bank, address)];
    }
    return hirom ? hirom_rom_rule(cart, bank, address) : lorom_rom_rule(cart, bank, address);
}

static uint8_t *sdd1_rom_ptr(Cart *cart, uint8_t bank, uint16_t address) {
    if (in_sdd1_registers(bank, address)) return nullptr;
    if (bank <= 0xBF) {
        // The chip's window translation takes precedence; a negative offset means it does not
        // cover this address.
        int32_t offset = sdd1_lorom_window_offset(cart->sdd1, bank, address);
        if (offset >= 0) return &cart->rom[(uint32_t)offset % cart->romSize];
        return lorom_rom_rule(cart, bank, address);
    }
    int32_t offset = sdd1_mmc_offset(cart->sdd1, (uint32_t)bank << 16 | address);
    // Banks $C0-$FF map only through the chip's memory controller; a negative offset is unmapped.
    return offset >= 0 ? &cart->rom[(uint32_t)offset % cart->romSize] : nullptr;
}

uint8_t *cart_getRomPtr(Cart *cart, uint8_t bank, uint16_t address) {
    if (!cart || !cart->rom || cart->romSize == 0) return nullptr;
    // Banks $7E and $7F are never cartridge space, and types beyond kCartSdd1 have no ROM mapping
    // here.
    if (bank == 0x7E || bank == 0x7F || cart->type > kCartSdd1) return nullptr;
    switch (cart->type) {
    case kCartLoRom:
        if (in_lorom_battery_banks(bank, address)) {
            // When battery RAM exists, these banks are RAM and give no ROM pointer; without it
            // they read ROM.
            return cart->ram ? nullptr : &cart->rom[lorom_offset(cart, bank, address)];
        }
        return lorom_rom_rule(cart, bank, address);
    case kCartHiRom: return hirom_rom_rule(cart, bank, address);
    case kCartCx4: return lorom_rom_rule(cart, bank, address);
    case kCartDsp1LoRom:
    case kCartDsp1HiRom: return dsp1_rom_ptr(cart, bank, address);
    case kCartSa1: return sa1_cpu_memory_ptr(cart->sa1, bank, address);
    case kCartSdd1: return sdd1_rom_ptr(cart, bank, address);
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- reads

static uint8_t rom_byte(Cart *cart, uint8_t bank, uint16_t address) {
    uint8_t *byte = cart_getRomPtr(cart, bank, address);
    return byte ? *byte : 0;
}

static uint8_t battery_else_rom(Cart *cart, uint8_t bank, uint16_t address) {
    // Where both rules match, battery RAM wins over ROM.
    if (uint8_t *byte = battery_byte(cart, bank, address)) return *byte;
    return rom_byte(cart, bank, address);
}

static uint8_t superfx_read(Cart *cart, uint8_t bank, uint16_t address) {
    SuperFx *gsu = cart->superfx;
    if (!in_system_bank(bank)) {
        // Banks $70/$71 and $F0/$F1 select 128 KiB of Super FX RAM by bank bit 0.
        if ((bank & 0x7E) == 0x70) {
            return superfx_cpu_read_ram(gsu, (uint32_t)(bank & 1) * 0x10000 + address, 0);
        }
        // Other banks with bit 6 set read ROM linearly in 64 KiB steps from bank $40; for example,
        // $C2:1234 gives $21234.
        return superfx_cpu_read_rom(gsu, (uint32_t)((bank & 0x7F) - 0x40) * 0x10000 + address, 0);
    }
    if (address >= 0x3000 && address <= 0x32FF) return superfx_cpu_read_io(gsu, address);
    // The window shows the first 8 KiB of Super FX RAM.
    if (in_chip_window(address)) return superfx_cpu_read_ram(gsu, address & 0x1FFF, 0);
    if (address >= 0x8000) {
        return superfx_cpu_read_rom(gsu, (uint32_t)(bank & 0x7F) * 0x8000 + (address & 0x7FFF), 0);
    }
    return 0;
}

static uint8_t cx4_cart_read(Cart *cart, uint8_t bank, uint16_t address) {
    if (in_chip_window(address) && in_system_bank(bank)) return cx4_read(cart->cx4, address);
    // While the Cx4 holds the bus, reads in banks $00 and $80 skip battery RAM, and the chip
    // supplies the vector area from $FFC0.
    if (cx4_owns_bus(cart->cx4) && (bank & 0x7F) == 0) {
        if (address >= 0xFFC0) return cx4_read_vector_override(cart->cx4, address);
        return rom_byte(cart, bank, address);
    }
    return battery_else_rom(cart, bank, address);
}

static uint8_t dsp1_cart_read(Cart *cart, uint8_t bank, uint16_t address) {
    if (in_chip_window(address) && (bank & 0x60) == 0) {
        // Bit 12 picks the chip port: $6000-$6FFF gives 0 and $7000-$7FFF gives 1.
        return dsp1_read(cart->dsp1, (address >> 12) & 1);
    }
    return battery_else_rom(cart, bank, address);
}

static uint8_t sdd1_cart_read(Cart *cart, uint8_t bank, uint16_t address) {
    if (in_sdd1_registers(bank, address)) return sdd1_read(cart->sdd1, address);
    // Banks up to $BF, and every bank when there is no chip, use the plain battery and ROM rules.
    if (bank <= 0xBF || !cart->sdd1) return battery_else_rom(cart, bank, address);
    uint32_t full = (uint32_t)bank << 16 | address;
    uint8_t byte;
    // At $8000 and above the chip may supply the byte itself; otherwise its memory controller
    // provides it.
    if (address >= 0x8000 && sdd1_cpu_read(cart->sdd1, full, &byte)) return byte;
    return sdd1_mmc_read(cart->sdd1, full);
}

static void sync_before_access(Cart *cart) {
    // Only types whose enum values lie between kCartCx4 and kCartSdd1 are caught up to the master
    // clock before each access. Without a clock source the target is 0.
    if (cart->type >= kCartCx4 && cart->type <= kCartSdd1) {
        cart_sync_coprocessors(cart, cart->masterClockSource ? *cart->masterClockSource : 0);
    }
}

uint8_t cart_read(Cart *cart, uint8_t bank, uint16_t address) {
    if (!cart) return 0;
    sync_before_access(cart);
    switch (cart->type) {
    case kCartLoRom:
    case kCartHiRom: return battery_else_rom(cart, bank, address);
    case kCartSuperFx: return superfx_read(cart, bank, address);
    case kCartCx4: return cx4_cart_read(cart, bank, address);
    case kCartDsp1LoRom:
    case kCartDsp1HiRom: return dsp1_cart_read(cart, bank, address);
    case kCartSa1: return sa1_cpu_read(cart->sa1, bank, address, 0xFF);
    case kCartSdd1: return sdd1_cart_read(cart, bank, address);
    default: return 0;
    }
}

// ---------------------------------------------------------------- writes

static void store(uint8_t *byte, uint8_t value) {
    // Writes with no backing byte, such as writes to ROM, are dropped.
    if (byte) *byte = value;
}

static void superfx_write(Cart *cart, uint8_t bank, uint16_t address, uint8_t value) {
    SuperFx *gsu = cart->superfx;
    if (!in_system_bank(bank)) {
        // Outside the system half, only the RAM banks accept writes; ROM writes are ignored.
        if ((bank & 0x7E) == 0x70) {
            superfx_cpu_write_ram(gsu, (uint32_t)(bank & 1) * 0x10000 + address, value);
        }
        return;
    }
    if (address >= 0x3000 && address <= 0x32FF) {
        superfx_cpu_write_io(gsu, address, value);
    } else if (gsu && in_chip_window(address)) {
        superfx_cpu_write_ram(gsu, address & 0x1FFF, value);
    }
}

static void dsp1_cart_write(Cart *cart, uint8_t bank, uint16_t address, uint8_t value) {
    if (in_chip_window(address) && (bank & 0x60) == 0) {
        dsp1_write(cart->dsp1, (address >> 12) & 1, value);
        return;
    }
    store(battery_byte(cart, bank, address), value);
}

void cart_write(Cart *cart, uint8_t bank, uint16_t address, uint8_t value) {
    if (!cart) return;
    sync_before_access(cart);
    switch (cart->type) {
    case kCartLoRom:
    // Plain boards accept writes only into battery RAM.
    case kCartHiRom: store(battery_byte(cart, bank, address), value); break;
    case kCartSuperFx: superfx_write(cart, bank, address, value); break;
    case kCartCx4:
        if (in_chip_window(address) && in_system_bank(bank)) {
            cx4_write(cart->cx4, address, value);
        } else {
            store(battery_byte(cart, bank, address), value);
        }
        break;
    case kCartDsp1LoRom:
    case kCartDsp1HiRom: dsp1_cart_write(cart, bank, address, value); break;
    case kCartSa1: sa1_cpu_write(cart->sa1, bank, address, value); break;
    case kCartSdd1:
        if (in_sdd1_registers(bank, address)) {
            sdd1_write(cart->sdd1, address, value);
        } else {
            store(battery_byte(cart, bank, address), value);
        }
        break;
    default: break;
    }
}

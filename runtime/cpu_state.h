// The main CPU as the runtime sees it, and its view of the bus.
//
// `CpuState` holds the 65816 registers and flags that compiled code and the
// interpreter bridge share, the open-bus byte, the work-RAM pointer and three
// 64-bit clocks; its one instance is `g_cpu`. The accessors below read and
// write a bank and a 16-bit address the way the main CPU would: work RAM and
// battery RAM directly, the I/O space through the register functions, the
// cartridge region through the cartridge or the ROM image. They never
// allocate, never fail and never read outside the ROM image or battery RAM.
//
// Every accessor first tells the cartridge the CPU's bus address (when a
// console with a cartridge exists) and leaves the last byte it moved as the
// open-bus byte. The paced forms also charge the SNES access time of the
// address (`cpu_region_speed`) to the master clock.
#pragma once

#include <stdint.h>

struct CpuState {
    uint16_t A, X, Y, S, D;
    uint8_t DB, PB;
    // Return-address bytes pushed by the call that entered the running
    // routine: 2 (JSR-style dispatch), 3 (JSL-style) or 0 (jump or return).
    uint8_t call_frame;
    // Packed status (bit 7 N ... bit 0 C, bit 5 M, bit 4 X), kept in step with
    // the flag bytes by whoever writes them.
    uint8_t P;
    uint8_t m, x, e;              // 1 = 8-bit accumulator / index, emulation
    uint8_t N, V, Z, C, I, Dflag; // status flags one by one (Dflag: decimal)
    uint8_t open_bus;             // last byte moved on the data bus
    uint8_t *wram;                // 128 KiB: bank $7E at 0, bank $7F at $10000
    uint64_t cycles;              // 65816 cycles executed on the interpreter
    uint64_t master_clock;        // the main CPU's master-clock count
    uint64_t coproc_clock;        // what the cartridge syncs its coprocessors to
};
static_assert(sizeof(CpuState) == 56, "CpuState is a 56-byte record");

extern CpuState g_cpu;
extern uint8_t g_memsel; // $420D bit 0 (runtime/register_io.h)

enum { kCpuSramUnmapped = 0xFFFFFFFFu };

// Called after work-RAM stores to $1E72-$1E79 (bank $7E or the low mirror)
// with the address and the interpreter's 24-bit PC.
typedef void (*CpuStageWindowStoreHook)(uint16_t address, uint32_t interp_pc24);

// Power-on values: S = $01FF, P = $34, m = x = e = 1, I = 1, the rest 0;
// the work RAM is `wram`.
void cpu_state_init(CpuState *cpu, uint8_t *wram);

// The dispatch and coverage mode index: (m << 1) | x.
static inline int cpu_mode_index(const CpuState *cpu) {
    return (cpu->m & 1) << 1 | (cpu->x & 1);
}

uint8_t cpu_read8(CpuState *cpu, uint8_t bank, uint16_t address);
// Low byte at address, high byte at address + 1 of the same bank; ROM words
// take the next byte of the image (the last byte of the image takes its high
// byte through `cpu_read8` of the next address instead).
uint16_t cpu_read16(CpuState *cpu, uint8_t bank, uint16_t address);
void cpu_write8(CpuState *cpu, uint8_t bank, uint16_t address, uint8_t value);
void cpu_write16(CpuState *cpu, uint8_t bank, uint16_t address, uint16_t value);

uint8_t cpu_read8_paced(CpuState *cpu, uint8_t bank, uint16_t address);
uint16_t cpu_read16_paced(CpuState *cpu, uint8_t bank, uint16_t address);
void cpu_write8_paced(CpuState *cpu, uint8_t bank, uint16_t address, uint8_t value);
void cpu_write16_paced(CpuState *cpu, uint8_t bank, uint16_t address, uint16_t value);

// Master clocks of one access at a 24-bit address: 6, 8 or 12. Inline: the
// interpreter bridge charges every guest bus access with it.
static inline uint32_t cpu_region_speed(uint32_t address24) {
    uint8_t bank = (uint8_t)(address24 >> 16);
    uint16_t address = (uint16_t)address24;
    // ROM in the upper half of the map is FastROM when $420D bit 0 is set.
    bool fast_rom = (bank & 0x80) && (g_memsel & 1);
    if ((bank & 0x40) || address >= 0x8000) return fast_rom ? 6 : 8;
    if (address < 0x2000) return 8;
    if (address < 0x4000) return 6;
    if (address < 0x4200) return 12;
    if (address < 0x6000) return 6;
    return 8;
}

// The packed status byte N V M X D I Z C of the record's flag bytes (a
// non-zero flag byte counts as set).
static inline uint8_t cpu_packed_status(const CpuState *cpu) {
    return (uint8_t)((cpu->N != 0) << 7 | (cpu->V != 0) << 6 | (cpu->m != 0) << 5 |
                     (cpu->x != 0) << 4 | (cpu->Dflag != 0) << 3 | (cpu->I != 0) << 2 |
                     (cpu->Z != 0) << 1 | (cpu->C != 0));
}

// Offset into `g_sram` of a battery-RAM address, or kCpuSramUnmapped: the
// cartridge's own map (cart_battery_offset), so the console's bus agrees.
uint32_t cpu_sram_offset(uint8_t bank, uint16_t address);

// Installs the stage-window hook; null removes it.
void cpu_set_stage_window_store_hook(CpuStageWindowStoreHook hook);
// The installed stage-window hook, null for none (the bridge's work-RAM
// stores take their short road only without one).
extern CpuStageWindowStoreHook g_stage_window_store_hook;

// Offered to generated code; does nothing.
void cpu_dbg_funcname(const char *name);

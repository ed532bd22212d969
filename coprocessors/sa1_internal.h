// What the SA-1's own files share and nothing outside them calls: offset
// wrapping, the memory controller, the BW-RAM protection rule, the register
// reads and writes of both sides, the bit reader and the entries into the
// DMA unit, the character conversions and the arithmetic unit.
#pragma once

#include "coprocessors/sa1.h"

#include <stdint.h>

// The offset wrapped into a buffer of `size` bytes (size > 0: callers test
// for a missing buffer first): a mask for powers of two, else modulo.
inline uint32_t sa1_wrap(uint32_t offset, uint32_t size) {
    return (size & (size - 1)) == 0 ? offset & (size - 1) : offset % size;
}

inline bool sa1_has_bwram(const Sa1 *sa1) {
    return sa1->bwram && sa1->bwramSize != 0;
}

inline bool sa1_has_rom(const Sa1 *sa1) {
    return sa1->rom && sa1->romSize != 0;
}

// Banks $00-$3F and $80-$BF.
inline bool sa1_low_bank(uint8_t bank) {
    return (bank & 0x40) == 0;
}

inline bool sa1_in(uint16_t address, uint16_t first, uint16_t last) {
    return address >= first && address <= last;
}

// A ROM address: $8000-$FFFF of a low bank, or any address of $C0-$FF.
inline bool sa1_rom_address(uint32_t address24) {
    uint8_t bank = (uint8_t)(address24 >> 16);
    return bank >= 0xC0 || (sa1_low_bank(bank) && (address24 & 0x8000));
}

// One rule for both processors and for bitmap writes: a BW-RAM byte offset
// (before wrapping) may be written when SBWE or CBWE is set or when it lies
// outside the protected area.
inline bool sa1_bwram_writable(const Sa1 *sa1, uint32_t offset) {
    return sa1->reg.sbwe || sa1->reg.cbwe || (offset & 0x3FFFF) >= (256u << sa1->reg.bwpa);
}

// Memory controller (sa1_bus.cpp). The ROM byte at bank:address for either
// processor, with the SNV / SIV vector bytes while their selects are set;
// open_bus for addresses the controller does not map and without a ROM.
uint8_t sa1_rom_read(const Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t open_bus);
// Rebuilds sa1->readPages from the bank registers.
void sa1_map_read_pages(Sa1 *sa1);
// The BW-RAM byte at an offset (wrapped); `missing` without BW-RAM.
uint8_t sa1_bwram_read(const Sa1 *sa1, uint32_t offset, uint8_t missing);
// Writes the BW-RAM byte at an offset when the protection rule allows it
// and there is BW-RAM.
void sa1_bwram_write(Sa1 *sa1, uint32_t offset, uint8_t value);

// Registers (sa1_registers.cpp).
// SFR at $2300 for the main CPU; false for every other address.
bool sa1_cpu_register_read(const Sa1 *sa1, uint16_t address, uint8_t *value);
void sa1_cpu_register_write(Sa1 *sa1, uint16_t address, uint8_t value);
// The SA-1's reads of $2200-$23FF ($FF where nothing answers).
uint8_t sa1_register_read(Sa1 *sa1, uint16_t address);
void sa1_register_write(Sa1 *sa1, uint16_t address, uint8_t value);
// $2231-$2237, written by either side.
void sa1_shared_register_write(Sa1 *sa1, uint16_t address, uint8_t value);
// Moves the bit reader by n bits (1-16): VDA by the whole bytes of
// bit offset + n, the rest as the new bit offset.
void sa1_bit_reader_advance(Sa1 *sa1, uint8_t n);

// DMA unit and character conversions (sa1_dma.cpp).
// A normal DMA started by a write of DDA ($2236 to I-RAM, $2237 to BW-RAM):
// moves DTC bytes (0: 65,536) at once and adds its cost to the extra
// cycles. Started by the SA-1, that charges the instruction under way;
// started by the main CPU, the next SA-1 step clears the count first.
void sa1_dma_run(Sa1 *sa1);
// The main CPU's read of BW-RAM offset d while a type-1 conversion is
// active: the tile is rebuilt in I-RAM at DDA when d is a tile's first
// byte, and the byte comes from there.
uint8_t sa1_conversion_read(Sa1 *sa1, uint32_t offset, uint8_t open_bus);
// The SA-1's write of $2247 or $224F: one row of a type-2 conversion.
void sa1_conversion_row(Sa1 *sa1);

// The SA-1's write of $2254 (MB high): one arithmetic operation
// (sa1_arithmetic.cpp).
void sa1_arithmetic_start(Sa1 *sa1);

// H/V timer (sa1_timer.cpp): H counts master clocks 0-1,363 in H/V mode
// and 0-2,047 in linear mode.
enum : uint32_t { kSa1TimerHvDots = 1364, kSa1TimerLinearDots = 2048 };

// A span that crosses the end of a line (or
// starts beyond it): the full closed form.
void sa1_timer_advance_across_lines(Sa1 *sa1, uint64_t clocks);

// Ticks the timer `clocks` times (one tick per master clock), marking the
// timer IRQ pending when a tick matches. Inline for the common span within
// one line, where only the H match can fall, on the line V holds.
inline void sa1_timer_advance(Sa1 *sa1, uint64_t clocks) {
    const Sa1Registers &r = sa1->reg;
    uint32_t dots = r.timerLinear ? kSa1TimerLinearDots : kSa1TimerHvDots;
    uint32_t h = sa1->hCounter;
    if (h >= dots || clocks >= dots - h) {
        sa1_timer_advance_across_lines(sa1, clocks);
        return;
    }
    if (r.timerHEnable && !r.timerIrqPending) {
        uint32_t target = (uint32_t)r.hcnt * 4;
        if (target > h && target <= h + clocks && (!r.timerVEnable || sa1->vCounter == r.vcnt)) {
            sa1->reg.timerIrqPending = 1;
        }
    }
    sa1->hCounter = h + (uint32_t)clocks;
}
// Ticks until the next tick that matches (at least 1); UINT64_MAX when no
// tick can match (no match enabled, or a target the counters never reach).
uint64_t sa1_timer_ticks_to_match(const Sa1 *sa1);

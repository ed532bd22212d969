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
// $2231-$2237, written by either side; `by_sa1` tells which.
void sa1_shared_register_write(Sa1 *sa1, uint16_t address, uint8_t value, bool by_sa1);
// Moves the bit reader by n bits (1-16): VDA by the whole bytes of
// bit offset + n, the rest as the new bit offset.
void sa1_bit_reader_advance(Sa1 *sa1, uint8_t n);

// DMA unit, character conversions and arithmetic unit (sa1_units.cpp).
// A normal DMA started by a write of DDA ($2236 to I-RAM, $2237 to BW-RAM).
void sa1_dma_run(Sa1 *sa1, bool by_sa1);
// The main CPU's read of BW-RAM offset d while a type-1 conversion is
// active.
uint8_t sa1_conversion_read(Sa1 *sa1, uint32_t offset, uint8_t open_bus);
// The SA-1's write of $2247 or $224F: one row of a type-2 conversion.
void sa1_conversion_row(Sa1 *sa1);
// The SA-1's write of $2254 (MB high): one arithmetic operation.
void sa1_arithmetic_start(Sa1 *sa1);

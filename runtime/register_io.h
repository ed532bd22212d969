// Register I/O and ROM addressing for guest code: the calls through which
// interpreted and compiled code reach the console's memory-mapped registers
// ($2000-$5FFF of the system banks) and the ROM image, and the state kept
// beside them (FastROM select, the last HDMA enable, the DRAM-refresh
// account).
//
// Guarantees:
// - Register reads and writes are routed by address, first match wins, to the
//   part of the machine that owns the register; reads of nothing give the
//   caller's open-bus byte, writes to nothing are dropped. Accesses whose
//   result depends on time bring the console's beam or the coprocessors up
//   to the CPU's master clock first. Without a console every read answers
//   the open bus and only the FastROM and HDMA-enable bytes are kept.
// - `RomPtr` and the indirect-pointer operations never return null: an
//   address that maps to nothing (or to work RAM asked for as ROM) gives the
//   start of the ROM image after a once-per-process off-rails report (printed
//   only when QUARNEL_OFFRAILS_STDERR is set to a value not starting with
//   '0'); without any ROM image a static zeroed block stands in.
// - DRAM refresh adds 40 master clocks per 1,364 elapsed to the CPU's clock.
//
// Emulation thread only; the APU-port paths take the audio lock.
#pragma once

#include <stdint.h>

extern uint8_t g_memsel;              // $420D bit 0 as last written through WriteReg
extern uint8_t g_quarnel_last_hdmaen; // last value written to $420C
extern bool g_fail;                   // an off-rails address has been reported

// Register reads of the 16-bit offset; neither updates the open-bus byte.
// `ReadReg` uses the CPU record's open-bus byte as the default.
uint8_t ReadRegOpenBus(uint16_t address, uint8_t open_bus);
uint8_t ReadReg(uint16_t address);
// Low byte at address, high byte at address + 1; the open-bus byte ends as
// the high byte. The APU ports are read as one pair after one catch-up.
uint16_t ReadRegWord(uint16_t address);
void WriteReg(uint16_t address, uint8_t value);
// $2118 stores a VRAM word exactly as the two byte writes $2118, $2119
// would; the APU ports take the high byte first; anything else is two byte
// writes, low byte first.
void WriteRegWord(uint16_t address, uint16_t value);

// The console's system registers ($4016/$4017, $4200-$421F) as guest code
// sees them. The console has no open bus of its own, so `open_bus` only
// passes through.
void redava_write_internal_reg(uint16_t address, uint8_t value);
uint8_t redava_read_internal_reg(uint16_t address, uint8_t open_bus);

// Host pointer to the byte at a 24-bit address for compiled code (see the
// guarantees above). `SnesRomPtr` is the same operation.
uint8_t *RomPtr(uint32_t address);
uint8_t *SnesRomPtr(uint32_t address);
// Resolves the 3-byte little-endian pointer at `far_pointer` plus `offset`:
// work RAM for banks $7E/$7F and for offsets below $2000, else `RomPtr`.
uint8_t *IndirPtr_Slow(const uint8_t *far_pointer, uint16_t offset);
// Resolves the 16-bit pointer held in work RAM at `dp_offset` (direct page
// at 0) in the CPU record's data bank (g_cpu.DB) plus `offset`, with the
// rule above.
uint8_t *IndirPtrDB(uint16_t dp_offset, uint16_t offset);
void MemCpy(void *destination, const void *source, uint32_t length);
// Prints "Unreachable!" on standard output, sets work RAM $7F:FFFF to 1 and
// returns 0.
int Unreachable(void);

// Charges the DRAM refresh owed since the last charge to the CPU's master
// clock (40 master clocks per 1,364 elapsed; a gap of more than 5,588,307
// charges nothing and restarts the line phase).
void snes_refresh_charge(void);
// Time passed so far is never charged.
void snes_refresh_exempt(void);
void snes_refresh_state_get(uint64_t *phase_out, uint64_t *upto_out);
void snes_refresh_state_set(uint64_t phase, uint64_t upto);

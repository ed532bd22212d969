// The Cx4: an HG51B processor on the cartridge with 24-bit registers, 16-bit
// instructions run from a two-page program cache filled over the cartridge
// bus, 3 KiB of its own RAM, a 1,024-entry data ROM computed from closed
// forms (optionally checked against a 3,072-byte file), a multiplier, a DMA
// unit and an 8-entry call stack.
//
// The cartridge creates it over its ROM and battery RAM, calls
// cx4_load_firmware right after, and reaches it through the main CPU's
// $6000-$7FFF window (cx4_read/cx4_write), the vector override of banks
// $00/$80 at $FFC0-$FFFF while the chip owns the bus, and the IRQ line.
// cx4_sync runs the chip at 20,000,000 cycles per second against the master
// clock (chip_clock.h); a halted chip with nothing pending drops what it
// owes at once.
//
// Files: cx4.cpp (lifecycle, step loop, instructions), cx4_bus.cpp (the
// cartridge bus as the chip sees it, program cache, DMA, bus transfers),
// cx4_data_rom.cpp (data ROM and its bookkeeping), cx4_io.cpp (register
// file, I/O registers, CPU window, accessors), cx4_state.cpp (the register
// and I/O blocks in their saved layout, save/load).
#pragma once

#include "coprocessors/chip_clock.h"

#include <stdint.h>

struct RtlStateStream;

enum {
    kCx4RamSize = 3072,
    kCx4DataRomEntries = 1024,
    kCx4DataRomFileBytes = 3072,
    kCx4CachePages = 2,
    kCx4PageWords = 256,
    kCx4StackDepth = 8,
    kCx4RunRingSize = 4096,
    kCx4ClockHz = 20000000,
    kCx4RegisterBlockSize = 112,
    kCx4IoBlockSize = 84,
    // Bytes of cx4_saveload's block: program cache (1,024), RAM (3,072),
    // register block (112), I/O block (84), call stack (32), IRQ line (1),
    // owed cycles (8), remainder (4).
    kCx4StateBytes = 4337,
};

// The register block; each field notes its offset in the 112-byte layout
// (little-endian; unnamed bytes saved as 0).
struct Cx4Registers {
    uint16_t pb;      // 0   program bank (15 bits)
    uint8_t pc;       // 2   instruction index within the page
    uint8_t n;        // 3   flags
    uint8_t z;        // 4
    uint8_t c;        // 5
    uint8_t v;        // 6
    uint8_t i;        // 7   IRQ raised
    uint32_t a;       // 8   accumulator (24 bits)
    uint16_t p;       // 12  page register (15 bits)
    uint64_t mul;     // 16  multiplier result (48 bits)
    uint32_t mdr;     // 24  bus data register
    uint32_t romData; // 28  last data ROM value read
    uint32_t ramData; // 32  RAM data register
    uint32_t mar;     // 36  bus address register (24 bits)
    uint32_t dpr;     // 40  RAM base register
    uint32_t gpr[16]; // 44  24 bits each
};

// The I/O block; offsets in the 84-byte layout, and the register that sets
// each field.
struct Cx4Io {
    uint8_t locked;             // 0   a ROM-to-ROM or SRAM-to-SRAM DMA was refused
    uint8_t halted;             // 1   1 after reset
    uint8_t irqDisabled;        // 2   $7F51 bit 0
    uint8_t romBit;             // 3   $7F52 bit 0 (stored only)
    uint8_t vectors[32];        // 4   $7F60-$7F7F
    uint8_t romWait;            // 36  0-7
    uint8_t ramWait;            // 37  0-7
    uint8_t suspended;          // 38
    uint8_t suspendDuration;    // 39  0 = until resumed
    uint8_t cacheLoadRequested; // 40
    uint8_t cachePage;          // 41  current page, 0 or 1
    uint8_t pageLocked[2];      // 42  $7F4C bits 0, 1
    uint32_t pageAddress[2];    // 44  24-bit bus address each page holds
    uint32_t cacheBase;         // 52  $7F49-$7F4B
    uint16_t startPb;           // 56  $7F4D-$7F4E
    uint8_t startPc;            // 58  $7F4F
    uint8_t dmaRequested;       // 60
    uint32_t dmaSource;         // 64  $7F40-$7F42
    uint32_t dmaTarget;         // 68  $7F45-$7F47
    uint16_t dmaLength;         // 72  $7F43-$7F44
    uint8_t busActive;          // 76  a bus transfer runs
    uint8_t busReads;           // 77
    uint8_t busWrites;          // 78
    uint8_t busCyclesLeft;      // 79
    uint32_t busAddress;        // 80  24 bits
};

// One start of the program by the main CPU ($7F4F while halted).
struct Cx4RunRecord {
    uint32_t sequence; // starts before this one
    uint16_t startPb;
    uint16_t startPc;
    uint32_t cacheBase;
};

struct Cx4 {
    uint16_t cache[kCx4CachePages][kCx4PageWords];
    uint32_t dataRom[kCx4DataRomEntries]; // 24-bit values
    uint8_t dataRomReady;
    uint8_t ram[kCx4RamSize];
    Cx4Registers reg;
    Cx4Io io;
    uint32_t stack[kCx4StackDepth]; // PB << 8 | PC; entry 0 is the top
    uint8_t irqLine;
    uint8_t *rom;
    uint32_t romSize;
    uint8_t *sram;
    uint32_t sramSize;
    ChipClock clock;
    int64_t spent; // cycles spent by the step under way

    // Diagnostics (not saved, kept by reset).
    uint64_t instructions;
    uint32_t rdromHits;
    uint8_t rdromSeen[kCx4DataRomEntries / 8];
    uint32_t rdromBlockHits[4];
    uint16_t rdromLowest;
    uint16_t rdromHighest;
    uint8_t rdromAny;
    uint8_t rdromWarned;
    Cx4RunRecord runRing[kCx4RunRingSize];
    uint32_t runRingCount;
};

// Lifecycle and the cartridge's operations.
Cx4 *cx4_create(uint8_t *rom, uint32_t rom_size, uint8_t *sram, uint32_t sram_size);
void cx4_destroy(Cx4 *cx4);
void cx4_reset(Cx4 *cx4);
void cx4_sync(Cx4 *cx4, uint64_t target);
void cx4_saveload(Cx4 *cx4, RtlStateStream *stream);
// The last synced master-clock time alone (8 bytes), streamed by the
// runtime with its execution state.
void cx4_saveload_clock(Cx4 *cx4, RtlStateStream *stream);

// Data ROM: synthesis from the closed forms, then the cross-check against
// the first data file found (QUARNEL_CX4_ROM, "cx4.rom", "cx4.data.rom",
// "firmware/cx4.rom", then "cx4.rom" beside `rom_path`); a file that
// differs wins. Returns 1 (0 only for a null instance).
int cx4_load_firmware(Cx4 *cx4, const char *rom_path);
void cx4_synthesize_data_rom(Cx4 *cx4);

// The main CPU's window: $6000-$6BFF and $7000-$7BFF the chip's RAM,
// $6C00-$6FFF and $7C00-$7FFF its I/O registers, the rest 0.
uint8_t cx4_read(Cx4 *cx4, uint16_t address);
void cx4_write(Cx4 *cx4, uint16_t address, uint8_t value);
// Pointer into the chip's RAM for $6000-$6BFF and $7000-$7BFF, else null.
uint8_t *cx4_ram_ptr(Cx4 *cx4, uint16_t address);
// True while a cache load, a DMA or a bus transfer is pending.
bool cx4_owns_bus(Cx4 *cx4);
// What the main CPU reads at $FFC0-$FFFF of banks $00/$80 while the chip
// owns the bus: the vector bytes at $FFE0-$FFFF, the I/O registers
// $7F40-$7F5F at $FFC0-$FFDF.
uint8_t cx4_read_vector_override(Cx4 *cx4, uint16_t address);
uint8_t cx4_irq_pending(Cx4 *cx4);
void cx4_irq_acknowledge(Cx4 *cx4);

// The register file the instructions read and write (r = 7 bits; values
// 24 bits). Reading $2E or $2F starts a bus read, writing them a bus write.
uint32_t cx4_register_read(Cx4 *cx4, uint8_t r);
void cx4_register_write(Cx4 *cx4, uint8_t r, uint32_t value);
// The I/O registers by register number (address & $3FF).
uint8_t cx4_io_read(Cx4 *cx4, uint16_t reg);
void cx4_io_write(Cx4 *cx4, uint16_t reg, uint8_t value);

// Accessors; 0 for a null instance.
int cx4_firmware_loaded(Cx4 *cx4);
int cx4_locked(Cx4 *cx4);
uint64_t cx4_instructions_executed(Cx4 *cx4);
uint32_t cx4_rdrom_hits(Cx4 *cx4);
uint32_t cx4_rdrom_block_hits(Cx4 *cx4, int block);
uint32_t cx4_rdrom_distinct(Cx4 *cx4);
// Lowest and highest data ROM index read (0 and 0 when none); either out
// may be null.
void cx4_rdrom_index_range(Cx4 *cx4, uint32_t *lowest, uint32_t *highest);
uint32_t cx4_run_ring_count(Cx4 *cx4);
// The last min(n, count, 4,096) run records, oldest first; returns their
// number (0 when n is 0 or a pointer is null).
uint32_t cx4_run_ring_copy(Cx4 *cx4, Cx4RunRecord *records, uint32_t n);

// The register and I/O blocks in their saved layouts. Unpacking takes the
// cache page to 0-1, the wait states to 0-7 and the GPRs, A, MAR and DPR to
// 24 bits, so that a foreign block cannot index past the cache.
void cx4_pack_registers(const Cx4 *cx4, uint8_t block[kCx4RegisterBlockSize]);
void cx4_unpack_registers(Cx4 *cx4, const uint8_t block[kCx4RegisterBlockSize]);
void cx4_pack_io(const Cx4 *cx4, uint8_t block[kCx4IoBlockSize]);
void cx4_unpack_io(Cx4 *cx4, const uint8_t block[kCx4IoBlockSize]);

// QUARNEL_CX4_ROM, read once: the data ROM file to try first, or null when
// unset or empty.
const char *cx4_data_rom_path_from_env(void);

// SA-1: a second 65816 on the cartridge with 2 KiB of internal RAM (I-RAM),
// the cartridge's battery RAM as shared BW-RAM, a memory controller that
// maps the ROM in 1 MiB banks, and a block of registers at $2200-$23FF that
// both processors reach.
//
// This header is the chip's record and everything the cartridge, the
// console and the runtime call:
// - the main CPU's view: sa1_cpu_read / sa1_cpu_write for every cartridge
//   access, sa1_cpu_memory_ptr for the fast paths, sa1_cpu_irq_pending as
//   the console's IRQ input;
// - the SA-1's own view: sa1_bus_read / sa1_bus_write, the byte callbacks
//   its 65816 interpreter is created with (tests drive them without a
//   processor);
// - the lifecycle: create, destroy, reset, clock sync and save/load.
//
// Both views keep one data-bus byte (the last byte either side read or
// wrote; $FF after reset) that stands for open bus. Every ROM, BW-RAM and
// bitmap offset wraps into its buffer, and a missing buffer (null or size
// 0; SA-1 boards with 1 KiB of RAM or less have no BW-RAM) is tested before
// any wrap, so no access path indexes a missing buffer. BW-RAM writes follow
// one protection rule for both processors and for bitmap pixels: they land
// when SBWE or CBWE is set, or when (offset & $3FFFF) >= 256 << BWPA; after
// reset BWPA is 15, which protects everything.
//
// The register block is held as named fields (Sa1Registers) and saved and
// loaded as the 128-byte layout written down beside each field, through
// sa1_registers_pack / sa1_registers_unpack; the record is never streamed
// as a C++ struct.
//
// What runs: the SA-1's 65816 on its own interpreter instance, stepped by
// sa1_sync in time with the master clock (sa1_exec.cpp): interrupts in both
// directions, the H/V timer (sa1_timer.cpp), the DMA unit with both kinds of
// character conversion (sa1_dma.cpp), the arithmetic unit
// (sa1_arithmetic.cpp), the bit reader, an observer hook on chosen
// addresses, and coverage capture of the SA-1's instructions as processor 1.
//
// The NMI from the main CPU is taken once per event: the request is raised
// once and then held back (nmiDelivered) until the SA-1 clears the pending
// flag through $220B, the main CPU raises it again through $2200, or the
// main CPU releases the SA-1 from reset (its interpreter starts afresh). The
// pending flag alone stays set until $220B, so raising the request on it
// would re-enter the handler before its first instruction. The IRQ request
// follows its conditions as a level: it is lowered when none holds, so a
// condition cleared while I was set never enters the handler later through
// the ROM's vector.
//
// Clock: the SA-1 keeps its own master-clock position and steps until it
// reaches or passes the target; a target at or behind it runs nothing.
// Create and reset mark the position unknown: the next sync takes its target
// as the position and runs nothing (a machine reset keeps the master clock,
// so a position of 0 would owe everything since power-on). A position more
// than four frames behind the target first moves up to four frames behind
// it, and one more than four frames ahead moves to the target: a state
// loaded from long before (or a damaged one) neither runs nor stalls the
// chip for seconds.
#pragma once

#include <stdint.h>

struct Interp816;
struct RtlStateStream;

enum {
    kSa1IramSize = 2048,
    kSa1RegisterBlockSize = 128,
    // Bytes of sa1_saveload's block: interpreter registers (28), register
    // block (128), I-RAM (2,048), clocks, counters and bus state (34).
    kSa1StateBytes = 2238,
};

// Vector kinds of the SA-1's interrupt entry.
enum { kSa1VectorNone = 0, kSa1VectorNmi = 1, kSa1VectorIrq = 2 };

// The register block. Each field notes its offset in the 128-byte layout
// (multi-byte fields little-endian; the bytes between fields are unused and
// saved as 0) and who writes it.
struct Sa1Registers {
    uint8_t irqToSa1;             // 0   CCNT bit 7 (CPU $2200)
    uint8_t sa1Wait;              // 1   CCNT bit 6
    uint8_t sa1Reset;             // 2   CCNT bit 5; 1 after reset
    uint8_t nmiToSa1;             // 3   CCNT bit 4
    uint8_t messageToSa1;         // 4   CCNT bits 0-3
    uint8_t sa1IrqToCpuEnable;    // 5   SIE bit 7 (CPU $2201)
    uint8_t conversionIrqEnable;  // 6   SIE bit 5
    uint8_t nmiDelivered;         // 7   the NMI request for the pending NMI was raised
    uint16_t crv;                 // 8   SA-1 reset vector (CPU $2203/$2204)
    uint16_t cnv;                 // 10  SA-1 NMI vector (CPU $2205/$2206)
    uint16_t civ;                 // 12  SA-1 IRQ vector (CPU $2207/$2208)
    uint8_t irqToCpu;             // 14  SCNT bit 7 (SA-1 $2209)
    uint8_t sivSelect;            // 15  SCNT bit 6: CPU IRQ vector from SIV
    uint8_t snvSelect;            // 16  SCNT bit 4: CPU NMI vector from SNV
    uint8_t messageToCpu;         // 17  SCNT bits 0-3
    uint8_t irqFromCpuEnable;     // 18  CIE bit 7 (SA-1 $220A)
    uint8_t timerIrqEnable;       // 19  CIE bit 6
    uint8_t dmaIrqEnable;         // 20  CIE bit 5
    uint8_t nmiFromCpuEnable;     // 21  CIE bit 4
    uint16_t snv;                 // 22  CPU NMI vector (SA-1 $220C/$220D)
    uint16_t siv;                 // 24  CPU IRQ vector (SA-1 $220E/$220F)
    uint8_t timerLinear;          // 26  TMC bit 7 (SA-1 $2210)
    uint8_t timerVEnable;         // 27  TMC bit 1
    uint8_t timerHEnable;         // 28  TMC bit 0
    uint16_t hcnt;                // 30  SA-1 $2212/$2213
    uint16_t vcnt;                // 32  SA-1 $2214/$2215
    uint8_t bankFollows[4];       // 34  bit 7 of CXB-FXB (CPU $2220-$2223)
    uint8_t bank[4];              // 38  CXB-FXB bits 0-2; 0, 1, 2, 3 after reset
    uint8_t bmaps;                // 42  CPU BW-RAM block, bits 0-4 (CPU $2224)
    uint8_t bmapBitmap;           // 43  BMAP bit 7: SA-1 window is bitmap (SA-1 $2225)
    uint8_t bmap;                 // 44  BMAP bits 0-6: SA-1 BW-RAM block
    uint8_t sbwe;                 // 45  CPU BW-RAM write enable (CPU $2226)
    uint8_t cbwe;                 // 46  SA-1 BW-RAM write enable (SA-1 $2227)
    uint8_t bwpa;                 // 47  protected area, bits 0-3; 15 after reset (CPU $2228)
    uint8_t siwp;                 // 48  CPU I-RAM write enable per 256-byte page (CPU $2229)
    uint8_t ciwp;                 // 49  SA-1 I-RAM write enable per page (SA-1 $222A)
    uint8_t dmaEnable;            // 50  DCNT bit 7 (SA-1 $2230)
    uint8_t dmaPriority;          // 51  DCNT bit 6 (stored only)
    uint8_t dmaConversion;        // 52  DCNT bit 5: character conversion
    uint8_t dmaType1;             // 53  DCNT bit 4: conversion type 1 (0: type 2)
    uint8_t dmaDestination;       // 54  DCNT bit 2: 0 I-RAM, 1 BW-RAM
    uint8_t dmaSource;            // 55  DCNT bits 0-1: 0 ROM, 1 BW-RAM, 2 I-RAM, 3 none
    uint8_t cdmaEnd;              // 56  CDMA bit 7, stored (both $2231)
    uint8_t cdmaWidth;            // 57  CDMA bits 2-4: virtual VRAM width code, at most 5
    uint8_t cdmaDepth;            // 58  CDMA bits 0-1: 0 8 bpp, 1 4 bpp, 2 2 bpp
    uint32_t sda;                 // 60  DMA source address, 24 bits (both $2232-$2234)
    uint32_t dda;                 // 64  DMA destination address, 24 bits (both $2235-$2237)
    uint16_t dtc;                 // 68  DMA byte count (SA-1 $2238/$2239)
    uint8_t bitmap2bpp;           // 70  BBF bit 7: bitmap is 2 bpp (0: 4 bpp) (SA-1 $223F)
    uint8_t brf[16];              // 71  bitmap register file (SA-1 $2240-$224F)
    uint8_t mathCumulative;       // 87  MCNT bit 1 (SA-1 $2250)
    uint8_t mathDivide;           // 88  MCNT bit 0
    uint16_t ma;                  // 90  SA-1 $2251/$2252
    uint16_t mb;                  // 92  SA-1 $2253/$2254
    uint64_t mr;                  // 96  arithmetic result, 40 bits used
    uint8_t overflow;             // 104 OF: cumulative-sum overflow
    uint8_t vbdAutoIncrement;     // 105 VBD bit 7 (SA-1 $2258)
    uint8_t vbdLength;            // 106 bit length 1-16 (a written 0 means 16); 16 after reset
    uint8_t bitOffset;            // 107 bit reader's bit offset 0-7
    uint32_t vda;                 // 108 bit reader address, 24 bits (SA-1 $2259-$225B)
    uint8_t irqToCpuPending;      // 112 SA-1 IRQ to CPU (SA-1 $2209, CPU $2202)
    uint8_t conversionIrqPending; // 113 character-conversion IRQ to CPU (SFR bit 5)
    uint8_t irqFromCpuPending;    // 114 IRQ from CPU to SA-1 (CPU $2200, SA-1 $220B)
    uint8_t timerIrqPending;      // 115 timer IRQ
    uint8_t dmaIrqPending;        // 116 DMA IRQ
    uint8_t nmiFromCpuPending;    // 117 NMI from CPU to SA-1
    uint16_t hcrLatch;            // 118 H counter / 4, latched by the SA-1's $2302 read
    uint16_t vcrLatch;            // 120 V counter, latched with it
};

// What the observer is handed before a watched instruction runs.
struct Sa1ObserverRecord {
    uint32_t pc;          // 24-bit bank:PC about to execute
    uint64_t masterClock; // the SA-1's master-clock position
    uint8_t *iram;        // I-RAM
    uint8_t *bwram;       // BW-RAM (null without)
    uint64_t iramSize;    // 2,048
    uint64_t bwramSize;   // 0 without BW-RAM
    uint16_t x;           // the SA-1's X register
};

typedef void (*Sa1ObserverFn)(void *user, const Sa1ObserverRecord *record);

enum {
    kSa1ObserverMaxAddresses = 4,
    // The SA-1's view in 2 KiB pages, for its direct reads.
    kSa1ReadPageShift = 11,
    kSa1ReadPages = 1 << (24 - kSa1ReadPageShift),
};

struct Sa1 {
    uint8_t *rom; // the cartridge's ROM image; null or size 0: none
    uint32_t romSize;
    uint8_t *bwram; // the cartridge's battery RAM; null or size 0: none
    uint32_t bwramSize;
    uint8_t iram[kSa1IramSize];
    Interp816 *cpu; // the SA-1's processor, created over sa1_bus_read/write
    Sa1Registers reg;
    uint64_t position;     // master-clock time the SA-1 has run up to
    uint8_t positionKnown; // 0 after create and reset
    uint64_t instructions; // instructions the SA-1 executed
    uint32_t hCounter;     // H/V timer, in master clocks
    uint16_t vCounter;
    uint8_t type2Row;       // type-2 conversion row counter 0-15
    uint8_t type1Active;    // a type-1 conversion is under way
    uint8_t dataBus;        // last byte on the bus; $FF after reset
    uint8_t vectorKind;     // kSa1Vector* being fetched
    uint32_t extraCycles;   // bus cycles added to the instruction under way
    uint32_t cpuBusAddress; // main CPU's last 24-bit bus address
    uint64_t steps;         // steps its sync loop ran (diagnostic; not saved)
    // The observer (kept by reset, never saved).
    Sa1ObserverFn observer;
    void *observerUser;
    uint32_t observerAddresses[kSa1ObserverMaxAddresses];
    uint8_t observerCount;
    // Pages of the SA-1's view whose reads are plain bytes (ROM through the
    // bank registers, I-RAM), by address >> 11; null where a read takes the
    // full path. Rebuilt when the bank registers change, at reset and after
    // a load; never saved.
    const uint8_t *readPages[kSa1ReadPages];
};

// Creates the chip over the cartridge's ROM and battery RAM (kept, never
// freed here), with its interpreter; held in reset. Null when memory runs
// out or the interpreter cannot be made.
Sa1 *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void sa1_destroy(Sa1 *sa1);
// Clears the register block and I-RAM, resets the interpreter and sets the
// reset state: held in reset, banks 0-3, BWPA 15, bit length 16, data-bus
// byte $FF, counters 0, position unknown. Keeps the ROM, the BW-RAM, the
// interpreter instance and the observer.
void sa1_reset(Sa1 *sa1);
void sa1_set_cpu_bus_address(Sa1 *sa1, uint32_t address);
// Runs the SA-1 until its position reaches or passes the target: one
// interpreter step at a time, (cycles + extra bus cycles) x 2 master clocks
// each, the timer ticking once per master clock; held in reset or waiting
// (CCNT) it idles in 2-clock steps. A target at or behind it runs nothing.
// At most four frames of master clocks are caught up (see Clock above).
// The main CPU's current-opcode address (g_interp816_cur_pc) is left as it
// was.
void sa1_sync(Sa1 *sa1, uint64_t target);
// The chip's kSa1StateBytes block: interpreter registers, register block,
// I-RAM, position, instruction count, H (4) and V (2) counters, row
// counter, type-1 flag, data-bus byte, vector kind, extra cycles and the
// main CPU's bus address, each little-endian as stored.
void sa1_saveload(Sa1 *sa1, RtlStateStream *stream);

// Main CPU view. The cartridge sends every access here (reads with $FF as
// open bus); the runtime's register reads of $2200-$23FF and $3000-$37FF
// come here too. A read sets the data-bus byte to open_bus first and to the
// result last; a write sets it to the value.
uint8_t sa1_cpu_read(Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t open_bus);
void sa1_cpu_write(Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t value);
// A direct pointer for the main CPU's fast paths (I-RAM, BW-RAM windows,
// ROM), ignoring write protection; null where there is none: missing
// buffers, registers, and the vector bytes $FFEA-$FFEB / $FFEE-$FFEF of
// banks $00/$80 while SNV / SIV replace them.
uint8_t *sa1_cpu_memory_ptr(Sa1 *sa1, uint8_t bank, uint16_t address);
// 1 when the SA-1 IRQ to the CPU is enabled and pending; otherwise, with
// the character-conversion IRQ enabled, its pending flag; else 0.
int sa1_cpu_irq_pending(Sa1 *sa1);

// SA-1 view: the byte callbacks of its interpreter (`user` is the Sa1).
// Both set the data-bus byte; BW-RAM, bitmap and (while the main CPU's last
// bus address is a ROM address) ROM accesses add to extraCycles.
uint8_t sa1_bus_read(void *user, uint32_t address);
void sa1_bus_write(void *user, uint32_t address, uint8_t value);

// The register block in its 128-byte layout, and back. Unpack reads only
// the named offsets.
void sa1_registers_pack(const Sa1Registers *reg, uint8_t block[kSa1RegisterBlockSize]);
void sa1_registers_unpack(Sa1Registers *reg, const uint8_t block[kSa1RegisterBlockSize]);

// The SA-1's master-clock position; 0 for null.
uint64_t sa1_master_clock(Sa1 *sa1);
// Steps the SA-1 has run (instructions, interrupt entries and idle steps of
// its interpreter); 0 for null.
uint64_t sa1_instructions_executed(Sa1 *sa1);

// Calls `callback`(user, record) before the SA-1 executes an instruction at
// one of `count` (1-4) watched 24-bit addresses. Returns 0 for a count above
// 4 and, with a callback, for null addresses, a count of 0 or an address
// above $FFFFFF; a null callback removes the observer (returns 1). Reset
// keeps it.
int sa1_set_observer(Sa1 *sa1, const uint32_t *addresses, int count, Sa1ObserverFn callback,
                     void *user);

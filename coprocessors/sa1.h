// SA-1 as the cartridge sees it: creation over the cartridge's ROM and
// battery RAM (the BW-RAM), the main CPU's view of the SA-1 registers, I-RAM,
// BW-RAM and ROM, direct pointers for fast paths, the interrupt line toward
// the main CPU, bus arbitration input, clock syncing and save/load.
//
// This is the chip's least form: the main CPU's memory map is real (I-RAM at
// $3000-$37FF, BW-RAM through BMAPS at $6000-$7FFF and linearly in banks
// $40-$4F, ROM through the four MMC bank registers in banks $00-$3F/$80-$BF
// and $C0-$FF), and register writes are kept, but the SA-1 CPU, its timers,
// DMA and arithmetic do not run yet: the chip stays held in reset, so sync
// idles it through the span in 2-clock steps (counted, without stepping one
// by one) and the chip raises no interrupt.
//
// Clock: the SA-1 keeps its own master-clock position and steps until it
// reaches or passes the target; a target at or behind it runs nothing.
// Create and reset mark the position unknown: the next sync takes its target
// as the position and runs nothing (a machine reset keeps the master clock,
// so a position of 0 would owe everything since power-on).
#pragma once

#include <stdint.h>

struct RtlStateStream;

enum { kSa1IramSize = 2048, kSa1RegisterCount = 0x200 };

struct Sa1 {
    uint8_t *rom;
    uint32_t romSize;
    uint8_t *bwram;
    uint32_t bwramSize;
    uint8_t iram[kSa1IramSize];
    uint8_t registers[kSa1RegisterCount]; // $2200-$23FF as last written
    uint8_t mmcBank[4];                   // CXB, DXB, EXB, FXB ($2220-$2223)
    uint8_t bwramBlock;                   // BMAPS ($2224)
    uint8_t irqToCpu;                     // flags of enabled, raised interrupts
    uint32_t cpuBusAddress;
    uint64_t position;     // master-clock time the SA-1 has run up to
    uint8_t positionKnown; // 0 after create and reset
    uint64_t steps;        // steps its sync loop ran (diagnostic; not saved)
};

Sa1 *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void sa1_destroy(Sa1 *sa1);
void sa1_reset(Sa1 *sa1);
void sa1_set_cpu_bus_address(Sa1 *sa1, uint32_t address);
void sa1_sync(Sa1 *sa1, uint64_t target);
void sa1_saveload(Sa1 *sa1, RtlStateStream *stream);
uint8_t *sa1_cpu_memory_ptr(Sa1 *sa1, uint8_t bank, uint16_t address);
uint8_t sa1_cpu_read(Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t open_bus);
void sa1_cpu_write(Sa1 *sa1, uint8_t bank, uint16_t address, uint8_t value);
uint8_t sa1_cpu_irq_pending(Sa1 *sa1);
// The SA-1's master-clock position; 0 for null.
uint64_t sa1_master_clock(Sa1 *sa1);

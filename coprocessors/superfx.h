// SuperFX (GSU): a 16-register RISC processor on the cartridge that draws
// into its own RAM in SNES tile format. This header is the chip's record and
// the operations the cartridge calls: creation over the cartridge's ROM and
// battery RAM (the GSU RAM), the register window $3000-$32FF, ROM and RAM
// reads with the GSU's bus ownership, clock syncing, save/load and the job
// log.
//
// The GSU itself (superfx_core.cpp, superfx_plot.cpp) runs the documented
// instruction set with its ALT prefixes, the 512-byte instruction cache, the
// ROM and RAM buffers, the two pixel caches behind PLOT and RPIX, and charges
// every step in master clocks: a memory access 5 clocks at CLSR 1 (21 MHz)
// and 6 at CLSR 0, a cache hit 1 or 2. Every charge first advances both
// buffers by the same number of clocks.
//
// Clocking (superfx_sync): the master clocks since the last sync are owed;
// steps run while 6 or more are owed, at most 2,000,000 per call (the rest
// stays owed), each subtracting its cost. A target behind the last one takes
// that target as the time and drops what was owed. Create and reset mark the
// time unknown: the next sync takes its target and runs nothing (a machine
// reset keeps the master clock, so a time of 0 would owe everything since
// power-on).
//
// The register window here is the least the cartridge needs to run GSU
// programs: register reads and writes (R14 starts the ROM buffer, R15's high
// byte starts the GSU), SFR, PBR, CFGR, SCBR, CLSR, SCMR and the cache RAM
// (a write of a line's last byte makes the line valid).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RtlStateStream;

enum {
    kSuperFxBlockBytes = 696,   // the save block
    kSuperFxTraceEntries = 256, // diagnostic ring of executed steps
    kSuperFxStepsPerSync = 2000000,
    kSuperFxNoPc = -1, // no instruction waiting in the pipeline
};

// SFR bits.
enum : uint16_t {
    kSfrZ = 0x0002,
    kSfrCy = 0x0004,
    kSfrS = 0x0008,
    kSfrOv = 0x0010,
    kSfrGo = 0x0020,
    kSfrR = 0x0040, // ROM buffer busy
    kSfrAlt1 = 0x0100,
    kSfrAlt2 = 0x0200,
    kSfrIl = 0x0400,
    kSfrIh = 0x0800,
    kSfrB = 0x1000, // a WITH prefix is in force
    kSfrIrq = 0x8000,
};

// One pixel cache: a tile row of 8 pixels waiting to be written to RAM.
struct SuperFxPixelCache {
    uint16_t key;      // y << 5 | x >> 3; 0xFFFF when empty
    uint8_t mask;      // bit j: colour[j] holds a pixel
    uint8_t colour[8]; // colour[7 - (x & 7)]
};

// One executed step of the diagnostic ring.
struct SuperFxTraceEntry {
    uint64_t count; // steps before it
    uint32_t sfrPc; // SFR << 16 | R15
    uint8_t pbr;
    uint8_t opcode;
};

struct SuperFx {
    uint8_t *rom;
    uint32_t romSize;
    uint32_t romMask; // size - 1
    uint8_t *ram;     // the cartridge's battery RAM
    uint32_t ramSize;
    uint32_t ramMask;

    // The GSU state whose saved form is the 696-byte block
    // (superfx_pack_block lists each field's offset).
    uint16_t r[16];
    uint8_t written[16]; // a register was written (R14: by this step; R15: by this instruction)
    uint16_t sfr;
    uint8_t pbr;   // program bank
    uint8_t rombr; // ROM buffer bank
    uint8_t rambr; // RAM bank (0 or 1)
    uint16_t cbr;  // cache base, a multiple of 16
    uint8_t scbr;  // screen base in units of 1,024 bytes
    uint8_t scmr;  // bits 0-1 colour depth, bits 2 and 5 height, bit 3 RAN, bit 4 RON
    uint8_t colr;  // plot colour
    uint8_t por;   // plot options
    uint8_t bramr;
    uint8_t vcr;             // version: 4
    uint8_t cfgr;            // bit 5 fast multiply, bit 7 IRQ masked
    uint8_t clsr;            // 1: 21 MHz, 0: 10.7 MHz
    uint8_t pipeline;        // the opcode the next step executes
    uint16_t ramAddress;     // address of the last RAM load or store (SBK)
    uint8_t sreg, dreg;      // source and destination register numbers
    int32_t romBufferClocks; // until ROMBR:R14 is read into ROMDR; 0 idle
    uint8_t romdr;
    int32_t ramBufferClocks; // until the pending byte is written; 0 idle
    uint16_t ramBufferAddress;
    uint8_t ramBufferByte;
    uint8_t cache[512];
    uint8_t cacheValid[32]; // one per 16-byte line
    SuperFxPixelCache primary, secondary;
    uint64_t lastSync;  // master-clock target of the last sync
    int64_t owed;       // master clocks owed
    uint8_t irqPending; // the IRQ line to the main CPU: set by STOP, cleared by reading $3031

    // The unnamed bytes of the save block, streamed as they stand (the named
    // bytes of this copy are not used).
    uint8_t blockImage[kSuperFxBlockBytes];

    // Not saved.
    uint64_t steps; // steps run (idle steps included); the ring's count
    SuperFxTraceEntry trace[kSuperFxTraceEntries];
    int32_t pendingPc; // PBR:address of the instruction in the pipeline, or kSuperFxNoPc
    uint8_t timeKnown; // 0 after create and reset
};

// One GSU job: start and stop master clock (stop 0 while running) and the
// bank:PC it started at.
struct SuperFxJob {
    uint64_t startMaster;
    uint64_t stopMaster;
    uint32_t startPc;
};

enum { kSuperFxJobRing = 4096 };

SuperFx *superfx_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void superfx_destroy(SuperFx *gsu);
void superfx_reset(SuperFx *gsu);
void superfx_sync(SuperFx *gsu, uint64_t target);
// One transfer of the 696-byte block. A load that changed the block re-arms
// the pending-instruction address from R15 - 1 (while GO is set).
void superfx_saveload(SuperFx *gsu, RtlStateStream *stream);
uint8_t superfx_cpu_read_io(SuperFx *gsu, uint16_t address);
void superfx_cpu_write_io(SuperFx *gsu, uint16_t address, uint8_t value);
uint8_t superfx_cpu_read_rom(SuperFx *gsu, uint32_t address, uint8_t unused);
uint8_t superfx_cpu_read_ram(SuperFx *gsu, uint32_t address, uint8_t value_while_busy);
void superfx_cpu_write_ram(SuperFx *gsu, uint32_t address, uint8_t value);
// Copies the most recent jobs (oldest first) and returns how many.
int superfx_job_log(SuperFxJob *out, int max_count);

// The save block: each field at its offset. Unpacking takes SREG and DREG
// to 0-15 (a foreign block may hold any byte there).
void superfx_pack_block(const SuperFx *gsu, uint8_t block[kSuperFxBlockBytes]);
void superfx_unpack_block(SuperFx *gsu, const uint8_t block[kSuperFxBlockBytes]);

// The GSU core (superfx_core.cpp).
// One step: an idle step of 6 clocks while GO is clear, else one
// instruction. Subtracts its cost from the owed clocks.
void superfx_step(SuperFx *gsu);
// Steps a running GSU while GO is set and 6 or more clocks are owed, at
// most `max_steps` times; returns the steps run.
uint32_t superfx_run(SuperFx *gsu, uint32_t max_steps);
// Charges master clocks: advances both buffers, then subtracts from owed.
void superfx_charge(SuperFx *gsu, int32_t clocks);
// Starts a ROM buffer read of ROMBR:R14 (SFR R set, 5 or 6 clocks).
void superfx_start_rom_buffer(SuperFx *gsu);
// Invalidates all 32 cache lines.
void superfx_invalidate_cache(SuperFx *gsu);
// A byte of the GSU's memory map (bank:address): ROM in banks $00-$5F,
// RAM in $70-$71, 0 elsewhere.
uint8_t superfx_bus_read(const SuperFx *gsu, uint32_t address);
// Writes a byte when the address lies in banks $70-$71 (and RAM exists).
void superfx_bus_write(SuperFx *gsu, uint32_t address, uint8_t value);
// STOP's effect on the job log: closes the running job's record.
void superfx_close_job(SuperFx *gsu);

// Pixels (superfx_plot.cpp).
void superfx_plot(SuperFx *gsu);
// RPIX: flushes both pixel caches and returns the colour of pixel (R1, R2).
uint8_t superfx_rpix(SuperFx *gsu);
// Writes a pixel cache's tile row to RAM and empties it.
void superfx_flush_pixel_cache(SuperFx *gsu, SuperFxPixelCache *cache);
// Bank:address of the first plane byte of the tile row holding pixel x, y.
uint32_t superfx_pixel_address(const SuperFx *gsu, uint32_t x, uint32_t y);

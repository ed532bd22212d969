// SuperFX (GSU) as the cartridge sees it: creation over the cartridge's ROM
// and battery RAM (the GSU RAM), the register window $3000-$32FF, ROM and RAM
// reads with the GSU's bus ownership, clock syncing, save/load and the job
// log.
//
// This is the chip's least form: the register file, the cache RAM, the bus
// ownership rules and the job log are real, but the GSU does not execute
// instructions yet. A write to R15's high byte starts a job (GO set, a job
// record opened) that stays running until the CPU clears GO or the chip is
// reset. Sync follows the GSU's clocking: the master clocks since the last
// sync are owed, and steps run while 6 or more are owed, at most 2,000,000
// per call (the rest stays owed); every step is an idle step of 6 clocks
// yet. A target behind the last one drops what was owed. Create and reset
// mark the time unknown: the next sync takes its target and runs nothing
// (a machine reset keeps the master clock, so a time of 0 would owe
// everything since power-on).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RtlStateStream;

struct SuperFx {
    uint8_t *rom;
    uint32_t romSize;
    uint8_t *ram;
    uint32_t ramSize;
    uint16_t r[16];
    uint16_t sfr;
    uint8_t pbr;
    uint8_t rombr;
    uint8_t rambr;
    uint16_t cbr;
    uint8_t scbr;
    uint8_t scmr;
    uint8_t bramr;
    uint8_t vcr;
    uint8_t cfgr;
    uint8_t clsr;
    uint8_t cache[512];
    uint64_t lastSync; // master-clock target of the last sync
    int64_t owed;      // master clocks owed
    uint8_t timeKnown; // 0 after create and reset
    uint8_t irqPending;
    uint64_t steps; // steps its sync loop ran (diagnostic; not saved)
};

// One GSU job: start and stop master clock (stop 0 while running) and the
// bank:PC it started at.
struct SuperFxJob {
    uint64_t startMaster;
    uint64_t stopMaster;
    uint32_t startPc;
};

enum { kSuperFxJobRing = 4096, kSuperFxStepsPerSync = 2000000 };

SuperFx *superfx_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void superfx_destroy(SuperFx *gsu);
void superfx_reset(SuperFx *gsu);
void superfx_sync(SuperFx *gsu, uint64_t target);
void superfx_saveload(SuperFx *gsu, RtlStateStream *stream);
uint8_t superfx_cpu_read_io(SuperFx *gsu, uint16_t address);
void superfx_cpu_write_io(SuperFx *gsu, uint16_t address, uint8_t value);
uint8_t superfx_cpu_read_rom(SuperFx *gsu, uint32_t address, uint8_t unused);
uint8_t superfx_cpu_read_ram(SuperFx *gsu, uint32_t address, uint8_t value_while_busy);
void superfx_cpu_write_ram(SuperFx *gsu, uint32_t address, uint8_t value);
// Copies the most recent jobs (oldest first) and returns how many.
int superfx_job_log(SuperFxJob *out, int max_count);

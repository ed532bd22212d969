// SuperFX least form: register window, cache RAM, bus ownership and job log
// over the cartridge's ROM and GSU RAM. No instruction execution yet.
#include "coprocessors/superfx.h"

#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

enum {
    kSfrGo = 0x0020,
    kSfrIrq = 0x8000,
    kScmrRan = 0x08,
    kScmrRon = 0x10,
    kSuperFxIdleStepClocks = 6, // a step with GO clear; also the least owed to step
};

// The job ring lives for the whole process, across cartridge loads.
static SuperFxJob s_jobs[kSuperFxJobRing];
static uint64_t s_jobs_started;

SuperFx *superfx_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size) {
    SuperFx *gsu = (SuperFx *)calloc(1, sizeof(SuperFx));
    if (!gsu) return nullptr;
    gsu->rom = rom;
    gsu->romSize = rom_size;
    gsu->ram = ram;
    gsu->ramSize = ram_size;
    superfx_reset(gsu);
    return gsu;
}

void superfx_destroy(SuperFx *gsu) {
    free(gsu);
}

void superfx_reset(SuperFx *gsu) {
    if (!gsu) return;
    memset(gsu->r, 0, sizeof(gsu->r));
    gsu->sfr = 0;
    gsu->pbr = gsu->rombr = gsu->rambr = 0;
    gsu->cbr = 0;
    gsu->scbr = gsu->scmr = gsu->bramr = gsu->cfgr = gsu->clsr = 0;
    gsu->vcr = 4;
    memset(gsu->cache, 0, sizeof(gsu->cache));
    gsu->irqPending = 0;
    gsu->lastSync = 0;
    gsu->owed = 0;
    gsu->timeKnown = 0;
}

// One step: the GSU does not execute yet, so every step is the idle step,
// which costs what a step with GO clear costs.
static void superfx_step(SuperFx *gsu) {
    gsu->owed -= kSuperFxIdleStepClocks;
    gsu->steps++;
}

void superfx_sync(SuperFx *gsu, uint64_t target) {
    if (!gsu) return;
    uint64_t previous = gsu->lastSync;
    bool known = gsu->timeKnown;
    gsu->lastSync = target;
    gsu->timeKnown = 1;
    if (!known || target < previous) {
        gsu->owed = 0;
        return;
    }
    uint64_t elapsed = target - previous;
    gsu->owed =
        elapsed > (uint64_t)(INT64_MAX - gsu->owed) ? INT64_MAX : gsu->owed + (int64_t)elapsed;
    for (int i = 0; i < kSuperFxStepsPerSync && gsu->owed >= kSuperFxIdleStepClocks; i++) {
        superfx_step(gsu);
    }
}

void superfx_saveload(SuperFx *gsu, RtlStateStream *stream) {
    if (!gsu || !stream) return;
    for (uint16_t &reg : gsu->r) rtl_stream_u16(stream, &reg);
    rtl_stream_u16(stream, &gsu->sfr);
    rtl_stream_u8(stream, &gsu->pbr);
    rtl_stream_u8(stream, &gsu->rombr);
    rtl_stream_u8(stream, &gsu->rambr);
    rtl_stream_u16(stream, &gsu->cbr);
    rtl_stream_u8(stream, &gsu->scbr);
    rtl_stream_u8(stream, &gsu->scmr);
    rtl_stream_u8(stream, &gsu->bramr);
    rtl_stream_u8(stream, &gsu->vcr);
    rtl_stream_u8(stream, &gsu->cfgr);
    rtl_stream_u8(stream, &gsu->clsr);
    rtl_stream_bytes(stream, gsu->cache, sizeof(gsu->cache));
    rtl_stream_u64(stream, &gsu->lastSync);
    if (!RtlStateStreamSaving(stream)) gsu->timeKnown = 1;
    rtl_stream_u8(stream, &gsu->irqPending);
}

static bool gsu_running(const SuperFx *gsu) {
    return (gsu->sfr & kSfrGo) != 0;
}

static void start_job(SuperFx *gsu) {
    gsu->sfr |= kSfrGo;
    SuperFxJob *job = &s_jobs[s_jobs_started % kSuperFxJobRing];
    job->startMaster = gsu->lastSync;
    job->stopMaster = 0;
    job->startPc = (uint32_t)gsu->pbr << 16 | gsu->r[15];
    s_jobs_started++;
}

// Closes the record of the job that is still running.
static void close_job(SuperFx *gsu) {
    if (s_jobs_started) {
        SuperFxJob *job = &s_jobs[(s_jobs_started - 1) % kSuperFxJobRing];
        if (job->stopMaster == 0) job->stopMaster = gsu->lastSync;
    }
}

uint8_t superfx_cpu_read_io(SuperFx *gsu, uint16_t address) {
    if (!gsu) return 0;
    if (address >= 0x3100 && address <= 0x32FF) return gsu->cache[(address - 0x3100) & 0x1FF];
    if (address >= 0x3000 && address <= 0x301F) {
        uint16_t reg = gsu->r[(address >> 1) & 15];
        return (address & 1) ? reg >> 8 : reg & 0xFF;
    }
    switch (address) {
    case 0x3030: return gsu->sfr & 0xFF;
    case 0x3031: {
        uint8_t high = gsu->sfr >> 8;
        gsu->sfr &= ~kSfrIrq;
        gsu->irqPending = 0;
        return high;
    }
    case 0x3034: return gsu->pbr;
    case 0x3036: return gsu->rombr;
    case 0x303B: return gsu->vcr;
    case 0x303C: return gsu->rambr;
    case 0x303E: return gsu->cbr & 0xFF;
    case 0x303F: return gsu->cbr >> 8;
    default: return 0;
    }
}

void superfx_cpu_write_io(SuperFx *gsu, uint16_t address, uint8_t value) {
    if (!gsu) return;
    if (address >= 0x3100 && address <= 0x32FF) {
        gsu->cache[(address - 0x3100) & 0x1FF] = value;
        return;
    }
    if (address >= 0x3000 && address <= 0x301F) {
        uint16_t *reg = &gsu->r[(address >> 1) & 15];
        *reg = (address & 1) ? (uint16_t)((*reg & 0x00FF) | value << 8)
                             : (uint16_t)((*reg & 0xFF00) | value);
        if (address == 0x301F) start_job(gsu);
        return;
    }
    switch (address) {
    case 0x3030: {
        bool was_running = gsu_running(gsu);
        gsu->sfr = (uint16_t)((gsu->sfr & 0xFF00) | value);
        if (was_running && !gsu_running(gsu)) close_job(gsu);
        break;
    }
    case 0x3031: gsu->sfr = (uint16_t)((gsu->sfr & 0x00FF) | value << 8); break;
    case 0x3033: gsu->bramr = value & 1; break;
    case 0x3034: gsu->pbr = value & 0x7F; break;
    case 0x3037: gsu->cfgr = value; break;
    case 0x3038: gsu->scbr = value; break;
    case 0x3039: gsu->clsr = value & 1; break;
    case 0x303A: gsu->scmr = value; break;
    case 0x303C: gsu->rambr = value & 1; break;
    default: break;
    }
}

uint8_t superfx_cpu_read_rom(SuperFx *gsu, uint32_t address, uint8_t unused) {
    (void)unused;
    if (!gsu || !gsu->rom || gsu->romSize == 0) return 0;
    if (gsu_running(gsu) && (gsu->scmr & kScmrRon)) {
        // While the GSU owns the ROM the CPU reads a fixed pattern that
        // points every interrupt vector at $0100-$010C in work RAM.
        static const uint8_t kVectorPattern[16] = {0x00, 0x01, 0x00, 0x01, 0x04, 0x01, 0x00, 0x01,
                                                   0x00, 0x01, 0x08, 0x01, 0x00, 0x01, 0x0C, 0x01};
        return kVectorPattern[address & 15];
    }
    return gsu->rom[address & (gsu->romSize - 1)];
}

uint8_t superfx_cpu_read_ram(SuperFx *gsu, uint32_t address, uint8_t value_while_busy) {
    if (!gsu || !gsu->ram || gsu->ramSize == 0) return 0;
    if (gsu_running(gsu) && (gsu->scmr & kScmrRan)) return value_while_busy;
    return gsu->ram[address & (gsu->ramSize - 1)];
}

void superfx_cpu_write_ram(SuperFx *gsu, uint32_t address, uint8_t value) {
    if (!gsu || !gsu->ram || gsu->ramSize == 0) return;
    gsu->ram[address & (gsu->ramSize - 1)] = value;
}

int superfx_job_log(SuperFxJob *out, int max_count) {
    if (!out || max_count <= 0) return 0;
    uint64_t count =
        s_jobs_started < (uint64_t)kSuperFxJobRing ? s_jobs_started : (uint64_t)kSuperFxJobRing;
    if (count > (uint64_t)max_count) count = (uint64_t)max_count;
    uint64_t first = s_jobs_started - count;
    for (uint64_t i = 0; i < count; i++) out[i] = s_jobs[(first + i) % kSuperFxJobRing];
    return (int)count;
}

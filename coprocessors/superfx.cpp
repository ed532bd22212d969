// SuperFX as the cartridge sees it: creation and reset, the clocked run loop
// (with the replay and widescreen work a job's STOP requests), the 696-byte
// save block, the register window, the CPU's ROM and RAM accesses with the
// GSU's bus ownership, starting and stopping jobs, and the register and RAM
// accessors of the enhancement interface.
#include "coprocessors/superfx.h"

#include "coprocessors/chip_clock.h"

#include "runtime/le_bytes.h"
#include "runtime/state_stream.h"

#include <stdlib.h>
#include <string.h>

enum {
    kScmrRan = 0x08,
    kScmrRon = 0x10,
    kCfgrIrqMasked = 0x80,
    kIdleStepClocks = 6, // a step with GO clear; also the least owed to step
};

static uint32_t mask_of(uint32_t size) {
    return size ? size - 1 : 0;
}

SuperFx *superfx_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size) {
    SuperFx *gsu = (SuperFx *)calloc(1, sizeof(SuperFx));
    if (!gsu) return nullptr;
    gsu->rom = rom;
    gsu->romSize = rom ? rom_size : 0;
    gsu->romMask = mask_of(gsu->romSize);
    gsu->ram = ram;
    gsu->ramSize = ram ? ram_size : 0;
    gsu->ramMask = mask_of(gsu->ramSize);
    superfx_reset(gsu);
    return gsu;
}

void superfx_destroy(SuperFx *gsu) {
    if (!gsu) return;
    superfx_job_disown(gsu);
    superfx_free_host_fields(gsu);
    free(gsu);
}

// Reset keeps the memories and what the host set up: the enhancement mode,
// the widescreen extra columns, planes, shadow record and RAM copy, the
// replay record (disarmed) and the PC hook table. The widescreen trigger,
// bound addresses, sizes, flags and zero words start over.
void superfx_reset(SuperFx *gsu) {
    if (!gsu) return;
    uint8_t *rom = gsu->rom, *ram = gsu->ram;
    uint32_t rom_size = gsu->romSize, rom_mask = gsu->romMask;
    uint32_t ram_size = gsu->ramSize, ram_mask = gsu->ramMask;
    uint8_t mode = gsu->enhancementMode;
    SuperFxWidescreen ws = gsu->ws;
    SuperFxReplay *replay = gsu->replay;
    SuperFxPcHook *hooks = gsu->hooks;
    uint16_t hook_count = gsu->hookCount;
    uint32_t hook_capacity = gsu->hookCapacity;
    memset(gsu, 0, sizeof(*gsu));
    gsu->enhancementMode = mode;
    gsu->ws.extra = ws.extra;
    memcpy(gsu->ws.planes, ws.planes, sizeof(ws.planes));
    gsu->ws.shadow = ws.shadow;
    gsu->ws.ramCopy = ws.ramCopy;
    gsu->replay = replay;
    if (replay) replay->armed = 0;
    gsu->hooks = hooks;
    gsu->hookCount = hook_count;
    gsu->hookCapacity = hook_capacity;
    gsu->rom = rom;
    gsu->romSize = rom_size;
    gsu->romMask = rom_mask;
    gsu->ram = ram;
    gsu->ramSize = ram_size;
    gsu->ramMask = ram_mask;
    gsu->vcr = 4;
    gsu->pipeline = 0x01; // NOP
    gsu->primary.key = gsu->secondary.key = 0xFFFF;
    gsu->pendingPc = kSuperFxNoPc;
    gsu->timeKnown = 0;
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
    // Owed may be below 0 (a step overshoots); the sum saturates.
    uint64_t elapsed = target - previous;
    int64_t room = INT64_MAX - (gsu->owed > 0 ? gsu->owed : 0);
    gsu->owed = elapsed > (uint64_t)room ? INT64_MAX : gsu->owed + (int64_t)elapsed;
    // A state loaded from long before (the master clock is not in a save
    // state) or a damaged one would owe minutes; no more than two calls'
    // worth of idle steps is caught up.
    if (gsu->owed > kSuperFxMostOwed) gsu->owed = kSuperFxMostOwed;
    uint32_t steps = 0;
    while (steps < (uint32_t)kSuperFxStepsPerSync && gsu->owed >= kIdleStepClocks) {
        if (!(gsu->sfr & kSfrGo)) {
            // Idle: the steps left in this span all cost 6 clocks and change
            // nothing but the buffers and the owed clocks, so they are charged
            // at once (a pending buffer finishes exactly as it would step by
            // step: nothing it reads or writes can change meanwhile).
            uint64_t idle = (uint64_t)(gsu->owed - kIdleStepClocks) / kIdleStepClocks + 1;
            uint64_t room = (uint32_t)kSuperFxStepsPerSync - steps;
            if (idle > room) idle = room;
            int64_t clocks = (int64_t)idle * kIdleStepClocks;
            while (clocks > 0) {
                int32_t part = clocks > INT32_MAX / 2 ? INT32_MAX / 2 : (int32_t)clocks;
                superfx_charge(gsu, part);
                clocks -= part;
            }
            gsu->steps += idle;
            steps += (uint32_t)idle;
            continue;
        }
        steps += superfx_run(gsu, (uint32_t)kSuperFxStepsPerSync - steps);
        // Only STOP raises these, and STOP ends superfx_run.
        if (gsu->replay && gsu->replay->runRequested) superfx_replay_run(gsu);
        if (gsu->ws.renderRequested) {
            gsu->ws.renderRequested = 0;
            if (gsu->ws.planes[kSuperFxBackColour]) {
                memset(gsu->ws.planes[kSuperFxBackColour], 0, kSuperFxPlaneBytes);
                memset(gsu->ws.planes[kSuperFxBackCoverage], 0, kSuperFxPlaneBytes);
            }
            gsu->ws.frameReady = (uint8_t)superfx_widescreen_render(gsu);
        }
    }
}

// ---------------------------------------------------------------- save block

// Offsets of the save block.
enum {
    kOffRegisters = 0, // 4 bytes each: value, written flag, unused
    kOffSfr = 64,
    kOffPbr = 66,
    kOffRombr = 67,
    kOffRambr = 68,
    kOffCbr = 70,
    kOffScbr = 72,
    kOffScmr = 73,
    kOffColr = 74,
    kOffPor = 75,
    kOffBramr = 76,
    kOffVcr = 77,
    kOffCfgr = 78,
    kOffClsr = 79,
    kOffPipeline = 80,
    kOffRamAddress = 82,
    kOffSreg = 84,
    kOffDreg = 85,
    kOffRomBufferClocks = 88,
    kOffRomdr = 92,
    kOffRamBufferClocks = 96,
    kOffRamBufferAddress = 100,
    kOffRamBufferByte = 102,
    kOffCache = 103,
    kOffCacheValid = 615,
    kOffPrimary = 648, // key 2, mask 1, colours 8, unused 1
    kOffSecondary = 660,
    kOffLastSync = 672,
    kOffOwed = 680,
    kOffIrqLine = 688,
};

static void pack_pixel_cache(const SuperFxPixelCache *cache, uint8_t *p) {
    le_put16(p, cache->key);
    p[2] = cache->mask;
    memcpy(p + 3, cache->colour, 8);
}

static void unpack_pixel_cache(SuperFxPixelCache *cache, const uint8_t *p) {
    cache->key = le_get16(p);
    cache->mask = p[2];
    memcpy(cache->colour, p + 3, 8);
}

void superfx_pack_block(const SuperFx *gsu, uint8_t block[kSuperFxBlockBytes]) {
    memcpy(block, gsu->blockImage, kSuperFxBlockBytes);
    for (int n = 0; n < 16; n++) {
        le_put16(block + kOffRegisters + 4 * n, gsu->r[n]);
        block[kOffRegisters + 4 * n + 2] = gsu->written[n];
    }
    le_put16(block + kOffSfr, gsu->sfr);
    block[kOffPbr] = gsu->pbr;
    block[kOffRombr] = gsu->rombr;
    block[kOffRambr] = gsu->rambr;
    le_put16(block + kOffCbr, gsu->cbr);
    block[kOffScbr] = gsu->scbr;
    block[kOffScmr] = gsu->scmr;
    block[kOffColr] = gsu->colr;
    block[kOffPor] = gsu->por;
    block[kOffBramr] = gsu->bramr;
    block[kOffVcr] = gsu->vcr;
    block[kOffCfgr] = gsu->cfgr;
    block[kOffClsr] = gsu->clsr;
    block[kOffPipeline] = gsu->pipeline;
    le_put16(block + kOffRamAddress, gsu->ramAddress);
    block[kOffSreg] = gsu->sreg;
    block[kOffDreg] = gsu->dreg;
    le_put32(block + kOffRomBufferClocks, (uint32_t)gsu->romBufferClocks);
    block[kOffRomdr] = gsu->romdr;
    le_put32(block + kOffRamBufferClocks, (uint32_t)gsu->ramBufferClocks);
    le_put16(block + kOffRamBufferAddress, gsu->ramBufferAddress);
    block[kOffRamBufferByte] = gsu->ramBufferByte;
    memcpy(block + kOffCache, gsu->cache, sizeof(gsu->cache));
    memcpy(block + kOffCacheValid, gsu->cacheValid, sizeof(gsu->cacheValid));
    pack_pixel_cache(&gsu->primary, block + kOffPrimary);
    pack_pixel_cache(&gsu->secondary, block + kOffSecondary);
    le_put64(block + kOffLastSync, gsu->lastSync);
    le_put64(block + kOffOwed, (uint64_t)gsu->owed);
    block[kOffIrqLine] = gsu->irqPending;
}

void superfx_unpack_block(SuperFx *gsu, const uint8_t block[kSuperFxBlockBytes]) {
    memcpy(gsu->blockImage, block, kSuperFxBlockBytes);
    for (int n = 0; n < 16; n++) {
        gsu->r[n] = le_get16(block + kOffRegisters + 4 * n);
        gsu->written[n] = block[kOffRegisters + 4 * n + 2];
    }
    gsu->sfr = le_get16(block + kOffSfr);
    gsu->pbr = block[kOffPbr];
    gsu->rombr = block[kOffRombr];
    gsu->rambr = block[kOffRambr];
    gsu->cbr = le_get16(block + kOffCbr);
    gsu->scbr = block[kOffScbr];
    gsu->scmr = block[kOffScmr];
    gsu->colr = block[kOffColr];
    gsu->por = block[kOffPor];
    gsu->bramr = block[kOffBramr];
    gsu->vcr = block[kOffVcr];
    gsu->cfgr = block[kOffCfgr];
    gsu->clsr = block[kOffClsr];
    gsu->pipeline = block[kOffPipeline];
    gsu->ramAddress = le_get16(block + kOffRamAddress);
    // Register numbers index R0-R15: a foreign block may hold any byte.
    gsu->sreg = block[kOffSreg] & 15;
    gsu->dreg = block[kOffDreg] & 15;
    gsu->romBufferClocks = (int32_t)le_get32(block + kOffRomBufferClocks);
    gsu->romdr = block[kOffRomdr];
    gsu->ramBufferClocks = (int32_t)le_get32(block + kOffRamBufferClocks);
    gsu->ramBufferAddress = le_get16(block + kOffRamBufferAddress);
    gsu->ramBufferByte = block[kOffRamBufferByte];
    memcpy(gsu->cache, block + kOffCache, sizeof(gsu->cache));
    memcpy(gsu->cacheValid, block + kOffCacheValid, sizeof(gsu->cacheValid));
    unpack_pixel_cache(&gsu->primary, block + kOffPrimary);
    unpack_pixel_cache(&gsu->secondary, block + kOffSecondary);
    gsu->lastSync = le_get64(block + kOffLastSync);
    gsu->owed = (int64_t)le_get64(block + kOffOwed);
    gsu->irqPending = block[kOffIrqLine];
}

// Whether a loaded block holds clocks play can leave in it: ROM and RAM
// buffers 0 (idle) up to one memory access, 6 clocks, and owed clocks no
// more than a sync keeps owed and no further below 0 than a frame. A longer
// countdown would hold the buffer (and every GETB or store behind it) for
// minutes; a larger debt would stall the GSU or run it flat out for as long.
static bool clocks_loadable(const uint8_t block[kSuperFxBlockBytes]) {
    const int32_t kLongestBuffer = 6;
    int32_t rom = (int32_t)le_get32(block + kOffRomBufferClocks);
    int32_t ram = (int32_t)le_get32(block + kOffRamBufferClocks);
    int64_t owed = (int64_t)le_get64(block + kOffOwed);
    return rom >= 0 && rom <= kLongestBuffer && ram >= 0 && ram <= kLongestBuffer &&
           owed <= kSuperFxMostOwed && owed >= -(int64_t)kChipClockFrameClocks;
}

void superfx_saveload(SuperFx *gsu, RtlStateStream *stream) {
    if (!gsu || !stream) return;
    uint8_t before[kSuperFxBlockBytes];
    superfx_pack_block(gsu, before);
    if (RtlStateStreamSaving(stream)) {
        rtl_stream_bytes(stream, before, sizeof(before));
        return;
    }
    uint8_t block[kSuperFxBlockBytes];
    memcpy(block, before, sizeof(block));
    rtl_stream_bytes(stream, block, sizeof(block));
    if (!RtlStateStreamFailed(stream) && !clocks_loadable(block)) RtlStateStreamFail(stream);
    if (RtlStateStreamFailed(stream)) return;
    superfx_unpack_block(gsu, block);
    gsu->timeKnown = 1;
    if (memcmp(before, block, sizeof(block)) != 0) {
        gsu->redirect = 0;
        gsu->pendingPc = (gsu->sfr & kSfrGo)
                             ? (int32_t)((uint32_t)gsu->pbr << 16 | (uint16_t)(gsu->r[15] - 1))
                             : kSuperFxNoPc;
    }
}

// ---------------------------------------------------------------- window

static bool gsu_running(const SuperFx *gsu) {
    return (gsu->sfr & kSfrGo) != 0;
}

void superfx_start_job(SuperFx *gsu) {
    gsu->sfr |= kSfrGo;
    superfx_job_append(gsu);
    if (gsu->enhancementMode == kSuperFxEnhanceReplay) superfx_replay_capture(gsu);
    if (gsu->enhancementMode == kSuperFxEnhanceWidescreen) superfx_widescreen_capture(gsu);
}

void superfx_stop_job(SuperFx *gsu) {
    superfx_job_close(gsu);
    if (gsu->replay && gsu->replay->armed) {
        gsu->replay->armed = 0;
        gsu->replay->runRequested = 1;
    }
    if (gsu->ws.captureArmed) {
        gsu->ws.captureArmed = 0;
        if (gsu->enhancementMode == kSuperFxEnhanceWidescreen) gsu->ws.renderRequested = 1;
    }
}

// The cache RAM seen through $3100-$32FF, relative to the cache base.
static uint32_t cache_index(const SuperFx *gsu, uint32_t r) {
    return (r - 0x100 + gsu->cbr) & 0x1FF;
}

uint8_t superfx_cpu_read_io(SuperFx *gsu, uint16_t address) {
    if (!gsu) return 0;
    uint32_t r = address & 0x3FF;
    if (r >= 0x100) return gsu->cache[cache_index(gsu, r)];
    if (r <= 0x1F) {
        uint16_t reg = gsu->r[r >> 1];
        return (r & 1) ? reg >> 8 : reg & 0xFF;
    }
    switch (r | 0x3000) {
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
    uint32_t r = address & 0x3FF;
    if (r >= 0x100) {
        uint32_t index = cache_index(gsu, r);
        gsu->cache[index] = value;
        // The CPU uploads code a line at a time: its last byte makes the
        // line valid.
        if ((index & 15) == 15) gsu->cacheValid[index >> 4] = 1;
        return;
    }
    if (r <= 0x1F) {
        int n = (int)(r >> 1);
        uint16_t *reg = &gsu->r[n];
        *reg = (r & 1) ? (uint16_t)((*reg & 0x00FF) | value << 8)
                       : (uint16_t)((*reg & 0xFF00) | value);
        gsu->written[n] = 1;
        if (n == 14) superfx_start_rom_buffer(gsu);
        if (r == 0x1F) superfx_start_job(gsu);
        return;
    }
    switch (r | 0x3000) {
    case 0x3030: {
        bool was_running = gsu_running(gsu);
        gsu->sfr = (uint16_t)((gsu->sfr & 0xFF00) | value);
        if (was_running && !gsu_running(gsu)) {
            // The CPU stopped the GSU: the cache starts over at 0.
            gsu->cbr = 0;
            superfx_invalidate_cache(gsu);
            superfx_job_close(gsu);
        }
        break;
    }
    case 0x3031: gsu->sfr = (uint16_t)((gsu->sfr & 0x00FF) | value << 8); break;
    case 0x3033: gsu->bramr = value & 1; break;
    case 0x3034:
        gsu->pbr = value & 0x7F;
        superfx_invalidate_cache(gsu);
        break;
    case 0x3037: gsu->cfgr = value & 0xA0; break;
    case 0x3038: gsu->scbr = value; break;
    case 0x3039: gsu->clsr = value & 1; break;
    case 0x303A: gsu->scmr = value & 0x3F; break;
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
    return gsu->rom[address & gsu->romMask];
}

uint8_t superfx_cpu_read_ram(SuperFx *gsu, uint32_t address, uint8_t value_while_busy) {
    if (!gsu || !gsu->ram || gsu->ramSize == 0) return 0;
    if (gsu_running(gsu) && (gsu->scmr & kScmrRan)) return value_while_busy;
    return gsu->ram[address & gsu->ramMask];
}

void superfx_cpu_write_ram(SuperFx *gsu, uint32_t address, uint8_t value) {
    if (!gsu || !gsu->ram || gsu->ramSize == 0) return;
    gsu->ram[address & gsu->ramMask] = value;
}

// ---------------------------------------------------------------- accessors

uint16_t superfx_reg(const SuperFx *gsu, int n) {
    return gsu ? gsu->r[n & 15] : 0;
}

void superfx_set_reg(SuperFx *gsu, int n, uint16_t value) {
    if (!gsu) return;
    gsu->r[n & 15] = value;
    if ((n & 15) == 14) superfx_start_rom_buffer(gsu);
}

uint8_t superfx_ram_peek(const SuperFx *gsu, uint16_t address) {
    if (!gsu || !gsu->ram || gsu->ramSize == 0) return 0;
    if (gsu->ramBufferClocks > 0 && gsu->ramBufferAddress == address) return gsu->ramBufferByte;
    return gsu->ram[((uint32_t)(gsu->rambr & 1) << 16 | address) & gsu->ramMask];
}

int superfx_is_running(const SuperFx *gsu) {
    return gsu && gsu_running(gsu) ? 1 : 0;
}

// A change of mode disarms the replay and starts the widescreen frames over.
void superfx_set_enhancement_mode(SuperFx *gsu, int mode) {
    if (!gsu) return;
    if (mode < 0 || mode > kSuperFxEnhanceReplay) mode = kSuperFxEnhanceOff;
    if (mode == gsu->enhancementMode) return;
    gsu->enhancementMode = (uint8_t)mode;
    if (gsu->replay) gsu->replay->armed = 0;
    gsu->ws.zeroWordCount = 0;
    gsu->ws.width = 0;
    gsu->ws.frameAvailable = gsu->ws.frameReady = 0;
}

int superfx_get_enhancement_mode(const SuperFx *gsu) {
    return gsu ? gsu->enhancementMode : 0;
}

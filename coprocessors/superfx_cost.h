// The GSU's costs in master clocks and the charge that advances its ROM and
// RAM buffers, shared by the core and the pixel code so that both inline
// them: a memory access costs 5 clocks at CLSR 1 and 6 at CLSR 0, a cache
// hit 1 or 2; every charge first advances both buffers by its clocks (a
// buffer reaching 0 completes: the ROM buffer reads ROMBR:R14 into ROMDR,
// the RAM buffer writes its byte) and then subtracts them from the owed
// clocks.
#pragma once

#include "coprocessors/superfx.h"

// Completion of each buffer (superfx_core.cpp).
void superfx_rom_buffer_done(SuperFx *gsu);
void superfx_ram_buffer_done(SuperFx *gsu);

static inline int32_t superfx_memory_cost(const SuperFx *gsu) {
    return (gsu->clsr & 1) ? 5 : 6;
}

static inline int32_t superfx_cache_cost(const SuperFx *gsu) {
    return (gsu->clsr & 1) ? 1 : 2;
}

static inline __attribute__((always_inline)) void superfx_charge_inline(SuperFx *gsu,
                                                                        int32_t clocks) {
    if (gsu->romBufferClocks > 0 && (gsu->romBufferClocks -= clocks) <= 0) {
        superfx_rom_buffer_done(gsu);
    }
    if (gsu->ramBufferClocks > 0 && (gsu->ramBufferClocks -= clocks) <= 0) {
        superfx_ram_buffer_done(gsu);
    }
    gsu->owed -= clocks;
}

// The GSU's memory map, its costs in master clocks and the charge that
// advances its ROM and RAM buffers, shared by the core and the pixel code so
// that both inline them (the core's run loop applies the same charge to the
// copies of the fields it keeps in locals). Memory map (bank:address): banks $00-$3F ROM in
// 32 KiB halves, $40-$5F ROM, $70-$71 RAM, the rest reads 0; every offset is
// masked with its memory's mask. Costs: a memory access costs 5 clocks at CLSR 1 and 6 at CLSR 0, a
// cache hit 1 or 2; every charge first advances both buffers by its clocks (a buffer reaching 0
// completes: the ROM buffer reads ROMBR:R14 into ROMDR, the RAM buffer writes its byte) and then
// subtracts them from the owed clocks.
#pragma once

#include "coprocessors/superfx.h"

static inline uint8_t superfx_bus_read_inline(const SuperFx *gsu, uint32_t address) {
    uint32_t bank = (address >> 16) & 0xFF;
    if (bank < 0x40) {
        if (!gsu->romSize) return 0;
        return gsu->rom[((address & 0x7FFF) | ((address >> 1) & 0x1F8000)) & gsu->romMask];
    }
    if (bank < 0x60) return gsu->romSize ? gsu->rom[address & gsu->romMask] : 0;
    if (bank == 0x70 || bank == 0x71) {
        return gsu->ramSize ? gsu->ram[(address - 0x700000) & gsu->ramMask] : 0;
    }
    return 0;
}

// The ROM buffer reads ROMBR:R14 into ROMDR.
static inline void superfx_rom_buffer_done(SuperFx *gsu) {
    gsu->romBufferClocks = 0;
    gsu->romdr = superfx_bus_read_inline(gsu, (uint32_t)gsu->rombr << 16 | gsu->r[14]);
    gsu->sfr &= ~kSfrR;
}

// The RAM buffer writes its byte in the RAM bank (nothing for RAMBR 2 and up).
static inline void superfx_ram_buffer_done(SuperFx *gsu) {
    gsu->ramBufferClocks = 0;
    if (gsu->rambr < 2 && gsu->ramSize) {
        gsu->ram[((uint32_t)gsu->rambr << 16 | gsu->ramBufferAddress) & gsu->ramMask] =
            gsu->ramBufferByte;
    }
}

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

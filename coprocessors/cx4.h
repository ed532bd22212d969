// Cx4 as the cartridge sees it: creation over the cartridge's ROM and battery
// RAM, the $6000-$7FFF window of data RAM and I/O registers, bus ownership,
// vector override, interrupt flag, clock syncing and save/load.
//
// This is the chip's least form: the 3,072-byte data RAM and the register
// file at $7F40-$7FFF are real and mirrored as on the chip, but the HG51B
// does not execute programs yet, so it stays halted, never holds the bus and
// never raises its interrupt; the data ROM is not built yet. Sync keeps the
// chip's clock at 20,000,000 Hz (chip_clock.h); a halted chip drops what it
// owes at once.
#pragma once

#include "coprocessors/chip_clock.h"

#include <stdint.h>

struct RtlStateStream;

enum {
    kCx4DataRamSize = 3072,
    kCx4RegisterBase = 0x7F40,
    kCx4RegisterCount = 0xC0,
    kCx4ClockHz = 20000000,
};

struct Cx4 {
    uint8_t *rom;
    uint32_t romSize;
    uint8_t *ram;
    uint32_t ramSize;
    uint8_t dataRam[kCx4DataRamSize];
    uint8_t registers[kCx4RegisterCount]; // $7F40-$7FFF
    ChipClock clock;
    uint8_t halted; // 1 after reset; the program never starts yet
    uint8_t irqPending;
    uint8_t ownsBus;
};

Cx4 *cx4_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void cx4_destroy(Cx4 *cx4);
void cx4_reset(Cx4 *cx4);
int cx4_load_firmware(Cx4 *cx4, const char *rom_path);
void cx4_sync(Cx4 *cx4, uint64_t target);
void cx4_saveload(Cx4 *cx4, RtlStateStream *stream);
uint8_t cx4_read(Cx4 *cx4, uint16_t address);
void cx4_write(Cx4 *cx4, uint16_t address, uint8_t value);
bool cx4_owns_bus(Cx4 *cx4);
uint8_t cx4_read_vector_override(Cx4 *cx4, uint16_t address);
uint8_t cx4_irq_pending(Cx4 *cx4);
uint8_t *cx4_ram_ptr(Cx4 *cx4, uint16_t address);
void cx4_saveload_clock(Cx4 *cx4, RtlStateStream *stream);

// QUARNEL_CX4_ROM, read once: the data ROM file to try first, or null when
// unset or empty.
const char *cx4_data_rom_path_from_env(void);

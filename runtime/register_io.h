// Register I/O and ROM addressing for guest code: the calls through which the
// main CPU's accessors reach the console's registers ($2000-$5FFF of the
// system banks) and the ROM image, and the state kept beside them (FastROM
// select, the last HDMA enable, the DRAM-refresh account).
//
// Least form until the register routing is built on the console: register
// reads answer the open-bus byte, writes are dropped except $420D, whose
// bit 0 (FastROM) is kept in `g_memsel` for the access-time table, and
// `RomPtr` answers the cartridge's ROM pointer or the start of the image.
#pragma once

#include <stdint.h>

extern uint8_t g_memsel;              // $420D bit 0 as last written
extern uint8_t g_quarnel_last_hdmaen; // last value written to $420C

uint8_t ReadRegOpenBus(uint16_t address, uint8_t open_bus);
uint16_t ReadRegWord(uint16_t address);
void WriteReg(uint16_t address, uint8_t value);
void WriteRegWord(uint16_t address, uint16_t value);

// Host pointer to the ROM byte at a 24-bit address; the start of the ROM image
// when the cartridge maps nothing there (null only when there is no image).
uint8_t *RomPtr(uint32_t address);

// Charges DRAM refresh to the CPU's master clock (nothing yet).
void snes_refresh_charge(void);
// Placeholder: time up to the CPU's clock is never charged.
void snes_refresh_exempt(void);

void snes_refresh_state_get(uint64_t *phase_out, uint64_t *upto_out);
void snes_refresh_state_set(uint64_t phase, uint64_t upto);

// The MSU-1 streaming chip of enhanced cartridges.
//
// This is the least form of the MSU-1: it is never enabled; the registers,
// data file and audio tracks come with the full module.
#pragma once

#include <stdint.h>

// Called once by the game registration: clears the MSU-1's state.
void msu1_init(void);
bool msu1_enabled(void);
// Register access ($2000-$2007, address & 7 selects the register); never
// reached while the chip is off: reads give 0, writes are dropped.
uint8_t msu1_read(uint16_t address);
void msu1_write(uint16_t address, uint8_t value);
// Adds the playing track into `frames` interleaved stereo frames; adds
// nothing while the chip is off (always, in this least form).
void msu1_mix(int16_t *buffer, int frames);

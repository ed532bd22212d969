// Simplified software HDMA for the generic frame driver's draw step: each
// channel walks its table line by line as the console's HDMA would, but the
// table and the data are read straight from work RAM or the ROM image and
// written to the PPU, with no bus timing and no change to the channel's
// registers.
//
// Addresses: banks $7E/$7F, and banks $00-$3F/$80-$BF below $2000, are work
// RAM; everything else must be ROM as the cartridge maps it. A table or
// data address that leaves work RAM and the ROM image (the I/O area, an
// unmapped address, the end of memory) switches the channel off.
//
// Main thread only.
#pragma once

#include <stdint.h>

struct DmaChannel;

enum {
    kSimpleHdmaRepeat = 0x80,   // line counter: transfer on every line of the entry
    kSimpleHdmaIndirect = 0x40, // control: indirect mode
};

// One channel, built for each draw.
struct SimpleHdma {
    const uint8_t *table;    // next table byte; null: inactive
    const uint8_t *indirect; // next data byte in indirect mode
    uint8_t line_counter;    // bit 7 = repeat
    uint8_t control;         // indirect * 64 + transfer mode
    uint8_t b_register;      // low byte of $21xx
    uint8_t indirect_bank;
};

// Turns beam-driven HDMA off on the console and sets the channel up from
// its DMA record; a channel without HDMA active is inactive.
void SimpleHdma_Init(SimpleHdma *hdma, const DmaChannel *channel);
// One line of the channel (inactive channels do nothing).
void SimpleHdma_DoLine(SimpleHdma *hdma);

// What the Cx4's files share inside the chip: spending cycles (which moves a
// running bus transfer on), the cartridge bus as the chip sees it, the
// program cache, DMA, halting and the data ROM read. Not for the cartridge.
#pragma once

#include "coprocessors/cx4.h"

// Ends a bus transfer whose cycles ran out: a read puts the byte into MDR,
// a write stores MDR's low byte.
void cx4_bus_transfer_finish(Cx4 *cx4);

// Spends `cycles` of the step under way; a running bus transfer counts them
// down and ends when none are left.
inline void cx4_spend(Cx4 *cx4, int64_t cycles) {
    cx4->spent += cycles;
    if (cx4->io.busActive) {
        if (cycles >= cx4->io.busCyclesLeft) {
            cx4_bus_transfer_finish(cx4);
        } else {
            cx4->io.busCyclesLeft = (uint8_t)(cx4->io.busCyclesLeft - cycles);
        }
    }
}

// The cartridge bus (24-bit addresses): ROM, SRAM banks $70-$77, and in
// banks with bit 6 clear the chip's own RAM and I/O registers.
uint8_t cx4_bus_read(Cx4 *cx4, uint32_t address);
void cx4_bus_write(Cx4 *cx4, uint32_t address, uint8_t value);
// Cycles one access at `address` costs: ROM wait + 1, RAM wait + 1, or 1.
int cx4_bus_cost(const Cx4 *cx4, uint32_t address);
// Starts a bus read or write at MAR with ROM wait + 1 (rom) or RAM wait + 1
// cycles left.
void cx4_bus_transfer_start(Cx4 *cx4, bool write, bool rom);

// Makes the current cache page hold the page of PB, loading one when
// needed; false when both pages are locked. Clears a load request.
bool cx4_cache(Cx4 *cx4);
// One DMA step: moves the whole block, or sets locked at the first refused
// ROM-to-ROM or SRAM-to-SRAM pair (the request then stays).
void cx4_dma(Cx4 *cx4);
// Halts the chip; unless the IRQ is disabled, raises the I flag and the IRQ
// line.
void cx4_halt(Cx4 *cx4);

// Reads data ROM entry `index` & $3FF into the ROM data register and keeps
// the statistics.
void cx4_rdrom(Cx4 *cx4, uint32_t index);

// The chip's RAM for an index of its instructions: 12 bits, with $C00-$FFF
// reaching the bytes 1,024 lower.
inline uint32_t cx4_ram_index(uint32_t address) {
    uint32_t index = address & 0xFFF;
    return index >= 0xC00 ? index - 0x400 : index;
}

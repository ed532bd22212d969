// The console's bus: the A bus (24-bit addresses: work RAM, the B bus at
// $2100-$21FF, the controller ports, the system registers $4200-$421F, the
// DMA registers and the cartridge) and the B bus ($21xx: PPU, APU ports,
// WRAM port), with the system registers themselves.
//
// The memory map is one table, snes_bus_part: the access functions route by
// it, so it names the part that answers any access. Every A-bus write is
// also offered to the cartridge after its own part handled it.
#pragma once

#include <stdint.h>

struct Snes;

enum SnesBusPart : uint8_t {
    kSnesBusNone,      // nothing answers: reads give 0, writes are dropped
    kSnesBusWram,      // work RAM: banks $7E/$7F and the low 8 KiB mirror
    kSnesBusCart,      // the cartridge
    kSnesBusPpu,       // $2100-$213F
    kSnesBusApuPort,   // $2140-$217F
    kSnesBusWramPort,  // $2180 (data) and, for writes, $2181-$2183 (address)
    kSnesBusJoypad,    // $4016/$4017 reads, $4016 writes
    kSnesBusSystemReg, // $4200-$421F
    kSnesBusDma,       // $4300-$437F
    kSnesBusMsu1,      // $2000-$2007 while the MSU-1 is enabled
};

// Whether the MSU-1 answers at a 24-bit address: $2000-$2007 of a system
// bank while it is enabled. The console's bus and the runtime's register
// access both ask this, so DMA and guest code see the same registers.
bool snes_msu1_answers(uint32_t address);
// The part that answers an A-bus access at a 24-bit address.
SnesBusPart snes_bus_part(uint32_t address, bool write);
// The part that answers a B-bus access to $21xx (reg = xx).
SnesBusPart snes_bbus_part(uint8_t reg, bool write);

uint8_t snes_read(Snes *snes, uint32_t address);
void snes_write(Snes *snes, uint32_t address, uint8_t value);
uint8_t snes_readBBus(Snes *snes, uint8_t reg);
void snes_writeBBus(Snes *snes, uint8_t reg, uint8_t value);
// The APU ports ($2140-$217F, address & 3 selects the port) as the main CPU
// reaches them, the one path for the console's bus and the runtime's
// register access. A read brings the APU up to the CPU under the audio lock
// and, still under it, offers each byte to the port read observers with its
// own address and reports it to the audio trace; a pair (low port at
// address, high at address + 1) is one catch-up. A write may be taken by the
// mods' port filter; otherwise RtlApuWrite times it into the APU.
uint8_t snes_read_apu_port(Snes *snes, uint16_t address);
uint16_t snes_read_apu_port_pair(Snes *snes, uint16_t address);
void snes_write_apu_port(uint16_t address, uint8_t value);
// A DMA register write ($4300-$437F): the DMA unit, and on an S-DD1
// cartridge with its chip also the chip's copy of the channel. Every path
// that writes these registers (the console's bus, the runtime's register
// writes) goes through it.
void snes_write_dma_register(Snes *snes, uint16_t address, uint8_t value);
// $4016/$4017 and $4200-$421F; anything else reads 0 and ignores writes.
uint8_t snes_readReg(Snes *snes, uint16_t address);
void snes_writeReg(Snes *snes, uint16_t address, uint8_t value);

// The bit order of a 16-bit word reversed.
uint16_t SwapInputBits(uint16_t word);

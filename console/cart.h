// The cartridge: the ROM image (mirrored to a power of two), the battery RAM
// and the coprocessor chip the board carries. It answers the console's bus
// for every address that is not work RAM or a console register, hands out
// direct ROM pointers, streams its state and keeps its chips in step with
// the master clock.
//
// Mapping (b = bank, a = 16-bit offset):
//   LoROM offset  ((b & $7F) * 32 KiB + (a & $7FFF)) mod ROM size
//   HiROM offset  ((b & $3F) * 64 KiB + a) mod ROM size
//   LoROM battery RAM  banks $70-$7D/$F0-$FF below $8000
//   HiROM battery RAM  banks with bit 6 clear, $6000-$7FFF, 8 KiB per bank
// Battery RAM offsets are masked with size - 1. Reads of nothing give 0 and
// writes to nothing are dropped; ROM is never written. The battery RAM map
// of every board is one function, cart_battery_offset, which the runtime's
// own CPU accessors use too, so both see one memory.
//
// Accesses of Cx4, DSP-1, SA-1 and S-DD1 cartridges first bring every chip
// to the master clock behind the clock source. Emulation thread only.
#pragma once

#include <stdint.h>

struct Snes;
struct RtlStateStream;
struct SuperFx;
struct Cx4;
struct Dsp1;
struct Sa1;
struct Sdd1;

typedef uint8_t CartType;
enum : uint32_t {
    kCartBatteryUnmapped = 0xFFFFFFFF, // cart_battery_offset: not battery RAM
};

enum {
    kCartNone = 0,
    kCartLoRom = 1,
    kCartHiRom = 2,
    kCartSuperFx = 3,
    kCartCx4 = 4,
    kCartDsp1LoRom = 5,
    kCartDsp1HiRom = 6,
    kCartSa1 = 7,
    kCartSdd1 = 8,
};

struct Cart {
    Snes *owner;
    CartType type;
    uint8_t *rom;                // owned, a power of two of at least 32 KiB
    uint32_t romSize;            //
    uint32_t imageLength;        // length of the image before mirroring
    uint8_t *ram;                // owned battery RAM, zeroed at load; null when size 0
    uint32_t ramSize;            // a power of two (used as a mask)
    uint64_t *masterClockSource; // the count bus accesses sync the chips to
    uint32_t lastCpuBusAddress;
    SuperFx *superfx;
    Cx4 *cx4;
    Dsp1 *dsp1;
    Sa1 *sa1;
    Sdd1 *sdd1;
};

// Type 0, no ROM, no battery RAM; the clock source is the console's
// masterClock. Returns null when memory runs out.
Cart *cart_init(Snes *snes);
// Destroys every chip and frees ROM, battery RAM and the record.
void cart_free(Cart *cart);
// Resets the chips present (SuperFX, Cx4, DSP-1, SA-1, S-DD1); ROM and
// battery RAM keep their contents.
void cart_reset(Cart *cart);
// Replaces the cartridge: destroys the chips, copies `size` bytes of the
// image, allocates zeroed battery RAM of `battery_size` bytes (none for 0)
// and creates the chip of `type`. Returns false, leaving an empty type-0
// cartridge, when the ROM or the battery RAM cannot be allocated.
bool cart_load(Cart *cart, CartType type, const uint8_t *image, uint32_t size,
               uint32_t battery_size);
// Battery RAM, then the state of the chip present (the SuperFX only for
// stream versions above 8; the SA-1 after the last CPU bus address).
void cart_saveload(Cart *cart, RtlStateStream *stream);
// Brings every chip present to `target`: SuperFX, Cx4, DSP-1, S-DD1, then
// the SA-1 after it is told the last CPU bus address.
void cart_sync_coprocessors(Cart *cart, uint64_t target);
void cart_set_master_clock_source(Cart *cart, uint64_t *source);
// Notes the main CPU's current bus address (bank << 16 | offset).
void cart_note_cpu_bus(Cart *cart, uint8_t bank, uint16_t offset);

uint8_t *cart_getRomPtr(Cart *cart, uint8_t bank, uint16_t address);
// The offset into the battery RAM that the board answers at bank:address,
// or kCartBatteryUnmapped (also without battery RAM or a cartridge).
// LoROM, Cx4 outside its window, the DSP-1 LoROM map outside its windows
// and the S-DD1 below bank $C0 (or without its chip): the LoROM battery
// banks; HiROM: the HiROM battery windows; the DSP-1 boards: their 8 KiB
// windows in banks $20-$3F/$A0-$BF. SuperFX and SA-1 keep theirs in the chip.
uint32_t cart_battery_offset(const Cart *cart, uint8_t bank, uint16_t address);
uint8_t cart_read(Cart *cart, uint8_t bank, uint16_t address);
void cart_write(Cart *cart, uint8_t bank, uint16_t address, uint8_t value);

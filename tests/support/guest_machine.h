// Test fixture: the whole machine the way the program builds it, over a
// cartridge image. The runtime's bring-up (SnesInit) loads the image through
// the cartridge loader and wires the globals (g_snes, g_ppu, g_dma, g_rom,
// g_sram, g_cpu over g_ram); the fixture frees the console again when it
// goes, so that every test starts from a fresh machine.
//
// Image helpers build small synthetic cartridges of each board type that the
// register and bus tests need, and a test cartridge from testroms/ can be
// used as it is.
#pragma once

#include <stdint.h>

#include <vector>

struct Snes;

class GuestMachine {
  public:
    explicit GuestMachine(const std::vector<uint8_t> &image);
    ~GuestMachine();
    GuestMachine(const GuestMachine &) = delete;
    GuestMachine &operator=(const GuestMachine &) = delete;

    Snes *snes() const { return snes_; }
    // Copies bytes into the ROM image at the cartridge's own offset.
    void poke_rom(uint32_t rom_offset, const std::vector<uint8_t> &bytes);

  private:
    Snes *snes_;
};

// 32 KiB LoROM with `sram_kib` KiB of battery RAM (0, 2, 8 ...).
std::vector<uint8_t> lorom_image(uint32_t sram_kib);
// 64 KiB HiROM with `sram_kib` KiB of battery RAM.
std::vector<uint8_t> hirom_image(uint32_t sram_kib);
// 64 KiB DSP-1 LoROM board with 2 KiB of battery RAM.
std::vector<uint8_t> dsp1_lorom_image(void);
// 64 KiB S-DD1 board (known by its title) with 8 KiB of battery RAM.
std::vector<uint8_t> sdd1_image(void);

// The whole-machine fixture and synthetic cartridge images: see
// guest_machine.h.
#include "support/guest_machine.h"

#include "console/cart.h"
#include "console/cart_load.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"
#include "runtime/register_io.h"
#include "support/cart_fixture.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// Every global the runtime wires is reset, so nothing from an earlier machine stays reachable
// through them.
void clear_runtime_globals(void) {
    g_snes = nullptr;
    g_snes_cpu = nullptr;
    g_ppu = nullptr;
    g_dma = nullptr;
    g_rom = nullptr;
    g_sram = nullptr;
    g_sram_size = 0;
    g_memsel = 0;
}

// The byte is log2 of the size in KiB: 2 gives 1 and 8 gives 3, and a size that is not a power of
// two rounds down (3 gives 1).
uint8_t ram_size_byte(uint32_t kib) {
    uint8_t byte = 0;
    while (kib > 1) {
        kib >>= 1;
        byte++;
    }
    return byte;
}

std::vector<uint8_t> image_for(size_t size, int place, uint8_t map_mode, uint8_t chipset,
                               uint32_t sram_kib, const char *title = "TEST CART") {
    HeaderFields fields;
    fields.title = title;
    fields.mapMode = map_mode;
    fields.chipset = chipset;
    // The ROM size byte is 0x06 for images of 0x10000 bytes or more, else 0x05.
    fields.romSizeByte = size >= 0x10000 ? 0x06 : 0x05;
    fields.ramSizeByte = sram_kib ? ram_size_byte(sram_kib) : 0;
    return image_with_header(size, place, fields);
}

} // namespace

GuestMachine::GuestMachine(const std::vector<uint8_t> &image) {
    // A console still held in g_snes is freed before the new one is built, so only one exists at a
    // time.
    if (g_snes) snes_free(g_snes);
    clear_runtime_globals();
    // The loader's output is captured and thrown away, keeping the test log quiet.
    testing::internal::CaptureStdout(); // the loader's "[snes_load]" line
    snes_ = SnesInit(image.data(), (int)image.size());
    testing::internal::GetCapturedStdout();
    // A refused image fails the test, and snes_ is then null.
    if (!snes_) ADD_FAILURE() << "the cartridge loader refused the image";
}

GuestMachine::~GuestMachine() {
    // The destructor frees whatever g_snes points to and then clears all the globals.
    snes_free(g_snes);
    clear_runtime_globals();
}

void GuestMachine::poke_rom(uint32_t rom_offset, const std::vector<uint8_t> &bytes) {
    Cart *cart = snes_->cart;
    // ASSERT_LE returns from this function when the bytes would run past the ROM, so the memcpy
    // never writes out of range.
    ASSERT_LE(rom_offset + bytes.size(), cart->romSize);
    memcpy(cart->rom + rom_offset, bytes.data(), bytes.size());
}

std::vector<uint8_t> lorom_image(uint32_t sram_kib) {
    // Chipset 0x02 is used when there is battery RAM and 0x00 when there is none.
    return image_for(0x8000, kCartHeaderLoRom, 0x20, sram_kib ? 0x02 : 0x00, sram_kib);
}

std::vector<uint8_t> hirom_image(uint32_t sram_kib) {
    return image_for(0x10000, kCartHeaderHiRom, 0x21, sram_kib ? 0x02 : 0x00, sram_kib);
}

std::vector<uint8_t> dsp1_lorom_image(void) {
    return image_for(0x10000, kCartHeaderLoRom, 0x20, 0x03, 2);
}

std::vector<uint8_t> sdd1_image(void) {
    return image_for(0x10000, kCartHeaderLoRom, 0x20, 0x02, 8, "STAR OCEAN");
}

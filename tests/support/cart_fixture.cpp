// Synthetic ROM images and a cartridge-only console for the cartridge tests.
#include "support/cart_fixture.h"

#include "console/cart.h"
#include "console/cart_load.h"
#include "console/snes.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <iterator>

std::vector<uint8_t> blank_image(size_t size) {
    return std::vector<uint8_t>(size, 0);
}

// Field offsets are relative to `place`: title 0-20 padded with spaces, map mode to maker 21-26,
// complement 28-29, checksum 30-31, reset vector 60-61, all little-endian. The bytes at place-1
// and place-3 are also written, so `place` must be at least 3.
void write_header(std::vector<uint8_t> &image, int place, const HeaderFields &f) {
    uint8_t *p = image.data() + place;
    for (int i = 0; i < 21; i++) p[i] = i < (int)f.title.size() ? (uint8_t)f.title[i] : ' ';
    p[21] = f.mapMode;
    p[22] = f.chipset;
    p[23] = f.romSizeByte;
    p[24] = f.ramSizeByte;
    p[25] = f.region;
    p[26] = f.maker;
    p[27] = 0;
    uint16_t checksum = 0x1234;
    // The checksum is always 0x1234; a valid header gets complement 0xEDCB so the pair XORs to
    // 0xFFFF, and an invalid one gets 0x1111, which does not.
    uint16_t complement = f.validChecksum ? (uint16_t)(checksum ^ 0xFFFF) : 0x1111;
    p[28] = complement & 0xFF;
    p[29] = complement >> 8;
    p[30] = checksum & 0xFF;
    p[31] = checksum >> 8;
    p[60] = f.resetVector & 0xFF;
    p[61] = f.resetVector >> 8;
    p[-1] = f.subType;
    p[-3] = f.expansionRamByte;
    // The opcode goes at the header place less the LoROM header place plus the vector's low 15
    // bits; a header at the LoROM place with vector 0x8000 puts it at offset 0. It is skipped when
    // it falls outside the image.
    size_t opcode_at = (size_t)(place - kCartHeaderLoRom + (f.resetVector & 0x7FFF));
    if (opcode_at < image.size()) image[opcode_at] = f.resetOpcode;
}

std::vector<uint8_t> image_with_header(size_t size, int place, const HeaderFields &fields) {
    std::vector<uint8_t> image = blank_image(size);
    write_header(image, place, fields);
    return image;
}

std::vector<uint8_t> read_file_bytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened records a non-fatal test failure and yields an empty vector.
    EXPECT_TRUE(file.good()) << "cannot open " << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The console record is value-initialised, so every field but the cartridge starts zeroed.
CartConsole::CartConsole() : snes(new Snes{}) {
    snes->cart = cart_init(snes);
}

CartConsole::~CartConsole() {
    cart_free(snes->cart);
    delete snes;
}

LoadResult load_capturing_output(Snes *snes, const std::vector<uint8_t> &image) {
    testing::internal::CaptureStdout();
    bool loaded = snes_loadRom(snes, image.data(), (int)image.size());
    // Flushing first makes sure output still buffered in stdio lands in the capture.
    fflush(stdout);
    return {loaded, testing::internal::GetCapturedStdout()};
}

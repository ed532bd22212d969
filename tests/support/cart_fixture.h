// Test fixtures for the cartridge: synthetic ROM images with chosen header
// fields (no committed binaries), a console holding only a cartridge, and
// loading with standard output captured.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct Snes;

// Fields of one internal header. The reset opcode is written where the
// header's reset vector points for its place.
struct HeaderFields {
    std::string title = "TEST CART";
    uint8_t mapMode = 0x20;
    uint8_t chipset = 0x00;
    uint8_t romSizeByte = 0x08;
    uint8_t ramSizeByte = 0x00;
    uint8_t region = 0x01;
    uint8_t maker = 0x00;
    bool validChecksum = true;
    uint16_t resetVector = 0x8000;
    uint8_t resetOpcode = 0x78; // SEI
    uint8_t subType = 0x00;     // the byte before the header
    uint8_t expansionRamByte = 0x00;
};

std::vector<uint8_t> blank_image(size_t size);
// Writes the header at `place` into the image (which must hold it).
void write_header(std::vector<uint8_t> &image, int place, const HeaderFields &fields);
// A blank image of `size` bytes with one header at `place`.
std::vector<uint8_t> image_with_header(size_t size, int place, const HeaderFields &fields);
std::vector<uint8_t> read_file_bytes(const std::string &path);

#ifdef CORVATH_BINARY_DIR
// The bytes of a built test cartridge, <build>/testroms/<name>.sfc (the
// build directory is known to each test executable, not to this library).
inline std::vector<uint8_t> read_testrom(const char *name) {
    return read_file_bytes(std::string(CORVATH_BINARY_DIR) + "/testroms/" + name + ".sfc");
}
#endif

// A console record with nothing but a cartridge.
struct CartConsole {
    CartConsole();
    ~CartConsole();
    CartConsole(const CartConsole &) = delete;
    CartConsole &operator=(const CartConsole &) = delete;
    Snes *snes;
};

struct LoadResult {
    bool loaded;
    std::string output; // what the loader printed on standard output
};

LoadResult load_capturing_output(Snes *snes, const std::vector<uint8_t> &image);

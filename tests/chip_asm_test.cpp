// The coprocessor assembler through the build: the DSP-1 firmware file made
// from testroms/dsp1_min.upd holds the uPD77C25 words worked out by hand
// from the instruction formats, low byte first, in a file of exactly
// 8,192 bytes with the data ROM behind the 2,048 program words. (The GSU
// and HG51B encodings are read back by the coprocessor cartridge tests.)
#include "support/cart_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t program_word(const std::vector<uint8_t> &file, int index) {
    return file[index * 3] | file[index * 3 + 1] << 8 | file[index * 3 + 2] << 16;
}

TEST(ChipAsm, FirmwareFileHoldsTheHandEncodedWords) {
    std::vector<uint8_t> file =
        read_file_bytes(std::string(CORVATH_BINARY_DIR) + "/testroms/dsp1_min.bin");
    ASSERT_EQ(file.size(), 8192u);
    // JP, condition $0BE (RQM set), target 0: $800000 | $BE << 13.
    EXPECT_EQ(program_word(file, 0), 0x97C000u);
    // The first three bytes $00 $C0 $97 are the mark of a file stored low
    // byte first.
    EXPECT_EQ(file[0], 0x00);
    EXPECT_EQ(file[1], 0xC0);
    EXPECT_EQ(file[2], 0x97);
    // LD, immediate $1234, destination 6 (DR): $C00000 | $1234 << 6 | 6.
    EXPECT_EQ(program_word(file, 1), 0xC48D06u);
    // JP, condition $100 (always), target 0.
    EXPECT_EQ(program_word(file, 2), 0xA00000u);
    EXPECT_EQ(program_word(file, 3), 0u) << "the rest of the program is zero-filled";
    // Data ROM entries 0-3, little-endian, from byte 6,144.
    const uint16_t data[] = {0x0001, 0x7FFF, 0x8000, 0xFFFF};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(file[6144 + 2 * i] | file[6145 + 2 * i] << 8, data[i]) << i;
    }
}

} // namespace

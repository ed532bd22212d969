// Every built test cartridge carries a valid internal checksum: the 16-bit
// sum of its bytes, with checksum + complement = $FFFF.
#include "support/cart_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// LoROM images keep the header at $7FC0; a HiROM image (map mode byte
// ending in 1 at $FFD5) at $FFC0.
size_t header_place(const std::vector<uint8_t> &image) {
    if (image.size() >= 0x10000 && (image[0xFFD5] & 0x0F) == 0x01) return 0xFFC0;
    return 0x7FC0;
}

TEST(TestRoms, EveryImageCarriesItsChecksum) {
    std::filesystem::path dir = std::filesystem::path(CORVATH_BINARY_DIR) / "testroms";
    int images = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".sfc") continue;
        images++;
        std::vector<uint8_t> image = read_file_bytes(entry.path().string());
        ASSERT_GE(image.size(), 0x8000u) << entry.path();
        size_t place = header_place(image);
        uint16_t sum = 0;
        for (uint8_t byte : image) sum = (uint16_t)(sum + byte);
        uint16_t complement = image[place + 28] | image[place + 29] << 8;
        uint16_t checksum = image[place + 30] | image[place + 31] << 8;
        EXPECT_EQ(checksum, sum) << entry.path();
        EXPECT_EQ(checksum + complement, 0xFFFF) << entry.path();
    }
    EXPECT_GE(images, 2) << "lorom_min and hirom_min at least";
}

TEST(TestRoms, LayoutsPutTheHeaderWhereTheMapSaysSo) {
    std::vector<uint8_t> lorom = read_testrom("lorom_min");
    std::vector<uint8_t> hirom = read_testrom("hirom_min");
    ASSERT_EQ(lorom.size(), 0x8000u);
    ASSERT_EQ(hirom.size(), 0x10000u);
    EXPECT_EQ(lorom[0x7FD5], 0x20);
    EXPECT_EQ(lorom[0x7FD8], 0x03) << "8 KiB of battery RAM";
    EXPECT_EQ(lorom[0x7FD6], 0x02) << "ROM + RAM + battery";
    EXPECT_EQ(hirom[0xFFD5], 0x21);
    EXPECT_EQ(hirom[0xFFD6], 0x00) << "ROM only";
}

} // namespace

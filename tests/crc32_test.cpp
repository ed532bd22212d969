// CRC-32 against the standard check value and against answers computed at
// build time by an independent implementation; pieces fed through
// crc32_update must give the CRC of the whole.
#include "runtime/crc32.h"

#include "hash_vectors.h"

#include <gtest/gtest.h>

namespace {

TEST(Crc32, StandardCheckValueAndEmptyInput) {
    EXPECT_EQ(crc32_compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_compute("", 0), 0u);
    EXPECT_EQ(crc32_compute(nullptr, 0), 0u);
}

TEST(Crc32, EveryPrefixOfPatternMatchesGeneratedAnswer) {
    for (size_t n = 0; n < sizeof(kHashPattern); n++)
        EXPECT_EQ(crc32_compute(kHashPattern, n), kHashPatternCrc32[n]) << "length " << n;
}

TEST(Crc32, UpdateInPiecesEqualsWhole) {
    const char *text = "123456789";
    for (size_t cut = 0; cut <= 9; cut++) {
        uint32_t crc = crc32_update(0xFFFFFFFFu, text, cut);
        crc = crc32_update(crc, text + cut, 9 - cut);
        EXPECT_EQ(~crc, 0xCBF43926u) << "cut at " << cut;
    }
    // Three uneven pieces of the pattern's first 130 bytes, high bytes included.
    uint32_t crc = crc32_update(0xFFFFFFFFu, kHashPattern, 1);
    crc = crc32_update(crc, kHashPattern + 1, 63);
    crc = crc32_update(crc, kHashPattern + 64, 66);
    EXPECT_EQ(~crc, kHashPatternCrc32[130]);
}

} // namespace

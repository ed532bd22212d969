// The launcher's digests against known answers computed at configure time by
// an independent implementation: the FIPS 180-4 example messages (SHA-1 and
// SHA-256), every prefix of 0 to 130 bytes of a fixed pattern (the empty
// message, the 55/56-byte one-to-two-block padding step, the 64-byte block),
// and the CRC-32 check value.
#include "launcher/launcher_hash.h"

#include "hash_vectors.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

std::string hex_text(const uint8_t *bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; i++) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// The SHA-1 text of virel_sha1_hex, which must be the digest's own digits
// and a NUL.
std::string sha1_text(const void *data, size_t size) {
    uint8_t digest[kVirelSha1Size];
    virel_sha1_compute(data, size, digest);
    char text[kVirelSha1HexSize];
    memset(text, 'x', sizeof(text));
    virel_sha1_hex(digest, text);
    EXPECT_EQ(std::string(text, sizeof(text)), hex_text(digest, sizeof(digest)) + '\0');
    return std::string(text);
}

std::string sha256_text(const void *data, size_t size) {
    uint8_t digest[kVirelSha256Size];
    virel_sha256_compute(data, size, digest);
    return hex_text(digest, sizeof(digest));
}

TEST(LauncherHash, FipsExampleMessages) {
    for (const HashKnownAnswer &answer : kHashFips) {
        std::string message;
        for (size_t i = 0; i < answer.repeat; i++) message += answer.piece;
        EXPECT_EQ(sha1_text(message.data(), message.size()), answer.sha1) << answer.name;
        EXPECT_EQ(sha256_text(message.data(), message.size()), answer.sha256) << answer.name;
    }
}

TEST(LauncherHash, EveryPatternLengthFrom0To130) {
    for (size_t n = 0; n < sizeof(kHashPattern); n++) {
        EXPECT_EQ(sha1_text(kHashPattern, n), kHashPatternSha1[n]) << "length " << n;
        EXPECT_EQ(sha256_text(kHashPattern, n), kHashPatternSha256[n]) << "length " << n;
        EXPECT_EQ(virel_crc32_compute(kHashPattern, n), kHashPatternCrc32[n]) << "length " << n;
    }
}

TEST(LauncherHash, Crc32CheckValueAndEmptyBuffer) {
    EXPECT_EQ(virel_crc32_compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(virel_crc32_compute(nullptr, 0), 0u);
}

} // namespace

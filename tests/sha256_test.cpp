// SHA-256 against known answers computed at build time by an independent
// implementation: the FIPS 180-4 example messages, and every length from 0
// to 130 bytes of a fixed pattern, which crosses the one- and two-block
// padding boundaries (55/56 and 119/120 bytes) and the block boundaries.
#include "runtime/sha256.h"

#include "hash_vectors.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string hex_digest_of(const void *data, size_t length) {
    uint8_t digest[kSha256DigestSize];
    sha256_compute(data, length, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

TEST(Sha256, FipsExampleMessages) {
    for (const HashKnownAnswer &answer : kHashFips) {
        std::string message;
        for (size_t i = 0; i < answer.repeat; i++) message += answer.piece;
        EXPECT_EQ(hex_digest_of(message.data(), message.size()), answer.sha256) << answer.name;
    }
}

TEST(Sha256, EveryPatternLengthFrom0To130) {
    for (size_t n = 0; n < sizeof(kHashPattern); n++)
        EXPECT_EQ(hex_digest_of(kHashPattern, n), kHashPatternSha256[n]) << "length " << n;
}

} // namespace

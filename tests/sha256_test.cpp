// SHA-256 against known answers computed at build time by an independent
// implementation: the FIPS 180-4 example messages, and every length from 0
// to 130 bytes of a fixed pattern, which crosses the one- and two-block
// padding boundaries (55/56 and 119/120 bytes) and the block boundaries;
// each also read from a file, where the million-byte message crosses the
// reader's piece boundaries.
#include "runtime/sha256.h"

#include "hash_vectors.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string hex_text(const uint8_t digest[kSha256DigestSize]) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < kSha256DigestSize; i++) {
        uint8_t byte = digest[i];
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

std::string hex_digest_of(const void *data, size_t length) {
    uint8_t digest[kSha256DigestSize];
    sha256_compute(data, length, digest);
    return hex_text(digest);
}

// The same bytes read back from a file, a piece at a time.
std::string hex_digest_of_file(const std::string &bytes) {
    FILE *file = tmpfile();
    if (!file) return "no temporary file";
    fwrite(bytes.data(), 1, bytes.size(), file);
    rewind(file);
    uint8_t digest[kSha256DigestSize];
    bool ok = sha256_compute_file(file, digest);
    fclose(file);
    return ok ? hex_text(digest) : "read error";
}

TEST(Sha256, FipsExampleMessages) {
    for (const HashKnownAnswer &answer : kHashFips) {
        std::string message;
        for (size_t i = 0; i < answer.repeat; i++) message += answer.piece;
        EXPECT_EQ(hex_digest_of(message.data(), message.size()), answer.sha256) << answer.name;
        EXPECT_EQ(hex_digest_of_file(message), answer.sha256) << answer.name << " from a file";
    }
}

TEST(Sha256, EveryPatternLengthFrom0To130) {
    for (size_t n = 0; n < sizeof(kHashPattern); n++) {
        EXPECT_EQ(hex_digest_of(kHashPattern, n), kHashPatternSha256[n]) << "length " << n;
        EXPECT_EQ(hex_digest_of_file(std::string((const char *)kHashPattern, n)),
                  kHashPatternSha256[n])
            << "length " << n << " from a file";
    }
}

} // namespace

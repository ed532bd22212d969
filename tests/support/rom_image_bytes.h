// Test helpers for launcher tests that build ROM files: a deterministic
// byte pattern for an image and the lower-case SHA-1 text the launcher
// compares identities with.
#pragma once

#include "launcher/launcher_hash.h"

#include <stddef.h>
#include <string>

inline std::string rom_image_pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
    return bytes;
}

inline std::string rom_sha1_hex_of(const std::string &bytes) {
    uint8_t digest[kVirelSha1Size];
    char hex[kVirelSha1HexSize];
    virel_sha1_compute(bytes.data(), bytes.size(), digest);
    virel_sha1_hex(digest, hex);
    return hex;
}

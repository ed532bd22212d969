// Little-endian numbers appended to a byte string: the test-side writers of
// ZIP structures build archives (and expected archive bytes) with them.
#pragma once

#include <stdint.h>

#include <string>

inline void le16(std::string &s, uint32_t v) {
    s.push_back((char)(v & 0xFF));
    s.push_back((char)((v >> 8) & 0xFF));
}

inline void le32(std::string &s, uint32_t v) {
    le16(s, v & 0xFFFF);
    le16(s, v >> 16);
}

// Loads and stores over byte buffers whatever the host's order: most file
// formats the program reads and writes (archives, mesh blobs, thumbnails,
// patches) keep their numbers low byte first; font files and SHA-256 keep
// theirs high byte first.
#pragma once

#include <stdint.h>

inline uint32_t load_le16(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}

inline uint32_t load_le24(const uint8_t *p) {
    return load_le16(p) | ((uint32_t)p[2] << 16);
}

inline uint32_t load_le32(const uint8_t *p) {
    return load_le24(p) | ((uint32_t)p[3] << 24);
}

inline void store_le32(uint8_t *p, uint32_t value) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(value >> (8 * i));
}

inline uint32_t load_be16(const uint8_t *p) {
    return ((uint32_t)p[0] << 8) | p[1];
}

inline uint32_t load_be32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

inline void store_be32(uint8_t *p, uint32_t value) {
    p[0] = (uint8_t)(value >> 24);
    p[1] = (uint8_t)(value >> 16);
    p[2] = (uint8_t)(value >> 8);
    p[3] = (uint8_t)value;
}

// Little-endian words in byte buffers, independent of the host's byte order
// and alignment: what the fixed-layout blocks of snapshots are written with.
#pragma once

#include <stdint.h>

inline void le_put16(uint8_t *at, uint16_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

inline void le_put32(uint8_t *at, uint32_t value) {
    for (int i = 0; i < 4; i++) at[i] = (uint8_t)(value >> (8 * i));
}

inline void le_put64(uint8_t *at, uint64_t value) {
    for (int i = 0; i < 8; i++) at[i] = (uint8_t)(value >> (8 * i));
}

inline uint16_t le_get16(const uint8_t *at) {
    return (uint16_t)(at[0] | at[1] << 8);
}

inline uint32_t le_get32(const uint8_t *at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) value |= (uint32_t)at[i] << (8 * i);
    return value;
}

inline uint64_t le_get64(const uint8_t *at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; i++) value |= (uint64_t)at[i] << (8 * i);
    return value;
}

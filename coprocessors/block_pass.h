// One pass over a chip's fixed-layout saved block: packing copies fields into
// the block, unpacking copies them back, little-endian and at the offsets the
// walk names. A chip writes one walk routine over its block and calls it in
// both directions, so packing and unpacking cannot disagree about an offset.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct BlockPass {
    uint8_t *block;
    bool pack;

    // `bytes` bytes of `value` at `offset`, low byte first.
    template <class T>
    void field(size_t offset, T *value, size_t bytes = sizeof(T)) {
        if (pack) {
            uint64_t v = (uint64_t)*value;
            for (size_t i = 0; i < bytes; i++) block[offset + i] = (uint8_t)(v >> (8 * i));
        } else {
            uint64_t v = 0;
            for (size_t i = 0; i < bytes; i++) v |= (uint64_t)block[offset + i] << (8 * i);
            *value = (T)v;
        }
    }

    // `count` raw bytes at `offset`.
    void bytes(size_t offset, uint8_t *values, size_t count) {
        if (pack) {
            memcpy(block + offset, values, count);
        } else {
            memcpy(values, block + offset, count);
        }
    }
};

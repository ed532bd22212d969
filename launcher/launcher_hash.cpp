// The launcher's digests: CRC-32 and SHA-256 hand over to the runtime's
// implementations; SHA-1 compresses the whole 64-byte blocks straight from
// the input, then the tail with its 0x80 marker and big-endian bit length in
// one block (tail of at most 55 bytes) or two.
#include "launcher/launcher_hash.h"

#include "runtime/crc32.h"
#include "runtime/sha256.h"

#include <string.h>

uint32_t virel_crc32_compute(const void *data, size_t size) {
    return crc32_compute(data, size);
}

void virel_sha256_compute(const void *data, size_t size, uint8_t out[kVirelSha256Size]) {
    sha256_compute(data, size, out);
}

static uint32_t rotl32(uint32_t value, int count) {
    return (value << count) | (value >> (32 - count));
}

// The SHA-1 compression function over one 64-byte block: 80 rounds in four
// groups of twenty, each with its own mixing function and constant.
static void sha1_block(uint32_t state[5], const uint8_t *block) {
    uint32_t w[80];
    for (int i = 0; i < 16; i++) {
        const uint8_t *p = block + 4 * i;
        w[i] = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
    }
    for (int i = 16; i < 80; i++) w[i] = rotl32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; i++) {
        uint32_t mix, constant;
        if (i < 20) {
            mix = (b & c) | (~b & d);
            constant = 0x5A827999;
        } else if (i < 40) {
            mix = b ^ c ^ d;
            constant = 0x6ED9EBA1;
        } else if (i < 60) {
            mix = (b & c) | (b & d) | (c & d);
            constant = 0x8F1BBCDC;
        } else {
            mix = b ^ c ^ d;
            constant = 0xCA62C1D6;
        }
        uint32_t next = rotl32(a, 5) + mix + e + constant + w[i];
        e = d;
        d = c;
        c = rotl32(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void virel_sha1_compute(const void *data, size_t size, uint8_t out[kVirelSha1Size]) {
    const uint8_t *bytes = (const uint8_t *)data;
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

    size_t whole_blocks = size / 64;
    for (size_t i = 0; i < whole_blocks; i++) sha1_block(state, bytes + 64 * i);

    uint8_t last[128];
    memset(last, 0, sizeof(last));
    size_t tail = size % 64;
    if (tail) memcpy(last, bytes + 64 * whole_blocks, tail);
    last[tail] = 0x80;
    size_t last_size = tail < 56 ? 64 : 128;
    uint64_t bits = (uint64_t)size << 3;
    for (int i = 0; i < 8; i++) last[last_size - 8 + i] = (uint8_t)(bits >> (56 - 8 * i));
    sha1_block(state, last);
    if (last_size == 128) sha1_block(state, last + 64);

    for (int i = 0; i < 5; i++)
        for (int k = 0; k < 4; k++) out[4 * i + k] = (uint8_t)(state[i] >> (24 - 8 * k));
}

void virel_sha1_hex(const uint8_t digest[kVirelSha1Size], char out[kVirelSha1HexSize]) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < kVirelSha1Size; i++) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    out[2 * kVirelSha1Size] = '\0';
}

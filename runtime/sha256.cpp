// SHA-256 over a whole buffer or an open file: full blocks straight from the
// input, then one or two padded blocks holding the tail, the 0x80 marker and
// the bit length.
#include "runtime/sha256.h"

#include "runtime/byte_order.h"

#include <stdlib.h>
#include <string.h>

namespace {

const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

const uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t rotate_right(uint32_t value, int count) {
    return (value >> count) | (value << (32 - count));
}

} // namespace

void sha256_block(uint32_t state[8], const uint8_t block[kSha256BlockSize]) {
    uint32_t w[64];
    for (int i = 0; i < 16; i++) w[i] = load_be32(block + 4 * i);
    for (int i = 16; i < 64; i++) {
        uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; i++) {
        uint32_t s1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
        uint32_t choose = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + choose + kRoundConstants[i] + w[i];
        uint32_t s0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

namespace {

// Pads the last 0-63 bytes with the marker and the bit length of the whole
// input, compresses the one or two final blocks and writes the digest.
void sha256_finish(uint32_t state[8], const uint8_t *rest_bytes, size_t rest, uint64_t length,
                   uint8_t digest[kSha256DigestSize]) {
    // The tail, the marker and the 64-bit length fit one block when at most
    // 55 bytes remain, else they take two.
    uint8_t tail[2 * kSha256BlockSize] = {0};
    if (rest) memcpy(tail, rest_bytes, rest);
    tail[rest] = 0x80;
    size_t tail_size = rest <= 55 ? kSha256BlockSize : 2 * kSha256BlockSize;
    uint64_t bit_length = length * 8;
    for (int i = 0; i < 8; i++) tail[tail_size - 1 - i] = (uint8_t)(bit_length >> (8 * i));
    for (size_t offset = 0; offset < tail_size; offset += kSha256BlockSize)
        sha256_block(state, tail + offset);
    for (int i = 0; i < 8; i++) store_be32(digest + 4 * i, state[i]);
}

} // namespace

void sha256_compute(const void *data, size_t length, uint8_t digest[kSha256DigestSize]) {
    const uint8_t *bytes = (const uint8_t *)data;
    uint32_t state[8];
    memcpy(state, kInitialState, sizeof(state));

    size_t full = length - length % kSha256BlockSize;
    for (size_t offset = 0; offset < full; offset += kSha256BlockSize)
        sha256_block(state, bytes + offset);
    sha256_finish(state, bytes + full, length - full, length, digest);
}

bool sha256_compute_file(FILE *file, uint8_t digest[kSha256DigestSize]) {
    uint32_t state[8];
    memcpy(state, kInitialState, sizeof(state));
    static const size_t kPiece = 1024 * kSha256BlockSize;
    uint8_t *piece = (uint8_t *)malloc(kPiece);
    if (!piece) return false;
    uint64_t length = 0;
    size_t got = 0;
    // Only the last read may end short, so every piece before it is whole
    // blocks.
    for (;;) {
        got = fread(piece, 1, kPiece, file);
        length += got;
        if (got < kPiece) break;
        for (size_t offset = 0; offset < kPiece; offset += kSha256BlockSize)
            sha256_block(state, piece + offset);
    }
    bool read_ok = !ferror(file);
    if (read_ok) {
        size_t full = got - got % kSha256BlockSize;
        for (size_t offset = 0; offset < full; offset += kSha256BlockSize)
            sha256_block(state, piece + offset);
        sha256_finish(state, piece + full, got - full, length, digest);
    }
    free(piece);
    return read_ok;
}

// SHA-256 (FIPS 180-4): the digest of ROM identity, program modules, coverage
// identity and mod packages. No shared state; safe from any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

enum { kSha256DigestSize = 32, kSha256BlockSize = 64 };

// Writes the 32-byte SHA-256 digest of `length` bytes to `digest`.
void sha256_compute(const void *data, size_t length, uint8_t digest[kSha256DigestSize]);

// Writes the digest of everything left to read in `file`, a piece at a time
// (for files too large to hold in memory). False on a read error.
bool sha256_compute_file(FILE *file, uint8_t digest[kSha256DigestSize]);

// Compresses one 64-byte block into the eight-word hash state.
void sha256_block(uint32_t state[8], const uint8_t block[kSha256BlockSize]);

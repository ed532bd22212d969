// The launcher's one-shot digests over a whole buffer in memory: CRC-32 and
// SHA-256 identify the player's ROM image, SHA-1 identifies ROM images, patch
// files and patched images and names the patched-ROM cache, and CRC-32 checks
// BPS patches. CRC-32 and SHA-256 are the runtime's own implementations under
// the launcher's names (the program carries one of each); SHA-1 lives here.
// No shared state: safe from any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum { kVirelSha1Size = 20, kVirelSha1HexSize = 41, kVirelSha256Size = 32 };

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and
// final inversion 0xFFFFFFFF); 0 for an empty buffer.
uint32_t virel_crc32_compute(const void *data, size_t size);

// SHA-256 (FIPS 180-4) of `size` bytes into 32 bytes.
void virel_sha256_compute(const void *data, size_t size, uint8_t out[kVirelSha256Size]);

// SHA-1 (FIPS 180-4) of `size` bytes into 20 bytes.
void virel_sha1_compute(const void *data, size_t size, uint8_t out[kVirelSha1Size]);

// The 20 digest bytes as 40 lower-case hexadecimal digits and a NUL.
void virel_sha1_hex(const uint8_t digest[kVirelSha1Size], char out[kVirelSha1HexSize]);

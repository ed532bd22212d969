// CRC-32 in the ISO-HDLC form (reflected polynomial 0xEDB88320, initial value
// 0xFFFFFFFF, final inversion): the checksum of ROM checks, save-state guards,
// ROM patches and mod archives. Table driven; the table is a compile-time
// constant, so both functions are safe to call from any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The CRC-32 of `length` bytes; 0 for no bytes.
uint32_t crc32_compute(const void *data, size_t length);

// Runs a raw CRC register over more bytes, without the initial value or the
// final inversion: start with 0xFFFFFFFF, feed the pieces in order and invert
// the result to get the CRC-32 of the whole.
uint32_t crc32_update(uint32_t crc, const void *data, size_t length);

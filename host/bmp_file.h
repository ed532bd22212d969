// BMP files of the diagnostic dumps: the 54-byte header ("BM", file size,
// pixel data at 54, a 40-byte info header, no compression, all fields
// little-endian), 32-bit top-down pictures that hold the frame buffer's
// 0x00RRGGBB pixels unchanged, and 24-bit bottom-up pictures.
#pragma once

#include <stdint.h>
#include <stdio.h>

enum { kBmpHeaderBytes = 54 };

// Fills the header for `width` x `height` (negative: top-down) at `bits`
// per pixel with `image_bytes` of pixel data.
void bmp_header(uint8_t out[kBmpHeaderBytes], int width, int height, int bits,
                uint32_t image_bytes);
// Writes a 32-bit top-down BMP of rows `pitch` bytes apart; false when the
// file cannot be created or written completely.
bool bmp_write_top_down32(const char *path, const uint8_t *pixels, int pitch, int width,
                          int height);
// Writes a 24-bit bottom-up BMP (rows from the last to the first, pixels as
// B, G, R) into an open file; false when a write falls short. Rows are not
// padded, so `width` x 3 must be a multiple of 4 (the dumps use 256).
bool bmp_write_bottom_up24(FILE *file, const uint8_t *pixels, int pitch, int width, int height);

// Frame pixel helpers shared by the per-frame picture filters (frame
// blending, the flash guard): the argument check for a frame of 32-bit
// pixels with a row pitch in bytes, row addressing, packed copies and a
// pixel buffer that grows to the largest frame seen and never shrinks.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Whether pixels, size and pitch describe a frame the filters can walk: a
// non-null pointer, width and height above 0, and a pitch of at least
// width * 4 bytes that is a multiple of 4, so every row starts on a 32-bit
// word.
bool frame_pixels_valid(const uint32_t *pixels, int width, int height, int pitch);
// Row y of a frame whose rows lie `pitch` bytes apart.
inline uint32_t *frame_pixels_row(uint32_t *pixels, int pitch, int y) {
    return (uint32_t *)((uint8_t *)pixels + (size_t)y * (size_t)pitch);
}
// Makes *buffer hold at least width x height pixels. A buffer that is large
// enough is kept as it is; otherwise a new one replaces it (contents not
// kept) and *capacity takes the new pixel count. False, with buffer and
// capacity unchanged, when the size overflows or memory is short.
bool frame_pixels_reserve(uint32_t **buffer, size_t *capacity, int width, int height);
// Copies a frame (rows `pitch` bytes apart) into a packed buffer whose rows
// are `width` pixels apart.
void frame_pixels_store(uint32_t *packed, const uint32_t *pixels, int width, int height, int pitch);

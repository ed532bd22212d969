// Frame blending: see frame_blend.h. The average works on whole 32-bit
// words, four bytes at once, in plain loops the compiler vectorises.
#include "presentation/frame_blend.h"

#include "presentation/frame_pixels.h"

#include <stdlib.h>

namespace {

// Per-byte average of two words, rounded down: the shared bits plus half the
// differing ones, with the bit shifted across a byte border masked off.
inline uint32_t average(uint32_t a, uint32_t b) {
    return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

// Both row loops take four pixels a step: -O2 vectorises a loop only when
// no scalar iterations are left over, so the last width % 4 pixels go one by
// one after it.
void blend_and_store_row(uint32_t *__restrict row, uint32_t *__restrict stored, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4)
        for (int k = 0; k < 4; k++) {
            uint32_t current = row[x + k];
            row[x + k] = average(current, stored[x + k]);
            stored[x + k] = current;
        }
    for (; x < width; x++) {
        uint32_t current = row[x];
        row[x] = average(current, stored[x]);
        stored[x] = current;
    }
}

void blend_row(uint32_t *__restrict row, const uint32_t *__restrict stored, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4)
        for (int k = 0; k < 4; k++) row[x + k] = average(row[x + k], stored[x + k]);
    for (; x < width; x++) row[x] = average(row[x], stored[x]);
}

// Makes the record describe a frame of this size with nothing stored,
// growing the buffer when it is too small; false (record unchanged) when the
// memory cannot be had.
bool take_size(RedavaFrameBlend *blend, int width, int height) {
    if (!frame_pixels_reserve(&blend->stored, &blend->capacity, width, height)) return false;
    blend->width = width;
    blend->height = height;
    blend->has_frame = 0;
    return true;
}

bool holds_size(const RedavaFrameBlend *blend, int width, int height) {
    return blend->stored && blend->width == width && blend->height == height;
}

} // namespace

RedavaFrameBlend *redava_frame_blend_create(void) {
    return (RedavaFrameBlend *)calloc(1, sizeof(RedavaFrameBlend));
}

void redava_frame_blend_destroy(RedavaFrameBlend *blend) {
    if (!blend) return;
    free(blend->stored);
    free(blend);
}

void redava_frame_blend_reset(RedavaFrameBlend *blend) {
    if (blend) blend->has_frame = 0;
}

int redava_frame_blend_apply(RedavaFrameBlend *blend, uint32_t *pixels, int width, int height,
                             int pitch) {
    if (!blend || !frame_pixels_valid(pixels, width, height, pitch)) return 0;
    if (holds_size(blend, width, height) && blend->has_frame) {
        for (int y = 0; y < height; y++)
            blend_and_store_row(frame_pixels_row(pixels, pitch, y),
                                blend->stored + (size_t)y * width, width);
        return 1;
    }
    if (!holds_size(blend, width, height) && !take_size(blend, width, height)) return 0;
    frame_pixels_store(blend->stored, pixels, width, height, pitch);
    blend->has_frame = 1;
    return 0;
}

int redava_frame_blend_apply_holding(RedavaFrameBlend *blend, uint32_t *pixels, int width,
                                     int height, int pitch) {
    if (!blend || !frame_pixels_valid(pixels, width, height, pitch)) return 0;
    if (!holds_size(blend, width, height)) {
        take_size(blend, width, height);
        return 0;
    }
    if (!blend->has_frame) return 0;
    for (int y = 0; y < height; y++)
        blend_row(frame_pixels_row(pixels, pitch, y), blend->stored + (size_t)y * width, width);
    return 1;
}

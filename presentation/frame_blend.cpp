// Frame blending: see frame_blend.h.
#include "presentation/frame_blend.h"

#include <stdlib.h>
#include <string.h>

struct RedavaFrameBlend {
    uint32_t *previous; // width x height, rows packed
    int width, height;
};

namespace {

bool valid(const RedavaFrameBlend *blend, const uint32_t *pixels, int width, int height,
           int pitch) {
    return blend && pixels && width > 0 && height > 0 && pitch >= width * 4 && pitch % 4 == 0;
}

bool holds_picture_of(const RedavaFrameBlend *blend, int width, int height) {
    return blend->previous && blend->width == width && blend->height == height;
}

// Per-channel average of two 0x00RRGGBB pixels, rounded down (the fourth byte
// is averaged alike and never read).
uint32_t average(uint32_t a, uint32_t b) {
    return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

void blend_rows(const RedavaFrameBlend *blend, uint32_t *pixels, int width, int height, int pitch,
                bool store) {
    for (int y = 0; y < height; y++) {
        uint32_t *row = (uint32_t *)((uint8_t *)pixels + (size_t)y * pitch);
        uint32_t *stored = blend->previous + (size_t)y * width;
        for (int x = 0; x < width; x++) {
            uint32_t current = row[x];
            row[x] = average(current, stored[x]);
            if (store) stored[x] = current;
        }
    }
}

bool store_picture(RedavaFrameBlend *blend, const uint32_t *pixels, int width, int height,
                   int pitch) {
    size_t count = (size_t)width * height;
    uint32_t *copy = (uint32_t *)realloc(blend->previous, count * 4);
    if (!copy) return false;
    blend->previous = copy;
    blend->width = width;
    blend->height = height;
    for (int y = 0; y < height; y++)
        memcpy(copy + (size_t)y * width, (const uint8_t *)pixels + (size_t)y * pitch,
               (size_t)width * 4);
    return true;
}

} // namespace

RedavaFrameBlend *redava_frame_blend_create(void) {
    return (RedavaFrameBlend *)calloc(1, sizeof(RedavaFrameBlend));
}

void redava_frame_blend_destroy(RedavaFrameBlend *blend) {
    if (!blend) return;
    free(blend->previous);
    free(blend);
}

void redava_frame_blend_reset(RedavaFrameBlend *blend) {
    if (!blend) return;
    free(blend->previous);
    blend->previous = nullptr;
    blend->width = blend->height = 0;
}

int redava_frame_blend_apply(RedavaFrameBlend *blend, uint32_t *pixels, int width, int height,
                             int pitch) {
    if (!valid(blend, pixels, width, height, pitch)) return 0;
    if (!holds_picture_of(blend, width, height))
        return store_picture(blend, pixels, width, height, pitch) ? 1 : 0;
    blend_rows(blend, pixels, width, height, pitch, true);
    return 1;
}

int redava_frame_blend_apply_holding(RedavaFrameBlend *blend, uint32_t *pixels, int width,
                                     int height, int pitch) {
    if (!valid(blend, pixels, width, height, pitch)) return 0;
    if (!holds_picture_of(blend, width, height))
        return store_picture(blend, pixels, width, height, pitch) ? 1 : 0;
    blend_rows(blend, pixels, width, height, pitch, false);
    return 1;
}

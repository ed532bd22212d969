// Frame pixel helpers: see frame_pixels.h.
#include "presentation/frame_pixels.h"

#include <stdlib.h>
#include <string.h>

// Widening to int64_t keeps width * 4 from overflowing int, so a width near INT_MAX is refused
// rather than wrapping to a small product that a short pitch could pass.
bool frame_pixels_valid(const uint32_t *pixels, int width, int height, int pitch) {
    return pixels && width > 0 && height > 0 && (int64_t)pitch >= (int64_t)width * 4 &&
           pitch % 4 == 0;
}

bool frame_pixels_reserve(uint32_t **buffer, size_t *capacity, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    size_t w = (size_t)width, h = (size_t)height;
    // Refuses any size whose byte count w * h * 4 would not fit in size_t. The check divides
    // instead of multiplying, so the test itself cannot overflow.
    if (w > SIZE_MAX / sizeof(uint32_t) / h) return false;
    size_t count = w * h;
    // A null buffer always allocates, whatever *capacity says.
    if (*buffer && count <= *capacity) return true;
    uint32_t *grown = (uint32_t *)malloc(count * sizeof(uint32_t));
    if (!grown) return false;
    // The old buffer is freed only once the new one exists, so a failed malloc leaves *buffer and
    // *capacity as they were.
    free(*buffer);
    *buffer = grown;
    *capacity = count;
    return true;
}

void frame_pixels_store(uint32_t *packed, const uint32_t *pixels, int width, int height,
                        int pitch) {
    size_t row_bytes = (size_t)width * sizeof(uint32_t);
    for (int y = 0; y < height; y++)
        memcpy(packed + (size_t)y * width, (const uint8_t *)pixels + (size_t)y * pitch, row_bytes);
}

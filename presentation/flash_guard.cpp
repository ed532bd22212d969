// Flash guard: see flash_guard.h. The means sample one pixel in eight (every
// second row, every fourth pixel), so a frame that is let through costs about
// one copy; only softened frames touch every pixel twice. Softening walks a
// row's bytes in a plain loop the compiler vectorises with 16-bit lanes.
#include "presentation/flash_guard.h"

#include "presentation/frame_pixels.h"

#include <stdlib.h>

namespace {

// Means of bytes 0, 1 and 2 over every fourth pixel of every second row.
void channel_means(const uint32_t *pixels, int width, int height, int pitch, int means[3]) {
    uint64_t sums[3] = {0, 0, 0};
    for (int y = 0; y < height; y += 2) {
        const uint32_t *row = frame_pixels_row((uint32_t *)pixels, pitch, y);
        for (int x = 0; x < width; x += 4) {
            uint32_t pixel = row[x];
            sums[0] += pixel & 0xFF;
            sums[1] += (pixel >> 8) & 0xFF;
            sums[2] += (pixel >> 16) & 0xFF;
        }
    }
    uint64_t samples = (uint64_t)((height + 1) / 2) * (uint64_t)((width - 1) / 4 + 1);
    for (int c = 0; c < 3; c++) means[c] = (int)(sums[c] / samples);
}

int largest_difference(const int a[3], const int b[3]) {
    int largest = 0;
    for (int c = 0; c < 3; c++) {
        int difference = abs(a[c] - b[c]);
        if (difference > largest) largest = difference;
    }
    return largest;
}

// Moves one row from the previous output toward the frame, f / 256 of the
// way: prev + (((cur - prev) * f) >> 8) for bytes 0, 1 and 2 with a signed
// product and an arithmetic shift, worked out as the equal
// (prev * (256 - f) + cur * f) >> 8, which is never negative and stays below
// 65,536, so the compiler can use 16-bit lanes. Byte 3 (alpha) is the
// frame's own. The result goes into the frame and the previous output. The
// row is walked as bytes, four pixels a step (-O2 vectorises a loop only when
// no scalar iterations are left over); the last width % 4 pixels follow one
// by one.
inline uint8_t soften_byte(int index, uint8_t prev, uint8_t cur, uint16_t keep, uint16_t f) {
    if ((index & 3) == 3) return cur;
    return (uint8_t)((uint16_t)(prev * keep + cur * f) >> 8);
}

void soften_row(uint8_t *__restrict row, uint8_t *__restrict previous, int width, int f) {
    uint16_t keep = (uint16_t)(256 - f), weight = (uint16_t)f;
    int bytes = width * 4, i = 0;
    for (; i + 16 <= bytes; i += 16)
        for (int k = 0; k < 16; k++) {
            uint8_t out = soften_byte(k, previous[i + k], row[i + k], keep, weight);
            row[i + k] = out;
            previous[i + k] = out;
        }
    for (; i < bytes; i++) {
        uint8_t out = soften_byte(i, previous[i], row[i], keep, weight);
        row[i] = out;
        previous[i] = out;
    }
}

void drop_countdown(RedavaFlashGuard *guard) {
    if (guard->flicker_countdown > 0) guard->flicker_countdown--;
}

// Flicker bookkeeping for an input change whose largest channel delta is
// `largest` and whose deltas sum to `sum`: a large change in the direction
// opposite to the last one is a reversal, which keeps flicker going on for
// the next frames and, when none was going on, starts a new episode.
void track_flicker(RedavaFlashGuard *guard, int largest, int sum) {
    if (largest < guard->limit || sum == 0) {
        drop_countdown(guard);
        return;
    }
    int direction = sum > 0 ? 1 : -1;
    if (guard->last_direction == 0 || guard->last_direction == direction) {
        guard->last_direction = direction;
        drop_countdown(guard);
        return;
    }
    if (guard->flicker_countdown == 0) guard->reversals++;
    guard->last_direction = direction;
    guard->flicker_countdown = kFlashGuardFlickerFrames;
}

void forget_frame(RedavaFlashGuard *guard) {
    guard->has_previous = 0;
    guard->limited_run = 0;
    guard->last_direction = 0;
    guard->flicker_countdown = 0;
}

bool take_size(RedavaFlashGuard *guard, int width, int height) {
    if (!frame_pixels_reserve(&guard->previous, &guard->capacity, width, height)) return false;
    guard->width = width;
    guard->height = height;
    forget_frame(guard);
    return true;
}

void let_through(RedavaFlashGuard *guard, const uint32_t *pixels, int pitch, const int means[3]) {
    frame_pixels_store(guard->previous, pixels, guard->width, guard->height, pitch);
    for (int c = 0; c < 3; c++) guard->out_mean[c] = means[c];
}

} // namespace

RedavaFlashGuard *redava_flash_guard_create(void) {
    RedavaFlashGuard *guard = (RedavaFlashGuard *)calloc(1, sizeof(RedavaFlashGuard));
    if (guard) guard->limit = kFlashGuardDefaultLimit;
    return guard;
}

void redava_flash_guard_destroy(RedavaFlashGuard *guard) {
    if (!guard) return;
    free(guard->previous);
    free(guard);
}

void redava_flash_guard_set_limit(RedavaFlashGuard *guard, int limit) {
    if (!guard) return;
    guard->limit = limit < 0 ? 0 : limit > 255 ? 255 : limit;
}

int redava_flash_guard_get_limit(const RedavaFlashGuard *guard) {
    return guard ? guard->limit : 0;
}

void redava_flash_guard_reset(RedavaFlashGuard *guard) {
    if (guard) forget_frame(guard);
}

int redava_flash_guard_apply(RedavaFlashGuard *guard, uint32_t *pixels, int width, int height,
                             int pitch) {
    if (!guard || !frame_pixels_valid(pixels, width, height, pitch) || guard->limit < 1) return 0;
    if (!guard->previous || guard->width != width || guard->height != height) {
        if (!take_size(guard, width, height)) return 0;
    }
    guard->frames_seen++;
    int means[3];
    channel_means(pixels, width, height, pitch, means);

    if (!guard->has_previous) {
        for (int c = 0; c < 3; c++) guard->in_mean[c] = means[c];
        drop_countdown(guard);
        let_through(guard, pixels, pitch, means);
        guard->has_previous = 1;
        guard->limited_run = 0;
        return 0;
    }

    int largest = largest_difference(means, guard->in_mean);
    int sum = 0;
    for (int c = 0; c < 3; c++) sum += means[c] - guard->in_mean[c];
    if (largest > guard->max_delta) guard->max_delta = largest;
    track_flicker(guard, largest, sum);
    for (int c = 0; c < 3; c++) guard->in_mean[c] = means[c];

    int jump = largest_difference(means, guard->out_mean);
    if (jump > guard->limit && (guard->limited_run < 2 || guard->flicker_countdown != 0)) {
        int f = guard->limit * 256 / jump;
        f = f < 1 ? 1 : f > 255 ? 255 : f;
        for (int y = 0; y < height; y++)
            soften_row((uint8_t *)frame_pixels_row(pixels, pitch, y),
                       (uint8_t *)(guard->previous + (size_t)y * width), width, f);
        channel_means(pixels, width, height, pitch, guard->out_mean);
        guard->limited_run++;
        guard->frames_limited++;
        return 1;
    }
    guard->limited_run = 0;
    let_through(guard, pixels, pitch, means);
    return 0;
}

void redava_flash_guard_get_stats(const RedavaFlashGuard *guard, RedavaFlashGuardStats *stats) {
    if (!stats) return;
    *stats = RedavaFlashGuardStats{};
    if (!guard) return;
    stats->frames_seen = guard->frames_seen;
    stats->frames_limited = guard->frames_limited;
    stats->reversals = guard->reversals;
    stats->max_delta = (uint32_t)guard->max_delta;
    stats->flicker_active = guard->flicker_countdown > 0 ? 1 : 0;
}

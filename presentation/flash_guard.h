// Flash guard: limits how fast the average brightness of the presented
// picture may change from one frame to the next, to soften full-screen
// flashes. Each frame's mean colour is compared with that of the previous
// output; when it jumps by more than the limit, the picture moves only part
// of the way from the previous output toward the new frame. A single large
// jump is softened for at most two frames in a row; while jumps keep
// reversing direction (flicker) softening goes on as long as the flicker
// lasts. Works in place on frames of 32-bit pixels (0xAARRGGBB or
// 0x00RRGGBB; the fourth byte always stays the frame's own) and keeps
// counters for a diagnostic display.
//
// Use: create once per presented stream; apply to every presented frame;
// reset when the picture legitimately jumps (state load, machine reset);
// destroy at shutdown. Single-threaded.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RedavaFlashGuard {
    uint32_t *previous;      // the last output frame, rows packed (stride = width)
    size_t capacity;         // pixels `previous` can hold; grows, never shrinks
    int width, height;       // size of the frames being guarded
    int has_previous;        // `previous` holds a frame
    int limit;               // largest change of a channel mean per frame, 0..255; 0 = off
    int out_mean[3];         // means of bytes 0, 1, 2 (B, G, R) of the last output frame
    int in_mean[3];          // means of bytes 0, 1, 2 of the last input frame
    int limited_run;         // frames softened in a row
    int last_direction;      // direction of the last large input change: -1, +1, 0 none
    int flicker_countdown;   // frames left in which flicker counts as going on
    uint64_t frames_seen;    // frames passed to apply
    uint64_t frames_limited; // frames that were softened
    uint64_t reversals;      // flicker episodes started
    int max_delta;           // largest input change of a channel mean seen
};

struct RedavaFlashGuardStats {
    uint64_t frames_seen;
    uint64_t frames_limited;
    uint64_t reversals;
    uint32_t max_delta;
    uint32_t flicker_active; // 1 while flicker counts as going on
};

// Frames a reversal keeps flicker going on for.
constexpr int kFlashGuardFlickerFrames = 44;
// The limit a new guard starts with.
constexpr int kFlashGuardDefaultLimit = 12;

// A zeroed guard with the default limit, or null when out of memory.
RedavaFlashGuard *redava_flash_guard_create(void);
// Frees the previous frame and the guard; null is ignored.
void redava_flash_guard_destroy(RedavaFlashGuard *guard);
// Stores the limit clamped to 0..255; 0 switches the guard off. Null ignored.
void redava_flash_guard_set_limit(RedavaFlashGuard *guard, int limit);
// The limit; 0 for null.
int redava_flash_guard_get_limit(const RedavaFlashGuard *guard);
// Forgets the previous frame and the flicker state; the counters stay.
// Null is ignored.
void redava_flash_guard_reset(RedavaFlashGuard *guard);
// Guards one frame in place (rows `pitch` bytes apart): 1 when it was
// softened, else 0. Does nothing (0) for a null guard or pixels, a size <= 0,
// a pitch below width * 4 or not a multiple of 4, a limit of 0, or no memory
// for a larger buffer. A frame of another size than the last starts afresh
// like a reset.
int redava_flash_guard_apply(RedavaFlashGuard *guard, uint32_t *pixels, int width, int height,
                             int pitch);
// Zeroes *stats, then fills it from the guard when one is given; a null
// stats pointer is ignored.
void redava_flash_guard_get_stats(const RedavaFlashGuard *guard, RedavaFlashGuardStats *stats);

// Frame blending: each presented picture is the per-channel average of the
// emulated frame and the one before it, which smooths the flicker games use
// for transparency. The record keeps the previous unblended picture in a
// buffer that grows with the largest frame seen and never shrinks, so a
// steady stream of frames allocates nothing.
//
// Use: create once; per presented frame call redava_frame_blend_apply when a
// new emulated frame was produced, else redava_frame_blend_apply_holding (the
// same frame shown again); reset when the picture jumps (state load, machine
// reset); destroy at shutdown.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RedavaFrameBlend {
    uint32_t *stored;  // the previous unblended frame, rows packed (stride = width)
    size_t capacity;   // pixels `stored` can hold; grows, never shrinks
    int width, height; // size of the frame in `stored`
    int has_frame;     // `stored` holds a frame of that size
};

// A zeroed record with no stored frame, or null when out of memory.
RedavaFrameBlend *redava_frame_blend_create(void);
// Frees the stored frame and the record; null is ignored.
void redava_frame_blend_destroy(RedavaFrameBlend *blend);
// Forgets the stored frame (the buffer stays), so the next apply only
// stores; null is ignored.
void redava_frame_blend_reset(RedavaFrameBlend *blend);
// Replaces each 32-bit pixel (rows `pitch` bytes apart) by the average of
// itself and the stored pixel, every byte rounded down, and stores the
// unblended frame: 1. With no stored frame of this size the frame is only
// stored and left as it is: 0. Refused (0, nothing changes): null record or
// pixels, a size <= 0, a pitch below width * 4 or not a multiple of 4, or no
// memory for a larger buffer.
int redava_frame_blend_apply(RedavaFrameBlend *blend, uint32_t *pixels, int width, int height,
                             int pitch);
// The same average for the same emulated frame presented again, keeping the
// stored frame: 1 when it blended. Never stores: with no stored frame it
// returns 0, and a frame of another size only makes the record take that
// size with nothing stored (0, frame unchanged). Refuses as apply does.
int redava_frame_blend_apply_holding(RedavaFrameBlend *blend, uint32_t *pixels, int width,
                                     int height, int pitch);

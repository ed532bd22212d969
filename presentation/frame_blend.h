// Frame blending: each presented picture is the per-channel average of the
// emulated frame and the one before it, which smooths the flicker games use
// for transparency. The object keeps the previous unblended picture.
#pragma once

#include <stdint.h>

struct RedavaFrameBlend;

// A new blend object with no stored picture, or null when out of memory.
RedavaFrameBlend *redava_frame_blend_create(void);
// Frees the object and its picture; null is ignored.
void redava_frame_blend_destroy(RedavaFrameBlend *blend);
// Forgets the stored picture; null is ignored.
void redava_frame_blend_reset(RedavaFrameBlend *blend);
// Replaces each pixel (0x00RRGGBB, rows `pitch` bytes apart) by the average
// of itself and the stored picture, rounded down per channel, and stores the
// unblended picture; with no stored picture of this size it only stores.
// 0 for bad arguments (or no memory for the stored picture), else 1.
int redava_frame_blend_apply(RedavaFrameBlend *blend, uint32_t *pixels, int width, int height,
                             int pitch);
// The same average for the same emulated frame presented again: the stored
// picture stays as it is.
int redava_frame_blend_apply_holding(RedavaFrameBlend *blend, uint32_t *pixels, int width,
                                     int height, int pitch);

// The step that copies a finished frame from the frame buffer into the
// output surface.
#pragma once

#include <stdint.h>

// Copies `height` rows of `width` pixels from `source` (rows `source_pitch`
// bytes apart) to `destination` (rows `pitch` bytes apart).
void RtlWidescreenPresent(uint8_t *destination, int pitch, const uint8_t *source, int source_pitch,
                          int width, int height);

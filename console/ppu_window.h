// The SNES windows of one layer line, as a short list of segments.
//
// A layer line covers a span of screen columns (0-255, or wider when the
// picture has extra columns on its sides); the two windows of the layer cut
// that span into at most five segments, and the mask says which of them lie
// inside the layer's combined window. Window numbers are the layers of the
// window registers: 0-3 BG1-BG4, 4 objects, 5 the colour window. Splitting a
// segment and the margin gap give every segment a source offset, added to
// the column a background renderer samples. Nothing allocates.
#pragma once

#include <stdint.h>

struct Ppu;

enum { kPpuMaxWindowBounds = 8 };

struct PpuWindowSegments {
    int16_t bounds[kPpuMaxWindowBounds]; // segment i spans [bounds[i], bounds[i + 1])
    uint8_t count;                       // segments
    uint8_t mask;                        // bit i: segment i lies inside the window
};

// One unmasked segment over the layer's undivided span, with the picture's
// current side extents.
void PpuWindows_Clear(PpuWindowSegments *segments, const Ppu *ppu, int layer, int line);

// The layer's window segments over its span widened by the given extents.
void PpuWindows_CalcWithExtra(PpuWindowSegments *segments, const Ppu *ppu, int layer, int line,
                              int extent_left, int extent_right);

// The segments a layer is drawn with on one screen (0 main, 1 sub): its
// window segments over the picture's extents when the layer is windowed on
// that screen, else one unmasked segment.
void PpuWindows_ForLayer(PpuWindowSegments *segments, const Ppu *ppu, int layer, int line,
                         int screen);

// Splits the segment that strictly contains the column; the new segment takes
// the old one's offset and mask bit. Nothing changes when none contains it or
// the list is full.
void PpuWindowsSplit(PpuWindowSegments *segments, int16_t *offsets, int column);

// Shifts the source of the side segments of a background layer by its margin
// gap (left segments sample further left, right ones further right).
void PpuApplyMarginGap(const Ppu *ppu, int layer, PpuWindowSegments *segments, int16_t *offsets);

// Whether a background layer is kept inside columns 0-255 on this line.
bool ppu_layer_span_is_clamped(const Ppu *ppu, int layer, int line);

// The test pattern of the OpenGL backend's tests, shared by the probe that
// draws it under Xvfb and the test that checks the probe's pictures: blocks
// of 32 x 32 frame pixels, each of its own colour, none of them black.
#pragma once

#include <stdint.h>

enum { kGlPatternBlock = 32 };

// The 0x00RRGGBB colour of frame pixel (x, y); `variant` 1 gives a second
// pattern whose colours differ from the first's everywhere.
inline uint32_t gl_pattern_pixel(int x, int y, int variant) {
    uint32_t bx = (uint32_t)(x / kGlPatternBlock), by = (uint32_t)(y / kGlPatternBlock);
    uint32_t red = 40 + bx * 20, green = 40 + by * 24, blue = (bx + by) % 2 ? 200 : 90;
    if (variant) {
        red = 255 - red;
        blue = blue == 200 ? 140 : 230;
    }
    return red << 16 | green << 8 | blue;
}

// Copying a finished frame into the output surface. The source pitch is the
// frame buffer's real one: without widescreen its rows lie 1,024 bytes apart
// whatever the frame's width, so reading them width x 4 bytes apart would
// shear a frame narrower than 256 pixels.
#include "host/widescreen_present.h"

#include <string.h>

void RtlWidescreenPresent(uint8_t *destination, int pitch, const uint8_t *source, int source_pitch,
                          int width, int height) {
    if (!destination || !source || width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y++)
        memcpy(destination + (size_t)y * pitch, source + (size_t)y * source_pitch,
               (size_t)width * 4);
}

// The launcher screenshot check for the CRT background: see crt_background.h.
#include "support/crt_background.h"

#include <string>

namespace {

int brightness(const unsigned char *rgb, int width, int x, int y) {
    const unsigned char *p = rgb + (static_cast<size_t>(y) * width + x) * 3;
    return p[0] + p[1] + p[2];
}

} // namespace

std::string crt_background_column_fault(const unsigned char *rgb, int width, int height, int x,
                                        int scale) {
    if (!rgb || x < 0 || x >= width || height < 30 || scale < 1) return "no picture";
    const unsigned char *bottom = rgb + (static_cast<size_t>(height - 1) * width + x) * 3;
    // The SNES theme's background colour 0 closes the gradient.
    if (bottom[0] != 10 || bottom[1] != 13 || bottom[2] != 22)
        return "the bottom row is not the background colour";
    const int floor = brightness(rgb, width, x, height - 1);
    if (brightness(rgb, width, x, 1) < floor + 20) return "no glow at the top";
    if (brightness(rgb, width, x, height * 42 / 100 + 1) < floor + 10)
        return "no gradient towards the middle";
    // Scan lines from the top row on, every third unit: each row of a line
    // is darker than the row after the line.
    for (int y = 3 * scale; y + scale < height; y += 3 * scale)
        for (int row = y; row < y + scale; row++)
            if (brightness(rgb, width, x, row) >= brightness(rgb, width, x, y + scale))
                return "no scan line at row " + std::to_string(row);
    return "";
}

// Binary PPM pictures for tests (see ppm_file.h).
#include "support/ppm_file.h"

#include "support/host_files.h"

#include <stdio.h>

bool read_ppm(const std::string &path, std::vector<uint32_t> *pixels, int *width, int *height) {
    std::string data = read_text_file(path);
    int max = 0, consumed = 0;
    // %n records where the maximum value's digits end. Only pictures with a maximum of 255 are
    // accepted.
    if (sscanf(data.c_str(), "P6 %d %d %d%n", width, height, &max, &consumed) != 3 || max != 255)
        return false;
    // One whitespace byte separates the header from the pixels.
    size_t offset = (size_t)consumed + 1;
    size_t count = (size_t)*width * *height;
    // The size must match exactly, so a short or padded file is rejected. A 2 x 2 picture needs
    // exactly 12 bytes after the header.
    if (data.size() != offset + count * 3) return false;
    pixels->resize(count);
    for (size_t i = 0; i < count; i++) {
        const uint8_t *rgb = (const uint8_t *)data.data() + offset + i * 3;
        (*pixels)[i] = (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
    }
    return true;
}

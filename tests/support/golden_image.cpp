// Golden PNG comparison: see golden_image.h.
#include "support/golden_image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <vector>

namespace {

std::vector<uint8_t> to_rgb(const uint32_t *pixels, int width, int height, int pitch_pixels) {
    std::vector<uint8_t> rgb((size_t)width * height * 3);
    uint8_t *out = rgb.data();
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint32_t pixel = pixels[(size_t)y * pitch_pixels + x];
            *out++ = (uint8_t)(pixel >> 16);
            *out++ = (uint8_t)(pixel >> 8);
            *out++ = (uint8_t)pixel;
        }
    }
    return rgb;
}

bool write_png(const std::string &path, const std::vector<uint8_t> &rgb, int width, int height) {
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

bool update_requested(void) {
    const char *value = getenv("CORVATH_UPDATE_GOLDENS");
    return value && !strcmp(value, "1");
}

} // namespace

::testing::AssertionResult picture_matches_golden(const std::string &golden_path,
                                                  const uint32_t *pixels, int width, int height,
                                                  int pitch_pixels) {
    std::vector<uint8_t> rgb = to_rgb(pixels, width, height, pitch_pixels);
    if (update_requested()) {
        if (!write_png(golden_path, rgb, width, height))
            return ::testing::AssertionFailure() << "cannot write " << golden_path;
        return ::testing::AssertionSuccess() << "golden rewritten: " << golden_path;
    }
    int golden_width = 0, golden_height = 0, channels = 0;
    uint8_t *golden = stbi_load(golden_path.c_str(), &golden_width, &golden_height, &channels, 3);
    if (!golden)
        return ::testing::AssertionFailure()
               << "no golden picture " << golden_path << " (CORVATH_UPDATE_GOLDENS=1 writes it)";
    std::string actual = std::filesystem::path(golden_path).stem().string() + ".actual.png";
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (golden_width != width || golden_height != height) {
        result = ::testing::AssertionFailure()
                 << golden_path << " is " << golden_width << "x" << golden_height
                 << ", the picture " << width << "x" << height;
    } else {
        int differing = 0, first = -1;
        for (int i = 0; i < width * height; i++) {
            if (memcmp(&golden[i * 3], &rgb[(size_t)i * 3], 3) == 0) continue;
            if (first < 0) first = i;
            differing++;
        }
        if (differing) {
            char detail[128];
            snprintf(detail, sizeof(detail),
                     "first at x=%d y=%d: %02X%02X%02X, golden %02X%02X%02X", first % width,
                     first / width, rgb[first * 3], rgb[first * 3 + 1], rgb[first * 3 + 2],
                     golden[first * 3], golden[first * 3 + 1], golden[first * 3 + 2]);
            result = ::testing::AssertionFailure()
                     << differing << " pixels differ from " << golden_path << ", " << detail
                     << "; picture written to " << actual;
        }
    }
    stbi_image_free(golden);
    if (!result) write_png(actual, rgb, width, height);
    return result;
}

// Golden picture comparison over stb_image / stb_image_write.
#include "support/golden_image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

static bool update_requested(void) {
    const char *text = getenv("CORVATH_UPDATE_GOLDENS");
    return text && strcmp(text, "1") == 0;
}

static std::vector<uint8_t> to_rgb(const uint32_t *pixels, int width, int height, int pitch) {
    std::vector<uint8_t> rgb((size_t)width * height * 3);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint32_t p = pixels[(size_t)y * pitch + x];
            uint8_t *o = &rgb[((size_t)y * width + x) * 3];
            o[0] = (uint8_t)(p >> 16);
            o[1] = (uint8_t)(p >> 8);
            o[2] = (uint8_t)p;
        }
    }
    return rgb;
}

::testing::AssertionResult golden_image_matches(const std::string &png_path, const uint32_t *pixels,
                                                int width, int height, int pitch_pixels) {
    std::vector<uint8_t> rgb = to_rgb(pixels, width, height, pitch_pixels);
    if (update_requested()) {
        if (!stbi_write_png(png_path.c_str(), width, height, 3, rgb.data(), width * 3))
            return ::testing::AssertionFailure() << "cannot write " << png_path;
        return ::testing::AssertionSuccess() << "wrote " << png_path;
    }
    int w = 0, h = 0, channels = 0;
    uint8_t *golden = stbi_load(png_path.c_str(), &w, &h, &channels, 3);
    if (!golden)
        return ::testing::AssertionFailure()
               << "no golden picture " << png_path
               << " (run the test with CORVATH_UPDATE_GOLDENS=1 to write it, then review it)";
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (w != width || h != height) {
        result = ::testing::AssertionFailure() << png_path << " is " << w << " x " << h
                                               << ", frame is " << width << " x " << height;
    } else {
        int differing = 0, first = -1;
        for (int i = 0; i < width * height; i++) {
            if (memcmp(&golden[i * 3], &rgb[(size_t)i * 3], 3) == 0) continue;
            if (first < 0) first = i;
            differing++;
        }
        if (differing) {
            char where[160];
            snprintf(where, sizeof(where),
                     "%d pixels differ; first at (%d, %d): golden %02X%02X%02X, frame %02X%02X%02X",
                     differing, first % width, first / width, golden[first * 3],
                     golden[first * 3 + 1], golden[first * 3 + 2], rgb[(size_t)first * 3],
                     rgb[(size_t)first * 3 + 1], rgb[(size_t)first * 3 + 2]);
            result = ::testing::AssertionFailure() << png_path << ": " << where;
        }
    }
    stbi_image_free(golden);
    return result;
}

// Golden picture comparison over stb_image / stb_image_write.
#include "support/golden_image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Only the exact text "1" turns updating on; "true", "yes" or an empty value leave the comparison
// in force.
bool update_requested(void) {
    const char *text = getenv("CORVATH_UPDATE_GOLDENS");
    return text && strcmp(text, "1") == 0;
}

// `pitch` counts pixels per source row, so row padding is skipped: with width 2 and pitch 4, pixel
// (1, 1) is read from index 5 and written at byte 9. Each 0x00RRGGBB value becomes three bytes R,
// G, B, and the top byte is dropped.
std::vector<uint8_t> to_rgb(const uint32_t *pixels, int width, int height, int pitch) {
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

// A PNG written whole or not at all: to PATH.tmp, then renamed over PATH.
bool write_png(const std::string &path, const std::vector<uint8_t> &rgb, int width, int height) {
    std::error_code error;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // Errors from making the folder are kept in `error` and not reported here; a folder that could
    // not be made makes the PNG write below fail instead.
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    std::string temp = path + ".tmp";
    // Three channels, with a row stride of width * 3 bytes, the same layout to_rgb produces.
    if (!stbi_write_png(temp.c_str(), width, height, 3, rgb.data(), width * 3)) {
        remove(temp.c_str());
        return false;
    }
    // The rename replaces PATH in one step, so a reader sees either the old file or the new one,
    // never a partial PNG.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        remove(temp.c_str());
        return false;
    }
    return true;
}

// Owns a stbi_load buffer, always decoded to three channels whatever the file holds; rgb stays
// null when the file is missing or cannot be decoded. Copying is deleted because each copy would
// free the same buffer.
struct Golden {
    uint8_t *rgb = nullptr;
    int width = 0, height = 0;
    explicit Golden(const std::string &path) {
        int channels = 0;
        rgb = stbi_load(path.c_str(), &width, &height, &channels, 3);
    }
    ~Golden() { stbi_image_free(rgb); }
    Golden(const Golden &) = delete;
    Golden &operator=(const Golden &) = delete;
};

// Whether a pixel's three channels lie within tolerance of the golden's.
bool pixel_matches(const uint8_t *golden, const uint8_t *frame, int tolerance) {
    // With tolerance 2, a golden channel of 100 matches frame values from 98 to 102, and 103
    // fails.
    for (int c = 0; c < 3; c++)
        if (abs((int)golden[c] - (int)frame[c]) > tolerance) return false;
    return true;
}

// Nothing when the pictures match; otherwise what differs.
std::string difference(const Golden &golden, const std::vector<uint8_t> &rgb, int width, int height,
                       int tolerance) {
    char text[200];
    // The size check comes first, so the pixel loop below never indexes past the end of the
    // smaller buffer.
    if (golden.width != width || golden.height != height) {
        snprintf(text, sizeof(text), "golden is %d x %d, frame is %d x %d", golden.width,
                 golden.height, width, height);
        return text;
    }
    // `first` is a pixel index in row order, turned into coordinates later: with width 4, index 9
    // is (1, 2).
    int differing = 0, first = -1;
    for (int i = 0; i < width * height; i++) {
        if (pixel_matches(&golden.rgb[(size_t)i * 3], &rgb[(size_t)i * 3], tolerance)) continue;
        if (first < 0) first = i;
        differing++;
    }
    // An empty string is the "pictures match" answer that callers test with empty().
    if (!differing) return "";
    const uint8_t *g = &golden.rgb[(size_t)first * 3];
    const uint8_t *f = &rgb[(size_t)first * 3];
    snprintf(text, sizeof(text),
             "%d pixels differ; first at (%d, %d): golden %02X%02X%02X, frame %02X%02X%02X",
             differing, first % width, first / width, g[0], g[1], g[2], f[0], f[1], f[2]);
    return text;
}

::testing::AssertionResult update_golden(const std::string &png_path,
                                         const std::vector<uint8_t> &rgb, int width, int height,
                                         int tolerance) {
    {
        // The old golden is compared with the same tolerance as a normal run, so a frame within
        // tolerance leaves the file's bytes alone and is not listed as rewritten. The block ends
        // before the write, so the loaded buffer is freed first.
        Golden golden(png_path);
        if (golden.rgb && difference(golden, rgb, width, height, tolerance).empty())
            return ::testing::AssertionSuccess() << "unchanged " << png_path;
    }
    if (!write_png(png_path, rgb, width, height))
        return ::testing::AssertionFailure() << "cannot write " << png_path;
    // The line goes to standard output and is flushed at once, so the list of rewritten goldens is
    // complete even if the run stops later.
    printf("[golden] rewrote %s\n", png_path.c_str());
    fflush(stdout);
    return ::testing::AssertionSuccess() << "rewrote " << png_path;
}

} // namespace

std::vector<uint32_t> golden_image_read_png(const std::string &path, int *width, int *height) {
    int channels = 0;
    *width = *height = 0;
    unsigned char *rgb = stbi_load(path.c_str(), width, height, &channels, 3);
    std::vector<uint32_t> pixels;
    if (!rgb) {
        *width = *height = 0;
        return pixels;
    }
    pixels.resize((size_t)*width * *height);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint32_t)rgb[i * 3] << 16 | (uint32_t)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
    stbi_image_free(rgb);
    return pixels;
}

std::string golden_image_actual_path(const std::string &png_path) {
    // Only the file name is kept: "pics/menu.png" gives <build>/golden-actual/menu.png, so two
    // goldens with the same name in different folders share one actual path.
    return std::string(CORVATH_BINARY_DIR) + "/golden-actual/" +
           std::filesystem::path(png_path).filename().string();
}

namespace {

::testing::AssertionResult matches(const std::string &png_path, const uint32_t *pixels, int width,
                                   int height, int pitch_pixels, int tolerance) {
    std::vector<uint8_t> rgb = to_rgb(pixels, width, height, pitch_pixels);
    // Update mode returns before the golden is loaded, so a missing golden is written rather than
    // reported as a failure.
    if (update_requested()) return update_golden(png_path, rgb, width, height, tolerance);
    Golden golden(png_path);
    if (!golden.rgb)
        return ::testing::AssertionFailure()
               << "no golden picture " << png_path
               << " (run the test with CORVATH_UPDATE_GOLDENS=1 to write it, then review it)";
    std::string what = difference(golden, rgb, width, height, tolerance);
    std::string actual = golden_image_actual_path(png_path);
    if (what.empty()) {
        // remove fails quietly when no such file exists, which is the usual case.
        remove(actual.c_str()); // a picture from an earlier failure is stale now
        return ::testing::AssertionSuccess();
    }
    // Whether or not the frame can be written, the result stays a failure; only the message
    // changes.
    if (write_png(actual, rgb, width, height))
        what += "; the frame as drawn is in " + actual;
    else
        what += "; the frame as drawn could not be written to " + actual;
    return ::testing::AssertionFailure() << png_path << ": " << what;
}

} // namespace

::testing::AssertionResult golden_image_matches(const std::string &png_path, const uint32_t *pixels,
                                                int width, int height, int pitch_pixels) {
    // Tolerance 0: every channel has to equal the golden's exactly.
    return matches(png_path, pixels, width, height, pitch_pixels, 0);
}

::testing::AssertionResult golden_image_matches_drawn(const std::string &png_path,
                                                      const uint32_t *pixels, int width, int height,
                                                      int pitch_pixels) {
    return matches(png_path, pixels, width, height, pitch_pixels, kGoldenDrawnTolerance);
}

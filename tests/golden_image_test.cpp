// Golden pictures: a mismatch names the first differing pixel and leaves the
// frame as drawn under the build folder; update mode rewrites only goldens
// whose pixels changed and names each one it rewrote.
#include "support/golden_image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every picture here is 5 by 3, so 15 pixels; load() returns an empty vector for a file of any
// other size.
const int kWidth = 5, kHeight = 3;

// Pixel i is (i * 0x102030 + seed) cut to 24 bits. With seed 7, pixel 0 is 0x000007 and pixel 1 is
// 0x102037. Two seeds differ by the same amount modulo 2^24 at every index, so frame(1) and
// frame(2) differ at every pixel.
std::vector<uint32_t> frame(uint32_t seed) {
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint32_t)(i * 0x102030 + seed) & 0xFFFFFF;
    return pixels;
}

// The picture in a PNG file as 0x00RRGGBB pixels; empty when it cannot be read.
std::vector<uint32_t> load(const std::string &path) {
    int w = 0, h = 0, channels = 0;
    // Asking for 3 channels makes stbi convert any PNG to packed RGB bytes; channels only receives
    // the file's own count.
    uint8_t *rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
    std::vector<uint32_t> pixels;
    if (!rgb) return pixels;
    // A readable picture of the wrong size yields the same empty vector as an unreadable one, so
    // it can never equal a test frame.
    if (w == kWidth && h == kHeight) {
        for (int i = 0; i < w * h; i++)
            pixels.push_back((uint32_t)rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2]);
    }
    // The buffer is freed only on the path where stbi_load returned one.
    stbi_image_free(rgb);
    return pixels;
}

class GoldenImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Update mode stays off unless update() turns it on. A value inherited from the shell
        // would otherwise turn every comparison into a rewrite.
        unsetenv("CORVATH_UPDATE_GOLDENS");
        // The process id in the folder name keeps test processes running at the same time out of
        // each other's goldens.
        dir_ = std::filesystem::temp_directory_path() /
               ("corvath_golden_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        golden_ = (dir_ / "golden_image_test_probe.png").string();
    }
    void TearDown() override {
        unsetenv("CORVATH_UPDATE_GOLDENS");
        std::filesystem::remove_all(dir_);
        // The picture as drawn is kept under the build folder rather than in dir_, so removing
        // dir_ does not remove it and it needs its own removal.
        std::filesystem::remove(golden_image_actual_path(golden_));
    }
    ::testing::AssertionResult compare(const std::vector<uint32_t> &pixels) {
        // The row stride equals the width because the frame's rows are packed with no padding.
        return golden_image_matches(golden_, pixels.data(), kWidth, kHeight, kWidth);
    }
    // What one comparison in update mode printed on standard output.
    std::string update(const std::vector<uint32_t> &pixels) {
        setenv("CORVATH_UPDATE_GOLDENS", "1", 1);
        ::testing::internal::CaptureStdout();
        // In update mode the comparison must pass even when it rewrites the golden.
        EXPECT_TRUE(compare(pixels));
        std::string printed = ::testing::internal::GetCapturedStdout();
        // The variable is cleared at once, so later compare() calls in the same test are plain
        // comparisons.
        unsetenv("CORVATH_UPDATE_GOLDENS");
        return printed;
    }
    std::filesystem::path dir_;
    std::string golden_;
};

TEST_F(GoldenImageTest, MismatchWritesTheFrameAsDrawnAndNamesTheFirstDifferingPixel) {
    std::vector<uint32_t> golden = frame(7);
    // The first update creates the golden, and the message names that file.
    ASSERT_EQ(update(golden), "[golden] rewrote " + golden_ + "\n");
    std::vector<uint32_t> drawn = golden;
    // Index 1*5+2 = 7 is pixel (2, 1) and index 2*5+4 = 14 is pixel (4, 2). Scanning in row order
    // finds (2, 1) first, out of 2 changed pixels. Pixel 14 of frame(7) is 0xE1C2A7, so setting it
    // to zero does change it.
    drawn[1 * kWidth + 2] = 0x123456;
    drawn[2 * kWidth + 4] = 0x000000;

    ::testing::AssertionResult result = compare(drawn);
    ASSERT_FALSE(result);
    std::string actual = golden_image_actual_path(golden_);
    std::string message = result.message();
    EXPECT_NE(message.find("2 pixels differ; first at (2, 1)"), std::string::npos) << message;
    EXPECT_NE(message.find(actual), std::string::npos) << message;
    EXPECT_EQ(load(actual), drawn) << "the frame as drawn, not the golden";
    EXPECT_EQ(load(golden_), golden) << "the golden is left alone";

    // A matching comparison deletes the picture left over from the earlier mismatch.
    EXPECT_TRUE(compare(golden));
    EXPECT_FALSE(std::filesystem::exists(actual)) << "a stale picture is removed on a match";
}

TEST_F(GoldenImageTest, MissingGoldenFailsAndSaysHowToMakeIt) {
    ::testing::AssertionResult result = compare(frame(1));
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("CORVATH_UPDATE_GOLDENS=1"), std::string::npos);
    // Outside update mode a missing golden is never created.
    EXPECT_FALSE(std::filesystem::exists(golden_));
}

TEST_F(GoldenImageTest, UpdateModeRewritesOnlyChangedGoldensAndNamesThem) {
    EXPECT_EQ(update(frame(1)), "[golden] rewrote " + golden_ + "\n") << "a new golden";
    // The write time is recorded to show that the identical update below leaves the file
    // untouched.
    auto written = std::filesystem::last_write_time(golden_);
    EXPECT_EQ(update(frame(1)), "") << "the same pixels: nothing rewritten";
    EXPECT_EQ(std::filesystem::last_write_time(golden_), written);
    EXPECT_EQ(update(frame(2)), "[golden] rewrote " + golden_ + "\n");
    EXPECT_EQ(load(golden_), frame(2));
    // The rewrite leaves no temporary file beside the golden.
    EXPECT_FALSE(std::filesystem::exists(golden_ + ".tmp"));
}

} // namespace

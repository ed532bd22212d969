// Window and picture geometry: the letterbox with its gap rule, the
// frame-size policy, window scales and the hit-test regions.
#include "host/window_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowLayout, LetterboxTable) {
    struct Case {
        int width, height, out_width, out_height, aspect;
        bool ignore;
        HostRect want;
    };
    const Case cases[] = {
        // 4:3 fills 1,280 x 960 exactly.
        {256, 224, 1280, 960, 0, false, {0, 0, 1280, 960}},
        // 1,920 x 1,080: 1,440 wide, centred.
        {256, 224, 1920, 1080, 0, false, {240, 0, 1440, 1080}},
        // One pixel wider than the picture: stretched to the full width.
        {256, 224, 1281, 960, 0, false, {0, 0, 1281, 960}},
        // A gap of ceil(out / width) pixels still closes; one more centres.
        {256, 224, 1286, 960, 0, false, {0, 0, 1286, 960}},
        {256, 224, 1287, 960, 0, false, {3, 0, 1280, 960}},
        // 8:7 (square pixels) in 4:3: bars left and right.
        {256, 224, 1024, 768, 1, false, {73, 0, 878, 768}},
        // 1:1 (square frame) at 7/8 of the width.
        {256, 224, 800, 600, 2, false, {100, 0, 600, 600}},
        // An aspect outside the table counts as 4:3.
        {256, 224, 1920, 1080, 9, false, {240, 0, 1440, 1080}},
        // Vertical bars in a tall output.
        {256, 224, 640, 1000, 0, false, {0, 260, 640, 480}},
        // Ignoring the aspect, or unusable sizes: the whole output.
        {256, 224, 1920, 1080, 0, true, {0, 0, 1920, 1080}},
        {0, 224, 640, 480, 0, false, {0, 0, 640, 480}},
        {256, 224, 0, 0, 0, false, {0, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        HostRect got =
            host_letterbox_rect(c.width, c.height, c.out_width, c.out_height, c.aspect, c.ignore);
        EXPECT_EQ(got.x, c.want.x) << c.out_width << "x" << c.out_height << " aspect " << c.aspect;
        EXPECT_EQ(got.y, c.want.y) << c.out_width << "x" << c.out_height;
        EXPECT_EQ(got.w, c.want.w) << c.out_width << "x" << c.out_height;
        EXPECT_EQ(got.h, c.want.h) << c.out_width << "x" << c.out_height;
    }
}

TEST(WindowLayout, FrameSizePolicy) {
    struct Case {
        int width, height;
        bool widescreen;
        int want_width, want_height;
    };
    const Case cases[] = {
        {320, 224, false, 256, 224}, {320, 224, true, 320, 224},  {256, 0, false, 256, 224},
        {256, 241, true, 256, 224},  {256, 240, false, 256, 240}, {800, 224, true, 800, 224},
        {801, 224, true, 256, 224},  {0, 224, true, 256, 224},    {200, 100, false, 200, 100},
    };
    for (const Case &c : cases) {
        int width = c.width, height = c.height;
        host_frame_size_policy(&width, &height, c.widescreen);
        EXPECT_EQ(width, c.want_width) << c.width << "x" << c.height << " " << c.widescreen;
        EXPECT_EQ(height, c.want_height) << c.width << "x" << c.height;
    }
}

TEST(WindowLayout, WindowScales) {
    // 320 x 240 unscaled on a 1,920 x 1,050 usable area with the default
    // borders: (1920 + 80 - 2) / 320 = 6, (1050 + 60 - 32) / 240 = 4.
    const int bounds[4] = {0, 30, 1920, 1050};
    const int borders[4] = {31, 1, 1, 1};
    int largest = host_max_window_scale(320, 240, bounds, borders);
    EXPECT_EQ(largest, 4);
    EXPECT_EQ(host_max_window_scale(320, 240, nullptr, borders), 10);
    EXPECT_EQ(host_next_window_scale(4, +1, largest), 4); // already the largest
    EXPECT_EQ(host_next_window_scale(1, -1, largest), 1);
    EXPECT_EQ(host_next_window_scale(2, +1, largest), 3);
    EXPECT_EQ(host_next_window_scale(9, +1, largest), 4); // held to the display
    // Placement stays inside the usable area within the borders.
    EXPECT_EQ(host_clamp_window_edge(1800, 640, 0, 1920, 1, 1), 1279);
    EXPECT_EQ(host_clamp_window_edge(-50, 640, 0, 1920, 1, 1), 1);
    EXPECT_EQ(host_clamp_window_edge(500, 640, 0, 1920, 1, 1), 500);
}

// A window size is fitted to the usable area within the window's borders at
// its own aspect; without the display's bounds, to the largest window SDL
// creates.
TEST(WindowLayout, WindowSizesFitTheDisplay) {
    const int bounds[4] = {0, 0, 1280, 1024}, borders[4] = {31, 1, 1, 1};
    struct Case {
        int width, height;
        bool with_bounds;
        int want_width, want_height;
        bool changed;
    };
    const Case cases[] = {
        {640, 480, true, 640, 480, false},    // fits
        {1278, 992, true, 1278, 992, false},  // exactly the area inside the borders
        {1280, 960, true, 1278, 958, true},   // 2 pixels too wide
        {20000, 20000, true, 992, 992, true}, // held by the height
        {4000, 1000, true, 1278, 319, true},  // held by the width
        {20000, 20000, false, 16384, 16384, true}, {8000, 600, false, 8000, 600, false},
        {100000, 1, true, 1278, 1, true}, // never below 1 x 1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        int width = c.width, height = c.height;
        EXPECT_EQ(host_fit_window_size(&width, &height, c.with_bounds ? bounds : nullptr, borders),
                  c.changed);
        EXPECT_EQ(width, c.want_width);
        EXPECT_EQ(height, c.want_height);
    }
}

TEST(WindowLayout, HitTestRegions) {
    struct Case {
        int x, y;
        bool ctrl, fullscreen;
        HostHitRegion want;
    };
    const Case cases[] = {
        {5, 5, false, false, kHostHitTopLeft},      {634, 5, false, false, kHostHitTopRight},
        {5, 474, false, false, kHostHitBottomLeft}, {634, 474, false, false, kHostHitBottomRight},
        {300, 19, false, false, kHostHitTop},       {300, 460, false, false, kHostHitBottom},
        {19, 200, false, false, kHostHitLeft},      {620, 200, false, false, kHostHitRight},
        {300, 20, false, false, kHostHitNormal},    {300, 200, true, false, kHostHitDraggable},
        {5, 5, true, true, kHostHitNormal},
    };
    for (const Case &c : cases)
        EXPECT_EQ(host_hit_test_region(640, 480, c.x, c.y, c.ctrl, c.fullscreen), c.want)
            << c.x << "," << c.y;
}

} // namespace

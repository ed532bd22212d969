// Video output pieces that run without a window: the frame copy into the
// output surface, the renderer list and choice and the PPM writer.
#include "host/config.h"
#include "host/renderer_funcs.h"
#include "host/video_output.h"
#include "host/widescreen_present.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

TEST(VideoOutput, CopiesANarrowFrameAtTheFrameBuffersPitch) {
    // A 200-pixel frame in a frame buffer whose rows lie 1,024 bytes apart:
    // each row must come from its own frame-buffer row, not sheared.
    const int width = 200, height = 3;
    std::vector<uint32_t> source(256 * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < 256; x++) source[y * 256 + x] = (uint32_t)(y << 16 | x);
    std::vector<uint32_t> target(210 * height, 0xFFFFFFFF);
    RtlWidescreenPresent((uint8_t *)target.data(), 210 * 4, (const uint8_t *)source.data(), 1024,
                         width, height);
    for (int y = 0; y < height; y++) {
        EXPECT_EQ(target[y * 210 + 0], (uint32_t)(y << 16)) << y;
        EXPECT_EQ(target[y * 210 + 199], (uint32_t)(y << 16 | 199)) << y;
        EXPECT_EQ(target[y * 210 + 200], 0xFFFFFFFFu) << y; // past the width: untouched
    }
}

TEST(VideoOutput, RendererListAndChoice) {
    ASSERT_GE(host_renderer_count(), 2);
    EXPECT_STREQ(host_renderer_id(0), "auto");
    EXPECT_STREQ(host_renderer_label(0), "Auto");
    EXPECT_STREQ(host_renderer_id(1), "opengl");
    for (int i = 2; i < host_renderer_count(); i++) {
        EXPECT_STRNE(host_renderer_id(i), "opengl");
        EXPECT_STRNE(host_renderer_id(i), "opengles2");
        EXPECT_STRNE(host_renderer_id(i), "");
        if (!strcmp(host_renderer_id(i), "software")) {
            EXPECT_STREQ(host_renderer_label(i), "Software");
        }
    }

    g_config.Renderer[0] = 0;
    g_config.OutputMethod = 2;
    EXPECT_EQ(RendererChoice(), 1);
    g_config.OutputMethod = 0;
    EXPECT_EQ(RendererChoice(), 0);

    strcpy(g_config.Renderer, "no-such-driver");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RendererChoice(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[video] Renderer 'no-such-driver' is not available in this build; using Auto\n");

    RendererApply(1);
    EXPECT_STREQ(g_config.Renderer, "opengl");
    EXPECT_EQ(g_config.OutputMethod, 2);
    RendererApply(99); // outside the list: row 0
    EXPECT_STREQ(g_config.Renderer, "auto");
    EXPECT_EQ(g_config.OutputMethod, 0);
}

// "Renderer = auto" (which every rewrite of config.ini stores for the Auto
// row) leaves the choice to OutputMethod, as an empty Renderer does.
TEST(VideoOutput, AutoRendererFollowsOutputMethod) {
    int software = 0;
    for (int i = 1; i < host_renderer_count(); i++)
        if (!strcmp(host_renderer_id(i), "software")) software = i;
    struct Case {
        const char *renderer;
        uint8_t output;
        int row;
        uint8_t output_after;
    } cases[] = {
        {"auto", 2, 1, 2}, {"auto", 0, 0, 0}, {"auto", 1, software, (uint8_t)(software ? 1 : 0)},
        {"", 2, 1, 2},     {"", 0, 0, 0},     {"opengl", 0, 1, 2},
    };
    for (const Case &c : cases) {
        strcpy(g_config.Renderer, c.renderer);
        g_config.OutputMethod = c.output;
        testing::internal::CaptureStderr();
        int row = RendererChoice();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(row, c.row) << "'" << c.renderer << "' " << (int)c.output;
        RendererApply(row);
        EXPECT_EQ(g_config.OutputMethod, c.output_after)
            << "'" << c.renderer << "' " << (int)c.output;
        EXPECT_STREQ(g_config.Renderer, host_renderer_id(c.row));
    }
}

TEST(VideoOutput, WritesBinaryPpm) {
    TempDir dir;
    // 2 x 2 pixels in rows 3 pixels apart.
    const uint32_t pixels[6] = {0x00112233, 0x00445566, 0xFFFFFFFF,
                                0x00778899, 0x00AABBCC, 0xFFFFFFFF};
    ASSERT_TRUE(WritePpm(dir.file("a.ppm").c_str(), (const uint8_t *)pixels, 12, 2, 2, 7, true));
    std::string want = "P6\n2 2\n255\n";
    want += std::string("\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC", 12);
    EXPECT_EQ(read_text_file(dir.file("a.ppm")), want);
    EXPECT_FALSE(
        WritePpm(dir.file("missing/a.ppm").c_str(), (const uint8_t *)pixels, 12, 2, 2, 7, false));
}

} // namespace

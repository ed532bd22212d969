// The OpenGL output backend: its picture rectangle under the aspect settings,
// when the shader preset is reloaded, and real drawing in an X window under
// Xvfb (Mesa's software OpenGL): the probe's screenshots and presented
// pictures, and corvath-demo playing with OutputMethod = OpenGL.
#include "host/config.h"
#include "presentation/opengl_renderer.h"
#include "support/child_process.h"
#include "support/gl_test_pattern.h"
#include "support/host_files.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;

TEST(OpenGLRenderer, PictureRectFollowsTheAspectSettings) {
    struct Case {
        int draw_width, window_width, window_height, aspect;
        bool ignore;
        HostRect want;
    };
    const Case cases[] = {
        // 4:3 fills a 4:3 window; 8:7 leaves bars left and right.
        {256, 1024, 768, 0, false, {0, 0, 1024, 768}},
        {256, 1024, 768, 1, false, {73, 0, 878, 768}},
        // A window less tall than 4:3: bars of 45 and 46 pixels.
        {256, 1024, 700, 0, false, {45, 0, 933, 700}},
        // Two pixels wider than the exact fit: the margin is filled.
        {256, 1026, 768, 0, false, {0, 0, 1026, 768}},
        // IgnoreAspectRatio fills the window.
        {256, 1024, 700, 1, true, {0, 0, 1024, 700}},
        // An aspect index outside the table is drawn as 4:3.
        {256, 1024, 700, 5, false, {45, 0, 933, 700}},
        // A widescreen frame in a tall window: bars at the bottom and top.
        {320, 1024, 700, 0, false, {0, 43, 1024, 614}},
    };
    HostConfig saved = g_config;
    for (const Case &c : cases) {
        g_config.DisplayAspect = (uint8_t)c.aspect;
        g_config.IgnoreAspectRatio = c.ignore;
        HostRect got =
            OpenGLRenderer_PictureRect(c.draw_width, 224, c.window_width, c.window_height);
        std::string at = std::to_string(c.draw_width) + " in " + std::to_string(c.window_width) +
                         "x" + std::to_string(c.window_height) + " aspect " +
                         std::to_string(c.aspect);
        EXPECT_EQ(got.x, c.want.x) << at;
        EXPECT_EQ(got.y, c.want.y) << at;
        EXPECT_EQ(got.w, c.want.w) << at;
        EXPECT_EQ(got.h, c.want.h) << at;
    }
    g_config = saved;
}

// A preset loader that counts its calls and hands out a marker preset, or
// none while `s_fail_loads` is set.
int s_loads, s_frees;
bool s_fail_loads;
std::string s_loaded_path;
char s_marker;

GlslShader *counting_load(const char *path) {
    s_loads++;
    s_loaded_path = path;
    return s_fail_loads ? nullptr : (GlslShader *)&s_marker;
}

void counting_free(GlslShader *preset) {
    EXPECT_EQ(preset, (GlslShader *)&s_marker);
    s_frees++;
}

// Live settings changes reach the preset through Reconfigure (without a
// window here, it only reloads).
TEST(OpenGLRenderer, PresetReloadsOnlyWhenTheShaderPathChanges) {
    const char *saved = g_config.Shader;
    OpenGLRenderer_SetPresetLoader(counting_load, counting_free);
    g_config.Shader = nullptr;
    OpenGLRenderer_Reconfigure();
    s_loads = s_frees = 0;

    char path[] = "shaders/crt.glslp";
    g_config.Shader = path;
    OpenGLRenderer_Reconfigure();
    EXPECT_EQ(s_loads, 1);
    EXPECT_EQ(s_loaded_path, "shaders/crt.glslp");
    // The same path again, also from another buffer: no reload.
    OpenGLRenderer_Reconfigure();
    char same[] = "shaders/crt.glslp";
    g_config.Shader = same;
    OpenGLRenderer_Reconfigure();
    EXPECT_EQ(s_loads, 1);
    EXPECT_EQ(s_frees, 0);
    // Another path replaces the preset.
    g_config.Shader = "shaders/lcd.glslp";
    OpenGLRenderer_Reconfigure();
    EXPECT_EQ(s_loads, 2);
    EXPECT_EQ(s_frees, 1);
    // No path removes it without loading anything.
    g_config.Shader = nullptr;
    OpenGLRenderer_Reconfigure();
    OpenGLRenderer_Reconfigure();
    EXPECT_EQ(s_loads, 2);
    EXPECT_EQ(s_frees, 2);
    // A preset that fails to load leaves none to remove later.
    s_fail_loads = true;
    g_config.Shader = "shaders/broken.glslp";
    OpenGLRenderer_Reconfigure();
    g_config.Shader = nullptr;
    OpenGLRenderer_Reconfigure();
    EXPECT_EQ(s_loads, 3);
    EXPECT_EQ(s_frees, 2);

    s_fail_loads = false;
    OpenGLRenderer_SetPresetLoader(nullptr, nullptr);
    g_config.Shader = saved;
}

// A window's pixels as read from GL: B, G, R, A bytes, bottom row first.
struct Picture {
    int width, height;
    const uint8_t *bgra;
    // The 0x00RRGGBB colour at (x, y), y counted from the top.
    uint32_t at(int x, int y) const {
        const uint8_t *p = bgra + ((size_t)(height - 1 - y) * width + x) * 4;
        return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
};

// The flash: half-opaque white over the colour.
uint32_t flashed(uint32_t colour) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((colour >> shift) & 0xFF) + 255) / 2) << shift;
    return out;
}

bool near_colour(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8) {
        int difference = (int)((got >> shift) & 0xFF) - (int)((want >> shift) & 0xFF);
        if (difference < -2 || difference > 2) return false;
    }
    return true;
}

// The frame (`frame_width` x 224 of pattern `variant`) in `rect` (y from the
// bottom) with black around it, or all of it under the flash: checked at each
// block's centre (nearest filtering gives the exact colour there) and on both
// sides of each edge of the rectangle.
void expect_picture(const Picture &picture, HostRect rect, int frame_width, int variant, bool flash,
                    const std::string &what) {
    uint32_t black = flash ? flashed(0) : 0;
    int top = picture.height - rect.y - rect.h;
    for (int fy = kGlPatternBlock / 2; fy < 224; fy += kGlPatternBlock) {
        for (int fx = kGlPatternBlock / 2; fx < frame_width; fx += kGlPatternBlock) {
            int x = rect.x + (int)((fx + 0.5) * rect.w / frame_width);
            int y = top + (int)((fy + 0.5) * rect.h / 224);
            uint32_t want = gl_pattern_pixel(fx, fy, variant);
            if (flash) want = flashed(want);
            ASSERT_TRUE(near_colour(picture.at(x, y), want))
                << what << ": frame pixel " << fx << "," << fy << " at " << x << "," << y << " is "
                << std::hex << picture.at(x, y) << ", want " << want;
        }
    }
    int middle_x = rect.x + rect.w / 2, middle_y = top + rect.h / 2;
    struct Edge {
        int inside_x, inside_y, outside_x, outside_y;
    };
    const Edge edges[] = {
        {rect.x, middle_y, rect.x - 1, middle_y},
        {rect.x + rect.w - 1, middle_y, rect.x + rect.w, middle_y},
        {middle_x, top, middle_x, top - 1},
        {middle_x, top + rect.h - 1, middle_x, top + rect.h},
    };
    for (const Edge &edge : edges) {
        EXPECT_NE(picture.at(edge.inside_x, edge.inside_y), black) << what << " inside an edge";
        bool in_window = edge.outside_x >= 0 && edge.outside_x < picture.width &&
                         edge.outside_y >= 0 && edge.outside_y < picture.height;
        if (in_window) {
            EXPECT_TRUE(near_colour(picture.at(edge.outside_x, edge.outside_y), black))
                << what << ": no bar at " << edge.outside_x << "," << edge.outside_y;
        }
    }
}

uint32_t le32(const std::string &data, size_t offset) {
    const uint8_t *p = (const uint8_t *)data.data() + offset;
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// A screenshot file: the header as written for a 1,024 x 700 window, then
// the pixels.
Picture read_screenshot(const std::string &data, const std::string &name) {
    const size_t image = 1024 * 700 * 4;
    EXPECT_EQ(data.size(), image + 54) << name;
    if (data.size() != image + 54) return {0, 0, nullptr};
    EXPECT_EQ(data.substr(0, 2), "BM") << name;
    const uint32_t want[] = {(uint32_t)image + 54, 0, 54, 40, 1024, 700};
    for (int i = 0; i < 6; i++) EXPECT_EQ(le32(data, 2 + 4 * i), want[i]) << name << " field " << i;
    EXPECT_EQ(le32(data, 26), 1u | 32u << 16) << name << " planes and bits";
    EXPECT_EQ(le32(data, 30), 0u) << name << " compression";
    EXPECT_EQ(le32(data, 34), image) << name << " image size";
    EXPECT_EQ(data.substr(38, 16), std::string(16, '\0')) << name;
    return {1024, 700, (const uint8_t *)data.data() + 54};
}

TEST(OpenGLRenderer, DrawsLetterboxedAndSavesScreenshotsWithoutTheFlash) {
    TempDir dir;
    ChildRun run = run_child(xvfb_run_argv(kBuild + "/tests/corvath_opengl_probe"),
                             xvfb_child_options(dir.path()));
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    ASSERT_NE(run.out.find("size 1024 700\n"), std::string::npos) << run.out;
    // The frame too large to stage was not handed out.
    EXPECT_NE(run.out.find("large frame pixels: null\n"), std::string::npos) << run.out;

    // Three screenshots in the probe's one calendar second: none replaced.
    time_t when = 1700000000;
    struct tm local;
    ASSERT_NE(localtime_r(&when, &local), nullptr);
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &local);
    const std::string stem = std::string("screenshots/screenshot_") + stamp;
    const std::string names[] = {stem + ".bmp", stem + "_2.bmp", stem + "_3.bmp"};
    for (const std::string &name : names)
        EXPECT_NE(run.out.find("Screenshot saved: " + name + "\n"), std::string::npos) << run.out;

    const HostRect pattern_rect = {45, 0, 933, 700}, wide_rect = {0, 43, 1024, 614};
    // Both screenshots of the pattern show it without the flash, the second
    // taken while the first one's flash was running.
    for (int i = 0; i < 2; i++) {
        std::string data = read_text_file(dir.file(names[i]));
        Picture shot = read_screenshot(data, names[i]);
        if (shot.bgra) expect_picture(shot, pattern_rect, 256, 0, false, names[i]);
    }
    // After a frame that could not be staged, a wider frame of the second
    // pattern is drawn in full (the texture specified anew).
    std::string wide = read_text_file(dir.file(names[2]));
    Picture wide_shot = read_screenshot(wide, names[2]);
    if (wide_shot.bgra) expect_picture(wide_shot, wide_rect, 320, 1, false, names[2]);

    // What was presented: the frame of the first screenshot under the flash,
    // and 0.15 s after the second one the pattern alone.
    std::string front1 = read_text_file(dir.file("front1.raw"));
    std::string front3 = read_text_file(dir.file("front3.raw"));
    ASSERT_EQ(front1.size(), (size_t)1024 * 700 * 4);
    ASSERT_EQ(front3.size(), (size_t)1024 * 700 * 4);
    expect_picture({1024, 700, (const uint8_t *)front1.data()}, pattern_rect, 256, 0, true,
                   "presented with the flash");
    expect_picture({1024, 700, (const uint8_t *)front3.data()}, pattern_rect, 256, 0, false,
                   "presented after the flash");
}

TEST(OpenGLRenderer, DemoPlaysWithOpenGLOutput) {
    TempDir dir;
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"})
        write_text_file(dir.file(name), read_text_file(kBuild + "/" + name));
    chmod(dir.file("corvath-demo").c_str(), 0755);
    write_text_file(dir.file("config.ini"), "[Graphics]\nOutputMethod = OpenGL\n");
    ChildOptions options = xvfb_child_options(dir.path());
    options.set.push_back({"QUARNEL_RUN_FRAMES", "60"});
    std::vector<std::string> argv = xvfb_run_argv(dir.file("corvath-demo"));
    argv.push_back("--no-launcher");
    ChildRun run = run_child(argv, options);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("config parsed: output=2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("renderer initialized: opengl"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 60 frames"), std::string::npos)
        << run.err;
}

} // namespace

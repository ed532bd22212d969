// The launcher's shared widgets: elide_left on fitting, long and multi-byte
// texts; a disabled neon_cta under a click; image_fit's box; the scan-lines
// switch; and the fixed scene drawn for real under Xvfb at UI scale 1 and 2,
// compared with reviewed golden pictures and measured where the look is
// specified in units (eyebrow bar, scan-line pitch); and the disc
// verification checklist drawn the same way, one reviewed golden per state.
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_style.h"
#include "launcher/ui/launcher_widgets.h"
#include "support/golden_image.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

std::string elided(const std::string &text, float max_width, size_t out_size = 1024) {
    std::vector<char> out(out_size, 'x');
    elide_left(text.c_str(), max_width, out.data(), out.size());
    return std::string(out.data());
}

float width_of(const std::string &text) {
    return ImGui::CalcTextSize(text.c_str()).x;
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ElideLeft, FittingTextIsCopiedAndLongPathKeepsItsRightEnd) {
    ImGuiWindowFixture ui;
    ui.frame([] {
        EXPECT_EQ(elided("games/corvath.sfc", 400.0f), "games/corvath.sfc");
        EXPECT_EQ(elided("games/corvath.sfc", 1.0f), kEllipsis); // nothing fits after it

        // A 600-byte path: "…" and the longest right end that fits, never a
        // middle piece of the text.
        std::string path = "/home/player/";
        while (path.size() < 600 - 20) path += "deep-folder/";
        path = path.substr(0, 580) + "/final-file-name.sfc";
        ASSERT_EQ(path.size(), 600u);
        for (float max_width : {120.0f, 250.0f, 1000.0f, 3000.0f}) {
            const std::string got = elided(path, max_width);
            ASSERT_EQ(got.compare(0, kEllipsis.size(), kEllipsis), 0) << got;
            const std::string rest = got.substr(kEllipsis.size());
            EXPECT_TRUE(ends_with(path, rest)) << max_width << ": " << got;
            if (max_width >= 250.0f) {
                EXPECT_TRUE(ends_with(rest, "/final-file-name.sfc")) << got;
            }
            EXPECT_LE(width_of(got), max_width);
            // The longest: one more character no longer fits.
            const std::string longer = kEllipsis + path.substr(path.size() - rest.size() - 1);
            EXPECT_GT(width_of(longer), max_width) << max_width;
        }
    });
}

TEST(ElideLeft, CutsOnlyBetweenCharacters) {
    ImGuiWindowFixture ui;
    ui.frame([] {
        std::string text = "ab";
        for (int i = 0; i < 40; i++) text += "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"; // é 日 😀
        for (float max_width = 10.0f; max_width < 400.0f; max_width += 7.0f) {
            const std::string rest = elided(text, max_width).substr(kEllipsis.size());
            ASSERT_TRUE(ends_with(text, rest)) << max_width;
            if (!rest.empty()) {
                EXPECT_NE((unsigned char)rest[0] & 0xC0, 0x80) << max_width << ": starts inside";
            }
        }
        // A small output keeps whole characters only: "…" + "é" needs 6 bytes
        // with the NUL, 日 does not fit after it.
        const std::string cut = elided("x\xC3\xA9\xE6\x97\xA5", 10.0f, 6);
        EXPECT_EQ(cut, kEllipsis) << cut;
        EXPECT_EQ(elided("\xC3\xA9\xE6\x97\xA5", 400.0f, 5), "\xC3\xA9");
    });
}

TEST(NeonCta, OnlyAnEnabledButtonReportsAClick) {
    for (bool enabled : {true, false}) {
        ImGuiWindowFixture ui;
        const bool clicked = ui.click(ImVec2(105, 23), [&] {
            return neon_cta("##play", "PLAY", ImVec2(210, 46), enabled, true);
        });
        EXPECT_EQ(clicked, enabled) << "enabled " << enabled;
    }
}

TEST(ImageFit, ReservesTheBoxWithoutATextureAndScalesOneToFit) {
    ImGuiWindowFixture ui;
    struct Case {
        LauncherTexture texture;
        ImVec2 drawn;
    };
    const Case cases[] = {
        {{0, 100, 50}, ImVec2(120, 80)}, // no texture: the whole box, nothing drawn
        {{7, 0, 50}, ImVec2(120, 80)},   // no size
        {{7, 100, 50}, ImVec2(120, 60)}, // fitted by its width
        {{7, 50, 100}, ImVec2(40, 80)},  // fitted by its height
    };
    for (const Case &c : cases) {
        ui.frame([&] {
            const float top = ImGui::GetCursorScreenPos().y;
            image_fit(c.texture, 120.0f, 80.0f);
            const ImVec2 size = ImGui::GetItemRectSize();
            EXPECT_FLOAT_EQ(size.x, c.drawn.x) << c.texture.id << " " << c.texture.width;
            EXPECT_FLOAT_EQ(size.y, c.drawn.y) << c.texture.id << " " << c.texture.width;
            EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().y,
                            top + c.drawn.y + ImGui::GetStyle().ItemSpacing.y);
        });
        bool drew_texture = false;
        const ImDrawData *data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; i++)
            for (const ImDrawCmd &cmd : data->CmdLists[i]->CmdBuffer)
                drew_texture |= cmd.TextureId == (ImTextureID)(uintptr_t)7 && cmd.ElemCount > 0;
        EXPECT_EQ(drew_texture, c.texture.id == 7 && c.texture.width != 0);
    }
}

TEST(CrtBackground, ScanLinesOnlyWhenTheThemeSwitchesThemOn) {
    ImGuiWindowFixture ui;
    LauncherTheme theme;
    launcher_theme_by_name(&theme, nullptr);
    ASSERT_NE(theme.background_scanlines, 0); // the default palette has them
    for (int lines : {1, 0}) {
        theme.background_scanlines = lines;
        g_th = &theme;
        ui.frame([&] {
            draw_crt_background(ImVec2(10, 20), ImVec2(100, 10));
            // Lines 1 unit high at 20, 23, 26 and 29, the full width.
            const ImDrawList *over = ImGui::GetForegroundDrawList();
            std::vector<float> tops;
            for (int v = 0; v < over->VtxBuffer.Size; v += 4) {
                tops.push_back(over->VtxBuffer[v].pos.y);
                EXPECT_FLOAT_EQ(over->VtxBuffer[v + 2].pos.y - over->VtxBuffer[v].pos.y, 1.0f);
                EXPECT_FLOAT_EQ(over->VtxBuffer[v + 2].pos.x - over->VtxBuffer[v].pos.x, 100.0f);
            }
            EXPECT_EQ(tops, lines ? std::vector<float>({20, 23, 26, 29}) : std::vector<float>());
        });
        g_th = nullptr;
    }
}

// The probe's scene as 0x00RRGGBB pixels.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

Picture read_png(const std::string &path) {
    Picture picture;
    picture.pixels = golden_image_read_png(path, &picture.width, &picture.height);
    return picture;
}

int luma(uint32_t p) {
    return (int)((p >> 16) & 255) + (int)((p >> 8) & 255) + (int)(p & 255);
}

TEST(LauncherWidgetScene, MatchesTheGoldensAtScaleOneAndTwo) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        TempDir dir;
        const std::string out = dir.file("scene.png");
        std::vector<std::string> argv =
            xvfb_run_argv(std::string(CORVATH_BINARY_DIR) + "/tests/corvath_launcher_style_probe");
        argv.push_back(out);
        argv.push_back(std::to_string(scale));
        const ChildRun run = run_child(argv, xvfb_child_options(dir.path()));
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const Picture picture = read_png(out);
        ASSERT_EQ(picture.width, 360 * scale);
        ASSERT_EQ(picture.height, 160 * scale);
        EXPECT_TRUE(golden_image_matches_drawn(
            std::string(CORVATH_TEST_DATA_DIR) + "/golden/launcher_widgets_" +
                std::to_string(scale) + "x.png",
            picture.pixels.data(), picture.width, picture.height, picture.width));

        // Scan lines: on the left half (background only at x = 5 units) every
        // row of a line (the first `scale` rows of each 3 units) is darker
        // than the row after the line; on the right half the gradient only
        // drifts from row to row.
        const int pitch = 3 * scale;
        for (int y = 40 * scale; y < 40 * scale + 2 * pitch; y++) {
            const int here = luma(picture.at(5 * scale, y));
            const int after_line = luma(picture.at(5 * scale, y - y % pitch + scale));
            if (y % pitch < scale) {
                EXPECT_LT(here, after_line - 8) << "row " << y;
            } else {
                EXPECT_NEAR(here, after_line, 3) << "row " << y;
            }
            EXPECT_NEAR(luma(picture.at(355 * scale, y)), luma(picture.at(355 * scale, y + 1)), 3)
                << "row " << y;
        }

        // The eyebrow's bar at (16, 12): 3 x 14 units (line height 18, from
        // 0.12 to 0.9 of it). A pixel belongs to it when its blue (the accent
        // is blue-violet) stands well above the background of its row.
        auto lit = [&](int x, int y) {
            return (int)(picture.at(x, y) & 255) - (int)(picture.at(10 * scale, y) & 255) > 86;
        };
        int bar_height = 0, bar_width = 0;
        for (int y = 8 * scale; y < 34 * scale; y++) bar_height += lit(17 * scale, y);
        for (int x = 12 * scale; x < 24 * scale; x++) bar_width += lit(x, 20 * scale);
        EXPECT_NEAR(bar_height, 14 * scale, 1);
        EXPECT_EQ(bar_width, 3 * scale);

        const size_t lines = std::count(run.err.begin(), run.err.end(), '\n');
        EXPECT_NE(run.err.find("[vxl] color emoji backend: "), std::string::npos) << run.err;
        // The probe asks for no font files: the default font is named once
        // (the rebuild for the scale uses the same).
        EXPECT_NE(run.err.find("[vxl] fonts: ImGui default font\n"), std::string::npos) << run.err;
        EXPECT_EQ(lines, 2u) << run.err;
    }
}

// The probe's checklist scene: four cells of 300 x 150 from x = 16, one per
// state (no disc; verified without a needed subchannel file, so "N/A" and no
// mark; warnings with the file missing; failed). No verdict pictures exist,
// so each verdict line carries the check or cross in the picture's place.
TEST(LauncherWidgetScene, TheVerdictChecklistMatchesItsGoldenInEachState) {
    TempDir dir;
    const std::string out = dir.file("verdict.png");
    std::vector<std::string> argv =
        xvfb_run_argv(std::string(CORVATH_BINARY_DIR) + "/tests/corvath_launcher_style_probe");
    argv.insert(argv.end(), {out, "1", "verdict"});
    const ChildRun run = run_child(argv, xvfb_child_options(dir.path()));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Picture picture = read_png(out);
    ASSERT_EQ(picture.width, 1216);
    ASSERT_EQ(picture.height, 150);
    const char *const states[] = {"none", "verified", "warnings", "failed"};
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_TRUE(golden_image_matches_drawn(
            std::string(CORVATH_TEST_DATA_DIR) + "/golden/launcher_verdict_" + states[cell] +
                ".png",
            picture.pixels.data() + 16 + cell * 300, 300, 150, picture.width))
            << states[cell];
}

} // namespace

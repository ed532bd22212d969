// The dashboard's game panel drawn in a headless ImGui window over models the
// launcher core builds: the verdict line, its colour and the File/Region
// table for no ROM, a dump that does not match the host's digests and one
// that does; the media noun; the art height at tall and short windows and
// box art wider than the panel; the browse buttons' requests (the chosen file
// as the next default path, the built-in browser when no desktop dialog
// exists); the MSU-1 offer's buttons and the error text; and end to end,
// corvath-demo's launcher under Xvfb turning a wrong file into its
// cartridge through a fake desktop dialog and playing it.
#include "launcher/launcher_bios.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_game_panel.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/launcher_picker.h"
#include "runtime/crc32.h"
#include "support/golden_image.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/launcher_frame_fixture.h"
#include "support/scoped_env.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stb/stb_image.h>

#include <float.h>
#include <functional>
#include <memory>
#include <optional>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kRomBytes[] = "expected cartridge bytes";

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The bounding box of the vertices `draw` adds to the window's draw list in
// colour `colour` (or, with `texture`, of the commands drawing that texture).
struct Box {
    ImVec2 min{FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX};
    int vertices = 0;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};

Box vertices_of(ImGuiWindowFixture &ui, const std::function<void()> &draw,
                std::optional<ImU32> colour, ImTextureID texture = nullptr) {
    Box box;
    ui.frame(draw);
    const ImDrawData *data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList *list = data->CmdLists[l];
        for (const ImDrawCmd &cmd : list->CmdBuffer) {
            if (texture && cmd.TextureId != texture) continue;
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert &v = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i]];
                if (colour && v.col != *colour) continue;
                ++box.vertices;
                box.min = ImVec2(std::min(box.min.x, v.pos.x), std::min(box.min.y, v.pos.y));
                box.max = ImVec2(std::max(box.max.x, v.pos.x), std::max(box.max.y, v.pos.y));
            }
        }
    }
    return box;
}

class GamePanel : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("bin").c_str(), 0755), 0);
        setenv("PATH", dir_.file("bin").c_str(), 1);
        setenv("HOME", dir_.path().c_str(), 1);
        unsetenv("REDAVA_DISC_HINT");
        launcher_theme_by_name(&theme_, "SNES");
        write_text_file(dir_.file("good.sfc"), kRomBytes);
        write_text_file(dir_.file("other.sfc"), "some other dump");
        g_picker = BuiltinPickerState();
        g_native_picker_failed = false;
        g_boxart = LauncherTexture{};
    }
    void TearDown() override {
        g_picker = BuiltinPickerState();
        g_boxart = LauncherTexture{};
    }

    // A model whose host names the CRC-32 of good.sfc as the game's dump.
    LauncherModel &init(const char *rom, const char *noun = nullptr, const char *region = "") {
        config_ = RedavaLauncherCConfig{};
        config_.system_name = "SUPER NINTENDO";
        config_.expected_crc32 = crc32_compute(kRomBytes, strlen(kRomBytes));
        config_.has_expected_crc32 = 1;
        config_.media_noun = noun;
        config_.region_label = region;
        launcher_model_init(model_.get(), nullptr, &config_, nullptr);
        model_->media_persist_by_host = 1;
        if (rom) launcher_model_set_rom(model_.get(), dir_.file(rom).c_str());
        return *model_;
    }

    std::function<void()> panel(bool fill = false) {
        return [this, fill] { draw_game_panel(model_.get(), theme_, fill); };
    }

    ImU32 colour(int index) const {
        const float *c = theme_.colors[index];
        return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], c[3]));
    }

    ScopedEnv env_{{"PATH", "HOME", "REDAVA_DISC_HINT"}};
    TempDir dir_;
    LauncherTheme theme_{};
    RedavaLauncherCConfig config_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(GamePanel, VerdictLineAndTableFollowTheChosenDump) {
    ImGuiWindowFixture ui(420.0f, 900.0f);
    struct Case {
        const char *rom;
        const char *noun, *region;
        std::string line;
        bool verified;
        std::string file;
        bool region_row;
    } cases[] = {
        {nullptr, nullptr, "(USA)", "No ROM loaded", false, "(none)", true},
        {"other.sfc", nullptr, "", "ROM not recognized", false, "other.sfc", false},
        {"good.sfc", "", "(USA)", "ROM verified", true, "good.sfc", true},
        {"good.sfc", "Cartridge", "", "Cartridge verified", true, "good.sfc", false},
        {nullptr, "", "", "No ROM loaded", false, "(none)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line + (c.rom ? c.rom : ""));
        init(c.rom, c.noun, c.region);
        const std::string text = shown_text(ui, panel());
        EXPECT_TRUE(has(text, c.line)) << text;
        EXPECT_TRUE(has(text, "File")) << text;
        EXPECT_TRUE(has(text, c.file)) << text;
        EXPECT_EQ(has(text, "Region"), c.region_row) << text;
        EXPECT_EQ(has(text, "(USA)"), c.region_row) << text;
        // The mark and the line: success colour only when verified, the
        // warning colour otherwise.
        const Box success = vertices_of(ui, panel(), colour(LAUNCHER_THEME_SUCCESS));
        const Box warning = vertices_of(ui, panel(), colour(LAUNCHER_THEME_WARNING));
        EXPECT_EQ(success.vertices > 0, c.verified);
        EXPECT_EQ(warning.vertices > 0, !c.verified);
    }
}

TEST_F(GamePanel, ArtHeightStaysWithinItsBoundsAndBoxArtFitsThePanelWidth) {
    init(nullptr);
    // The placeholder cartridge's body is colour 3: its height is the art
    // height.
    for (const auto &[window_h, expected] : {std::pair{2000.0f, 368.0f}, std::pair{300.0f, 248.0f},
                                             std::pair{500.0f, 500.0f - 16.0f - 198.0f}}) {
        ImGuiWindowFixture ui(420.0f, window_h);
        const Box body =
            vertices_of(ui, panel(true), colour(LAUNCHER_THEME_PANEL_HOVERED), nullptr);
        EXPECT_NEAR(body.height(), expected, 1.5f) << window_h;
        EXPECT_NEAR(body.width(), std::min(400.0f, 0.72f * expected), 1.5f) << window_h;
    }
    EXPECT_EQ(game_panel_art_height(model_.get(), 10000.0f), 368.0f);
    EXPECT_EQ(game_panel_art_height(model_.get(), 0.0f), 248.0f);
    model_->has_battery_save = 1;
    model_->msu1_patch_offer = 1;
    EXPECT_EQ(game_panel_art_height(model_.get(), 800.0f), 800.0f - 198.0f - 96.0f - 198.0f);

    // 1000 x 500 art in a panel 420 - 2 x 8 wide: the panel's width, half as
    // high, whatever the art height.
    model_->has_battery_save = 0;
    model_->msu1_patch_offer = 0;
    g_boxart = LauncherTexture{7, 1000, 500};
    ImGuiWindowFixture ui(420.0f, 2000.0f);
    const Box art = vertices_of(ui, panel(true), std::nullopt, reinterpret_cast<ImTextureID>(7));
    const float width = 420.0f - 2.0f * ImGui::GetStyle().WindowPadding.x;
    // Within the half pixel of anti-aliased fringe on each side.
    EXPECT_NEAR(art.width(), width, 1.5f);
    EXPECT_NEAR(art.height(), width / 2.0f, 1.5f);
    // Narrow art keeps the art height and is centred.
    g_boxart = LauncherTexture{7, 100, 200};
    const Box tall = vertices_of(ui, panel(true), std::nullopt, reinterpret_cast<ImTextureID>(7));
    EXPECT_NEAR(tall.height(), 368.0f, 1.5f);
    EXPECT_NEAR(tall.width(), 184.0f, 1.5f);
    EXPECT_NEAR(tall.min.x + tall.width() / 2.0f, 210.0f, 1.0f);
}

TEST_F(GamePanel, BrowseRequestsStartAtTheChosenFileAndFallBackToTheBuiltInBrowser) {
    ImGuiWindowFixture ui(420.0f, 900.0f);
    LauncherModel &m = init("other.sfc");
    // No desktop dialog on PATH: the line and the built-in button show.
    std::string text = shown_text(ui, panel());
    EXPECT_TRUE(has(text, "Browse For ROM")) << text;
    EXPECT_TRUE(has(text, "No desktop file picker (zenity/kdialog) found.")) << text;
    const std::vector<ImVec2> buttons = controls_along(ui, 210.0f, panel());
    ASSERT_EQ(buttons.size(), 2u); // Browse For ROM, Browse For ROM (built-in)
    press(ui, buttons[0], panel());
    ASSERT_TRUE(g_picker.is_open);
    EXPECT_STREQ(g_picker.title, "Select ROM");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.sfc", "*.smc", "*.fig", "*.swc"}));
    EXPECT_EQ(std::string(g_picker.file_name), dir_.file("other.sfc"));
    // The browser's answer is checked by the core in the frame it lands.
    builtin_picker_finish(dir_.file("good.sfc").c_str());
    EXPECT_TRUE(has(shown_text(ui, panel()), "ROM verified"));

    press(ui, buttons[1], panel());
    ASSERT_TRUE(g_picker.is_open);
    EXPECT_STREQ(g_picker.title, "Select ROM");
    builtin_picker_finish(nullptr);
    EXPECT_STREQ(m.rom_display_name, "good.sfc");

    // A desktop dialog that failed: its own line, the built-in button stays.
    write_text_file(dir_.file("bin/zenity"), "#!/bin/sh\nexit 0\n");
    chmod(dir_.file("bin/zenity").c_str(), 0755);
    text = shown_text(ui, panel());
    EXPECT_FALSE(has(text, "(built-in)")) << text;
    g_native_picker_failed = true;
    text = shown_text(ui, panel());
    EXPECT_TRUE(has(text, "The desktop file picker could not run.")) << text;
    EXPECT_TRUE(has(text, "Browse For ROM (built-in)")) << text;
}

TEST_F(GamePanel, TheHostsNounAndBiosLabelShowAsWrittenOnLinesAndButtons) {
    ImGuiWindowFixture ui(420.0f, 900.0f);
    // "##" would hide the rest of an ImGui label and "###" change its id;
    // "%" would be read as a format; a long name of two-byte characters
    // overflows any small line buffer.
    std::string long_noun;
    for (int i = 0; i < 40; ++i) long_noun += "\xD0\x94"; // "Д"
    for (const std::string noun : {"Di##sc", "Car###tridge", "%s%d", long_noun.c_str()}) {
        SCOPED_TRACE(noun);
        g_picker = BuiltinPickerState();
        init("other.sfc", noun.c_str());
        const std::string text = shown_text(ui, panel());
        EXPECT_TRUE(has(text, noun + " not recognized")) << text;
        EXPECT_TRUE(has(text, "[ Browse For " + noun + " ]")) << text;
        EXPECT_TRUE(has(text, "[ Browse For " + noun + " (built-in) ]")) << text;
        // Both buttons keep their own ids: each one answers its click.
        const std::vector<ImVec2> buttons = controls_along(ui, 210.0f, panel());
        ASSERT_EQ(buttons.size(), 2u);
        press(ui, buttons[1], panel());
        ASSERT_TRUE(g_picker.is_open);
        EXPECT_EQ(std::string(g_picker.title), "Select " + noun);
    }

    // The BIOS note's label.
    config_ = RedavaLauncherCConfig{};
    config_.system_name = "PLAYSTATION";
    config_.bios_used = 1;
    config_.required_bios_label = "SCPH##1001 %s";
    RedavaLauncherCSettings settings = {};
    snprintf(settings.bios_path, sizeof settings.bios_path, "%s", dir_.file("none.bin").c_str());
    launcher_model_init(model_.get(), &settings, &config_, nullptr);
    ASSERT_EQ(launcher_model_bios_missing(model_.get()), 1);
    const std::string text = shown_text(ui, panel());
    EXPECT_TRUE(in_order(text, {"SCPH##1001 %s required", "BIOS file not found."})) << text;
}

TEST_F(GamePanel, MsuOfferAndErrorTextShowAndTheOfferCanBeSkipped) {
    ImGuiWindowFixture ui(420.0f, 1400.0f);
    LauncherModel &m = init("good.sfc");
    m.msu1_patch_offer = 1;
    snprintf(m.error_text, sizeof(m.error_text), "%s", "The patch %s failed.");
    std::string text = shown_text(ui, panel());
    EXPECT_TRUE(has(text, "The patch %s failed.")) << text; // drawn as written
    EXPECT_TRUE(has(text, "MSU-1 patch available")) << text;
    EXPECT_TRUE(has(text, "An MSU-1 patch exists for this game.")) << text;
    EXPECT_TRUE(has(text, "Patch ROM")) << text;
    const std::vector<ImVec2> buttons = controls_along(ui, 210.0f, panel());
    ASSERT_EQ(buttons.size(), 4u); // Browse, built-in, Patch ROM, Skip
    press(ui, buttons[3], panel());
    EXPECT_FALSE(m.msu1_patch_offer);
    EXPECT_TRUE(m.msu1_patch_settled);
    text = shown_text(ui, panel());
    EXPECT_FALSE(has(text, "MSU-1 patch available")) << text;
}

TEST_F(GamePanel, RegistryRowsDrawThePanels) {
    const LauncherPanel *game = launcher_panel_find("game");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->page, 0);
    EXPECT_EQ(game->available, nullptr);
    const LauncherPanel *save = launcher_panel_find("save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->column, 2);
    EXPECT_EQ(save->available, avail_save);
    ImGuiWindowFixture ui(420.0f, 900.0f);
    init(nullptr);
    g_game_fill_h = false;
    EXPECT_TRUE(has(shown_text(ui, [&] { game->draw(model_.get(), &theme_); }), "No ROM loaded"));
}

// A screenshot's region as 0x00RRGGBB pixels.
struct Region {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

Region read_region(const std::string &path, int x0, int y0, int x1, int y1) {
    Region region;
    int w = 0, h = 0, channels = 0;
    unsigned char *rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!rgb || x1 > w || y1 > h) {
        if (rgb) stbi_image_free(rgb);
        return region;
    }
    region.width = x1 - x0;
    region.height = y1 - y0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char *p = rgb + (static_cast<size_t>(y) * w + x) * 3;
            region.pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    stbi_image_free(rgb);
    return region;
}

// Pixels within a small distance of the theme colour `index`.
int near_colour(const Region &region, const LauncherTheme &theme, int index) {
    const float *c = theme.colors[index];
    int count = 0;
    for (uint32_t p : region.pixels) {
        const int d = abs(int((p >> 16) & 255) - int(c[0] * 255.0f)) +
                      abs(int((p >> 8) & 255) - int(c[1] * 255.0f)) +
                      abs(int(p & 255) - int(c[2] * 255.0f));
        if (d < 40) ++count;
    }
    return count;
}

// corvath-demo (its digests generated with the build) started on a file
// that is not its cartridge, in a 1100 x 880 window: the game panel stands
// at x 24..424, y 115..765, the verdict line at y 530..555, "Browse For ROM"
// at y 666 and PLAY at (970, 818).
TEST(GamePanelEndToEnd, BrowseTurnsAWrongFileIntoTheCartridgeAndPlayStartsIt) {
    TempDir dir;
    for (const char *folder : {"bin", "work", "dialog"})
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
        copy_program(std::string(CORVATH_BINARY_DIR) + "/" + name,
                     dir.file(std::string("bin/") + name));
    }
    ASSERT_TRUE(launcher_assets_link(dir.file("bin")));
    const std::string copy = dir.file("work/copy.sfc");
    write_text_file(copy, read_text_file(dir.file("bin/corvath-demo.sfc")));
    write_text_file(dir.file("work/wrong.sfc"), "not the cartridge");
    write_text_file(dir.file("dialog/zenity"), "#!/bin/sh\necho '" + copy + "'\n");
    chmod(dir.file("dialog/zenity").c_str(), 0755);

    ChildOptions options = xvfb_child_options(dir.file("work"));
    const char *path = getenv("PATH");
    options.set.push_back({"PATH", dir.file("dialog") + ":" + (path ? path : "/usr/bin:/bin")});
    options.set.push_back({"QUARNEL_RUN_FRAMES", "40"});
    options.set.push_back({"DIZ_SCRIPT", "wait:3;shot:" + dir.file("cross.png") +
                                             ";click:217,666;wait:3;shot:" + dir.file("check.png") +
                                             ";click:970,818;wait:3"});
    options.unset.insert(options.unset.end(),
                         {"QUARNEL_NO_LAUNCHER", "DIZ_SMOKE_FRAMES", "REDAVA_DISC_HINT"});
    const char *asan = getenv("ASAN_OPTIONS");
    options.set.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
    std::vector<std::string> argv = xvfb_run_argv(dir.file("bin/corvath-demo"));
    argv.insert(argv.end(), {"--launcher", "--rom", dir.file("work/wrong.sfc")});
    const ChildRun run = run_child(argv, options);
    const std::string output = run.out + run.err;
    ASSERT_EQ(run.exit_code, 0) << output;
    EXPECT_NE(output.find("exit: RUN_FRAMES reached after 40 frames"), std::string::npos) << output;
    EXPECT_EQ(read_text_file(dir.file("bin/rom.cfg")), copy + "\n");

    LauncherTheme theme;
    launcher_theme_by_name(&theme, "SNES");
    const Region cross = read_region(dir.file("cross.png"), 48, 530, 400, 555);
    const Region check = read_region(dir.file("check.png"), 48, 530, 400, 555);
    ASSERT_FALSE(cross.pixels.empty());
    ASSERT_FALSE(check.pixels.empty());
    EXPECT_GT(near_colour(cross, theme, LAUNCHER_THEME_WARNING), 20);
    EXPECT_EQ(near_colour(cross, theme, LAUNCHER_THEME_SUCCESS), 0);
    EXPECT_GT(near_colour(check, theme, LAUNCHER_THEME_SUCCESS), 20);
    EXPECT_EQ(near_colour(check, theme, LAUNCHER_THEME_WARNING), 0);
    // The whole panel in both states, as reviewed.
    for (const char *state : {"cross", "check"}) {
        const Region panel = read_region(dir.file(std::string(state) + ".png"), 24, 115, 424, 765);
        ASSERT_FALSE(panel.pixels.empty()) << state;
        EXPECT_TRUE(golden_image_matches_drawn(
            std::string(CORVATH_TEST_DATA_DIR) + "/golden/launcher_game_panel_" + state + ".png",
            panel.pixels.data(), panel.width, panel.height, panel.width));
    }
}

} // namespace

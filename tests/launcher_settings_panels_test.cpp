// The settings page's panels drawn in a headless ImGui window on models the
// launcher core builds from the real host records: which rows each host
// configuration gets and in which order (read through ImGui's text log),
// values brought into range on the first frame, clicks on the controls
// found by hovering along the panel's right edge, the shader preset scan on
// a real folder, and the pad label texts.
#include "host/config.h"
#include "host/desktop_host.h"
#include "host/launcher_handoff.h"
#include "launcher/launcher_core.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_peripherals.h"
#include "launcher/launcher_profiles.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_asset.h"
#include "launcher/ui/launcher_panel_audio.h"
#include "launcher/ui/launcher_panel_hotkeys.h"
#include "launcher/ui/launcher_panel_video.h"
#include "launcher/ui/launcher_shader_presets.h"
#include "support/host_files.h"
#include "support/imgui_window.h"
#include "support/scoped_cwd.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The panels are drawn in a window of this size, and the right-edge probe positions below are
// measured from `kWidth`.
constexpr float kWidth = 640.0f;
constexpr float kHeight = 720.0f;

// A model built by the launcher core from the records the host fills for
// `corvath` (demo false) or `corvath-demo` (rewind and the in-game launcher).
class SettingsPanelsTest : public ::testing::Test {
  protected:
    // The saved `g_config` is restored in TearDown. Moving into the temporary folder makes
    // relative paths such as config.ini and assets/shaders resolve inside it. The config file
    // holds only an empty [General] section.
    void SetUp() override {
        saved_config_ = g_config;
        cwd_.emplace(dir_.path());
        config_path_ = dir_.file("config.ini");
        write_text_file(config_path_, "[General]\n");
        launcher_theme_by_name(&theme_, "SNES");
    }
    // Leaves the temporary folder before restoring the global config, which reverses the order of
    // SetUp.
    void TearDown() override {
        cwd_.reset();
        g_config = saved_config_;
    }

    // Rebuilds the host and its records on every call. `edit` and `offer` change the filled
    // records before `launcher_model_init` reads them, so they must run in between. The same
    // `model_` is returned each time, so a second call re-initialises any reference taken earlier.
    LauncherModel &host_model(bool demo, void (*edit)(RedavaLauncherCSettings &) = nullptr,
                              void (*offer)(RedavaLauncherCConfig &) = nullptr) {
        game_ = DesktopGameHost{};
        game_.display_name = "Probe game";
        game_.rewind_offered = demo;
        game_.ingame_launcher = demo;
        LauncherHostState state = {};
        state.game = &game_;
        state.config_path = config_path_.c_str();
        launcher_fill_records(&state, false, &records_);
        if (edit) edit(records_.settings);
        if (offer) offer(records_.config);
        launcher_model_init(model_.get(), &records_.settings, &records_.config, nullptr);
        return *model_;
    }

    // `dir_` is declared before `cwd_`, so the folder outlives the working-directory guard that
    // points into it.
    TempDir dir_;
    std::optional<ScopedCwd> cwd_;
    std::string config_path_;
    HostConfig saved_config_;
    DesktopGameHost game_{};
    LauncherRecords records_{};
    LauncherTheme theme_{};
    // Held by pointer so the references handed out by `host_model` stay tied to one object across
    // calls.
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

// The demo host offers rewind, so its rows must follow VSync. The plain host must show none of
// them.
TEST_F(SettingsPanelsTest, TheSnesHostGetsItsDisplayRowsInOrder) {
    struct Case {
        bool demo;
        bool rewind_rows;
    } cases[] = {{false, false}, {true, true}};
    for (const Case &c : cases) {
        LauncherModel &model = host_model(c.demo);
        ImGuiWindowFixture ui(kWidth, kHeight);
        const std::string text = ui.shown_text([&] { panel_video_draw(&model, &theme_); });
        // The eyebrow draws its letters one by one, outside the text log.
        EXPECT_TRUE(in_order(text, {"Window scale", "Renderer", "Fullscreen", "Linear filtering",
                                    "Frame blending", "VSync { "}))
            << text;
        for (const char *absent :
             {"Window size", "Integer scaling", "Run-ahead", "Shader", "Scanlines"}) {
            EXPECT_EQ(text.find(absent), std::string::npos) << absent;
        }
        EXPECT_EQ(in_order(text, {"VSync", "Rewind", "Rewind buffer", "Rewind interval"}),
                  c.rewind_rows)
            << text;
    }
}

TEST_F(SettingsPanelsTest, ComboRowsBringStoredValuesIntoRangeOnTheFirstFrame) {
    struct Case {
        int scale, fullscreen, want_scale, want_fullscreen;
    } cases[] = {{8, 5, 6, 2}, {7, 2, 6, 2}, {0, -1, 1, 0}, {-3, 1, 1, 1}, {4, 0, 4, 0}};
    for (const Case &c : cases) {
        LauncherModel &model = host_model(false);
        model.settings.window_scale = c.scale;
        model.settings.fullscreen = c.fullscreen;
        ImGuiWindowFixture ui(kWidth, kHeight);
        const std::string text = ui.shown_text([&] { panel_video_draw(&model, &theme_); });
        EXPECT_EQ(model.settings.window_scale, c.want_scale) << c.scale;
        EXPECT_EQ(model.settings.fullscreen, c.want_fullscreen) << c.fullscreen;
        // A scale clamped up to 1 must appear as the "1x" choice.
        if (c.scale < 2) {
            EXPECT_NE(text.find("1x"), std::string::npos) << text;
        }
    }
}

TEST_F(SettingsPanelsTest, FullLayoutControlsChangeTheSettingsThroughTheCore) {
    LauncherModel &model = host_model(false);
    model.settings.linear_filtering = 0;
    model.settings.frame_blend = 0;
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_video_draw(&model, &theme_); };
    // One frame is drawn first so the layout exists before the controls are located by hovering.
    ui.frame(draw);
    // At the right edge: window scale, renderer, fullscreen combos, the two
    // checkboxes and the VSync combo.
    const std::vector<ImVec2> controls = controls_along(ui, kWidth - 20.0f, draw);
    // The controls come back top to bottom, so indices 3 and 4 are the linear filtering and frame
    // blending checkboxes. Both start at 0.
    ASSERT_EQ(controls.size(), 6u);
    press(ui, controls[3], draw);
    EXPECT_EQ(model.settings.linear_filtering, 1);
    press(ui, controls[4], draw);
    EXPECT_EQ(model.settings.frame_blend, 1);
}

TEST_F(SettingsPanelsTest,
       CompactLayoutHasTheVsyncCheckboxAndFrameInterpolationFollowsTheRenderer) {
    LauncherModel &model = host_model(false);
    // With no renderer offered and no renderer labels, the panel falls back to the compact layout,
    // where VSync is a checkbox and the Renderer row is gone.
    model.renderer_offered = 0;
    model.renderer_label_count = 0;
    ASSERT_FALSE(display_controls_full_layout(model));
    model.settings.vsync = 3; // adaptive shows as on
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_video_draw(&model, &theme_); };
    const std::string text = ui.shown_text(draw);
    EXPECT_TRUE(in_order(
        text, {"Window scale", "Fullscreen", "Linear filtering", "Frame blending", "VSync"}))
        << text;
    EXPECT_EQ(text.find("Renderer"), std::string::npos) << text;
    const std::vector<ImVec2> controls = controls_along(ui, kWidth - 10.0f, draw);
    ASSERT_EQ(controls.size(), 5u);
    // VSync 3 (adaptive) shows as checked. The first press turns it off, which is 2; the second
    // turns it on, which is 1.
    press(ui, controls[4], draw);
    EXPECT_EQ(model.settings.vsync, 2);
    press(ui, controls[4], draw);
    EXPECT_EQ(model.settings.vsync, 1);

    // `host_model` re-initialises the same model, so `full` and `model` are now the same object.
    // The frame interpolation row appears only while `renderer_index` is non-zero.
    LauncherModel &full = host_model(false);
    full.frame_interp_offered = 1;
    for (int renderer : {1, 0}) {
        full.settings.renderer_index = renderer;
        const std::string shown = ui.shown_text([&] { panel_video_draw(&full, &theme_); });
        EXPECT_EQ(shown.find("Frame interpolation") != std::string::npos, renderer != 0) << shown;
    }
}

TEST_F(SettingsPanelsTest, AudioRateCyclesAndVolumeStopsAtItsEnds) {
    LauncherModel &model = host_model(false, [](RedavaLauncherCSettings &s) {
        s.audio_freq = 22050;
        s.volume = 98;
    });
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_audio_draw(&model, &theme_); };
    const std::string text = ui.shown_text(draw);
    // The rate button and "+" sit at the right edge. The probe at `kWidth - 140` finds the rate
    // button, which is wide enough to reach it, and then "-".
    EXPECT_TRUE(in_order(text, {"Sample rate", "22050 Hz", "Volume", "98%"})) << text;
    // The rate button and "+" end at the right edge; "-" starts 150 from it.
    const std::vector<ImVec2> right = controls_along(ui, kWidth - 16.0f, draw);
    const std::vector<ImVec2> left = controls_along(ui, kWidth - 140.0f, draw);
    ASSERT_EQ(right.size(), 2u);
    ASSERT_EQ(left.size(), 2u);
    // One press moves the rate from 22050 to 32000. "+" from 98 stops at 100 and stays there. "-"
    // from 3 stops at 0 and stays there.
    press(ui, right[0], draw);
    EXPECT_EQ(model.settings.audio_freq, 32000);
    press(ui, right[1], draw);
    EXPECT_EQ(model.settings.volume, 100);
    press(ui, right[1], draw);
    EXPECT_EQ(model.settings.volume, 100);
    model.settings.volume = 3;
    press(ui, left[1], draw);
    EXPECT_EQ(model.settings.volume, 0);
    press(ui, left[1], draw);
    EXPECT_EQ(model.settings.volume, 0);
    EXPECT_NE(ui.shown_text(draw).find("0%"), std::string::npos);
}

// The MSU-1 folder's "Browse" goes through the launcher's file requests: a
// desktop dialog (a fake zenity first on PATH) answers; a cancel keeps the
// stored folder.
TEST_F(SettingsPanelsTest, MsuFolderBrowseStoresTheChosenFolderAndACancelKeepsIt) {
    LauncherModel &model = host_model(
        false, [](RedavaLauncherCSettings &s) { s.msu1_enabled = 1; },
        [](RedavaLauncherCConfig &c) { c.msu1_offered = 1; });
    // The fake zenity prints the contents of `answer` and exits with the code stored in `exit`.
    // Rewriting those two files therefore decides what each press returns.
    const std::string music = dir_.file("music");
    ASSERT_EQ(mkdir(music.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.file("bin").c_str(), 0755), 0);
    write_text_file(dir_.file("bin/zenity"), "#!/bin/sh\ncat '" + dir_.file("answer") +
                                                 "'\nexit $(cat '" + dir_.file("exit") + "')\n");
    chmod(dir_.file("bin/zenity").c_str(), 0755);
    const char *old_path = getenv("PATH");
    const std::string saved_path = old_path ? old_path : "";
    // Puts the fake first on PATH. The saved PATH is put back at the end of the test.
    setenv("PATH", (dir_.file("bin") + ":" + saved_path).c_str(), 1);

    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_audio_draw(&model, &theme_); };
    // "Browse" is the lowest control at the right edge.
    const std::vector<ImVec2> right = controls_along(ui, kWidth - 16.0f, draw);
    ASSERT_FALSE(right.empty());
    // A successful answer, exit code 0, stores the printed folder.
    write_text_file(dir_.file("answer"), music + "\n");
    write_text_file(dir_.file("exit"), "0\n");
    press(ui, right.back(), draw);
    EXPECT_STREQ(model.settings.msu1_dir, music.c_str());
    // An empty answer with exit code 1 counts as a cancel, so the folder stored before stays.
    write_text_file(dir_.file("answer"), "");
    write_text_file(dir_.file("exit"), "1\n");
    press(ui, right.back(), draw);
    EXPECT_STREQ(model.settings.msu1_dir, music.c_str());
    setenv("PATH", saved_path.c_str(), 1);
}

TEST_F(SettingsPanelsTest, HotkeysFollowTheProfileAndTheHostSwitches) {
    struct Case {
        bool demo, solar;
        int count;
        bool open_launcher;
    } cases[] = {{false, false, 13, false}, {true, false, 14, true}, {false, true, 16, false}};
    for (const Case &c : cases) {
        LauncherModel &model = host_model(c.demo);
        model.solar_offered = c.solar;
        // The mask has 13 bits for the plain host. The demo host adds one bit, for "Open
        // launcher"; the solar host adds three, for 16. A default model gives 0x7FF, which is 11
        // bits.
        EXPECT_EQ(__builtin_popcount(settings_hotkey_mask(model)), c.count);
        ImGuiWindowFixture ui(kWidth, kHeight);
        const std::string text = ui.shown_text([&] { panel_hotkeys_draw(&model, &theme_); });
        EXPECT_EQ(text.find("Open launcher") != std::string::npos, c.open_launcher) << text;
        EXPECT_EQ(text.find("Solar level up") != std::string::npos, c.solar) << text;
        EXPECT_EQ(text.find("Fast-forward toggle"), std::string::npos) << text;
        EXPECT_TRUE(in_order(
            text, {"Fullscreen", "Reset", "Toggle renderer", "Rewind", "Save states menu"}))
            << text;
    }
    LauncherModel none = {};
    EXPECT_EQ(settings_hotkey_mask(none), 0x7FFu);
    struct Width {
        float width;
        int columns;
    } widths[] = {{100.0f, 1}, {500.0f, 1}, {560.0f, 2}, {839.0f, 2}, {900.0f, 3}, {2000.0f, 3}};
    // Widths of 500 and below give one column, 560 to 839 give two, and 900 and above give three.
    for (const Width &w : widths) EXPECT_EQ(settings_hotkey_columns(w.width), w.columns) << w.width;
}

TEST_F(SettingsPanelsTest, ClickingAHotkeyStartsAndKeepsItsCapture) {
    LauncherModel &model = host_model(false);
    // Hotkey 4 gets the label "Tab". Emptying label 1 makes it show "(unbound)".
    snprintf(model.hotkey_labels[4], sizeof model.hotkey_labels[4], "%s", "Tab");
    model.hotkey_labels[1][0] = '\0';
    // One column: each hotkey's button on its own line.
    ImGuiWindowFixture ui(400.0f, kHeight);
    auto draw = [&] { panel_hotkeys_draw(&model, &theme_); };
    std::string text = ui.shown_text(draw);
    EXPECT_TRUE(in_order(text, {"Reset", "(unbound)", "Fast-forward", "Tab"})) << text;
    float button_x = 0.0f;
    std::vector<ImVec2> buttons;
    // The button x position is not fixed, so the probe moves left in 20-pixel steps from 390 until
    // it finds the 13 hotkey buttons of the plain host.
    for (float x = 390.0f; x > 100.0f && buttons.size() != 13; x -= 20.0f) {
        buttons = controls_along(ui, x, draw);
        button_x = x;
    }
    ASSERT_EQ(buttons.size(), 13u) << button_x;
    // Starting a capture replaces that button's label with "[ press... ]". Pressing again keeps
    // the same capture rather than ending or moving it.
    press(ui, buttons[4], draw);
    EXPECT_TRUE(model.hk_capture_active);
    EXPECT_EQ(model.hk_capture_index, 4);
    text = ui.shown_text(draw);
    EXPECT_NE(text.find("[ press... ]"), std::string::npos) << text;
    EXPECT_EQ(text.find("Tab"), std::string::npos) << text;
    press(ui, buttons[4], draw);
    EXPECT_TRUE(model.hk_capture_active);
    EXPECT_EQ(model.hk_capture_index, 4);
}

// Three columns: every column's buttons stand in that column (the third
// holds Pause, Window smaller, Toggle renderer and Save states menu) and
// answer their own hotkey.
TEST_F(SettingsPanelsTest, HotkeyButtonsStandInEveryColumn) {
    LauncherModel &model = host_model(false);
    ImGuiWindowFixture ui(900.0f, kHeight);
    auto draw = [&] { panel_hotkeys_draw(&model, &theme_); };
    std::vector<ImVec2> buttons;
    // Scans leftward in 10-pixel steps until exactly the four buttons of the third column line up.
    // The first of them captures hotkey 2.
    for (float x = 890.0f; x > 600.0f && buttons.size() != 4; x -= 10.0f)
        buttons = controls_along(ui, x, draw);
    ASSERT_EQ(buttons.size(), 4u);
    press(ui, buttons[0], draw);
    EXPECT_TRUE(model.hk_capture_active);
    EXPECT_EQ(model.hk_capture_index, 2);
}

TEST_F(SettingsPanelsTest, InputPanelShowsOnlyOfferedSwitchesAndTogglesThem) {
    LauncherModel &model = host_model(false);
    model.virtual_stylus_offered = 1;
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_input_draw(&model, &theme_); };
    const std::string text = ui.shown_text(draw);
    EXPECT_NE(text.find("Virtual Stylus"), std::string::npos) << text;
    EXPECT_EQ(text.find("Multitap"), std::string::npos) << text; // a PlayStation switch
    // Only Virtual Stylus is offered, so a probe at the left edge finds exactly one checkbox.
    const std::vector<ImVec2> boxes = controls_along(ui, 10.0f, draw);
    ASSERT_EQ(boxes.size(), 1u);
    const int before = launcher_model_virtual_stylus_enabled(&model);
    press(ui, boxes[0], draw);
    EXPECT_NE(launcher_model_virtual_stylus_enabled(&model), before);
}

// The codes follow the cases. A button code is 1 plus the SDL button. An axis code is 100 plus
// twice the axis, plus 1 for the positive side, so 101 is LEFTX "+" and 999 is axis 449 "+". Codes
// from 1000 hold a button mask, so 1003 is A + B, and 1000 (no buttons), 0 and negatives are
// unbound.
TEST(SettingsPadLabels, CodesGiveButtonAxisAndChordTexts) {
    const std::string axis0 = SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_LEFTX);
    const std::string a = SDL_GameControllerGetStringForButton(SDL_CONTROLLER_BUTTON_A);
    const std::string b = SDL_GameControllerGetStringForButton(SDL_CONTROLLER_BUTTON_B);
    struct Case {
        int code;
        std::string label;
    } cases[] = {
        {101, axis0 + "+"},
        {100, axis0 + "-"},
        {1 + SDL_CONTROLLER_BUTTON_A, a},
        {1 + SDL_CONTROLLER_BUTTON_BACK, "select"},
        {1 + SDL_CONTROLLER_BUTTON_LEFTSTICK, "l3"},
        {1 + SDL_CONTROLLER_BUTTON_RIGHTSTICK, "r3"},
        {1 + SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "l1"},
        {1 + SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "r1"},
        {99, "button"}, // no SDL button 98
        {999, "axis+"}, // axis 449 has no name
        {1003, a + " + " + b},
        {1000, "(unbound)"},
        {0, "(unbound)"},
        {-7, "(unbound)"},
    };
    for (const Case &c : cases) {
        char out[128];
        // Filling the buffer with 'x' first makes a missing terminator show up as trailing
        // letters.
        memset(out, 'x', sizeof out);
        settings_pad_label(c.code, out, sizeof out);
        EXPECT_EQ(std::string(out), c.label) << c.code;
    }
    // Every button of a wide chord: cut at 95 characters; a small buffer cuts
    // further and stays terminated.
    char out[128];
    // Setting 21 mask bits gives a chord longer than the 95 characters the label keeps. The 5-byte
    // buffer keeps 4 characters and a terminator.
    settings_pad_label(1000 + 0x1FFFFF, out, sizeof out);
    EXPECT_EQ(strlen(out), 95u) << out;
    char small[5];
    settings_pad_label(1003, small, sizeof small);
    EXPECT_EQ(std::string(small), (a + " + " + b).substr(0, 4));
}

// The preset folder beside the test executable (asset's base), made and
// removed by the test.
class ShaderPresetsTest : public SettingsPanelsTest {
  protected:
    // The presets live beside the executable, not in the temporary folder. The assert makes sure
    // TearDown deletes only what this test made. Names starting with "_" or ".", and files without
    // a .glsl or .glslp extension in any case, must be skipped. So must the symlinked folder,
    // since its z.glsl is not listed.
    void SetUp() override {
        SettingsPanelsTest::SetUp();
        root_ = asset("assets/shaders");
        ASSERT_FALSE(std::filesystem::exists(asset("assets"))) << "left over: " << asset("assets");
        for (const char *name :
             {"_hidden.glsl", ".dir/x.glsl", "_sub/y.glsl", "a.GLSLP", "b.glsl.bak",
              "crt/crt-royale.glslp", "crt/Crt-ROYALE.glsl", "notes.txt"}) {
            write_file(root_ + "/" + name);
        }
        write_file(dir_.file("elsewhere/z.glsl"));
        std::filesystem::create_directory_symlink(dir_.file("elsewhere"), root_ + "/linked");
    }
    // Removes the whole "assets" tree beside the executable before the base class leaves the
    // temporary folder.
    void TearDown() override {
        std::filesystem::remove_all(asset("assets"));
        SettingsPanelsTest::TearDown();
    }
    static void write_file(const std::string &path) {
        // Creates any missing parent folders, so nested names such as "crt/crt-royale.glslp" can
        // be written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_text_file(path, "void main() {}\n");
    }
    std::string root_;
};

TEST_F(ShaderPresetsTest, ScanListsVisiblePresetsSortedByteWise) {
    refresh_shader_presets();
    std::vector<std::string> labels, paths;
    for (const ShaderPresetEntry &e : g_shader_presets) {
        labels.push_back(e.label);
        paths.push_back(e.path);
    }
    // A label is the folder and stem, split at "-" with each word's first letter raised. The rest
    // of each word is kept, so "Crt-ROYALE" stays ROYALE. Byte-wise order puts "ROYALE" before
    // "Royale".
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "Crt Crt ROYALE", "Crt Crt Royale"}));
    ASSERT_EQ(paths.size(), 3u);
    // The paths use the generic form with forward slashes.
    EXPECT_EQ(paths[2], std::filesystem::path(root_ + "/crt/crt-royale.glslp").generic_string());
}

TEST_F(ShaderPresetsTest, StoredPresetsMatchFromAnyFolderAndOthersShowAsCustom) {
    refresh_shader_presets();
    ASSERT_EQ(g_shader_presets.size(), 3u);
    const std::string royale = g_shader_presets[2].path;
    LauncherModel &model = host_model(false);
    // The stored form is relative to the executable's folder, which lets it match while the
    // working folder is elsewhere.
    EXPECT_EQ(shader_preset_stored_form(model, royale), "assets/shaders/crt/crt-royale.glslp");
    // The working folder is the test's temporary folder, not the executable's.
    EXPECT_TRUE(shader_path_matches(royale, "assets/shaders/crt/crt-royale.glslp"));
    EXPECT_TRUE(shader_path_matches(royale, royale.c_str()));
    EXPECT_FALSE(shader_path_matches(royale, "assets/shaders/crt/gone.glslp"));
    EXPECT_FALSE(shader_path_matches(royale, ""));
    EXPECT_FALSE(shader_path_matches(royale, nullptr));

    model.shader_offered = 1;
    ImGuiWindowFixture ui(kWidth, kHeight);
    auto draw = [&] { panel_video_draw(&model, &theme_); };
    // A stored path naming a scanned preset shows that preset's label. A path outside the preset
    // folder shows "Custom", and an empty path shows "None".
    snprintf(model.settings.shader_path, sizeof model.settings.shader_path, "%s",
             "assets/shaders/crt/crt-royale.glslp");
    EXPECT_NE(ui.shown_text(draw).find("Crt Crt Royale"), std::string::npos);
    const std::string outside = dir_.file("elsewhere/z.glsl");
    snprintf(model.settings.shader_path, sizeof model.settings.shader_path, "%s", outside.c_str());
    EXPECT_NE(ui.shown_text(draw).find("Custom"), std::string::npos);
    model.settings.shader_path[0] = '\0';
    EXPECT_NE(ui.shown_text(draw).find("None"), std::string::npos);
}

} // namespace

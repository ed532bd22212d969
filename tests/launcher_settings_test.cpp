// The launcher's config.ini keys: what loading takes from real files (one
// fixture per group of cases) and what saving writes back, checked as whole
// files before and after.
#include "launcher/launcher_settings.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string.h>
#include <string>

namespace {

// `path` must outlive the record.
RedavaLauncherCConfig snes_config(const std::string &path) {
    // Offers the display, shader, renderer, VSync, aspect, frame blending and rewind keys. MSU-1
    // and run-ahead are not offered, so those keys are gated.
    RedavaLauncherCConfig config = {};
    config.system_name = "SUPER NINTENDO";
    config.config_path = path.c_str();
    config.shader_offered = 1;
    config.renderer_offered = 1;
    config.vsync_offered = 1;
    config.builtin_aspect_offered = 1;
    config.frame_blend_offered = 1;
    config.rewind_offered = 1;
    return config;
}

// Starts from zeroes with a few non-zero defaults, so an ignored line is visible. For example,
// window_scale stays 2.
RedavaLauncherCSettings base_settings() {
    RedavaLauncherCSettings s;
    memset(&s, 0, sizeof(s));
    s.window_scale = 2;
    s.display_aspect = 0;
    s.vsync = 1;
    s.output_method = 2;
    return s;
}

TEST(LauncherSettings, OnlyTheSnesRoadUsesTheTable) {
    RedavaLauncherCConfig config = {};
    EXPECT_FALSE(launcher_settings_supported(nullptr));
    // The name is matched without regard to case but otherwise exactly, so a trailing space fails.
    EXPECT_FALSE(launcher_settings_supported(&config));
    config.system_name = "super nintendo";
    EXPECT_TRUE(launcher_settings_supported(&config));
    config.system_name = "SUPER NINTENDO ";
    EXPECT_FALSE(launcher_settings_supported(&config));

    TempDir dir;
    write_text_file(dir.file("config.ini"), "[Graphics]\nWindowScale = 5\n");
    const std::string path = dir.file("config.ini");
    config.config_path = path.c_str();
    RedavaLauncherCSettings settings = base_settings();
    // `system_name` is still "SUPER NINTENDO " with its trailing space, so the WindowScale of 5 in
    // the file is not read.
    launcher_settings_load(&settings, &config);
    EXPECT_EQ(settings.window_scale, 2) << "a non-SNES system reads nothing";
}

TEST(LauncherSettings, LoadTakesOnlyWellFormedLinesOfOfferedKeys) {
    // The line is over 2100 characters. It must be dropped whole so none of its tail is read as a
    // line, and the Volume line after it must still load.
    const std::string long_line = "[Graphics] " + std::string(2100, 'x') + "\n";
    struct Row {
        const char *name;
        std::string file;
        std::function<void(RedavaLauncherCConfig &)> config;
        std::function<void(const RedavaLauncherCSettings &)> check;
    };
    // renderer_id holds 63 characters plus a terminator, so 64 is the first length that is
    // ignored.
    const std::string renderer63(63, 'r'), renderer64(64, 'r');
    const Row rows[] = {
        {"section and key in any case", "[graphics]\nwindowscale = 3\n", nullptr,
         [](const auto &s) { EXPECT_EQ(s.window_scale, 3); }},
        {"out of range, trailing letters and empty values are ignored",
         "[Graphics]\nWindowScale = 9\nWindowScale = 3x\nWindowScale =\n", nullptr,
         [](const auto &s) { EXPECT_EQ(s.window_scale, 2); }},
        {"a later line wins; a note after a number is cut",
         "[Graphics]\nWindowScale = 5\n  WindowScale = 4 ; four\n", nullptr,
         [](const auto &s) { EXPECT_EQ(s.window_scale, 4); }},
        {"a text keeps its note", "[Graphics]\nShader = crt.glslp ; soft # look\n", nullptr,
         [](const auto &s) { EXPECT_STREQ(s.shader_path, "crt.glslp ; soft # look"); }},
        {"VSync and aspect names", "[Graphics]\nVSync = FALSE\nDisplayAspect = squareframe\n",
         nullptr,
         [](const auto &s) {
             // "FALSE" is taken as VSync off, which is 2. "squareframe" is aspect 2.
             EXPECT_EQ(s.vsync, 2);
             EXPECT_EQ(s.display_aspect, 2);
         }},
        {"unknown names and a method given as a number are ignored",
         "[Graphics]\nVSync = off\nOutputMethod = 2\nOutputMethod = sdl-software\n"
         "DisplayAspect = wide\n",
         nullptr,
         [](const auto &s) {
             // "off" is not a known VSync name, so 1 stays. A numeric OutputMethod is ignored, and
             // "sdl-software" matches without regard to case, giving 1. "wide" is unknown, so the
             // aspect stays 0.
             EXPECT_EQ(s.vsync, 1);
             EXPECT_EQ(s.output_method, 1);
             EXPECT_EQ(s.display_aspect, 0);
         }},
        {"booleans as words and numbers",
         "[Graphics]\nIgnoreAspectRatio = TRUE\n"
         "LinearFiltering = 2\n[Sound]\nEnableAudio = 1\n",
         nullptr,
         [](const auto &s) {
             // 2 is neither 0 nor 1, so LinearFiltering keeps its 0. "TRUE" and "1" are both read
             // as 1.
             EXPECT_EQ(s.ignore_aspect_ratio, 1);
             EXPECT_EQ(s.linear_filtering, 0);
             EXPECT_EQ(s.enable_audio, 1);
         }},
        {"gated keys are not read",
         "[Sound]\nMsu1Dir = /music\nMsu1Enabled = true\n"
         "[General]\nRunAhead = 2\n",
         nullptr,
         [](const auto &s) {
             EXPECT_STREQ(s.msu1_dir, "");
             EXPECT_EQ(s.msu1_enabled, 0);
             EXPECT_EQ(s.run_ahead, 0);
         }},
        {"offered MSU-1 keys are read", "[Sound]\nMsu1Dir = /music\nMsu1Enabled = true\n",
         [](auto &c) { c.msu1_offered = 1; },
         [](const auto &s) {
             EXPECT_STREQ(s.msu1_dir, "/music");
             EXPECT_EQ(s.msu1_enabled, 1);
         }},
        {"keys before a section, and after an unclosed one, are ignored",
         "WindowScale = 6\n[Graphics\nWindowScale = 7\n[ Sound ]\nVolume = 40\n", nullptr,
         [](const auto &s) {
             // The line before any section and the line after "[Graphics" are both ignored. "[
             // Sound ]", with spaces inside the brackets, still opens Sound.
             EXPECT_EQ(s.window_scale, 2);
             EXPECT_EQ(s.volume, 40);
         }},
        {"a renderer id of 63 characters fits, 64 do not",
         "[Graphics]\nRenderer = " + renderer63 + "\n", nullptr,
         [renderer63](const auto &s) { EXPECT_EQ(std::string(s.renderer_id), renderer63); }},
        {"a renderer id of 64 characters is ignored", "[Graphics]\nRenderer = " + renderer64 + "\n",
         nullptr, [](const auto &s) { EXPECT_STREQ(s.renderer_id, ""); }},
        {"an over-long line is skipped whole", "[Sound]\n" + long_line + "Volume = 55\n", nullptr,
         [](const auto &s) { EXPECT_EQ(s.volume, 55); }},
        {"players, deadzones and pad GUIDs",
         "[Controller]\nSourceP1 = 2\nSourceP2 = 3\nGuidP2 = abc\n[GamepadMap]\n"
         "Deadzone = 15\nDeadzoneP2 = 101\n[Rewind]\nDepth = 600\nInterval = 0\n",
         nullptr,
         [](const auto &s) {
             // SourceP2 = 3 and DeadzoneP2 = 101 are out of range, so both stay 0. A rewind
             // interval of 0 is accepted.
             EXPECT_EQ(s.player_source[0], 2);
             EXPECT_EQ(s.player_source[1], 0);
             EXPECT_STREQ(s.pad_guid[1], "abc");
             EXPECT_EQ(s.deadzone[0], 15);
             EXPECT_EQ(s.deadzone[1], 0);
             EXPECT_EQ(s.rewind_depth, 600);
             EXPECT_EQ(s.rewind_interval, 0);
         }},
    };
    // Each row gets its own file and fresh settings. SCOPED_TRACE adds the row's name to any
    // failure message.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.file("config.ini");
        write_text_file(path, row.file);
        RedavaLauncherCConfig config = snes_config(path);
        if (row.config) row.config(config);
        RedavaLauncherCSettings settings = base_settings();
        launcher_settings_load(&settings, &config);
        row.check(settings);
    }
}

TEST(LauncherSettings, SaveWritesOnlyChangedKeysAndKeepsEverythingElse) {
    const std::string before = "; player's own notes\n"
                               "[Graphics]\n"
                               "WindowScale = 2\n"
                               "Shader = old.glslp\n"
                               "Custom = kept\n"
                               "\n"
                               "[Sound]\n"
                               "Volume = 80\n"
                               "Msu1Dir = /music\n"
                               "\n"
                               "[Controller]\n"
                               "SourceP1 = 2\n"
                               "\n"
                               "[GamepadMap]\n"
                               "EnableGamepad1 = true\n"
                               "Deadzone = 10\n";
    const std::string after = "; player's own notes\n"
                              "[Graphics]\n"
                              "WindowScale = 3\n"
                              "Shader = old.glslp\n"
                              "Custom = kept\n"
                              "\n"
                              "[Sound]\n"
                              "Volume = 80\n"
                              "Msu1Dir = /music\n"
                              "\n"
                              "[Controller]\n"
                              "SourceP1 = 1\n"
                              "\n"
                              "[GamepadMap]\n"
                              "EnableGamepad1 = false\n"
                              "Deadzone = 10\n";
    TempDir dir;
    const std::string path = dir.file("config.ini");
    write_text_file(path, before);
    RedavaLauncherCConfig config = snes_config(path);
    RedavaLauncherCSettings snapshot = base_settings();
    snapshot.player_source[0] = 2;
    strcpy(snapshot.shader_path, "old.glslp");
    strcpy(snapshot.msu1_dir, "/music");

    // Nothing changed: nothing is written.
    EXPECT_EQ(launcher_settings_save(&snapshot, &snapshot, &config), 0);
    EXPECT_EQ(read_text_file(path), before);

    // The scale and player 1's source changed; a shader path with a line
    // break is never written, and the MSU-1 folder is gated off.
    RedavaLauncherCSettings current = snapshot;
    current.window_scale = 3;
    current.player_source[0] = 1;
    strcpy(current.shader_path, "evil\n[General]\nSkipLauncher = 1");
    strcpy(current.msu1_dir, "/elsewhere");
    // Exactly three lines differ between `before` and `after`: WindowScale, SourceP1 and
    // EnableGamepad1. The notes, blank lines, the unknown Custom key, Shader and Msu1Dir are kept
    // as they were.
    EXPECT_EQ(launcher_settings_save(&current, &snapshot, &config), 3);
    EXPECT_EQ(read_text_file(path), after);
}

TEST(LauncherSettings, SaveWritesNamesAndAddsMissingKeys) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    write_text_file(path, "[Graphics]\nVSync = 1\n");
    RedavaLauncherCConfig config = snes_config(path);
    RedavaLauncherCSettings snapshot = base_settings();
    RedavaLauncherCSettings current = snapshot;
    current.vsync = 3;
    current.display_aspect = 1;
    current.output_method = 1;
    current.volume = 101; // out of range: never written
    // Save compares `current` with `snapshot`. VSync, DisplayAspect and OutputMethod are written
    // as names, and the two missing keys are added.
    launcher_settings_save(&current, &snapshot, &config);
    RedavaLauncherCSettings loaded = base_settings();
    launcher_settings_load(&loaded, &config);
    EXPECT_EQ(loaded.vsync, 3);
    EXPECT_EQ(loaded.display_aspect, 1);
    EXPECT_EQ(loaded.output_method, 1);
    const std::string text = read_text_file(path);
    // VSync 3 is written as "adaptive", aspect 1 as "8:7" and output method 1 as "SDL-Software".
    // The load above read each of them back to the same number.
    EXPECT_NE(text.find("VSync = adaptive\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DisplayAspect = 8:7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OutputMethod = SDL-Software\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Volume"), std::string::npos) << text;
}

} // namespace

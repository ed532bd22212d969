// The launcher's frame loop, run for real under Xvfb through the launcher
// frame fixture: the smoke limit and the start-up marks, the mod commit on
// its worker (closing while it runs, resuming a game with a failing
// commit, providers that must not prepare in the background), the capture
// table through the real event path (script keys, queued key events with
// modifiers, controller events from virtual pads), the controller
// picture's colour key and the pictures built beside the programs.
#include "launcher/launcher_platform.h"
#include "support/crt_background.h"
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool load(const std::string &path) {
        int channels = 0;
        unsigned char *pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
        if (!pixels) return false;
        rgb.assign(pixels, pixels + static_cast<size_t>(width) * height * 3);
        stbi_image_free(pixels);
        return true;
    }
    const unsigned char *at(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }
};

// The SNES theme's background colour 0.
bool is_background(const unsigned char *p) {
    return p[0] == 10 && p[1] == 13 && p[2] == 22;
}

TEST(LauncherBackend, SmokeFramesEndTheRunAfterThemAsACloseWould) {
    TempDir dir;
    std::string script;
    for (int i = 1; i <= 4; ++i)
        script += "shot:" + dir.file("f" + std::to_string(i) + ".png") + ";";
    LauncherFrameRun run = launcher_frame_run(
        dir.path(), {"plain"},
        {{"DIZ_SMOKE_FRAMES", "3"}, {"DIZ_SCRIPT", script}, {"DIZ_BOOT_TIMING", "1"}});
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    EXPECT_EQ(run.answer(), 2) << "a close outside a game is quit";
    EXPECT_EQ(run.value("name"), "Dear ImGui");
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(file_exists(dir.file("f" + std::to_string(i) + ".png")));
    EXPECT_FALSE(file_exists(dir.file("f4.png"))) << "a fourth frame ran";

    // The page stands over its CRT background.
    Picture shot;
    ASSERT_TRUE(shot.load(dir.file("f3.png")));
    EXPECT_EQ(crt_background_column_fault(shot.rgb.data(), shot.width, shot.height, 2), "");

    // The start-up and shut-down marks, in order; no flag sheet is there.
    size_t at = 0;
    for (const char *mark :
         {"vxl:backend_run:begin", "vxl:imgui_gl_ready", "vxl:textures_loaded", "vxl:fonts_built",
          "vxl:first_swap", "vxl:action_requested", "vxl:input_closed", "vxl:backend_closed"}) {
        const size_t found = run.child.err.find(std::string(mark) + "\n", at);
        ASSERT_NE(found, std::string::npos) << mark << "\n" << run.child.err;
        at = found;
    }
    EXPECT_NE(run.child.err.find("[vxl] no flag sheet at assets/img/flags.png; flags fall back "
                                 "to the emoji provider\n"),
              std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("imgui.ini")));
}

TEST(LauncherBackend, ClosingWhileACommitRunsWaitsForItAndAnswersQuit) {
    TempDir dir;
    // The probe closes the window once preparing.png exists; its commit
    // returns only once closing.png exists, so that picture is taken while
    // the loop still waits.
    const std::string script =
        "wait:5;shot:" + dir.file("preparing.png") + ";wait:30;shot:" + dir.file("closing.png");
    LauncherFrameRun run = launcher_frame_run(dir.path(), {"async"}, {{"DIZ_SCRIPT", script}});
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    EXPECT_EQ(run.answer(), 2);
    EXPECT_EQ(run.value("commits"), "1");
    EXPECT_EQ(run.value("requests"), "1");
    EXPECT_EQ(run.value("mod_status"), "");

    Picture preparing, closing;
    ASSERT_TRUE(preparing.load(dir.file("preparing.png")));
    ASSERT_TRUE(closing.load(dir.file("closing.png")));
    ASSERT_EQ(preparing.width, closing.width);
    // The "Preparing game" window sits in the middle, 420 wide and as tall as
    // its text, over the CRT background: the closing text takes one line where
    // the waiting text took two. Its height is counted down a column inside
    // its left padding, where only the window's own background colour shows
    // (the scan lines drawn over everything skip every third row alike in
    // both pictures); the background is never that colour in the middle
    // half of the screen.
    auto window_rows = [](const Picture &picture) {
        const int x = picture.width / 2 - 210 + 4;
        int rows = 0;
        for (int y = picture.height / 4; y < picture.height * 3 / 4; ++y)
            rows += is_background(picture.at(x, y));
        return rows;
    };
    EXPECT_FALSE(is_background(preparing.at(2, preparing.height / 2)));
    const int waiting = window_rows(preparing), closing_rows = window_rows(closing);
    EXPECT_GT(waiting, 40);
    EXPECT_LT(closing_rows, waiting - 6) << "the text did not change to the closing text";
}

TEST(LauncherBackend, CommitRulesAtCloseAndInTheBackground) {
    struct {
        const char *scenario;
        int answer;
        const char *commits, *requests, *mod_status;
    } cases[] = {
        // No provider: nothing to commit.
        {"plain", 2, "0", "0", ""},
        // A provider that does not prepare in the background is left alone.
        {"sync", 2, "0", "0", ""},
        // Closing a launcher opened from a game resumes it, even when the
        // commit fails; the error stays in the mod status.
        {"resume-fail", 1, "1", "0", "disk full"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        LauncherFrameRun run =
            launcher_frame_run(dir.path(), {c.scenario}, {{"DIZ_SMOKE_FRAMES", "4"}});
        ASSERT_EQ(run.child.exit_code, 0) << c.scenario << "\n" << run.output();
        EXPECT_EQ(run.answer(), c.answer) << c.scenario;
        EXPECT_EQ(run.value("commits"), c.commits) << c.scenario;
        EXPECT_EQ(run.value("requests"), c.requests) << c.scenario;
        EXPECT_EQ(run.value("observes"), "0") << c.scenario;
        EXPECT_EQ(run.value("mod_status"), c.mod_status) << c.scenario;
    }
}

TEST(LauncherBackend, EscapeEndsEveryCaptureAndBindsNothing) {
    TempDir dir;
    const std::string config = "[KeyMap]\nPauseDimmed = F7\n";
    write_text_file(dir.file("config.ini"), config);
    LauncherFrameRun run =
        launcher_frame_run(dir.path(), {"all-captures"}, {{"DIZ_SCRIPT", "key:escape;wait:2"}});
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    ASSERT_NE(run.model, nullptr);
    EXPECT_EQ(run.model->capture_active, 0);
    EXPECT_EQ(run.model->hk_capture_active, 0);
    EXPECT_EQ(run.model->camera_capture_active, 0);
    EXPECT_EQ(read_text_file(dir.file("config.ini")), config);
    EXPECT_STREQ(run.model->hotkey_labels[3], "F7");
    const std::string keybinds = read_text_file(dir.file("keybinds.ini"));
    EXPECT_EQ(keybinds.find("= Escape"), std::string::npos) << keybinds;
    EXPECT_EQ(run.answer(), 2) << "the script's end quits";
}

TEST(LauncherBackend, HotkeyCaptureWaitsThroughModifiers) {
    // Hotkey 3 is PauseDimmed of config.ini [KeyMap].
    struct {
        const char *scenario;
        int still_capturing;
        const char *label;
    } cases[] = {{"hotkey-shift", 1, nullptr}, {"hotkey-shift-k", 0, "Shift+K"}};
    for (const auto &c : cases) {
        TempDir dir;
        LauncherFrameRun run =
            launcher_frame_run(dir.path(), {c.scenario}, {{"DIZ_SMOKE_FRAMES", "3"}});
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        ASSERT_NE(run.model, nullptr);
        EXPECT_EQ(run.model->hk_capture_active, c.still_capturing) << c.scenario;
        if (!c.label) {
            EXPECT_FALSE(file_exists(dir.file("config.ini"))) << "a modifier alone bound";
            continue;
        }
        EXPECT_STREQ(run.model->hotkey_labels[3], c.label);
        EXPECT_NE(read_text_file(dir.file("config.ini")).find("[KeyMap]\nPauseDimmed = Shift+K\n"),
                  std::string::npos)
            << read_text_file(dir.file("config.ini"));
    }
}

TEST(LauncherBackend, KeyboardCaptureStoresOrClearsAndEnds) {
    // Screen button 4 is A, "a" of [player1] in keybinds.ini beside the
    // program.
    struct {
        const char *key, *label, *line;
    } cases[] = {{"k", "K", "a       = K\n"}, {"backspace", "(unbound)", "a       = None\n"}};
    for (const auto &c : cases) {
        TempDir dir;
        LauncherFrameRun run =
            launcher_frame_run(dir.path(), {"plain"},
                               {{"DIZ_SCRIPT", std::string("capbtn:4;key:") + c.key + ";wait:2"}});
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        ASSERT_NE(run.model, nullptr);
        EXPECT_EQ(run.model->capture_active, 0) << c.key;
        EXPECT_STREQ(run.model->key_labels[0][4], c.label) << c.key;
        const std::string file = read_text_file(dir.file("keybinds.ini"));
        EXPECT_NE(file.find(c.line, file.find("[player1]")), std::string::npos) << c.key << "\n"
                                                                                << file;
    }
}

TEST(LauncherBackend, PadCaptureBindsFromTheThresholdOnOnlyFromThePlayersPad) {
    // Screen button 4 (A, pad B by default) of player 1; another pad pushes
    // the same input to its end first and is ignored. The SNES map holds
    // triggers pushed forward (axis 4: "L2") and buttons (2: X), no
    // negative trigger.
    struct {
        std::vector<std::string> args;
        int still_capturing;
        const char *label;
    } cases[] = {
        {{"pad-axis", "4", "19999"}, 1, "B"},
        {{"pad-axis", "4", "20000"}, 0, "L2"},
        {{"pad-axis", "4", "-20000"}, 0, "B"},
        {{"pad-axis", "1", "-19999"}, 1, "B"},
        {{"pad-button"}, 0, "X"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        LauncherFrameRun run = launcher_frame_run(dir.path(), c.args, {{"DIZ_SMOKE_FRAMES", "3"}});
        const std::string name = c.args.size() > 1 ? c.args[1] + " " + c.args[2] : c.args[0];
        ASSERT_EQ(run.child.exit_code, 0) << name << "\n" << run.output();
        ASSERT_NE(run.model, nullptr);
        EXPECT_EQ(run.model->capture_active, c.still_capturing) << name;
        EXPECT_STREQ(run.model->pad_labels[0][4], c.label) << name;
    }
}

TEST(LauncherBackend, ControllerPictureIsKeyedUnlessItHasItsOwnAlpha) {
    TempDir dir;
    // 4 x 4, magenta around a half-transparent grey centre.
    const int size = 4;
    std::vector<unsigned char> rgba(size * size * 4);
    for (int i = 0; i < size * size; ++i) {
        const bool centre = (i / size == 1 || i / size == 2) && (i % size == 1 || i % size == 2);
        unsigned char *p = &rgba[i * 4];
        p[0] = centre ? 128 : 255;
        p[1] = centre ? 128 : 0;
        p[2] = centre ? 128 : 255;
        p[3] = centre ? 128 : 255;
    }
    std::vector<unsigned char> rgb;
    for (int i = 0; i < size * size; ++i) rgb.insert(rgb.end(), &rgba[i * 4], &rgba[i * 4 + 3]);
    ASSERT_TRUE(stbi_write_tga(dir.file("pad24.tga").c_str(), size, size, 3, rgb.data()));
    ASSERT_TRUE(stbi_write_tga(dir.file("pad32.tga").c_str(), size, size, 4, rgba.data()));
    struct {
        const char *file;
        const char *corner, *centre;
    } cases[] = {{"pad24.tga", "0", "255"}, {"pad32.tga", "255", "128"}};
    for (const auto &c : cases) {
        LauncherFrameRun run =
            launcher_frame_run(dir.path(), {"pad-texture", dir.file(c.file)}, {});
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        EXPECT_EQ(run.value("texture"), "1") << c.file;
        EXPECT_EQ(run.value("corner_alpha"), c.corner) << c.file;
        EXPECT_EQ(run.value("centre_alpha"), c.centre) << c.file;
    }
}

// The pictures the SNES screens load are built beside the programs and the
// frame loop's load reads each of them: every texture has the size of its
// file, and every file has its own alpha (a transparent top-left corner, and
// the controller picture 32 bits a pixel, so that it is not colour-keyed).
// The box art keeps the game panel's drawn placeholder: none is built.
TEST(LauncherBackend, TheSnesScreensFindEachPictureTheyLoadBesideTheProgram) {
    TempDir dir;
    const LauncherFrameRun run = launcher_frame_run(dir.path(), {"textures"}, {});
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    const std::string folder = std::string(CORVATH_BINARY_DIR) + "/assets/img/";
    const struct {
        const char *texture, *file;
    } shipped[] = {{"pad", "pad.tga"},
                   {"brand", "brand_mark.tga"},
                   {"verdict_ok", "verdict_ok.tga"},
                   {"verdict_warn", "verdict_warn.tga"},
                   {"verdict_bad", "verdict_bad.tga"},
                   {"verdict_none", "verdict_none.tga"},
                   {"memcard", "memcard.tga"}};
    for (const auto &c : shipped) {
        SCOPED_TRACE(c.file);
        int width = 0, height = 0;
        unsigned char *pixels =
            launcher_image_load_rgba((folder + c.file).c_str(), &width, &height);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels[3], 0);
        launcher_image_free(pixels);
        EXPECT_EQ(run.value(std::string("image.") + c.texture),
                  std::to_string(width) + "x" + std::to_string(height));
    }
    EXPECT_EQ(static_cast<unsigned char>(read_text_file(folder + "pad.tga").at(16)), 32);
    EXPECT_EQ(run.value("image.boxart"), "none");
    EXPECT_FALSE(file_exists(folder + "boxart.tga"));
}

TEST(LauncherBackend, TheDemoLauncherRunsFramesUntilItsScriptQuits) {
    TempDir dir;
    ASSERT_TRUE(launcher_demo_install(dir.path()));
    ChildOptions options = xvfb_child_options(dir.file("work"));
    options.set.push_back({"DIZ_BOOT_TIMING", "1"});
    options.set.push_back({"DIZ_TEST_HIDDEN", "1"});
    options.set.push_back({"DIZ_SCRIPT", "caphk:3;key:g;capbtn:4;key:k;wait:1;quit"});
    // The host keeps config.ini and keybinds.ini beside the program.
    options.unset.insert(options.unset.end(),
                         {"QUARNEL_NO_LAUNCHER", "PSX_LAUNCHER_BOOT_TIMING", "DIZ_SMOKE_FRAMES"});
    std::vector<std::string> argv = xvfb_run_argv(dir.file("bin/corvath-demo"));
    argv.push_back("--launcher");
    ChildRun run = run_child(argv, options);
    const std::string output = run.out + run.err;
    EXPECT_EQ(run.exit_code, 0) << output;
    EXPECT_NE(output.find("exit: player quit from the launcher"), std::string::npos) << output;
    EXPECT_EQ(output.find("entering main loop"), std::string::npos) << output;
    size_t at = 0;
    for (const char *mark :
         {"vxl:backend_run:begin", "vxl:imgui_gl_ready", "vxl:textures_loaded", "vxl:fonts_built",
          "vxl:first_swap", "vxl:action_requested", "vxl:input_closed", "vxl:backend_closed"}) {
        const size_t found = run.err.find(std::string(mark) + "\n", at);
        ASSERT_NE(found, std::string::npos) << mark << "\n" << run.err;
        at = found;
    }
    EXPECT_NE(read_text_file(dir.file("bin/config.ini")).find("PauseDimmed = G\n"),
              std::string::npos);
    const std::string keybinds = read_text_file(dir.file("bin/keybinds.ini"));
    EXPECT_NE(keybinds.find("a       = K\n", keybinds.find("[player1]")), std::string::npos)
        << keybinds;
    const std::set<std::string> work = folder_entries(dir.file("work"));
    EXPECT_EQ(work.count("imgui.ini") + work.count("keybinds.ini"), 0u);
    EXPECT_EQ(folder_entries(dir.file("bin")).count("imgui.ini"), 0u);
}

} // namespace

// The launcher window: the two size fits and the window-size file's
// dimensions as tables, then real runs under Xvfb (never skipped): the
// launcher window probe for redava_launcher_run_window and the platform
// window, and corvath-demo itself quitting from its launcher, once on its
// own and once driven by an automation script that leaves a screenshot.
#include "launcher/launcher_core.h"
#include "launcher/launcher_platform.h"
#include "support/crt_background.h"
#include "support/forked_child.h"
#include "support/host_files.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <string.h>
#include <string>
#include <sys/stat.h>

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;

// Each row holds a requested size, a usable area (used only when has_usable is set) and the size
// expected back. In the first row the expected numbers keep the request's ratio: 830 / 1100 and
// 664 / 880 are both about 0.7545.
TEST(LauncherWindow, InitialSizeFitsTheUsableArea) {
    struct {
        int width, height;
        LauncherRect usable;
        bool has_usable;
        int want_width, want_height;
    } cases[] = {
        {1100, 880, {0, 0, 1366, 728}, true, 830, 664},   // scaled to the room
        {1100, 880, {0, 0, 900, 700}, true, 820, 636},    // at least 820 wide
        {1000, 700, {0, 0, 2560, 1400}, true, 1000, 700}, // fits
        {1100, 880, {}, false, 1100, 880},                // no usable area
        {1100, 880, {0, 0, 60, 60}, true, 1100, 880},     // no room at all
        {0, 880, {0, 0, 900, 700}, true, 0, 880},         // no request
    };
    // The outputs start at -1, so a call that leaves them unwritten fails every row rather than
    // passing on a stale value.
    for (const auto &c : cases) {
        int width = -1, height = -1;
        // A row without an area passes a null pointer. The table expects the request back
        // unchanged in that case, and also when the area is too small to help (60 x 60) or the
        // requested width is zero.
        launcher_platform_initial_size(c.width, c.height, c.has_usable ? &c.usable : nullptr,
                                       &width, &height);
        EXPECT_EQ(width, c.want_width) << c.usable.width << "x" << c.usable.height;
        EXPECT_EQ(height, c.want_height) << c.usable.width << "x" << c.usable.height;
    }
}

// Offsets in the expected placements follow from centring in the area. 1366 − 1100 = 266, halved
// to 133. A height cut to 728 − 32 = 696 sits 16 from the top. With the offset area and borders
// {30, 2, 2, 2}: x = 100 + (2560 − 1000 − 4) / 2 + 2 = 880, and y = 50 + (1400 − 700 − 32) / 2 +
// 30 = 414.
TEST(LauncherWindow, DensityFitCentresOrCutsAndMaximises) {
    struct {
        const char *name;
        int width, height;
        float scale;
        LauncherRect usable;
        bool has_usable;
        LauncherBorders borders;
        LauncherPlacement want;
    } cases[] = {
        {"too tall for 1366 x 728",
         1100,
         880,
         1.0f,
         {0, 0, 1366, 728},
         true,
         {},
         {1100, 696, 133, 16, true, true, true}},
        {"too big for 900 x 700",
         1100,
         880,
         1.0f,
         {0, 0, 900, 700},
         true,
         {},
         {868, 668, 16, 16, true, true, true}},
        {"fits and is centred",
         1000,
         700,
         1.0f,
         {0, 0, 2560, 1400},
         true,
         {},
         {1000, 700, 780, 350, true, true, false}},
        {"borders and an offset area",
         1000,
         700,
         1.0f,
         {100, 50, 2560, 1400},
         true,
         {30, 2, 2, 2},
         {1000, 700, 880, 414, true, true, false}},
        {"scale 2 without an area",
         800,
         600,
         2.0f,
         {},
         false,
         {},
         {1600, 1200, 0, 0, true, false, false}},
        {"scale 1 without an area",
         800,
         600,
         1.0f,
         {},
         false,
         {},
         {800, 600, 0, 0, false, false, false}},
    };
    // Each field is checked on its own, and the case name is streamed into every failure so it
    // shows which row broke.
    for (const auto &c : cases) {
        const LauncherPlacement got = launcher_platform_fit_density(
            c.width, c.height, c.scale, c.has_usable ? &c.usable : nullptr, c.borders);
        EXPECT_EQ(got.width, c.want.width) << c.name;
        EXPECT_EQ(got.height, c.want.height) << c.name;
        EXPECT_EQ(got.resize, c.want.resize) << c.name;
        EXPECT_EQ(got.positioned, c.want.positioned) << c.name;
        EXPECT_EQ(got.maximise, c.want.maximise) << c.name;
        // Rows whose expected placement is not positioned carry x and y of 0 that nothing
        // promises, so those coordinates are compared only for positioned rows.
        if (c.want.positioned) {
            EXPECT_EQ(got.x, c.want.x) << c.name;
            EXPECT_EQ(got.y, c.want.y) << c.name;
        }
    }
}

// The table expects 0 for anything rejected. Whole values run from 200 to 16384, with trailing
// spaces, tabs, carriage returns and newlines allowed. A sign, a letter, a second number, an empty
// string or a value too large for any integer all give 0.
TEST(LauncherWindow, DimensionsAcceptOnlyWholeValuesInRange) {
    struct {
        const char *text;
        int value;
    } cases[] = {
        {"1280", 1280},   {"1280\r", 1280}, {"1280 \t\r\n", 1280}, {"200", 200},
        {"16384", 16384}, {"199", 0},       {"16385", 0},          {"12a", 0},
        {"", 0},          {"+", 0},         {"-1280", 0},          {"99999999999999999999999", 0},
        {"1280 1", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(launcher_window_dimension(c.text), c.value) << c.text;
}

// In a fresh test process nothing has asked for a relaunch, so the call answers 0 both with a real
// buffer and with a null buffer of size zero.
TEST(LauncherWindow, RelaunchPathIsEmptyUntilARelaunch) {
    char buffer[32] = "x";
    EXPECT_EQ(redava_launcher_relaunch_exe(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(redava_launcher_relaunch_exe(nullptr, 0), 0);
}

// The probe under Xvfb in `dir`, with extra variables (and a umask when
// not negative).
ChildRun run_probe(const TempDir &dir, const std::vector<std::string> &args,
                   const std::vector<std::pair<std::string, std::string>> &set, int umask = -1) {
    // The Xvfb options for the temporary folder come first; the extra variables are appended after
    // them.
    ChildOptions options = xvfb_child_options(dir.path());
    for (const auto &pair : set) options.set.push_back(pair);
    options.umask = umask;
    // The probe comes from the build tree and is wrapped for Xvfb. The caller's arguments follow,
    // starting with the mode word the probe is told to run.
    std::vector<std::string> argv = xvfb_run_argv(kBuild + "/tests/corvath_launcher_window_probe");
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(argv, options);
}

TEST(LauncherWindow, RunWaitsForARunningBackgroundJob) {
    TempDir dir;
    // One smoke frame is enough; the probe's "job" mode reports through hook_done whether the
    // background job's hook finished.
    ChildRun run = run_probe(dir, {"job", dir.path()}, {{"DIZ_SMOKE_FRAMES", "1"}});
    const std::string output = run.out + run.err;
    ASSERT_EQ(run.exit_code, 0) << output;
    EXPECT_NE(run.out.find("hook_done=1\n"), std::string::npos) << output;
    const std::string line = "[launcher] waiting for the background job to finish\n";
    const size_t first = run.err.find(line);
    EXPECT_NE(first, std::string::npos) << output;
    // A second search starting just past the first hit must find nothing, so the waiting notice
    // appears exactly once however long the wait lasts.
    EXPECT_EQ(run.err.find(line, first + 1), std::string::npos) << "printed once";
}

// A host of another console that offers the solar sensor and the online
// identity gets its panels; the settings record handed back holds what the
// scripted clicks and text chose. The SNES pages never show the panels.
TEST(LauncherWindow, SolarAndIdentityPanelsFillTheRecordsOfTheConsolesThatListThem) {
    struct Case {
        const char *system;
        std::string script;
        const char *want;
    } cases[] = {
        // Settings at 1280 x 800 in two columns: the solar panel under the
        // audio panel. Postal code: Edit, the field, typed text and Enter;
        // then Fixed, the level slider's right end, and Live again.
        {"GAME BOY ADVANCE",
         "size:1280x800;view:settings;wait:3;click:1178,491;wait:2;click:900,491;wait:2;"
         "text:80302;wait:1;key:Return;wait:2;click:1170,437;wait:2;click:926,491;wait:2;"
         "click:1065,437;wait:2;quit",
         "solar_source=1\nsolar_zip=80302\nsolar_manual_step=8\nidentity_text=\n"},
        // The dashboard at 1280 x 800: the player name field under the
        // controller card, right of the game panel.
        {"NINTENDO DS", "size:1280x800;wait:3;click:847,500;wait:2;text:Ada Lovelace;wait:2;quit",
         "solar_source=1\nsolar_zip=\nsolar_manual_step=0\nidentity_text=Ada Lovelace\n"},
    };
    // Each case gets its own folder, so one console's saved settings cannot leak into the next
    // record.
    for (const Case &c : cases) {
        TempDir dir;
        // The script runs through DIZ_SCRIPT. Its click coordinates only make sense at the 1280 x
        // 800 size the script sets first.
        ChildRun run = run_probe(dir, {"panels", dir.path(), c.system}, {{"DIZ_SCRIPT", c.script}});
        const std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        EXPECT_NE(run.out.find(c.want), std::string::npos) << c.system << "\n" << output;
    }

    // The SNES dashboard, and the settings page down to its hotkeys panel
    // (which lists the solar hotkeys when the sensor is offered), look the
    // same with and without the two offers, and the same clicks and text
    // change nothing.
    TempDir dir;
    // The script writes both screenshots into one shared folder. Its %s placeholders are replaced
    // per run, so the offered and plain runs write distinct files that can be compared afterwards.
    const std::string script =
        "size:1280x800;wait:3;click:847,500;text:Ada;wait:2;shot:" + dir.file("%s-dash.png") +
        ";view:settings;wait:3;click:1178,491;"
        "wait:2;click:900,491;text:80302;key:Return;wait:2;shot:" +
        dir.file("%s-settings.png") + ";quit";
    for (const char *kind : {"offered", "plain"}) {
        std::string own = script;
        // Each "%s" is replaced in turn. The replacement words contain no "%s", so the loop ends
        // once both placeholders are gone.
        for (size_t at; (at = own.find("%s")) != std::string::npos;) own.replace(at, 2, kind);
        std::vector<std::string> args = {"panels", dir.path(), "SUPER NINTENDO"};
        // The extra "plain" argument makes the probe host the SNES page without the two offers.
        // The other run keeps them.
        if (std::string(kind) == "plain") args.push_back("plain");
        ChildRun run = run_probe(dir, args, {{"DIZ_SCRIPT", own}});
        const std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        // Both runs must hand back an empty postal code, a zero manual step and an empty identity,
        // even though the script clicked and typed.
        EXPECT_NE(run.out.find("solar_zip=\nsolar_manual_step=0\nidentity_text=\n"),
                  std::string::npos)
            << kind << "\n"
            << output;
    }
    struct Page {
        const char *name;
        int rows; // compared from the top
    } pages[] = {{"dash", 800}, {"settings", 410}};
    for (const Page &page : pages) {
        int width[2] = {}, height[2] = {}, channels = 0;
        unsigned char *pixels[2];
        // stbi_load is asked for 3 channels, so both buffers are packed RGB whatever the files
        // store. The file's own channel count goes into channels and is not used.
        for (int i = 0; i < 2; ++i)
            pixels[i] = stbi_load(
                dir.file(std::string(i == 0 ? "offered-" : "plain-") + page.name + ".png").c_str(),
                &width[i], &height[i], &channels, 3);
        ASSERT_TRUE(pixels[0] && pixels[1]) << page.name;
        ASSERT_EQ(width[0], 1280);
        // Matching sizes and at least page.rows rows keep the memcmp inside both buffers.
        ASSERT_TRUE(width[0] == width[1] && height[0] == height[1] && height[0] >= page.rows);
        // Rows are 1280 × 3 bytes. The dashboard compares all 800 rows (3,072,000 bytes); the
        // settings page compares only its first 410.
        EXPECT_EQ(memcmp(pixels[0], pixels[1], static_cast<size_t>(page.rows) * 1280 * 3), 0)
            << page.name;
        stbi_image_free(pixels[0]);
        stbi_image_free(pixels[1]);
    }
}

// The first run, under a umask that keeps new files from others (077),
// makes a launcher-window.ini nobody else may read.
TEST(LauncherWindow, RunOpensClosesRemembersItsSizeAndAnswersQuit) {
    TempDir dir;
    // The comment line and the odd spacing in the config let the byte-for-byte comparison below
    // catch any rewrite of the file.
    const std::string config = "; mine\n[Graphics]\nWindowScale = 3\nVSync = 0\n";
    write_text_file(dir.file("config.ini"), config);
    ChildRun run =
        run_probe(dir, {"run", dir.path()},
                  {{"DIZ_SMOKE_FRAMES", "3"}, {"DIZ_FORCE_USABLE_BOUNDS", "1366x728"}}, 077);
    const std::string output = run.out + run.err;
    ASSERT_EQ(run.exit_code, 0) << output;
    EXPECT_NE(run.out.find("answer=1\n"), std::string::npos) << output;
    EXPECT_NE(run.out.find("netplay_launch_zero=1\n"), std::string::npos) << output;
    EXPECT_NE(run.out.find("sdl_was_init=0\n"), std::string::npos) << output;
    EXPECT_NE(run.out.find("rom=untouched\n"), std::string::npos) << output;
    EXPECT_NE(run.err.find("[launcher] SDL runtime 2."), std::string::npos) << output;
    EXPECT_EQ(
        read_text_file(dir.file("launcher-window.ini")),
        "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=696\n");
    EXPECT_EQ(read_text_file(dir.file("config.ini")), config) << "nothing changed, nothing written";
    struct stat info;
    ASSERT_EQ(stat(dir.file("launcher-window.ini").c_str(), &info), 0);
    // Under the 077 umask the new file keeps only the owner's read and write bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next run opens at the remembered size; kept SDL stays initialised.
    ChildRun again = run_probe(dir, {"run", dir.path(), "preserve"}, {{"DIZ_SMOKE_FRAMES", "1"}});
    EXPECT_NE(again.out.find("answer=1\n"), std::string::npos) << again.out + again.err;
    EXPECT_NE(again.out.find("sdl_was_init=1\n"), std::string::npos) << again.out + again.err;
    EXPECT_NE(read_text_file(dir.file("launcher-window.ini")).find("logical_width=1100\n"),
              std::string::npos);
}

TEST(LauncherWindow, ForcedScaleSetsTheUiScale) {
    TempDir dir;
    struct {
        const char *value;
        const char *line;
    } cases[] = {{"1.5", "ui_scale=1.50\n"}, {"6", "ui_scale=1.00\n"}};
    for (const auto &c : cases) {
        ChildRun run = run_probe(dir, {"scale"}, {{"DIZ_FORCE_SCALE", c.value}});
        EXPECT_EQ(run.exit_code, 0) << run.out + run.err;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << c.value << "\n" << run.out + run.err;
    }
}

TEST(LauncherWindow, AWindowThatCannotOpenAnswersTwoAndChangesNothing) {
    TempDir dir;
    const std::string config = "[Graphics]\nWindowScale = 5\n";
    write_text_file(dir.file("config.ini"), config);
    const std::string config_path = dir.file("config.ini");
    // The body runs in a forked child whose return value becomes its exit code. Setting the video
    // driver to a name SDL does not know makes SDL_Init fail there.
    const ForkedChild child = run_forked({{"SDL_VIDEODRIVER", "no-such-driver"}}, {}, [&] {
        RedavaLauncherCConfig cfg = {};
        cfg.system_name = "SUPER NINTENDO";
        cfg.config_path = config_path.c_str();
        RedavaLauncherCSettings settings = {};
        // The volume of 42 and the netplay bytes set to 7 are non-zero markers, so any reset of
        // the settings would show in the memcmp below.
        settings.volume = 42;
        memset(settings.netplay_launch, 7, sizeof(settings.netplay_launch));
        const RedavaLauncherCSettings before = settings;
        char rom[16] = "unchanged";
        const int answer =
            redava_launcher_run_window("t", &settings, &cfg, "x.sfc", rom, sizeof(rom));
        // An unexpected answer is returned as 10 plus that answer, so the exit code names it and
        // stays apart from the 2 and 3 used for the other failures.
        if (answer != kLauncherAnswerNoWindow) return 10 + answer;
        if (memcmp(&settings, &before, sizeof(settings)) != 0) return 2;
        if (strcmp(rom, "unchanged") != 0) return 3;
        return 0;
    });
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_NE(child.err.find("[launcher] SDL_Init failed: "), std::string::npos) << child.err;
    // The config file the child was pointed at must come back unchanged, and no window-size file
    // may appear.
    EXPECT_EQ(read_text_file(config_path), config);
    EXPECT_FALSE(file_exists(dir.file("launcher-window.ini")));
}

TEST(LauncherWindow, ThePickerSelfTestAnswersTwoWithoutAWindow) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0755), 0);
    // The bin folder is empty and becomes the whole PATH, so the picker self-test finds no program
    // to run there.
    const std::string bin = dir.file("bin"), config_path = dir.file("config.ini");
    // The video driver does not exist: had the run tried to open its window,
    // SDL's start-up failure would be on standard error.
    const ForkedChild child = run_forked({{"VIREL_PICKER_SELFTEST", "1"},
                                          {"PATH", bin.c_str()},
                                          {"SDL_VIDEODRIVER", "no-such-driver"}},
                                         {}, [&] {
                                             RedavaLauncherCConfig cfg = {};
                                             cfg.system_name = "SUPER NINTENDO";
                                             cfg.config_path = config_path.c_str();
                                             RedavaLauncherCSettings settings = {};
                                             char rom[16] = "unchanged";
                                             const int answer = redava_launcher_run_window(
                                                 "t", &settings, &cfg, "x.sfc", rom, sizeof(rom));
                                             if (answer != kLauncherAnswerNoWindow)
                                                 return 10 + answer;
                                             if (strcmp(rom, "unchanged") != 0) return 3;
                                             return 0;
                                         });
    EXPECT_EQ(child.exit_code, 0) << child.err;
    // Nothing containing "SDL" may reach standard error, since the unknown video driver would have
    // logged its failure if any window had been tried.
    EXPECT_EQ(child.err.find("SDL"), std::string::npos) << child.err;
    EXPECT_FALSE(file_exists(config_path));
    EXPECT_FALSE(file_exists(dir.file("launcher-window.ini")));
}

TEST(LauncherWindow, DemoQuitsFromItsLauncherWindow) {
    TempDir dir;
    // The demo and its ROM are copied into a folder of their own so the run writes nowhere near
    // the build tree. chmod gives the copies execute bits.
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
        write_text_file(dir.file(name), read_text_file(kBuild + "/" + name));
        chmod(dir.file(name).c_str(), 0755);
    }
    ASSERT_EQ(mkdir(dir.file("cfg").c_str(), 0755), 0);
    ChildOptions options = xvfb_child_options(dir.path());
    options.set.push_back({"DIZ_SMOKE_FRAMES", "3"});
    // The variable is removed from the child's environment, so a value inherited from the test's
    // environment cannot change the run.
    options.unset.push_back("QUARNEL_NO_LAUNCHER");
    std::vector<std::string> argv = xvfb_run_argv(dir.file("corvath-demo"));
    // --config points into cfg, so the window-size file is expected to appear beside it in that
    // folder.
    argv.insert(argv.end(), {"--launcher", "--config", dir.file("cfg/config.ini")});
    ChildRun run = run_child(argv, options);
    const std::string output = run.out + run.err;
    EXPECT_EQ(run.exit_code, 0) << output;
    EXPECT_NE(output.find("launcher: action=1"), std::string::npos) << output;
    EXPECT_NE(output.find("exit: player quit from the launcher"), std::string::npos) << output;
    // Quitting from the launcher must end the program before its main loop starts.
    EXPECT_EQ(output.find("entering main loop"), std::string::npos) << output;
    EXPECT_TRUE(file_exists(dir.file("cfg/launcher-window.ini")));
}

// A FIFO as the moderation list beside the program (a file the launcher
// reads at its start) is opened without waiting, named and left.
TEST(LauncherWindow, AScriptDrivesTheDemoLauncherAndLeavesAScreenshot) {
    TempDir dir;
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
        write_text_file(dir.file(name), read_text_file(kBuild + "/" + name));
        chmod(dir.file(name).c_str(), 0755);
    }
    const std::string moderation = dir.file("moderation.ini");
    // A FIFO is created where the moderation list is looked for, to check how the launcher treats
    // a file that is not regular.
    ASSERT_EQ(mkfifo(moderation.c_str(), 0644), 0);
    const std::string shot = dir.file("a.png");
    ChildOptions options = xvfb_child_options(dir.path());
    // The script has four commands (size, wait, shot, quit), which the "4 commands" line below
    // counts.
    options.set.push_back({"DIZ_SCRIPT", "size:800x600;wait:2;shot:" + shot + ";quit"});
    options.set.push_back({"DIZ_TEST_HIDDEN", "1"});
    options.unset.push_back("QUARNEL_NO_LAUNCHER");
    std::vector<std::string> argv = xvfb_run_argv(dir.file("corvath-demo"));
    argv.push_back("--launcher");
    ChildRun run = run_child(argv, options);
    const std::string output = run.out + run.err;
    EXPECT_EQ(run.exit_code, 0) << output;
    // These debug lines confirm that the script was parsed and that the shot was taken at 800 x
    // 600.
    EXPECT_NE(output.find("[dbg] script: 4 commands"), std::string::npos) << output;
    EXPECT_NE(output.find("[dbg] shot -> " + shot + " (800x600)"), std::string::npos) << output;
    EXPECT_NE(output.find("launcher: action=1"), std::string::npos) << output;
    EXPECT_EQ(output.find("entering main loop"), std::string::npos) << output;
    EXPECT_NE(run.err.find("[moderation] Cannot read " + moderation +
                           " (not a regular file); the file is left as it is\n"),
              std::string::npos)
        << output;
    struct stat info;
    // lstat checks the path itself, so this confirms the FIFO is still there and was not replaced
    // by a regular file.
    ASSERT_EQ(lstat(moderation.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    int width = 0, height = 0, channels = 0;
    // Loaded as RGB, the screenshot must still report 3 channels in its file and match the size
    // the script set.
    unsigned char *pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr) << output;
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(channels, 3);
    // The page over its CRT background, in the theme's palette.
    EXPECT_EQ(crt_background_column_fault(pixels, width, height, 2), "");
    stbi_image_free(pixels);
}

} // namespace

// corvath-demo's own launcher window under Xvfb, driven by its automation
// script (DIZ_SCRIPT) in a folder of its own: the page's look at UI scale 1
// and 2 (CRT background, Back button, eyebrow bar, the emoji line), the
// header's Back and the accent rule across views, the footer's PLAY,
// RESUME and QUIT GAME where they stand and what they answer the host,
// and the settings page: its pictures and what a scripted run leaves in
// config.ini after the host's own rewrite; hotkeys another command holds,
// captures that never give one key two commands, changes a file cannot
// take, files the player may not write, and Restore Defaults; the fonts
// beside the program and the texts they once cut.
#include "host/config.h"
#include "launcher/launcher_files.h"
#include "launcher/launcher_theme.h"
#include "support/crt_background.h"
#include "support/golden_image.h"
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"
#include "support/xvfb_child.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB
    std::vector<unsigned char> rgb;
    int channel(int x, int y, int c) const {
        return rgb[(static_cast<size_t>(y) * width + x) * 3 + c];
    }
    int brightness(int x, int y) const {
        return channel(x, y, 0) + channel(x, y, 1) + channel(x, y, 2);
    }
};

Shot read_shot(const std::string &path) {
    Shot shot;
    int channels = 0;
    unsigned char *data = stbi_load(path.c_str(), &shot.width, &shot.height, &channels, 3);
    if (!data) return shot;
    const size_t count = static_cast<size_t>(shot.width) * shot.height;
    shot.rgb.assign(data, data + count * 3);
    stbi_image_free(data);
    shot.pixels.resize(count);
    for (size_t i = 0; i < count; i++)
        shot.pixels[i] = static_cast<uint32_t>(shot.rgb[i * 3] << 16 | shot.rgb[i * 3 + 1] << 8 |
                                               shot.rgb[i * 3 + 2]);
    return shot;
}

bool same_region(const Shot &a, const Shot &b, int x0, int y0, int x1, int y1) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return false;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (a.pixels[static_cast<size_t>(y) * a.width + x] !=
                b.pixels[static_cast<size_t>(y) * b.width + x])
                return false;
    return true;
}

// The demo program (and its cartridge when `with_rom`) copied into a folder
// of its own, with the launcher window's remembered logical size.
struct Demo {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> env;
    bool as_nobody = false; // run by uid 65534 when the tests run as root

    Demo(bool with_rom, int width, int height) {
        for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
            if (!with_rom && std::string(name) == "corvath-demo.sfc") continue;
            write_text_file(dir.file(name), read_text_file(kBuild + "/" + name));
            chmod(dir.file(name).c_str(), 0755);
        }
        launcher_assets_link(dir.path());
        write_text_file(dir.file("launcher-window.ini"),
                        "logical_width=" + std::to_string(width) +
                            "\nlogical_height=" + std::to_string(height) + "\n");
    }
    std::string file(const std::string &name) const { return dir.file(name); }
    std::string shot(const std::string &name) const { return "shot:" + file(name + ".png"); }

    // The program with `args` and the script; the screen leaves room for a
    // 1600 x 1000 window at scale 2. With `hold_right` at 0 or more, the key
    // holder beside it holds the Right key down from the X server once that
    // many shown windows have gone (see x_key_holder.cpp).
    ChildRun run(const std::vector<std::string> &args, const std::string &script,
                 int hold_right = -1) const {
        ChildOptions options = xvfb_child_options(dir.path());
        options.as_nobody = as_nobody;
        options.set.push_back({"DIZ_SCRIPT", script});
        for (const auto &pair : env) options.set.push_back(pair);
        options.unset.insert(options.unset.end(),
                             {"QUARNEL_NO_LAUNCHER", "DIZ_SMOKE_FRAMES", "DIZ_FORCE_SCALE",
                              "DIZ_FORCE_USABLE_BOUNDS", "DIZ_TEST_HIDDEN", "DIZ_NAV_ALWAYS"});
        for (const auto &pair : env)
            options.unset.erase(std::remove(options.unset.begin(), options.unset.end(), pair.first),
                                options.unset.end());
        if (hold_right < 0) {
            std::vector<std::string> argv = xvfb_run_argv(file("corvath-demo"), "1920x1200");
            argv.insert(argv.end(), args.begin(), args.end());
            return run_child(argv, options);
        }
        std::string line = "'" + kBuild + "/tests/corvath_x_key_holder' Right " +
                           std::to_string(hold_right) + " & exec '" + file("corvath-demo") + "'";
        for (const std::string &arg : args) line += " '" + arg + "'";
        std::vector<std::string> argv = xvfb_run_argv("/bin/sh", "1920x1200");
        argv.insert(argv.end(), {"-c", line});
        return run_child(argv, options);
    }
};

int count_of(const std::string &text, const std::string &part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// A theme colour as the window shows it.
int theme_channel(int index, int c) {
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "SNES");
    return static_cast<int>(lroundf(theme.colors[index][c] * 255.0f));
}

// The first row at or after `y` that no scan line darkens (lines are the
// first `scale` rows of every 3 x scale).
int clear_row(int y, int scale) {
    while (y % (3 * scale) < scale) y++;
    return y;
}

TEST(DemoLauncher, PageDrawsInTheThemeAtScaleOneAndTwo) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Demo demo(true, 800, 500);
        if (scale == 2) demo.env.push_back({"DIZ_FORCE_SCALE", "2"});
        const ChildRun run =
            demo.run({"--launcher"}, "wait:3;" + demo.shot("dashboard") + ";view:credits;wait:3;" +
                                         demo.shot("credits") + ";quit");
        const std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        EXPECT_NE(output.find("launcher: action=1"), std::string::npos) << output;
        EXPECT_EQ(count_of(run.err, "[vxl] color emoji backend: "), 1) << run.err;

        const Shot dashboard = read_shot(demo.file("dashboard.png"));
        const Shot credits = read_shot(demo.file("credits.png"));
        ASSERT_EQ(dashboard.width, 800 * scale) << output;
        ASSERT_EQ(dashboard.height, 500 * scale);
        ASSERT_EQ(credits.width, dashboard.width);

        // Left of the content only the background shows (glow, gradient and
        // a scan line every 3 units) between the window frame's top and
        // bottom edges: rows 3 units down to 2 units above the bottom.
        const int skip = 3 * scale;
        EXPECT_EQ(crt_background_column_fault(
                      dashboard.rgb.data() + static_cast<size_t>(skip) * dashboard.width * 3,
                      dashboard.width, dashboard.height - skip - 2 * scale, 12 * scale, scale),
                  "");

        // "< Back" (the content's right edge R is 776; the button spans
        // R - 110 .. R and y 30 .. 64) is filled with colour 4 where no text
        // and no scan line is.
        const int bx = 680 * scale, by = clear_row(40 * scale, scale);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(credits.channel(bx, by, c), theme_channel(LAUNCHER_THEME_CONTROL, c), 1)
                << "channel " << c;

        // The CREDITS eyebrow's bar: 3 x 14 units of the accent colour left
        // of the credits box's text. Its edges fall between pixels at scale
        // 2, so its size is summed from each pixel's share of the accent
        // over the background of its row (darkened alike on scan lines).
        auto strong = [&](int x, int y) {
            return credits.channel(x, y, 2) > 200 && credits.channel(x, y, 0) > 110 &&
                   credits.channel(x, y, 1) < 150;
        };
        int left = -1, top = -1;
        for (int x = 30 * scale; x < 80 * scale && left < 0; x++)
            for (int y = 110 * scale; y < 180 * scale && left < 0; y++)
                if (strong(x, y)) left = x, top = y;
        ASSERT_GE(left, 0) << "no eyebrow bar";
        const int accent_blue = theme_channel(LAUNCHER_THEME_ACCENT, 2);
        auto share = [&](int x, int y) {
            const int background = credits.channel(left - 4 * scale, y, 2);
            const int full = y % (3 * scale) < scale ? accent_blue * 82 / 100 : accent_blue;
            return std::clamp(static_cast<double>(credits.channel(x, y, 2) - background) /
                                  (full - background),
                              0.0, 1.0);
        };
        double width = 0, height = 0;
        const int middle = clear_row(top + 6 * scale, scale);
        for (int x = left - 2 * scale; x < left + 5 * scale; x++) width += share(x, middle);
        for (int y = top - 3 * scale; y < top + 18 * scale; y++) height += share(left + 1, y);
        EXPECT_NEAR(width, 3 * scale, 0.3);
        EXPECT_NEAR(height, 14 * scale, 1.0);
    }
}

// The header keeps its title and accent rule on every view, and Back from
// a page returns to exactly the dashboard's pixels.
TEST(DemoLauncher, BackReturnsToTheDashboardAndTheRuleStaysPut) {
    Demo demo(true, 800, 600);
    const ChildRun run =
        demo.run({"--launcher"},
                 "wait:3;" + demo.shot("dashboard") + ";view:settings;wait:3;" +
                     demo.shot("settings") + ";view:credits;wait:3;" + demo.shot("credits") +
                     ";click:721,47;wait:2;click:400,300;wait:3;" + demo.shot("back") + ";quit");
    const std::string output = run.out + run.err;
    ASSERT_EQ(run.exit_code, 0) << output;
    const Shot dashboard = read_shot(demo.file("dashboard.png"));
    ASSERT_EQ(dashboard.width, 800) << output;
    const Shot settings = read_shot(demo.file("settings.png"));
    const Shot credits = read_shot(demo.file("credits.png"));
    // The title block and the rule under it (y 94 at 800 x 600).
    for (const Shot *page : {&settings, &credits})
        EXPECT_TRUE(same_region(dashboard, *page, 0, 0, 420, 110));
    EXPECT_FALSE(same_region(dashboard, credits, 0, 110, 800, 520)) << "Credits draws its page";
    EXPECT_FALSE(same_region(settings, credits, 0, 110, 800, 520));
    EXPECT_TRUE(same_region(dashboard, read_shot(demo.file("back.png")), 0, 0, 800, 600));
}

// PLAY at 766..976 x 556..602 in a 1000 x 640 window: lit with the demo's
// cartridge and handing it to the game, faded without one and keeping the
// launcher open.
TEST(DemoLauncher, PlayIsLitWithTheCartridgeAndStartsTheGame) {
    Shot pictures[2];
    for (bool with_rom : {true, false}) {
        SCOPED_TRACE(with_rom ? "with the cartridge" : "without a cartridge");
        Demo demo(with_rom, 1000, 640);
        demo.env.push_back({"QUARNEL_RUN_FRAMES", "5"});
        const ChildRun run =
            demo.run({"--launcher"}, "wait:3;" + demo.shot("before") + ";click:871,579;wait:3;" +
                                         demo.shot("after") + ";quit");
        const std::string output = run.out + run.err;
        EXPECT_EQ(run.exit_code, 0) << output;
        const Shot shot = read_shot(demo.file("before.png"));
        ASSERT_EQ(shot.width, 1000) << output;
        ASSERT_EQ(shot.height, 640);
        if (with_rom) {
            EXPECT_NE(output.find("launcher: action=0 rom=" + demo.file("corvath-demo.sfc")),
                      std::string::npos)
                << output;
            EXPECT_NE(output.find("exit: RUN_FRAMES reached after 5 frames"), std::string::npos);
            EXPECT_FALSE(file_exists(demo.file("after.png"))) << "the launcher closed";
        } else {
            EXPECT_NE(output.find("launcher: action=1"), std::string::npos) << output;
            EXPECT_EQ(output.find("entering main loop"), std::string::npos);
            EXPECT_TRUE(file_exists(demo.file("after.png"))) << "the launcher stayed";
        }
        // The button's edges: its fill just inside, the dimmer glow just
        // outside (left of the play mark and below the label).
        const int inside[][2] = {{767, 570}, {975, 570}, {790, 557}, {790, 601}};
        const int outside[][2] = {{762, 570}, {980, 570}, {790, 552}, {790, 606}};
        for (int i = 0; i < 4; i++)
            EXPECT_GT(shot.brightness(inside[i][0], inside[i][1]),
                      shot.brightness(outside[i][0], outside[i][1]) + 60)
                << inside[i][0] << "," << inside[i][1];
        pictures[with_rom ? 0 : 1] = shot;
    }
    // Lit is brighter than faded across the button.
    for (int x : {780, 820, 950})
        EXPECT_GT(pictures[0].brightness(x, 590), pictures[1].brightness(x, 590) + 30) << x;
}

// The launcher draws with the fonts beside the program and names them. In
// Lato at 1100 x 880 two texts the layout once cut show whole: the game
// panel's note "No desktop file picker (zenity/kdialog) found." ends with
// its full stop at x 400..401, y 699..700 of the dashboard (the game column
// cut it off there; the art leaves the rows under it their room, so the
// panel needs no scroll bar), and the pad capture's "[ press a button... ]" on the
// controller page ends with its "]" at x 278..279, y 358..373 (the binding
// button clipped it after "button"), for player 1 on a gamepad.
TEST(DemoLauncher, UsesTheFontsBesideItAndShowsOnceCutTextsWhole) {
    ASSERT_FALSE(launcher_native_file_picker_available())
        << "zenity or kdialog is installed: the game panel draws no note";
    Demo demo(true, 1100, 880);
    write_text_file(demo.file("config.ini"),
                    std::string(kDefaultConfigIniContent) + "[Controller]\nSourceP1 = 2\n");
    const ChildRun run = demo.run({}, "wait:3;" + demo.shot("dashboard") +
                                          ";view:controller;wait:3;click:198,365;wait:3;" +
                                          demo.shot("capture") + ";quit");
    const std::string output = run.out + run.err;
    ASSERT_EQ(run.exit_code, 0) << output;
    const std::string fonts = demo.file("assets/fonts/");
    EXPECT_NE(output.find("[vxl] fonts: " + fonts + "LatoLatin-Regular.ttf, " + fonts +
                          "NotoSansJP-Subset.ttf, " + fonts + "NotoSansSymbols2-Regular.ttf\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("[vxl] font left out"), std::string::npos) << output;
    const Shot shot = read_shot(demo.file("dashboard.png"));
    ASSERT_EQ(shot.width, 1100) << output;
    // The full stop's pixels stand out of the panel's background beside it.
    int brightest = 0;
    for (int y = 698; y <= 701; y++)
        for (int x = 399; x <= 402; x++) brightest = std::max(brightest, shot.brightness(x, y));
    EXPECT_GT(brightest, shot.brightness(400, 694) + 150); // above it
    EXPECT_GT(brightest, shot.brightness(406, 699) + 150); // after it
    // No scroll bar at the game panel's right edge (x 436..445 inside its
    // border): the panel's background there as beside it.
    for (int y : {200, 400, 600})
        EXPECT_EQ(shot.brightness(440, y), shot.brightness(425, y)) << "scroll bar at y " << y;

    // The "]" in near-white over the capture's violet fill (low green).
    const Shot capture = read_shot(demo.file("capture.png"));
    ASSERT_EQ(capture.width, 1100) << output;
    int greenest = 0;
    for (int y = 360; y <= 371; y++)
        for (int x = 277; x <= 280; x++) greenest = std::max(greenest, capture.channel(x, y, 1));
    EXPECT_GT(greenest, capture.channel(286, 366, 1) + 80);
}

// The in-game launcher (opened by the host's self-test at frame 10): QUIT
// GAME at 584..754 beside RESUME; RESUME answers 0 and the game goes on,
// QUIT GAME ends it.
TEST(DemoLauncher, InGameResumeGoesOnAndQuitGameEndsTheGame) {
    struct Case {
        const char *click;
        const char *answer;
        const char *end;
    } cases[] = {
        {"click:871,579",
         "in-game launcher: action=0 rom=", "exit: RUN_FRAMES reached after 30 frames"},
        {"click:669,579",
         "in-game launcher: action=1 rom=", "exit: player quit from the in-game launcher after"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.click);
        Demo demo(true, 1000, 640);
        demo.env.push_back({"QUARNEL_RUN_FRAMES", "30"});
        demo.env.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST", "10"});
        const ChildRun run = demo.run({"--no-launcher"}, "wait:3;" + demo.shot("launcher") + ";" +
                                                             c.click + ";wait:3;quit");
        const std::string output = run.out + run.err;
        EXPECT_EQ(run.exit_code, 0) << output;
        EXPECT_NE(output.find(c.answer), std::string::npos) << output;
        EXPECT_NE(output.find(c.end), std::string::npos) << output;
        const Shot shot = read_shot(demo.file("launcher.png"));
        ASSERT_EQ(shot.width, 1000) << output;
        // QUIT GAME's fill (colour 4) from x 584 to 754, background beside it.
        const int y = clear_row(562, 1);
        for (int x : {586, 752})
            for (int ch = 0; ch < 3; ch++)
                EXPECT_NEAR(shot.channel(x, y, ch), theme_channel(LAUNCHER_THEME_CONTROL, ch), 1)
                    << x;
        for (int x : {580, 758}) EXPECT_LT(shot.brightness(x, y), shot.brightness(586, y)) << x;
    }
}

// The settings page of the demo's host: pictures at 1280 x 720 (two
// columns), 700 wide (one column) and tall enough for the 14 hotkeys after
// a sample-rate click, a volume click and a hotkey capture; config.ini after
// the host's own rewrite holds what the page changed. A run that never
// shows the page leaves the stored values as they were.
TEST(DemoLauncher, SettingsPageChangesReachConfigIni) {
    const std::string config =
        "[Graphics]\nWindowScale = 8\nFullscreen = 5\n[Sound]\nAudioFreq = 22050\nVolume = 98\n";
    {
        Demo demo(true, 1280, 720);
        write_text_file(demo.file("config.ini"), config);
        const ChildRun run = demo.run(
            {"--launcher"},
            "view:settings;wait:3;" + demo.shot("wide") + ";size:700x720;wait:3;" +
                demo.shot("narrow") +
                ";size:1280x720;wait:3;click:1142,181;wait:2;click:1201,224;wait:2;caphk:4;wait:"
                "1;key:k;wait:2;size:1280x1150;wait:3;" +
                demo.shot("hotkeys") + ";quit");
        const std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        const std::string golden =
            std::string(CORVATH_TEST_DATA_DIR) + "/golden/launcher_settings_";
        for (const char *name : {"wide", "narrow", "hotkeys"}) {
            const Shot shot = read_shot(demo.file(std::string(name) + ".png"));
            ASSERT_FALSE(shot.pixels.empty()) << name << "\n" << output;
            EXPECT_TRUE(golden_image_matches_drawn(golden + name + ".png", shot.pixels.data(),
                                                   shot.width, shot.height, shot.width));
        }
        const std::string written = read_text_file(demo.file("config.ini"));
        for (const char *line :
             {"WindowScale = 6\n", "Fullscreen = 2\n", "AudioFreq = 32000\n", "Volume = 100\n"})
            EXPECT_NE(written.find(line), std::string::npos) << line << written;
        const size_t keymap = written.find("[KeyMap]\n");
        ASSERT_NE(keymap, std::string::npos) << written;
        const size_t turbo = written.find("\nTurbo = K\n", keymap);
        EXPECT_NE(turbo, std::string::npos) << written;
        EXPECT_EQ(written.find("\n[", keymap + 1) < turbo, false) << "Turbo is under [KeyMap]";
    }
    {
        Demo demo(true, 1280, 720);
        write_text_file(demo.file("config.ini"), config);
        const ChildRun run = demo.run({"--launcher"}, "wait:3;quit");
        ASSERT_EQ(run.exit_code, 0) << run.out + run.err;
        const std::string written = read_text_file(demo.file("config.ini"));
        for (const char *line :
             {"WindowScale = 8\n", "Fullscreen = 5\n", "AudioFreq = 22050\n", "Volume = 98\n"})
            EXPECT_NE(written.find(line), std::string::npos) << line << written;
    }
}

// Pixels of the theme's warning colour (colour 14, the status lines) at
// full strength in the picture.
int warning_pixels(const Shot &shot) {
    int count = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            bool same = true;
            for (int c = 0; c < 3 && same; c++)
                same = abs(shot.channel(x, y, c) - theme_channel(LAUNCHER_THEME_WARNING, c)) <= 1;
            count += same;
        }
    return count;
}

// The generated config.ini with each `from` text replaced by its `to`
// (every `from` is in it).
std::string default_config_with(const std::vector<std::pair<std::string, std::string>> &edits) {
    std::string config = kDefaultConfigIniContent;
    for (const auto &[from, to] : edits) {
        const size_t at = config.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) config.replace(at, from.size(), to);
    }
    return config;
}

// One run over the generated config.ini (window scale and volume changed
// since) with keybinds.ini a folder: F5 for the FPS readout is refused while
// Load slot 5 holds it, with a line on the page, and G is taken after it;
// Restore Defaults stands in the footer and puts the settings back; a
// rebind on the controller page shows that keybinds.ini could not take it,
// until the page is left.
TEST(DemoLauncher, HotkeysNeverStealAndUnsavedChangesShow) {
    const int height = 1150;
    Demo demo(true, 1280, height);
    write_text_file(demo.file("config.ini"),
                    default_config_with(
                        {{"WindowScale = 3", "WindowScale = 5"}, {"Volume = 100", "Volume = 40"}}));
    ASSERT_EQ(mkdir(demo.file("keybinds.ini").c_str(), 0755), 0);
    // Restore Defaults: 150 x 34 at the content's left (24), 6 below the
    // footer's button row (84 above the window's bottom); the confirmation's
    // own button is right of Cancel, which has the keyboard focus.
    const std::string restore = "click:99," + std::to_string(height - 61);
    const ChildRun run = demo.run(
        {"--launcher"},
        "view:settings;wait:3;" + demo.shot("settings") + ";caphk:9;wait:1;key:F5;wait:2;" +
            demo.shot("refused") + ";key:g;wait:2;" + restore +
            ";wait:3;key:Right;wait:2;key:Space;wait:2;view:controller;wait:2;capbtn:4;wait:1;"
            "key:k;wait:2;" +
            demo.shot("unsaved") + ";view:dashboard;wait:2;view:controller;wait:2;" +
            demo.shot("left") + ";quit");
    const std::string output = run.out + run.err;
    ASSERT_EQ(run.exit_code, 0) << output;

    EXPECT_NE(run.err.find("[vxl] F5 is already used by Load slot 5; the capture waits for another "
                           "input\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("Duplicate key"), std::string::npos) << output;
    EXPECT_EQ(count_of(run.err, "[vxl] Not saved: keybinds.ini could not be read (Is a "
                                "directory)\n"),
              1)
        << output;

    const Shot settings = read_shot(demo.file("settings.png"));
    ASSERT_EQ(settings.height, height) << output;
    EXPECT_EQ(warning_pixels(settings), 0);
    EXPECT_GT(warning_pixels(read_shot(demo.file("refused.png"))), 20) << "no refusal line";
    EXPECT_GT(warning_pixels(read_shot(demo.file("unsaved.png"))), 20) << "no not-saved line";
    EXPECT_EQ(warning_pixels(read_shot(demo.file("left.png"))), 0) << "the line outlived the page";
    // The footer's Restore Defaults: its fill inside both ends.
    const int y = clear_row(height - 70, 1);
    for (int x : {27, 171})
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(settings.channel(x, y, c), theme_channel(LAUNCHER_THEME_CONTROL, c), 1)
                << x;

    const std::string written = read_text_file(demo.file("config.ini"));
    const size_t keymap = written.find("[KeyMap]\n");
    ASSERT_NE(keymap, std::string::npos) << written;
    const std::string section = written.substr(keymap, written.find("\n[", keymap) - keymap);
    EXPECT_EQ(count_of(section, "DisplayPerf = "), 1) << section;
    EXPECT_NE(section.find("\nDisplayPerf = G\n"), std::string::npos) << section;
    EXPECT_NE(section.find("\nLoad =      F1,     F2,     F3,     F4,     F5,"), std::string::npos)
        << section;
    for (const char *line : {"WindowScale = 3\n", "Volume = 100\n", "Fullscreen = 0\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << written;
    struct stat folder;
    EXPECT_TRUE(stat(demo.file("keybinds.ini").c_str(), &folder) == 0 && S_ISDIR(folder.st_mode));
}

// The player's config.ini, keybinds.ini and launcher-window.ini that the
// program's user may not write (mode 0444; as root the files stay root's and
// the program runs as nobody) in a folder that would let a rename replace
// them, or that it may write in a folder where it may not create the
// temporaries (mode 0555): a volume change on the settings page and a key rebound on the
// controller page each show whose file will not take them, and the close
// neither saves them nor the window's size. Every file is left byte for
// byte, with its mode and owner. (Root may write a file of mode 0444: the
// lines show that the program asked as the user it ran as.)
void expect_files_kept(mode_t file_mode, mode_t folder_mode) {
    Demo demo(true, 1280, 720);
    demo.as_nobody = true;
    demo.env.push_back({"HOME", demo.dir.path()});
    struct Kept {
        const char *name, *line;
        std::string text;
        struct stat before;
    } kept[] = {
        {"config.ini",
         "[vxl] Not saved: config.ini could not be written (Permission denied)\n",
         "[Graphics]\nWindowScale = 4\n[Sound]\nAudioFreq = 22050\nVolume = 98\n",
         {}},
        {"keybinds.ini",
         "[vxl] Not saved: keybinds.ini could not be written (Permission denied)\n",
         "[player1]\na = X\nb = Z\n",
         {}},
        {"launcher-window.ini",
         "launcher-window.ini could not be written (Permission denied); the file is left as it "
         "is\n",
         "logical_width=1280\nlogical_height=720\n",
         {}},
    };
    for (Kept &file : kept) {
        write_text_file(demo.file(file.name), file.text);
        ASSERT_EQ(chmod(demo.file(file.name).c_str(), file_mode), 0);
        ASSERT_EQ(stat(demo.file(file.name).c_str(), &file.before), 0);
    }
    ASSERT_EQ(chmod(demo.dir.path().c_str(), folder_mode), 0);
    const ChildRun run = demo.run({"--launcher"}, "view:settings;wait:3;click:1201,224;wait:3;"
                                                  "view:controller;wait:2;capbtn:4;wait:1;key:k;"
                                                  "wait:3;quit");
    ASSERT_EQ(chmod(demo.dir.path().c_str(), 0777), 0);
    const std::string output = run.out + run.err;
    ASSERT_EQ(run.exit_code, 0) << output;
    for (const Kept &file : kept) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(count_of(run.err, file.line), 1) << output;
        EXPECT_EQ(read_text_file(demo.file(file.name)), file.text);
        struct stat after;
        ASSERT_EQ(stat(demo.file(file.name).c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, file.before.st_mode);
        EXPECT_EQ(after.st_uid, file.before.st_uid);
        EXPECT_EQ(after.st_ino, file.before.st_ino) << "replaced by a rename";
    }
    // The host's own rewrite at the close keeps the file too, and says so.
    EXPECT_NE(run.err.find("config.ini could not be written (Permission denied); the file is "
                           "left as it is\n"),
              std::string::npos)
        << output;
}

TEST(DemoLauncher, FilesThePlayerMayNotWriteAreKept) {
    // Read-only files in a folder that would allow the rename, and writable
    // files in a folder that refuses the temporaries.
    const struct { mode_t file, folder; } layouts[] = {{0444, 0777}, {0666, 0555}};
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.folder);
        expect_files_kept(layout.file, layout.folder);
    }
}

// The key items of config.ini's [KeyMap] lines and of keybinds.ini's 12
// buttons of the players the host reads (`players`: "[player1]", ...),
// lower case ("none" and empty items left out).
std::vector<std::string> bound_keys(const std::string &config, const std::string &keybinds,
                                    const std::vector<std::string> &players = {"[player1]"}) {
    std::vector<std::string> keys;
    auto add = [&](std::string item) {
        const size_t first = item.find_first_not_of(" \t"), last = item.find_last_not_of(" \t");
        if (first == std::string::npos) return;
        item = item.substr(first, last - first + 1);
        std::transform(item.begin(), item.end(), item.begin(), ::tolower);
        if (item != "none") keys.push_back(item);
    };
    auto each_line = [](const std::string &text, const std::string &header, auto &&use) {
        bool inside = false;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line.empty() || line[0] == '#') continue;
            if (line[0] == '[') {
                inside = line == header;
                continue;
            }
            const size_t equals = line.find('=');
            if (inside && equals != std::string::npos)
                use(line.substr(0, line.find_last_not_of(" ", equals - 1) + 1),
                    line.substr(equals + 1));
        }
    };
    each_line(config, "[KeyMap]", [&](const std::string &, const std::string &value) {
        for (size_t at = 0;;) {
            const size_t comma = value.find(',', at);
            add(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    });
    for (const std::string &player : players)
        each_line(keybinds, player, [&](const std::string &name, const std::string &value) {
            for (const char *extra : {"l2", "r2", "l3", "r3"})
                if (name == extra) return;
            add(value);
        });
    return keys;
}

// The first key held twice among `keys`, or "" when each is held once.
std::string held_twice(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    const auto twice = std::adjacent_find(keys.begin(), keys.end());
    return twice == keys.end() ? "" : *twice;
}

// Captures on the real program while player 1 plays on the keyboard: a
// hotkey onto a key of the keyboard pad, a pad key onto a slot key, a hotkey
// onto the host's default for a line an older config.ini leaves out, and a
// free key. A refused key leaves both files as they were, the page shows
// the line naming the holder (slots counted from 0, as the game's toasts
// count them) and the capture takes the next key. Afterwards config.ini and
// keybinds.ini hold every key once, and the host reads the written file
// with the key where it belongs.
TEST(DemoLauncher, CapturesNeverGiveOneKeyTwoCommands) {
    std::string base = kDefaultConfigIniContent;
    base += "[Controller]\nSourceP1 = 1\n";
    std::string without_rewind = base;
    const size_t rewind = without_rewind.find("Rewind = F12\n");
    ASSERT_NE(rewind, std::string::npos);
    without_rewind.erase(rewind, strlen("Rewind = F12\n"));
    const struct {
        const char *name;
        std::string config;
        const char *view, *capture;
        // The key refused first and the refusal's line (null: none).
        const char *refused_key, *refusal;
        // The line the capture writes, in keybinds.ini or config.ini.
        const char *line;
        // A key and the command the host gives it from the written file.
        int32_t key;
        int command;
        bool in_keybinds;
    } cases[] = {
        {"a hotkey onto a keyboard pad key", base, "settings", "caphk:4", "x",
         "X is already used by Player 1 A", "\nTurbo = K\n", SDLK_k, kCmdTurbo, false},
        {"a pad key onto a hotkey", base, "controller", "capbtn:0", "F5",
         "F5 is already used by Load slot 5", "\nup      = K\n", SDLK_F5, kCmdLoad + 4, true},
        {"a hotkey onto the default of a line the file leaves out", without_rewind, "settings",
         "caphk:4", "F12", "F12 is already used by Rewind", "\nTurbo = K\n", SDLK_F12, kCmdRewind,
         false},
        {"a free key", base, "settings", "caphk:4", nullptr, nullptr, "\nTurbo = K\n", SDLK_k,
         kCmdTurbo, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Demo demo(true, 1280, 1150);
        write_text_file(demo.file("config.ini"), c.config);
        std::string script = std::string("view:") + c.view + ";wait:3;" + c.capture + ";wait:1;";
        if (c.refused_key)
            script += std::string("key:") + c.refused_key + ";wait:2;" + demo.shot("refused") + ";";
        script += "key:k;wait:2;" + demo.shot("taken") + ";quit";
        const ChildRun run = demo.run({"--launcher"}, script);
        const std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;

        EXPECT_EQ(count_of(run.err, " is already used by "), c.refusal ? 1 : 0) << output;
        if (c.refusal) {
            EXPECT_NE(run.err.find(std::string("[vxl] ") + c.refusal +
                                   "; the capture waits for another input\n"),
                      std::string::npos)
                << output;
            EXPECT_GT(warning_pixels(read_shot(demo.file("refused.png"))), 20) << "no line";
        }
        EXPECT_EQ(warning_pixels(read_shot(demo.file("taken.png"))), 0) << "the line stayed";

        const std::string config = read_text_file(demo.file("config.ini"));
        const std::string keybinds = read_text_file(demo.file("keybinds.ini"));
        EXPECT_NE((c.in_keybinds ? keybinds : config).find(c.line), std::string::npos)
            << config << keybinds;
        const std::string twice = held_twice(bound_keys(config, keybinds));
        EXPECT_EQ(twice, "") << " is held twice:\n" << config << keybinds;

        testing::internal::CaptureStderr();
        ParseConfigFile(demo.file("config.ini").c_str());
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(messages.find("Duplicate key"), std::string::npos) << messages;
        EXPECT_EQ(FindCmdForSdlKey(c.key, 0), c.command);
    }
}

// The same rule whatever the order of the player's choices, at 1100 x 880:
// a hotkey taken on a key of player 1's keyboard pad while player 1 plays
// on a pad, then the switch to the keyboard on the dashboard card; and with
// player 2 on the keyboard, a hotkey capture onto player 2's key and a pad
// capture of player 2 onto a slot key. Each refusal names the holder (on
// the card, or between the page's body and footer) and leaves the files
// holding each key once for the players the host reads.
TEST(DemoLauncher, OneKeyOneCommandInAnyOrderOfChoices) {
    const std::string player1_pad =
        std::string(kDefaultConfigIniContent) + "[Controller]\nSourceP1 = 2\n";
    std::string player2 = kDefaultConfigIniContent;
    player2 += "[Controller]\nSourceP1 = 2\nSourceP2 = 1\n";
    const std::string keybinds2 = "[player1]\na = X\nb = Z\nx = S\ny = A\nl = C\nr = V\n"
                                  "start = Return\nselect = Right Shift\nup = Up\n"
                                  "down = Down\nleft = Left\nright = Right\n"
                                  "[player2]\na = K\nb = I\nx = O\ny = L\nl = U\nr = Y\n"
                                  "start = Space\nselect = N\nup = W\ndown = E\nleft = D\n"
                                  "right = G\n";
    const struct {
        const char *name;
        std::string config, keybinds; // empty: a fresh folder
        const char *script;
        const char *line;    // the refusal on standard error
        const char *written; // a line of the file the run leaves
        bool in_keybinds;    // of keybinds.ini, else of config.ini
        const char *source1; // config.ini's SourceP1 line at the end
        std::vector<std::string> read;
    } cases[] = {
        {"a hotkey on a pad key, then player 1 to the keyboard",
         player1_pad,
         "",
         "view:settings;wait:3;caphk:4;wait:1;key:x;wait:2;view:dashboard;wait:3;"
         "click:770,281;wait:3;click:542,357;wait:3;",
         "X (Player 1 A) is already used by Fast-forward; player 1 stays on Gamepad",
         "\nTurbo = X\n",
         false,
         "SourceP1 = 2\n",
         {}},
        {"a hotkey onto player 2's key",
         player2,
         keybinds2,
         "view:settings;wait:3;caphk:4;wait:1;key:k;wait:2;",
         "K is already used by Player 2 A; the capture waits for another input",
         "\nTurbo = J\n",
         false,
         "SourceP1 = 2\n",
         {"[player2]"}},
        {"player 2's pad key onto a slot key",
         player2,
         keybinds2,
         "view:controller;wait:3;player:1;capbtn:0;wait:1;key:F5;wait:2;",
         "F5 is already used by Load slot 5; the capture waits for another input",
         "\nup      = J\n",
         true,
         "SourceP1 = 2\n",
         {"[player2]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Demo demo(true, 1100, 880);
        if (!c.config.empty()) write_text_file(demo.file("config.ini"), c.config);
        if (!c.keybinds.empty()) write_text_file(demo.file("keybinds.ini"), c.keybinds);
        const ChildRun run = demo.run({"--launcher"}, std::string(c.script) + demo.shot("refused") +
                                                          ";key:j;wait:2;quit");
        const std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;

        EXPECT_EQ(count_of(run.err, " is already used by "), 1) << output;
        EXPECT_NE(run.err.find(std::string("[vxl] ") + c.line + "\n"), std::string::npos) << output;
        EXPECT_GT(warning_pixels(read_shot(demo.file("refused.png"))), 20) << "no line in sight";

        const std::string config = read_text_file(demo.file("config.ini"));
        const std::string keybinds = read_text_file(demo.file("keybinds.ini"));
        const std::string &file = c.in_keybinds ? keybinds : config;
        EXPECT_NE(file.find(c.written, c.in_keybinds ? file.find("[player2]") : 0),
                  std::string::npos)
            << file;
        EXPECT_NE(config.find(c.source1), std::string::npos) << config;
        EXPECT_EQ(held_twice(bound_keys(config, keybinds, c.read)), "") << " is held twice:\n"
                                                                        << config << keybinds;
    }
}

// A config.ini without the Rewind and SaveStateMenu lines (an older file)
// shows on the hotkeys panel the keys the host binds for them, the same
// picture as with "Rewind = F12" and "SaveStateMenu = F11" written out.
TEST(DemoLauncher, HotkeysPanelShowsTheKeysTheHostBinds) {
    std::string without = kDefaultConfigIniContent;
    for (const char *line : {"SaveStateMenu = F11\n", "Rewind = F12\n"}) {
        const size_t at = without.find(line);
        ASSERT_NE(at, std::string::npos);
        without.erase(at, strlen(line));
    }
    const int width = 1280, height = 1150;
    Shot shots[2];
    for (int i = 0; i < 2; i++) {
        Demo demo(true, width, height);
        write_text_file(demo.file("config.ini"), i ? without : kDefaultConfigIniContent);
        const ChildRun run =
            demo.run({"--launcher"}, "view:settings;wait:3;" + demo.shot("hotkeys") + ";quit");
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        shots[i] = read_shot(demo.file("hotkeys.png"));
        ASSERT_EQ(shots[i].height, height);
    }
    // Below the header, whose accent rule moves with time.
    EXPECT_TRUE(same_region(shots[0], shots[1], 0, 100, width, height));
}

// A refused capture's line stays in sight at 1100 x 880 and 800 x 600, on
// the settings page's hotkeys and the controller page's keys, however far
// down the captured button is; Escape closes the Restore Defaults and
// Skip-launcher dialogs as their Cancel does.
TEST(DemoLauncher, RefusalsInSightAndEscapeClosesTheDialogs) {
    for (auto [width, height] : {std::pair<int, int>{1100, 880}, {800, 600}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Demo demo(true, width, height);
        const std::string footer = std::to_string(height - 63);
        const ChildRun run = demo.run(
            {"--launcher"},
            "view:settings;wait:3;caphk:4;wait:1;key:F5;wait:3;" + demo.shot("hotkey") +
                ";key:Escape;wait:2;view:controller;wait:3;capbtn:0;wait:1;key:F5;wait:3;" +
                demo.shot("pad") + ";key:Escape;wait:2;view:settings;wait:3;" +
                demo.shot("settings") + ";click:107," + footer + ";wait:3;" + demo.shot("restore") +
                ";key:Escape;wait:3;" + demo.shot("restore_escape") + ";view:dashboard;wait:3;" +
                demo.shot("dashboard") + ";click:40," + footer + ";wait:3;" + demo.shot("skip") +
                ";key:Escape;wait:3;" + demo.shot("skip_escape") + ";quit");
        const std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        EXPECT_EQ(count_of(run.err, "F5 is already used by Load slot 5"), 2) << output;
        for (const char *name : {"hotkey", "pad"})
            EXPECT_GT(warning_pixels(read_shot(demo.file(std::string(name) + ".png"))), 20)
                << name << ": no line in sight";
        // The dialogs dim the page; Escape gives it back as it was (the
        // footer, under the mouse, and the moving header rule aside).
        for (auto [page, dialog] : {std::pair<const char *, const char *>{"settings", "restore"},
                                    {"dashboard", "skip"}}) {
            SCOPED_TRACE(dialog);
            const Shot before = read_shot(demo.file(std::string(page) + ".png"));
            const Shot open = read_shot(demo.file(std::string(dialog) + ".png"));
            const Shot after = read_shot(demo.file(std::string(dialog) + "_escape.png"));
            EXPECT_FALSE(same_region(before, open, 0, 100, width, height - 100)) << "no dialog";
            EXPECT_TRUE(same_region(before, after, 0, 100, width, height - 100)) << "still open";
        }
        EXPECT_NE(read_text_file(demo.file("config.ini")).find("SkipLauncher = 0\n"),
                  std::string::npos);
    }
}

// Reset to Defaults on the controller page (at 285, 523 in 1100 x 880)
// keeps the rule of a switch to the keyboard: a default key another command
// holds while the host reads the player's keyboard pad refuses the reset
// with the line that names key and holder, on the page and on standard
// error, and keybinds.ini keeps its keys; the next start names no
// "Duplicate key". Without such a key the reset is made.
TEST(DemoLauncher, ResetToDefaultsKeepsOneKeyOneCommand) {
    const std::string keys1 = "[player1]\na = K\nb = Z\nx = S\ny = A\nl = C\nr = V\n"
                              "start = Return\nselect = Right Shift\nup = Up\ndown = Down\n"
                              "left = Left\nright = Right\n";
    const std::string keys2 = "[player2]\na = J\nb = I\nx = O\ny = L\nl = U\nr = Y\n"
                              "start = Space\nselect = N\nup = W\ndown = E\nleft = D\n"
                              "right = G\n";
    std::string turbo_x = kDefaultConfigIniContent;
    const size_t turbo = turbo_x.find("Turbo = Tab\n");
    ASSERT_NE(turbo, std::string::npos);
    turbo_x.replace(turbo, strlen("Turbo = Tab\n"), "Turbo = X\n");
    const struct {
        const char *name;
        std::string config, keybinds;
        int player;          // 0-based, the page's player
        const char *refusal; // null: the reset is made
        const char *kept;    // a line keybinds.ini holds afterwards, in the player's section
                             // (as written: the launcher pads the names it writes)
    } cases[] = {
        {"player 1 with Turbo on a default key", turbo_x + "[Controller]\nSourceP1 = 1\n",
         keys1 + keys2, 0,
         "X (Player 1 A) is already used by Fast-forward; player 1's keys are not reset",
         "\na = K\n"},
        {"player 2 while both play on the keyboard",
         std::string(kDefaultConfigIniContent) + "[Controller]\nSourceP1 = 1\nSourceP2 = 1\n",
         keys1 + keys2, 1,
         "Z (Player 2 B) is already used by Player 1 B; player 2's keys are not reset",
         "\nup = W\n"},
        {"player 1 with no other holder",
         std::string(kDefaultConfigIniContent) + "[Controller]\nSourceP1 = 1\n", keys1 + keys2, 0,
         nullptr, "a       = X\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Demo demo(true, 1100, 880);
        write_text_file(demo.file("config.ini"), c.config);
        write_text_file(demo.file("keybinds.ini"), c.keybinds);
        const ChildRun run = demo.run(
            {"--launcher"}, "view:controller;player:" + std::to_string(c.player) +
                                ";wait:3;click:285,523;wait:3;" + demo.shot("reset") + ";quit");
        std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        EXPECT_EQ(count_of(run.err, " is already used by "), c.refusal ? 1 : 0) << output;
        if (c.refusal) {
            EXPECT_NE(run.err.find(std::string("[vxl] ") + c.refusal + "\n"), std::string::npos)
                << output;
        }
        EXPECT_EQ(warning_pixels(read_shot(demo.file("reset.png"))) > 20, c.refusal != nullptr);
        const std::string keybinds = read_text_file(demo.file("keybinds.ini"));
        const size_t section = keybinds.find(c.player ? "[player2]" : "[player1]"),
                     next = keybinds.find("[", section + 1);
        const size_t kept = keybinds.find(c.kept, section);
        EXPECT_TRUE(kept != std::string::npos && kept < next) << keybinds;

        // The next start, without the launcher, binds each key once.
        demo.env = {{"QUARNEL_RUN_FRAMES", "1"}};
        const ChildRun again = demo.run({"--no-launcher"}, "");
        output = again.out + again.err;
        ASSERT_EQ(again.exit_code, 0) << output;
        EXPECT_EQ(output.find("Duplicate key"), std::string::npos) << output;
    }
}

// A refused Reset to Defaults shows its whole line in view at 800 x 600
// as at 1100 x 880: between the page's body and its footer, not inside the
// scrolled body under the button. Reset to Defaults stands at 285, 523 in
// 1100 x 880, and at 285, 442 in 800 x 600 once the page's bar has been
// clicked down to its end (x 768).
TEST(DemoLauncher, ResetRefusalWholeInViewAt800x600) {
    const struct {
        int width, height;
        const char *reach; // the script that brings the button into view
        const char *click;
    } sizes[] = {{1100, 880, "", "click:285,523"},
                 {800, 600, "click:768,470;wait:3;click:768,470;wait:3;click:768,470;wait:3;",
                  "click:285,442"}};
    // The box of the warning colour's pixels: left, top, right, bottom.
    int box[2][4] = {};
    for (int i = 0; i < 2; i++) {
        const auto &size = sizes[i];
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        Demo demo(true, size.width, size.height);
        write_text_file(demo.file("config.ini"),
                        "[KeyMap]\nTurbo = X\n[Controller]\nSourceP1 = 1\n");
        write_text_file(demo.file("keybinds.ini"), "[player1]\na = K\n");
        const ChildRun run =
            demo.run({"--launcher"}, std::string("view:controller;wait:3;") + size.reach +
                                         size.click + ";wait:3;" + demo.shot("reset") + ";quit");
        const std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        EXPECT_NE(run.err.find("[vxl] X (Player 1 A) is already used by Fast-forward; player 1's "
                               "keys are not reset\n"),
                  std::string::npos)
            << output;
        const Shot shot = read_shot(demo.file("reset.png"));
        ASSERT_EQ(shot.width, size.width) << output;
        int *b = box[i];
        b[0] = b[1] = 1 << 20;
        b[2] = b[3] = -1;
        for (int y = 0; y < shot.height; y++)
            for (int x = 0; x < shot.width; x++) {
                bool warning = true;
                for (int c = 0; c < 3 && warning; c++)
                    warning =
                        abs(shot.channel(x, y, c) - theme_channel(LAUNCHER_THEME_WARNING, c)) <= 1;
                if (!warning) continue;
                b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
                b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
            }
        ASSERT_GE(b[2], 0) << "no line";
        // Under the body, above the footer's rule (84 + 8 above the bottom).
        EXPECT_GT(b[3], size.height - 92 - 30);
        EXPECT_LT(b[3], size.height - 92);
    }
    // The same line on one row at both sizes: as wide and as tall (the
    // scan lines darken some of its rows, differently at each height).
    EXPECT_NEAR(box[1][2] - box[1][0], box[0][2] - box[0][0], 4) << "the line is cut";
    EXPECT_NEAR(box[1][3] - box[1][1], box[0][3] - box[0][1], 3) << "the line is cut";
}

// Restore Defaults (the footer's button at 99, 1089 in 1280 x 1150, then
// the dialog's own button, right of Cancel) keeps the same rule: with
// player 1 on None a hotkey may take Left, and the defaults would put
// player 1 back on the keyboard, whose Left moves the pad. The whole
// restore is refused with the line that names key and holder, in view
// between the page's body and footer and on standard error: config.ini
// keeps the player's settings (a window scale, player 1 on None) and the
// next start binds each key once.
TEST(DemoLauncher, RestoreDefaultsKeepsOneKeyOneCommand) {
    const int height = 1150;
    Demo demo(true, 1280, height);
    write_text_file(demo.file("config.ini"),
                    default_config_with({{"PauseDimmed = p\n", "PauseDimmed = Left\n"},
                                         {"WindowScale = 3\n", "WindowScale = 5\n"}}) +
                        "[Controller]\nSourceP1 = 0\n");
    const ChildRun run =
        demo.run({"--launcher"}, "view:settings;wait:3;click:99," + std::to_string(height - 61) +
                                     ";wait:3;key:Right;wait:2;key:Space;wait:3;" +
                                     demo.shot("refused") + ";quit");
    std::string output = run.out + run.err;
    ASSERT_EQ(run.exit_code, 0) << output;
    EXPECT_EQ(count_of(run.err, " is already used by "), 1) << output;
    EXPECT_NE(run.err.find("[vxl] Left (Player 1 Left) is already used by Pause (dimmed); the "
                           "default settings are not restored\n"),
              std::string::npos)
        << output;
    EXPECT_GT(warning_pixels(read_shot(demo.file("refused.png"))), 20) << "no line in sight";
    const std::string written = read_text_file(demo.file("config.ini"));
    for (const char *line : {"WindowScale = 5\n", "SourceP1 = 0\n", "PauseDimmed = Left\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << written;

    // The next start, without the launcher, binds each key once.
    demo.env = {{"QUARNEL_RUN_FRAMES", "1"}};
    const ChildRun again = demo.run({"--no-launcher"}, "");
    output = again.out + again.err;
    ASSERT_EQ(again.exit_code, 0) << output;
    EXPECT_EQ(output.find("Duplicate key"), std::string::npos) << output;
}

// A capture ends with its page: a hotkey capture on the settings page and a
// key capture on the controller page, each with a refusal on screen, left
// for the dashboard as the header's Back leaves it (the script's clicks,
// pushed into the program, do not reach the page while a capture runs; the
// player's real ones do): a key pressed on the dashboard afterwards binds
// nothing, and the refusal's line stays behind.
TEST(DemoLauncher, ACaptureEndsWithItsPage) {
    const struct {
        const char *name;
        const char *capture;
    } cases[] = {
        {"a hotkey", "view:settings;wait:3;caphk:4;wait:1;key:F5;wait:2;"},
        {"a key of the keyboard pad", "view:controller;wait:3;capbtn:0;wait:1;key:F5;wait:2;"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Demo demo(true, 1100, 880);
        write_text_file(demo.file("config.ini"),
                        std::string(kDefaultConfigIniContent) + "[Controller]\nSourceP1 = 1\n");
        const ChildRun run =
            demo.run({"--launcher"}, std::string(c.capture) + demo.shot("refused") +
                                         ";view:dashboard;wait:3;" + demo.shot("left") +
                                         ";key:j;wait:2;quit");
        const std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        EXPECT_GT(warning_pixels(read_shot(demo.file("refused.png"))), 20) << "no refusal";
        EXPECT_EQ(warning_pixels(read_shot(demo.file("left.png"))), 0) << "the line followed";
        const std::string config = read_text_file(demo.file("config.ini"));
        const std::string keybinds = read_text_file(demo.file("keybinds.ini"));
        EXPECT_NE(config.find("\nTurbo = Tab\n"), std::string::npos) << config;
        EXPECT_NE(keybinds.find("= Up\n"), std::string::npos) << keybinds;
        for (const std::string *file : {&config, &keybinds})
            EXPECT_EQ(file->find("= J\n"), std::string::npos) << *file;
    }
}

// The settings page at 800 x 600 scrolls by its bar (x 768, the track from
// y 118 to 481): clicks on the track below the grab move the grab down to
// the track's end and never back up, where the page shows its last panel,
// the hotkeys; the panels scrolled out of view keep their height, so the
// grab keeps its length.
TEST(DemoLauncher, SettingsPageScrollsByItsBarAt800x600) {
    Demo demo(true, 800, 600);
    std::string script = "view:settings;wait:5";
    const int clicks = 5;
    for (int i = 0; i < clicks; i++)
        script += ";click:768,470;wait:4;" + demo.shot("click" + std::to_string(i));
    const ChildRun run = demo.run({"--launcher"}, script + ";quit");
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    int last_top = 0, length = -1;
    for (int i = 0; i < clicks; i++) {
        SCOPED_TRACE("click " + std::to_string(i + 1));
        const Shot shot = read_shot(demo.file("click" + std::to_string(i) + ".png"));
        ASSERT_EQ(shot.width, 800);
        int top = -1, bottom = -1;
        for (int y = 110; y < 492; y++)
            if (shot.brightness(768, y) > 120) {
                if (top < 0) top = y;
                bottom = y;
            }
        ASSERT_GE(top, 0) << "no grab";
        EXPECT_GE(top, last_top) << "the grab went back up";
        if (length >= 0) {
            EXPECT_NEAR(bottom - top, length, 2) << "the page changed its height";
        }
        EXPECT_GE(bottom, 476) << "the grab is not at the track's end";
        last_top = top;
        length = bottom - top;
    }
    EXPECT_GT(last_top, 200);
}

// A FIFO as config.ini, keybinds.ini or launcher-window.ini never holds the
// start: the start-up launcher opens and PLAY starts the game, one line
// names the file (the launcher, the game's start and the settings written
// at PLAY meet one failure), and the FIFO is left in its place (nothing
// waits for a writer, nothing replaces it).
TEST(DemoLauncher, FifoSettingsFilesNeitherHoldNorAreReplaced) {
    const struct {
        const char *file, *said;
    } cases[] = {
        {"config.ini", "[config.ini] Cannot read config.ini (not a regular file); using the "
                       "default settings and leaving the file untouched\n"},
        {"keybinds.ini", "keybinds.ini (not a regular file); the file is left as it is\n"},
        {"launcher-window.ini",
         "launcher-window.ini (not a regular file); the file is left as it is\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Demo demo(true, 1000, 640);
        demo.env = {{"QUARNEL_RUN_FRAMES", "10"}};
        const std::string fifo = demo.file(c.file);
        std::remove(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        // The window's size, which a FIFO launcher-window.ini does not give,
        // puts PLAY where it is clicked.
        const ChildRun run =
            demo.run({"--launcher"}, "size:1000x640;wait:3;click:871,579;wait:3;quit");
        EXPECT_EQ(run.exit_code, 0) << run.out + run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out + run.err;
        EXPECT_EQ(count_of(run.out + run.err, "(not a regular file)"), 1) << run.out + run.err;
        EXPECT_NE(run.err.find("RUN_FRAMES reached"), std::string::npos) << run.out + run.err;
        struct stat info;
        ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}

// A new player's first game on a machine without a pad, the arrow key
// pressed through the X server (XTest), not pushed into the program: in a
// fresh folder the demo's sprite moves after PLAY, at the next start without
// the launcher, and after the in-game launcher's RESUME with nothing
// changed. The picture at frame 240 differs from that of a run without the
// key, and config.ini names no source the player never chose.
TEST(DemoLauncher, TheKeyboardPlaysAfterPlayAndResume) {
    const auto screenshot_env = [](Demo &demo, const std::string &name) {
        demo.env = {{"QUARNEL_RUN_FRAMES", "250"},
                    {"QUARNEL_SCREENSHOT_FRAME", "240"},
                    {"QUARNEL_SCREENSHOT", demo.file(name + ".ppm")}};
    };
    Demo still(true, 1000, 640);
    screenshot_env(still, "still");
    ChildRun run = still.run({"--no-launcher"}, "");
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string unmoved = read_text_file(still.file("still.ppm"));
    ASSERT_GT(unmoved.size(), 256u * 224u * 3u) << run.out << run.err;

    const char *const kPlay = "wait:3;click:871,579;wait:3;quit"; // PLAY, then RESUME
    const struct {
        const char *name;
        bool in_game;        // the in-game launcher at frame 10, else the one at the start
        bool next_start_too; // then a start without the launcher in the same folder
    } cases[] = {{"PLAY", false, true}, {"RESUME", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Demo demo(true, 1000, 640);
        screenshot_env(demo, "played");
        if (c.in_game) demo.env.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST", "10"});
        run = demo.run({c.in_game ? "--no-launcher" : "--launcher"}, kPlay, c.in_game ? 2 : 1);
        std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        EXPECT_NE(output.find(c.in_game ? "in-game launcher: action=0" : "launcher: action=0"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("[x_key_holder] Right held"), std::string::npos) << output;
        const std::string played = read_text_file(demo.file("played.ppm"));
        ASSERT_EQ(played.size(), unmoved.size()) << output;
        EXPECT_NE(played, unmoved) << "the sprite stood still";
        const std::string config = read_text_file(demo.file("config.ini"));
        EXPECT_EQ(config.find("SourceP"), std::string::npos) << config;
        EXPECT_NE(config.find("EnableGamepad1 = true\n"), std::string::npos) << config;
        if (!c.next_start_too) continue;

        screenshot_env(demo, "next");
        run = demo.run({"--no-launcher"}, "", 0);
        output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        const std::string next = read_text_file(demo.file("next.ppm"));
        ASSERT_EQ(next.size(), unmoved.size()) << output;
        EXPECT_NE(next, unmoved) << "the sprite stood still at the next start";
    }
}

// One failure, one line; nothing written when nothing changed. After a
// first PLAY has written config.ini and rom.cfg, the player makes both
// read-only (the program runs as nobody when the tests run as root, in a
// folder that is nobody's): PLAY and a start without the launcher then
// write nothing and say nothing. A rom.cfg that cannot take the path PLAY
// keeps (it holds a second line the program would not write) is named once,
// not by each step that keeps the path.
TEST(DemoLauncher, PlayNamesAFileThatCannotTakeItOnceAndWritesNothingUnchanged) {
    const char *const kPlay = "wait:3;click:871,579;wait:3;quit";
    Demo demo(true, 1000, 640);
    demo.as_nobody = true;
    demo.env = {{"QUARNEL_RUN_FRAMES", "10"}};
    ASSERT_EQ(chmod(demo.dir.path().c_str(), 0777), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(system(("chown -R 65534:65534 '" + demo.dir.path() + "'").c_str()), 0);
    }
    ChildRun run = demo.run({"--launcher"}, kPlay);
    ASSERT_EQ(run.exit_code, 0) << run.out + run.err;
    const std::string config = read_text_file(demo.file("config.ini"));
    const std::string rom = read_text_file(demo.file("rom.cfg"));
    ASSERT_NE(rom.find("corvath-demo.sfc\n"), std::string::npos) << rom;
    for (const char *name : {"config.ini", "rom.cfg"})
        ASSERT_EQ(chmod(demo.file(name).c_str(), 0444), 0);
    const struct {
        const char *what;
        std::vector<std::string> args;
        const char *script;
    } unchanged[] = {{"PLAY", {"--launcher"}, kPlay},
                     {"a start without the launcher", {"--no-launcher"}, ""}};
    for (const auto &c : unchanged) {
        SCOPED_TRACE(c.what);
        run = demo.run(c.args, c.script);
        const std::string output = run.out + run.err;
        ASSERT_EQ(run.exit_code, 0) << output;
        EXPECT_NE(output.find("RUN_FRAMES reached"), std::string::npos) << output;
        EXPECT_EQ(output.find("could not be written"), std::string::npos) << output;
        EXPECT_EQ(read_text_file(demo.file("config.ini")), config);
        EXPECT_EQ(read_text_file(demo.file("rom.cfg")), rom);
    }
    const std::string two_lines = rom + "a note of the player's\n";
    ASSERT_EQ(chmod(demo.file("rom.cfg").c_str(), 0644), 0);
    write_text_file(demo.file("rom.cfg"), two_lines);
    ASSERT_EQ(chmod(demo.file("rom.cfg").c_str(), 0444), 0);
    run = demo.run({"--launcher"}, kPlay);
    const std::string output = run.out + run.err;
    ASSERT_EQ(run.exit_code, 0) << output;
    EXPECT_EQ(count_of(output, "could not be written"), 1) << output;
    EXPECT_EQ(count_of(output, "rom.cfg could not be written (Permission denied); the file is "
                               "left as it is\n"),
              1)
        << output;
    EXPECT_EQ(read_text_file(demo.file("rom.cfg")), two_lines);
}

} // namespace

// The controller page in the real frame loop: the launcher frame probe's
// page under Xvfb (1100 x 880, SNES profile) against a golden picture with a
// key capture landing in the keybinds.ini beside the program, and the demo
// program's launcher started from another working folder, driven from the
// dashboard's card to the page and a capture there.
#include "launcher/launcher_theme.h"
#include "support/child_process.h"
#include "support/golden_image.h"
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

Picture read_picture(const std::string &path) {
    Picture picture;
    picture.pixels = golden_image_read_png(path, &picture.width, &picture.height);
    return picture;
}

// Whether the pixel is within `tolerance` per channel of theme colour `index`.
bool near_color(uint32_t pixel, int index, int tolerance) {
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "SNES");
    for (int c = 0; c < 3; ++c) {
        const int want = static_cast<int>(theme.colors[index][c] * 255.0f + 0.5f);
        const int got = static_cast<int>((pixel >> (16 - 8 * c)) & 255);
        if (abs(want - got) > tolerance) return false;
    }
    return true;
}

TEST(LauncherControllerPage, KeyboardPlayerOneSeesTheGridAndBindsOnlyARealKey) {
    TempDir dir;
    const std::string shot = dir.file("page.png");
    const std::string narrow = dir.file("narrow.png");
    LauncherFrameRun run = launcher_frame_run(
        dir.path(), {"page", "source=1"},
        {{"DIZ_SCRIPT", "size:1100x880;view:controller;wait:3;shot:" + shot +
                            ";capbtn:4;wait:1;key:k;wait:1;capbtn:5;wait:1;key:Escape;wait:1;"
                            "size:800x600;wait:3;shot:" +
                            narrow + ";quit"}});
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    const Picture page = read_picture(shot);
    ASSERT_EQ(page.width, 1100);
    ASSERT_EQ(page.height, 880);
    EXPECT_TRUE(golden_image_matches_drawn(
        std::string(CORVATH_TEST_DATA_DIR) + "/golden/launcher_controller_page.png",
        page.pixels.data(), page.width, page.height, page.width));
    // At 800 x 600 the source block's row has no room left for "Delete
    // Profile" after "Rename": it stands on a line of its own at the block's
    // right edge, its label inside it (the block, x 20..764, y 110..330).
    const Picture small = read_picture(narrow);
    ASSERT_EQ(small.width, 800) << run.output();
    const int left = 20, top = 110, right = 764, bottom = 330;
    EXPECT_TRUE(golden_image_matches_drawn(
        std::string(CORVATH_TEST_DATA_DIR) + "/golden/launcher_controller_source_800.png",
        small.pixels.data() + static_cast<size_t>(top) * small.width + left, right - left,
        bottom - top, small.width));
    const std::string keybinds = read_text_file(dir.file("keybinds.ini"));
    const size_t player1 = keybinds.find("[player1]");
    ASSERT_NE(player1, std::string::npos) << keybinds;
    EXPECT_NE(keybinds.find("a       = K\n", player1), std::string::npos) << keybinds;
    EXPECT_NE(keybinds.find("b       = Z\n", player1), std::string::npos) << keybinds;
    EXPECT_EQ(keybinds.find("= Escape"), std::string::npos) << keybinds;
    EXPECT_EQ(run.value("capture_active"), "0");
}

// The demo program's window is 1100 x 880: the card's Configure button is
// centred at (608, 335), right of the game panel, its status on the same line to the right; on the
// page the A row's key button is centred at (472, 366). A gamepad source
// with no pad connected (none is, under Xvfb) is not drawn as connected.
TEST(LauncherControllerPage, DemoCardFollowsSourceAndConfigureLeadsToACapture) {
    for (const char *source : {"1", "0", "2"}) {
        SCOPED_TRACE(source);
        TempDir dir;
        ASSERT_TRUE(launcher_demo_install(dir.path()));
        write_text_file(dir.file("bin/config.ini"),
                        std::string("[Controller]\nSourceP1 = ") + source + "\n");
        ChildOptions options = xvfb_child_options(dir.file("work"));
        // A shown window: the script's clicks need the pointer in it.
        options.set.push_back(
            {"DIZ_SCRIPT", "wait:3;shot:" + dir.file("dash.png") +
                               ";click:608,335;wait:3;shot:" + dir.file("page.png") +
                               ";click:472,366;wait:2;shot:" + dir.file("capture.png") +
                               ";key:k;wait:1;quit"});
        options.unset.insert(options.unset.end(), {"QUARNEL_NO_LAUNCHER", "DIZ_SMOKE_FRAMES"});
        std::vector<std::string> argv = xvfb_run_argv(dir.file("bin/corvath-demo"));
        argv.push_back("--launcher");
        const ChildRun run = run_child(argv, options);
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

        // The dot is the first thing drawn right of Configure: filled in
        // colour 13 when connected, a colour-12 ring around the
        // background when not.
        const Picture dash = read_picture(dir.file("dash.png"));
        ASSERT_EQ(dash.width, 1100);
        int left = -1;
        for (int x = 760; x < 1050 && left < 0; ++x)
            if (near_color(dash.at(x, 335), 13, 40) || near_color(dash.at(x, 335), 12, 40))
                left = x;
        ASSERT_GE(left, 0);
        const bool filled = near_color(dash.at(left + 5, 335), 13, 40);
        EXPECT_EQ(filled, source[0] == '1');
        if (source[0] == '2') continue; // the page binds the pad there

        // Configure opened the page: the page differs from the dashboard,
        // and the click on A's button started the capture drawn in colour 7.
        const Picture page = read_picture(dir.file("page.png"));
        const Picture capture = read_picture(dir.file("capture.png"));
        ASSERT_EQ(capture.width, 1100);
        EXPECT_NE(page.pixels, dash.pixels);
        bool prompt = false;
        for (int y = 352; y <= 355; ++y) prompt |= near_color(capture.at(472, y), 7, 48);
        EXPECT_TRUE(prompt);
        EXPECT_FALSE(near_color(page.at(472, 353), 7, 48));

        const std::string keybinds = read_text_file(dir.file("bin/keybinds.ini"));
        EXPECT_NE(keybinds.find("a       = K\n", keybinds.find("[player1]")), std::string::npos)
            << keybinds;
        EXPECT_FALSE(file_exists(dir.file("work/keybinds.ini")));
    }
}

} // namespace

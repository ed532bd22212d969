// The launcher page run by the real frame loop under Xvfb (the launcher frame
// probe's "page" scenario, 800 x 600): the header's view buttons and Back,
// the accent rule, the dashboard with its controller card's picture, the
// Credits and Mods views, outside texts drawn as written, and the
// confirmation modals with their buttons.
#include "support/golden_image.h"
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <map>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture read_picture(const std::string &path) {
    Picture picture;
    int channels = 0;
    unsigned char *pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (pixels) {
        picture.rgb.assign(pixels,
                           pixels + static_cast<size_t>(picture.width) * picture.height * 3);
        stbi_image_free(pixels);
    }
    return picture;
}

// True when the rectangle [x0, x1) x [y0, y1) holds the same pixels in both.
bool same_region(const Picture &a, const Picture &b, int x0, int y0, int x1, int y1) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return false;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t at = (static_cast<size_t>(y) * a.width + x) * 3 + c;
                if (a.rgb[at] != b.rgb[at]) return false;
            }
    return true;
}

bool same_picture(const Picture &a, const Picture &b) {
    return same_region(a, b, 0, 0, a.width, a.height);
}

// The window is 800 wide with 24 units of padding: the content's right edge
// R is 776 and the header's buttons span y 30..64.
const char kLastButton[] = "click:721,47"; // R - 55: the rightmost button, or "< Back"

LauncherFrameRun run_page(const TempDir &dir, const Args &args, const std::string &script) {
    Args all = {"page"};
    all.insert(all.end(), args.begin(), args.end());
    return launcher_frame_run(dir.path(), all, {{"DIZ_SCRIPT", script}});
}

// One screenshot of the page after a few frames.
Picture shot_page(const TempDir &dir, const Args &args, const std::string &name,
                  const std::string &before = "") {
    const std::string path = dir.file(name + ".png");
    LauncherFrameRun run = run_page(dir, args, before + "wait:3;shot:" + path + ";quit");
    EXPECT_EQ(run.child.exit_code, 0) << name << "\n" << run.output();
    return read_picture(path);
}

TEST(LauncherPage, TheRightmostHeaderButtonFollowsWhatTheModelOffers) {
    struct Case {
        Args args;
        int view;     // after a click on the rightmost button
        int mod_page; // as the run leaves it
    };
    const Case cases[] = {
        {{}, 1, 0},                                          // Settings alone
        {{"provider=plain"}, 4, 1},                          // Mods; no feature slots: packages
        {{"provider=features"}, 4, 0},                       // Mods; the features page stays
        {{"provider=plain", "assist=1"}, 5, 0},              // Assist Tools after Mods
        {{"provider=plain", "assist=1", "credits=x"}, 6, 0}, // Credits last
    };
    for (const Case &c : cases) {
        TempDir dir;
        LauncherFrameRun run =
            run_page(dir, c.args, std::string("wait:2;") + kLastButton + ";wait:3");
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.value("view"), std::to_string(c.view)) << label;
        EXPECT_EQ(run.value("mod_page"), std::to_string(c.mod_page)) << label;
    }
}

TEST(LauncherPage, BackGoesToTheNetplayModePageFromNetplayAndSignIn) {
    const int cases[][2] = {{1, 0}, {3, 8}, {8, 0}, {9, 8}};
    for (const auto &c : cases) {
        TempDir dir;
        LauncherFrameRun run = run_page(dir, {"view=" + std::to_string(c[0])},
                                        std::string("wait:2;") + kLastButton + ";wait:2");
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        EXPECT_EQ(run.value("view"), std::to_string(c[1])) << "from view " << c[0];
    }
}

TEST(LauncherPage, TheAccentRuleStaysPutAndBackRestoresTheDashboard) {
    TempDir dir;
    const std::string script =
        "wait:3;shot:" + dir.file("dashboard.png") +
        ";view:settings;wait:2;shot:" + dir.file("settings.png") +
        ";view:credits;wait:2;shot:" + dir.file("credits.png") +
        ";view:netplay_mode;wait:2;shot:" + dir.file("mode.png") + ";" + kLastButton +
        ";wait:2;click:400,300;wait:3;shot:" + dir.file("back.png") + ";quit";
    LauncherFrameRun run = run_page(dir, {"credits=Thanks"}, script);
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    const Picture dashboard = read_picture(dir.file("dashboard.png"));
    ASSERT_FALSE(dashboard.rgb.empty());
    // The title block and the rule under it (above the body) are the same on
    // every view; only the right side of the header changes.
    for (const char *name : {"settings", "credits", "mode"})
        EXPECT_TRUE(same_region(dashboard, read_picture(dir.file(std::string(name) + ".png")), 0, 0,
                                420, 110))
            << name;
    EXPECT_FALSE(same_picture(dashboard, read_picture(dir.file("credits.png"))));
    // Back from the netplay mode page; the mouse then rests on the empty body.
    EXPECT_TRUE(same_picture(dashboard, read_picture(dir.file("back.png"))));
}

// The rectangle [x0, x1) x [y0, y1) of the shot against the golden `name`.
::testing::AssertionResult region_matches_golden(const Picture &shot, const std::string &name,
                                                 int x0, int y0, int x1, int y1) {
    std::vector<uint32_t> pixels(static_cast<size_t>(shot.width) * shot.height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint32_t>(shot.rgb[i * 3]) << 16 |
                    static_cast<uint32_t>(shot.rgb[i * 3 + 1]) << 8 | shot.rgb[i * 3 + 2];
    return golden_image_matches_drawn(
        std::string(CORVATH_TEST_DATA_DIR) + "/golden/" + name + ".png",
        pixels.data() + static_cast<size_t>(y0) * shot.width + x0, x1 - x0, y1 - y0, shot.width);
}

// From 820 units wide the dashboard puts the game panel and the controller
// card side by side; one unit narrower it stacks them.
TEST(LauncherPage, TheDashboardStandsSideBySideFrom820WideAndStacksBelow) {
    TempDir dir;
    for (const int width : {820, 819}) {
        const std::string name = "launcher_dashboard_" + std::to_string(width);
        const Picture shot =
            shot_page(dir, {}, name, "size:" + std::to_string(width) + "x600;wait:2;");
        ASSERT_EQ(shot.width, width) << name;
        EXPECT_TRUE(region_matches_golden(shot, name, 0, 0, shot.width, shot.height));
        // Side by side, the controller card shows the built controller
        // picture: its body's light grey (#C9CEDD), which nothing else on
        // the page is drawn in, fills much of the card's 120 x 78 picture
        // box (two rows in three: the scanlines darken the third). Stacked,
        // the card is below the fold.
        int body = 0;
        for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
            body += abs(shot.rgb[i] - 0xC9) <= 2 && abs(shot.rgb[i + 1] - 0xCE) <= 2 &&
                    abs(shot.rgb[i + 2] - 0xDD) <= 2;
        if (width == 820) {
            EXPECT_GT(body, 1000);
        }
    }
}

// In Lato at 800 x 600 (the smallest window the tests use) texts stay whole
// inside their controls: the skip confirmation keeps "config.ini" and the
// quoted "SkipLauncher = 0" each on one line (ImGui's own wrapping breaks
// after a full stop or a quotation mark), and the features page's search
// field is as wide as its hint needs. Goldens of the modal's inside and of
// the page's header row (the modal's inside clear of its rounded corners,
// where the page shows through, dimmed as the popup fades in).
TEST(LauncherPage, TextsFitTheirDialogsAndFields) {
    TempDir dir;
    const Picture skip = shot_page(dir, {"open=skip"}, "skip");
    ASSERT_EQ(skip.width, 800);
    EXPECT_TRUE(region_matches_golden(skip, "launcher_skip_modal", 152, 214, 647, 386));
    const Picture mods = shot_page(dir, {"provider=features", "view=4"}, "mods");
    ASSERT_EQ(mods.width, 800);
    EXPECT_TRUE(region_matches_golden(mods, "launcher_mod_search", 20, 154, 640, 194));
}

TEST(LauncherPage, OutsideTextsDrawAsWritten) {
    TempDir dir;
    // No credits text draws the fallback sentence.
    const Picture fallback = shot_page(dir, {"view=6"}, "fallback");
    const Picture sentence = shot_page(
        dir, {"view=6", "credits=Credits have not been supplied for this title."}, "sentence");
    EXPECT_TRUE(same_picture(fallback, sentence));
    // Drawn as format strings "%%" would become "%" and "##" would hide the
    // rest; written out they differ. A stray "%n" or "%s" must not be read.
    const Picture doubled = shot_page(dir, {"view=6", "credits=100%% ##x"}, "doubled");
    const Picture single = shot_page(dir, {"view=6", "credits=100% "}, "single");
    EXPECT_FALSE(same_picture(doubled, single));
    const Picture marked = shot_page(dir, {"title=Quest %s%n##Two"}, "marked");
    const Picture cut = shot_page(dir, {"title=Quest %s%n"}, "cut");
    EXPECT_FALSE(same_picture(marked, cut));
}

TEST(LauncherPage, ModalsOpenFromTheirFlagsAndTheirButtonsCallTheModel) {
    TempDir dir;
    const Picture none = shot_page(dir, {}, "none");
    for (const char *flag : {"bios", "bios_play", "pgo", "fmv", "skip", "restore"})
        EXPECT_FALSE(same_picture(none, shot_page(dir, {std::string("open=") + flag}, flag)))
            << flag << " draws no modal";

    struct Case {
        const char *flag;
        const char *click;
        const char *key;
        const char *want;
    };
    const Case cases[] = {
        {"skip", "click:370,357", "skip_launcher", "1"},   // Skip on Boot
        {"skip", "click:224,357", "skip_launcher", "0"},   // Cancel
        {"restore", "click:380,348", "window_scale", "2"}, // Restore Defaults
        {"restore", "click:229,348", "window_scale", "5"}, // Cancel
    };
    for (const Case &c : cases) {
        TempDir run_dir;
        LauncherFrameRun run = run_page(run_dir, {std::string("open=") + c.flag},
                                        std::string("wait:3;") + c.click + ";wait:3");
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        EXPECT_EQ(run.value(c.key), c.want) << c.click;
        EXPECT_EQ(run.value("skip_confirm_open"), "0") << c.click;
        EXPECT_EQ(run.value("restore_defaults_confirm"), "0") << c.click;
    }
}

// A confirmation opened as PLAY starts a background commit is not drawn
// while the commit's window shows (nothing dims the page), and opens again
// over the Mods view once the commit has failed.
TEST(LauncherPage, AModalOpenAtACommitWaitsForItToEnd) {
    TempDir dir;
    const std::string script = "wait:3;shot:" + dir.file("plain.png") +
                               ";click:671,539;wait:3;shot:" + dir.file("during.png") +
                               ";wait:10;shot:" + dir.file("after.png") + ";quit";
    LauncherFrameRun run =
        launcher_frame_run(dir.path(), {"commit-modal"}, {{"DIZ_SCRIPT", script}});
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    EXPECT_EQ(run.value("requests"), "1") << run.output();
    EXPECT_EQ(run.value("commits"), "1");
    EXPECT_EQ(run.value("view"), "4");
    EXPECT_EQ(run.value("mod_status"), "disk full");
    EXPECT_EQ(run.value("skip_confirm_open"), "1");
    const Picture plain = read_picture(dir.file("plain.png"));
    const Picture during = read_picture(dir.file("during.png"));
    const Picture after = read_picture(dir.file("after.png"));
    ASSERT_FALSE(plain.rgb.empty());
    // The window's left margin holds only the background unless a modal
    // dims (or lights) the whole window.
    EXPECT_TRUE(same_region(plain, during, 8, 120, 16, 480));
    EXPECT_FALSE(same_region(plain, after, 8, 120, 16, 480));
}

// The lobby's header names the enabled mods the lobby lists: the first and
// how many more; a concealed one counts only when the provider shows it.
TEST(LauncherPage, TheLobbySummaryCountsTheListedEnabledMods) {
    struct Case {
        const char *name;
        Args args;
    };
    const Case cases[] = {
        {"lobby", {}},                                     // "LOBBY"
        {"vanilla", {"features=-A"}},                      // "Mods: vanilla match"
        {"one", {"features=A"}},                           // "Mods: A"
        {"one_concealed", {"features=A,~B", "conceal=1"}}, // "Mods: A"
        {"two_hidden", {"features=A,~B"}},                 // "Mods: A +1 more"
        {"two", {"features=A,-C,D"}},                      // "Mods: A +1 more"
    };
    std::map<std::string, Picture> shots;
    TempDir dir;
    for (const Case &c : cases) {
        Args args = c.args;
        args.push_back("view=7");
        shots[c.name] = shot_page(dir, args, c.name);
        ASSERT_FALSE(shots[c.name].rgb.empty()) << c.name;
    }
    // The header's right half, where the summary stands.
    auto same = [&](const char *a, const char *b) {
        return same_region(shots[a], shots[b], 420, 20, 800, 80);
    };
    EXPECT_TRUE(same("one", "one_concealed"));
    EXPECT_TRUE(same("two_hidden", "two"));
    EXPECT_FALSE(same("lobby", "vanilla"));
    EXPECT_FALSE(same("vanilla", "one"));
    EXPECT_FALSE(same("one", "two"));
}

} // namespace

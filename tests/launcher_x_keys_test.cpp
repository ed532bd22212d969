// Both launchers of corvath-demo under Xvfb, driven by key presses from the
// X server (XTest) as a player without a mouse makes them: the arrow keys
// move the focus ring to PLAY or RESUME and Return or keypad Enter
// activates it, as Space does; the ring follows the keyboard from page to
// page, read back from the screen.
#include "support/demo_mod_package.h"
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"
#include "support/x_keyboard.h"
#include "support/x_session.h"
#include "support/xvfb_child.h"

#include "demo_rom_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;

struct KeysRun {
    ChildRun run;
    bool typed = false;
};

// corvath-demo with `args` in a folder of its own; once the launcher has
// shown its page (the script's screenshot), `keys` are pressed one after
// another. The script then waits far longer than the test does, so only a
// key can end the launcher; the game ends after 30 frames.
KeysRun run_with_keys(const std::vector<std::string> &args,
                      const std::vector<std::pair<std::string, std::string>> &env,
                      const std::vector<const char *> &keys) {
    TempDir dir;
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"})
        copy_program(kBuild + "/" + name, dir.file(name));
    launcher_assets_link(dir.path());
    const std::string shown = dir.file("shown.png");
    ChildOptions options = xvfb_child_options(dir.path());
    options.set.push_back({"QUARNEL_RUN_FRAMES", "30"});
    options.set.push_back({"DIZ_SCRIPT", "wait:5;shot:" + shown + ";wait:100000"});
    for (const auto &pair : env) options.set.push_back(pair);
    options.unset.insert(options.unset.end(), {"QUARNEL_NO_LAUNCHER", "DIZ_SMOKE_FRAMES",
                                               "DIZ_TEST_HIDDEN", "DIZ_NAV_ALWAYS"});
    // A key that does nothing leaves the launcher open until the limit, far
    // beyond what a start takes on a loaded machine under a sanitizer.
    options.time_limit_seconds = 120;
    std::vector<std::string> argv =
        xvfb_run_announced_argv(dir.file("corvath-demo"), dir.file("display.txt"));
    argv.insert(argv.end(), args.begin(), args.end());

    KeysRun result;
    std::thread program([&] { result.run = run_child(argv, options); });
    XKeyboard keyboard;
    if (keyboard.open(dir.file("display.txt"))) {
        for (int i = 0; i < 600 && !file_exists(shown); i++) usleep(50 * 1000);
        result.typed = file_exists(shown);
        for (const char *key : keys) result.typed = result.typed && keyboard.tap(key);
    }
    program.join();
    return result;
}

TEST(LauncherKeys, DownThenEnterOnTheStartUpLauncherStartsTheGame) {
    for (const char *enter : {"Return", "KP_Enter"}) {
        SCOPED_TRACE(enter);
        const KeysRun keys = run_with_keys({"--launcher"}, {}, {"Down", enter});
        const std::string output = keys.run.out + keys.run.err;
        ASSERT_TRUE(keys.typed) << output;
        EXPECT_EQ(keys.run.exit_code, 0) << output;
        EXPECT_NE(output.find("launcher: action=0 rom="), std::string::npos) << output;
        EXPECT_NE(output.find("exit: RUN_FRAMES reached after 30 frames"), std::string::npos)
            << output;
    }
}

// The in-game launcher (opened by the host's self-test at frame 10): Down
// reaches RESUME and Return resumes the game, which runs on to its end.
TEST(LauncherKeys, DownThenReturnOnTheInGameLauncherResumes) {
    const KeysRun keys = run_with_keys(
        {"--no-launcher"}, {{"QUARNEL_INGAME_LAUNCHER_SELFTEST", "10"}}, {"Down", "Return"});
    const std::string output = keys.run.out + keys.run.err;
    ASSERT_TRUE(keys.typed) << output;
    EXPECT_EQ(keys.run.exit_code, 0) << output;
    EXPECT_NE(output.find("in-game launcher CLOSED - settings applied, guest resuming"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("exit: RUN_FRAMES reached after 30 frames"), std::string::npos) << output;
}

// The start-up launcher of corvath-demo (1100 x 880, or the size given) on
// an X server of the test's own, for keys pressed and the screen read back
// from the server; ended by closing its window, or, once PLAY started the
// game, 30 frames later. With `in_game` the game starts without it and
// opens the in-game launcher at its tenth frame, and ends 30 frames after
// the launcher closes.
class NavDemo {
  public:
    explicit NavDemo(int width = 1100, int height = 880, bool in_game = false)
        : x_(dir_.file("display.txt"), "1920x1200"), width_(width), in_game_(in_game) {
        for (const char *name : {"corvath-demo", "corvath-demo.sfc"})
            copy_program(kBuild + "/" + name, dir_.file(name));
        launcher_assets_link(dir_.path());
        write_text_file(dir_.file("launcher-window.ini"),
                        "logical_width=" + std::to_string(width) +
                            "\nlogical_height=" + std::to_string(height) + "\n");
    }
    const TempDir &dir() const { return dir_; }
    ~NavDemo() { finish(); }
    NavDemo(const NavDemo &) = delete;
    NavDemo &operator=(const NavDemo &) = delete;

    // Starts the launcher and waits for its window; false when none came.
    bool start() {
        ChildOptions options = xvfb_child_options(dir_.path());
        options.unset.insert(options.unset.end(),
                             {"QUARNEL_NO_LAUNCHER", "DIZ_SMOKE_FRAMES", "DIZ_FORCE_SCALE",
                              "DIZ_FORCE_USABLE_BOUNDS", "DIZ_TEST_HIDDEN", "DIZ_NAV_ALWAYS",
                              "DIZ_SCRIPT"});
        options.set.push_back({"QUARNEL_RUN_FRAMES", "30"});
        if (in_game_) options.set.push_back({"QUARNEL_INGAME_LAUNCHER_SELFTEST", "10"});
        // A long walk by keys under a sanitizer on a loaded machine.
        options.time_limit_seconds = 300;
        // No desktop file dialog is found (an empty PATH): the game panel
        // offers the built-in file browser.
        std::vector<std::string> argv = x_.argv("/usr/bin/env");
        argv.insert(argv.end(), {"PATH=" + dir_.file("no-programs"), dir_.file("corvath-demo"),
                                 in_game_ ? "--no-launcher" : "--launcher"});
        thread_ = std::thread([this, argv, options] { run_ = run_child(argv, options); });
        // The launcher's own window (the game's comes first in game), not a
        // smaller one mapped before it.
        const int least = in_game_ ? 64 : width_ * 9 / 10;
        if (!x_.connect() || !x_.wait_for_window(&window_, 30, least)) return false;
        x_.focus(window_);
        return true;
    }
    const ChildRun &finish() {
        if (thread_.joinable()) {
            x_.close_windows();
            thread_.join();
        }
        return run_;
    }
    // Gives the window the keyboard (again, once it shows its page: the
    // window the program first maps may not be the one it draws in).
    void focus() {
        x_.window(&window_);
        x_.focus(window_);
    }
    // A quick tap (XSession::tap: 60 ms down): the launcher sees each
    // press, even one that starts and ends within a frame, and a tap short
    // of ImGui's navigation repeat (0.2 s) moves the ring by one item.
    void tap(const char *key) { x_.tap(key); }

    // A box of the window as shown now.
    std::vector<uint32_t> grab(const XBox &box) {
        return x_.grab({window_.x + box.x, window_.y + box.y, box.width, box.height});
    }
    // Pixels of a box of the window for which `kind` holds.
    size_t pixels(const XBox &box, bool (*kind)(int r, int g, int b)) {
        size_t count = 0;
        for (uint32_t pixel : grab(box))
            count += kind(pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255);
        return count;
    }
    // Waits up to five seconds for a box of the window to show something
    // other than `before` (its grab before a key), then for the page to
    // settle; false when it stayed as it was.
    bool changed(const XBox &box, const std::vector<uint32_t> &before) {
        for (int i = 0; i < 100; i++) {
            if (grab(box) != before) {
                settle();
                return true;
            }
            usleep(50 * 1000);
        }
        return false;
    }
    // Waits up to five seconds (a busy machine draws late) for the focus
    // ring around `ringed` while `page` shows, and then for the page to
    // stay as it is for a tenth of a second (the header's accent rule,
    // which moves with time, aside): ImGui ends a move of the focus over
    // the frames after the one that shows the ring, and a key pressed
    // meanwhile may go unheard.
    bool ring_on(const XBox &ringed, bool (*page)(NavDemo &)) {
        bool ringed_now = false;
        for (int i = 0; i < 100 && !ringed_now; i++) {
            ringed_now = page(*this) && pixels(ringed, ring_colour) > 300;
            if (!ringed_now) usleep(50 * 1000);
        }
        if (!ringed_now) return false;
        settle();
        return true;
    }
    // Waits up to five seconds for the page to stay as it is for a tenth of
    // a second (the header's accent rule, above y 100, aside); the window's
    // last grab.
    std::vector<uint32_t> settle() {
        const size_t header = 100 * static_cast<size_t>(std::max(window_.width, 0));
        std::vector<uint32_t> last;
        for (int i = 0; i < 50; i++) {
            std::vector<uint32_t> now = x_.grab(window_);
            if (now.size() > header && now.size() == last.size() &&
                std::equal(now.begin() + header, now.end(), last.begin() + header))
                return now;
            last = std::move(now);
            usleep(100 * 1000);
        }
        return last;
    }

    // Waits up to five seconds for the ring anywhere in the window once the
    // page has settled (a key that lost the ring may show the old one for a
    // frame or two).
    bool ring_shown() {
        for (int i = 0; i < 25; i++) {
            size_t count = 0;
            for (uint32_t pixel : settle())
                count += ring_colour(pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255);
            if (count > 300) return true;
            usleep(100 * 1000);
        }
        return false;
    }

    // The ring's rectangle: the rows and columns of the window where the
    // ring's colour runs along an edge (more than `row` pixels of a row, 20
    // of a column: 60 suits all but the smallest buttons); empty when there
    // is none.
    XBox ring_box(int row = 60) {
        std::vector<uint32_t> shown = x_.grab(window_);
        const int width = window_.width;
        if (width <= 0 || shown.size() != static_cast<size_t>(width) * window_.height) return {};
        std::vector<int> rows(window_.height), columns(width);
        for (size_t i = 0; i < shown.size(); i++) {
            const uint32_t pixel = shown[i];
            if (!ring_colour(pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255)) continue;
            rows[i / width]++;
            columns[i % width]++;
        }
        XBox box;
        int top = -1, bottom = -1, left = -1, right = -1;
        for (int y = 0; y < window_.height; y++) {
            if (rows[y] <= row) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        for (int x = 0; x < width; x++) {
            if (columns[x] <= 20) continue;
            if (left < 0) left = x;
            right = x;
        }
        if (top < 0 || left < 0) return box;
        return {left, top, right - left + 1, bottom - top + 1};
    }
    // Whether the ring seen stands at `expected`, within three pixels each
    // way (a negative top: at any height).
    static bool ring_matches(const XBox &seen, const XBox &expected) {
        auto near = [](int a, int b) { return a - b <= 3 && b - a <= 3; };
        return near(seen.x, expected.x) && (expected.y < 0 || near(seen.y, expected.y)) &&
               near(seen.width, expected.width) && near(seen.height, expected.height);
    }
    // Waits up to five seconds for the ring to stand at `expected` (see
    // ring_matches; an empty box: anywhere but `before`) in two grabs a
    // twentieth of a second apart, as ImGui ends a move of the focus over
    // the frames after the one that shows the ring and a key pressed
    // meanwhile may go unheard; the ring's rectangle then (`row`: see
    // ring_box).
    XBox ring_at(const XBox &expected, const XBox &before, int row = 60) {
        auto same = [](const XBox &a, const XBox &b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        };
        XBox seen, last;
        for (int i = 0; i < 100; i++) {
            seen = ring_box(row);
            const bool there = expected.width != 0 ? ring_matches(seen, expected)
                                                   : seen.width != 0 && !same(seen, before);
            if (there && same(seen, last)) break;
            last = seen;
            usleep(50 * 1000);
        }
        return seen;
    }

    // Waits up to thirty seconds for the window to be `width` x `height`
    // and show a page (the in-game launcher sizes the game's window anew).
    bool drawn(int width, int height) {
        for (int i = 0; i < 600; i++) {
            if (x_.window(&window_) && window_.width == width && window_.height == height &&
                XSession::colours(x_.grab(window_)) > 50)
                return true;
            usleep(50 * 1000);
        }
        return false;
    }

    // The ring's cyan (the theme's focus colour, drawn half transparent);
    // the page's greens have far less blue, its purples far more red.
    static bool ring_colour(int r, int g, int b) {
        return g - r >= 60 && b - r >= 60 && b + 10 >= g;
    }
    // A label's near white.
    static bool label_colour(int r, int g, int b) { return r > 150 && g > 150 && b > 150; }

  private:
    TempDir dir_;
    XSession x_;
    int width_ = 1100;
    bool in_game_ = false;
    std::thread thread_;
    ChildRun run_;
    XBox window_;
};

// Boxes of the 1100 x 880 window where the ring stands when it is around
// an item (drawn just outside it) and where no ring of a neighbour reaches:
// the dashboard's header buttons Settings and Mods (the settings and mods
// pages have Back where Mods stands and nothing where Settings stands),
// PLAY, the source choice, the right edge of the game panel, the lower edge
// of the player card, and the lower edge of the page's body right of the
// game panel.
const XBox kSettingsButton = {844, 24, 120, 46}, kBackButton = {966, 24, 118, 46};
const XBox kPlay = {858, 788, 226, 62}, kSourceChoice = {482, 258, 578, 46};
const XBox kGamePanel = {440, 110, 18, 660}, kPlayerCard = {460, 368, 622, 16};
const XBox kBody = {460, 760, 626, 16};

// The dashboard, by its Settings button's label.
bool on_dashboard(NavDemo &demo) {
    return demo.pixels({858, 32, 96, 28}, NavDemo::label_colour) > 20;
}
bool on_another_page(NavDemo &demo) {
    return !on_dashboard(demo);
}

// A player without a mouse follows the focus ring from page to page: Down,
// Up, Up rings Settings, Space opens the settings page with the ring on
// its Back at once, and Space there comes back with the ring on the
// button that opened the page; Mods the same. On the dashboard each press shows
// its effect: Down rings the page's body, Space its first panel, Right the
// player card and Space the card's source choice.
TEST(LauncherKeys, TheFocusRingFollowsTheKeyboardFromPageToPage) {
    NavDemo demo;
    ASSERT_TRUE(demo.start());
    // The page drawn before the first key.
    for (int i = 0; i < 600 && !on_dashboard(demo); i++) usleep(50 * 1000);
    ASSERT_TRUE(on_dashboard(demo));
    demo.focus();
    const struct {
        const char *key;
        XBox ringed;
        bool (*page)(NavDemo &);
        const char *seen;
    } steps[] = {
        {"Down", kPlay, on_dashboard, "PLAY ringed"},
        {"Up", kBody, on_dashboard, "the body ringed"},
        {"Up", kSettingsButton, on_dashboard, "Settings ringed"},
        {"space", kBackButton, on_another_page, "the settings page's Back ringed"},
        {"space", kSettingsButton, on_dashboard, "the dashboard's Settings ringed again"},
        {"Right", kBackButton, on_dashboard, "Mods ringed"},
        {"space", kBackButton, on_another_page, "the Mods page's Back ringed"},
        {"Return", kBackButton, on_dashboard, "back on the dashboard, Mods ringed again"},
        {"Down", kBody, on_dashboard, "the body ringed"},
        {"space", kGamePanel, on_dashboard, "the game panel ringed"},
        {"Right", kPlayerCard, on_dashboard, "the player card ringed"},
        {"space", kSourceChoice, on_dashboard, "the source choice ringed"},
    };
    for (const auto &step : steps) {
        demo.tap(step.key);
        EXPECT_TRUE(demo.ring_on(step.ringed, step.page))
            << "after " << step.key << ": no " << step.seen;
    }
    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

// A key and the ring it leaves: around `ring` (see NavDemo::ring_matches),
// or, where `ring` is empty, anywhere it was not before; `seen` names the
// item ringed.
struct RingStep {
    const char *key;
    XBox ring;
    const char *seen;
};

// Taps each step's key and checks the ring it leaves; the ring's rectangle
// after the last (`before`: the one before the first).
XBox follow_ring(NavDemo &demo, const std::vector<RingStep> &steps, XBox before = {}) {
    XBox seen = before;
    for (const RingStep &step : steps) {
        demo.tap(step.key);
        seen = demo.ring_at(step.ring, seen);
        if (step.ring.width == 0) continue;
        EXPECT_TRUE(NavDemo::ring_matches(seen, step.ring))
            << "after " << step.key << ": no ring around " << step.seen << " (ring at " << seen.x
            << "," << seen.y << " " << seen.width << " x " << seen.height << ")";
    }
    return seen;
}

// A player without a mouse at the launcher's smaller sizes: every
// control is reached and shown with the ring. The ring enters the game
// panel on its browse button, scrolled into view. The built-in file browser
// (no desktop dialog) takes the ring from its File field up into its list;
// Home goes to the list's first entry, the folder "0roms", Up leaves the
// list for the Up button and Down comes back; Return opens the folder with
// the ring on its first entry (Down leaves the list for the File field,
// Up comes back) and Return there chooses that ROM. Escape
// leaves the panel and the next key reaches the player card below it (at
// 800 x 600, where the card starts out of view) or beside it, whose source
// Space, Home, Space set to None. The ROM and the source are written when
// the window closes. The in-game launcher at 800 x 600 reaches the card
// the same way.
TEST(LauncherKeys, EveryControlIsReachedAndTheBrowserChoosesByKeys) {
    const XBox none;
    const struct {
        int width, height;
        bool in_game;
        std::vector<RingStep> steps;
    } runs[] = {
        {800,
         600,
         false,
         {{"Down", none, "PLAY"},
          {"Up", {20, 111, 760, 377}, "the body"},
          {"space", {20, 111, 746, 377}, "the game panel"},
          {"space", {44, 438, 698, 42}, "Browse For ROM, scrolled into view"},
          {"Down", {44, 444, 698, 36}, "Browse For ROM (built-in)"},
          {"space", {104, 479, 636, 42}, "the browser's File field"},
          {"Up", {80, -1, 640, 26}, "the list's last entry"},
          {"Home", {80, 253, 640, 26}, "the list's first entry, the folder 0roms"},
          {"Up", {60, 191, 90, 38}, "the browser's Up button"},
          {"Down", {80, 253, 640, 26}, "the folder 0roms"},
          {"Return", {80, 253, 640, 26}, "other.sfc, the first entry of 0roms"},
          {"Down", {104, 479, 636, 42}, "the File field, below the list's last entry"},
          {"Up", {80, 253, 640, 26}, "other.sfc"},
          {"Return", {44, 444, 698, 36}, "Browse For ROM (built-in) again"},
          {"Escape", {20, 111, 746, 377}, "the game panel"},
          {"Down", {20, 220, 746, 268}, "the player card, scrolled into view"},
          {"space", {44, 370, 698, 42}, "the source choice"},
          {"space", none, "the source list"},
          {"Home", {56, 428, 674, 26}, "None"},
          {"space", {44, 370, 698, 42}, "the source choice"}}},
        {1280,
         720,
         false,
         {{"Down", none, "PLAY"},
          {"Up", {20, 111, 1240, 497}, "the body"},
          {"space", {20, 111, 432, 497}, "the game panel"},
          {"space", {44, 525, 370, 42}, "Browse For ROM"},
          {"Down", {44, 564, 370, 36}, "Browse For ROM (built-in)"},
          {"space", {344, 568, 636, 42}, "the browser's File field"},
          {"Up", {320, -1, 640, 26}, "the list's last entry"},
          {"Home", {320, 284, 640, 26}, "the list's first entry, the folder 0roms"},
          {"Up", {300, 222, 90, 38}, "the browser's Up button"},
          {"Down", {320, 284, 640, 26}, "the folder 0roms"},
          {"Return", {320, 284, 640, 26}, "other.sfc, the first entry of 0roms"},
          {"Down", {344, 568, 636, 42}, "the File field, below the list's last entry"},
          {"Up", {320, 284, 640, 26}, "other.sfc"},
          {"Return", {44, 564, 370, 36}, "Browse For ROM (built-in) again"},
          {"Escape", {20, 111, 432, 497}, "the game panel"},
          {"Right", {460, 111, 800, 268}, "the player card"},
          {"space", {484, 261, 752, 42}, "the source choice"},
          {"space", none, "the source list"},
          {"Home", {496, 319, 728, 26}, "None"},
          {"space", {484, 261, 752, 42}, "the source choice"}}},
        {800,
         600,
         true,
         {{"Down", none, "RESUME"},
          {"Up", {20, 111, 760, 377}, "the body"},
          {"space", {20, 111, 746, 377}, "the game panel"},
          {"Down", {20, 220, 746, 268}, "the player card, scrolled into view"},
          {"space", {44, 370, 698, 42}, "the source choice"},
          {"space", none, "the source list"},
          {"Home", {56, 428, 674, 26}, "None"},
          {"space", {44, 370, 698, 42}, "the source choice"}}},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(std::to_string(run.width) + " x " + std::to_string(run.height) +
                     (run.in_game ? ", in game" : ""));
        NavDemo demo(run.width, run.height, run.in_game);
        ASSERT_EQ(mkdir(demo.dir().file("0roms").c_str(), 0755), 0);
        copy_program(kBuild + "/corvath-demo.sfc", demo.dir().file("0roms/other.sfc"));
        ASSERT_TRUE(demo.start());
        ASSERT_TRUE(demo.drawn(run.width, run.height));
        demo.focus();
        follow_ring(demo, run.steps);
        const ChildRun &ended = demo.finish();
        EXPECT_EQ(ended.exit_code, 0) << ended.out << ended.err;
        EXPECT_NE(read_text_file(demo.dir().file("config.ini")).find("SourceP1 = 0"),
                  std::string::npos);
        if (!run.in_game) {
            EXPECT_EQ(read_text_file(demo.dir().file("rom.cfg")),
                      demo.dir().file("0roms/other.sfc") + "\n");
        }
    }
}

// A walk by keys through the launcher, each key followed by the ring it
// leaves: around an item's box of the window, or (an empty box) anywhere in
// the window.
struct WalkStep {
    const char *key;
    XBox ringed;
};

// Taps each step's key and checks its ring, in a page that has settled;
// the checks carry the window's width and the step's number.
void walk(NavDemo &demo, int width, const std::vector<WalkStep> &steps) {
    for (size_t i = 0; i < steps.size(); i++) {
        const WalkStep &step = steps[i];
        demo.tap(step.key);
        const bool ringed = step.ringed.width == 0
                                ? demo.ring_shown()
                                : demo.ring_on(step.ringed, [](NavDemo &) { return true; });
        EXPECT_TRUE(ringed) << "width " << width << ", step " << i + 1 << " (" << step.key
                            << "): no ring"
                            << (step.ringed.width == 0 ? " in the window" : " on its item");
    }
}

// The header's Back (the dashboard's last header button stands there too)
// and the dashboard's Settings of a window `width` wide.
XBox back_button(int width) {
    return {width - 134, 24, 118, 46};
}
XBox settings_button(int width) {
    return {width - 256, 24, 120, 46};
}

// Starts the launcher and waits for its dashboard (the Settings button's
// label) in a window `width` wide; false when none came.
bool start_at(NavDemo &demo, int width) {
    if (!demo.start()) return false;
    const XBox label = {width - 242, 32, 96, 28};
    bool shown = false;
    for (int i = 0; i < 600 && !shown; i++) {
        shown = demo.pixels(label, NavDemo::label_colour) > 20;
        if (!shown) usleep(50 * 1000);
    }
    demo.focus();
    return shown;
}

// Every page and dialog by keys alone at 800 x 600 and 1280 x 720, the
// ring in view after each key. On the settings page Space, Space on the
// window scale's combo opens it on the current 3x and keeps it; Escape
// leaves a panel; the first hotkey's capture takes J, and each press after
// a capture (Space after Space, Return after Return, Space after an Escape
// that cancelled one) starts the next on the ringed hotkey, so its last
// key, N, is the one written. Restore Defaults' and Skip launcher on boot's
// confirmations close on Escape with the ring back on their buttons, Escape
// goes back from a page (from its Back too) with the ring on the button
// that opened it, and, where the player card is in reach, the controller
// page is entered and left the same way. config.ini tells what was kept.
// `to_hotkeys`: the keys from the display panel to the hotkeys' panel;
// `hotkey`: the first hotkey's box.
void walk_every_page(int width, int height, const std::vector<const char *> &to_hotkeys,
                     const XBox &hotkey) {
    const XBox anywhere = {};
    NavDemo demo(width, height);
    ASSERT_TRUE(start_at(demo, width));
    const XBox settings = settings_button(width), back = back_button(width);
    std::vector<WalkStep> steps = {{"Down", anywhere},
                                   {"Up", anywhere},
                                   {"Up", settings},
                                   {"space", back},
                                   // Into the display panel's first item, the window scale: its
                                   // combo opened and its entry chosen; then out of the panel.
                                   {"Down", anywhere},
                                   {"space", anywhere},
                                   {"space", anywhere},
                                   {"space", anywhere},
                                   {"space", anywhere},
                                   {"Escape", anywhere}};
    for (const char *key : to_hotkeys) steps.push_back({key, anywhere});
    for (const char *key : {"space", "space", "j", "space", "k", "Return", "l", "Return", "m",
                            "space", "Escape", "space", "n"})
        steps.push_back({key, hotkey});
    const std::vector<WalkStep> rest = {
        // Out to the page's body, Restore Defaults' confirmation, and
        // back from the page.
        {"Escape", anywhere},
        {"Escape", anywhere},
        {"Down", anywhere},
        {"Left", anywhere},
        {"space", anywhere},
        {"Escape", anywhere},
        {"Escape", settings},
        // The Mods page, and Escape from its Back.
        {"Right", back},
        {"space", back},
        {"Down", anywhere},
        {"Up", back},
        {"Escape", back},
        // Skip launcher on boot's confirmation.
        {"Down", anywhere},
        {"Down", anywhere},
        {"Left", anywhere},
        {"space", anywhere},
        {"Escape", anywhere}};
    steps.insert(steps.end(), rest.begin(), rest.end());
    // The controller page from the player card's Configure, into its
    // body, and back.
    if (width >= 1280)
        for (const char *key : {"Up", "space", "Right", "space", "Down", "space", "Down", "space",
                                "Escape", "Escape"})
            steps.push_back({key, anywhere});
    walk(demo, width, steps);
    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string config = read_text_file(demo.dir().file("config.ini"));
    EXPECT_NE(config.find("\nWindowScale = 3\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\nFullscreen = N\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\nSkipLauncher = 0\n"), std::string::npos) << config;
}

TEST(LauncherKeys, TheRingStaysInViewThroughEveryPageAndDialogAt800x600) {
    walk_every_page(800, 600, {"Down", "Down"}, {198, 190, 142, 46});
}

TEST(LauncherKeys, TheRingStaysInViewThroughEveryPageAndDialogAt1280x720) {
    walk_every_page(1280, 720, {"Down"}, {198, 386, 142, 46});
}

// A value button keeps the ring and takes every press, whatever its label
// shows: on the settings page Return on "Rewind buffer" steps it from 50
// to 100 and a second Return to 150, Space to 200, the ring on the button
// after each; config.ini keeps the last.
TEST(LauncherKeys, AValueButtonKeepsTheRingAndTakesEveryPress) {
    NavDemo demo(1280, 720);
    write_text_file(demo.dir().file("config.ini"), "[Rewind]\nEnabled = Y\nDepth = 50\n");
    ASSERT_TRUE(start_at(demo, 1280));
    const XBox anywhere = {}, rewind_buffer = {447, 455, 158, 38};
    // To the settings page, into its display panel (its window scale), and
    // down its rows to the rewind buffer.
    std::vector<WalkStep> steps = {
        {"Down", anywhere},           {"Up", anywhere},   {"Up", settings_button(1280)},
        {"space", back_button(1280)}, {"Down", anywhere}, {"space", anywhere},
        {"space", anywhere}};
    for (int row = 0; row < 6; row++) steps.push_back({"Down", anywhere});
    for (const char *key : {"Down", "Return", "Return", "space"})
        steps.push_back({key, rewind_buffer});
    walk(demo, 1280, steps);
    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string config = read_text_file(demo.dir().file("config.ini"));
    EXPECT_NE(config.find("\nDepth = 200\n"), std::string::npos) << config;
}

// Taps `key` on the probe's window and waits for its page (below the
// header) to settle; true when the focus ring then shows.
bool tap_settled(XSession &x, const XBox &window, const char *key) {
    x.tap(key);
    const XBox page = {window.x, window.y + 100, window.width, window.height - 100, 0};
    size_t ring = 0;
    for (uint32_t pixel : x_settled_grab(x, page))
        ring += NavDemo::ring_colour(pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255);
    return ring > 150; // a combo's narrow entry shows a thin ring
}

// A combo whose value is Custom (the player's own shader, the graphics
// options set by hand) opens on that entry: Space, Space opens and closes
// it and changes nothing. The probe's settings page at 800 x 600: Up rings
// the body, Space its display panel, Space the graphics preset's combo;
// four Downs ring the shader row's Clear and three Lefts its combo.
TEST(LauncherKeys, SpaceSpaceOnACustomComboChangesNothing) {
    TempDir dir;
    XSession x(dir.file("display.txt"));
    std::vector<const char *> keys = {"Up", "space", "space", "space", "space"};
    for (const char *key :
         {"Down", "Down", "Down", "Down", "Left", "Left", "Left", "space", "space"})
        keys.push_back(key);
    const LauncherFrameRun run = launcher_frame_run_x(
        x, dir.path(), {"page", "view=1", "shader=" + dir.file("mine.glsl"), "quality=custom"}, {},
        [&](const XBox &shown) {
            const XBox window = x_page_drawn(x, shown);
            for (size_t i = 0; i < keys.size(); i++)
                EXPECT_TRUE(tap_settled(x, window, keys[i])) << "step " << i + 1;
        });
    ASSERT_EQ(run.child.exit_code, 0) << run.output();
    EXPECT_EQ(run.value("shader_path"), dir.file("mine.glsl"));
    EXPECT_EQ(run.value("quality_preset"), "5");
    EXPECT_EQ(run.value("internal_resolution"), "7");
}

// Escape closes Rename Controller (the SNES page) and Rename Gamepad (the
// Nintendo 64's) as their Cancel does, with a letter typed into the name:
// the pad keeps its name.
TEST(LauncherKeys, EscapeClosesTheRenameDialogsAsTheirCancelDoes) {
    const struct {
        const char *dialog, *profile;
        int rename_x; // the page's Rename button
    } cases[] = {{"Rename Controller", "profile=snes", 571},
                 {"Rename Gamepad", "profile=n64", 611}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dialog);
        TempDir dir;
        XSession x(dir.file("display.txt"));
        bool closed = false;
        const LauncherFrameRun run = launcher_frame_run_x(
            x, dir.path(), {"page", "view=2", "pad=Probe Pad", c.profile}, {},
            [&](const XBox &shown) {
                // Rename, clicked once the page shows; its dialog dims the
                // page.
                const XBox window = x_page_drawn(x, shown);
                const XBox beside = {window.x, window.y + 120, 120, window.height - 240, 0};
                const std::vector<uint32_t> page = x_settled_grab(x, beside);
                x.click(window.x + c.rename_x, window.y + 189);
                for (int i = 0; i < 100 && x.grab(beside) == page; i++) usleep(50 * 1000);
                x.tap("x");
                closed = x_escape_closes_dialog(x, window);
            });
        ASSERT_EQ(run.child.exit_code, 0) << run.output();
        EXPECT_TRUE(closed) << "the dialog still shows";
        EXPECT_EQ(run.value("pad_name"), "Probe Pad");
    }
}

// Whether `inner` lies within `outer`.
bool inside(const XBox &inner, const XBox &outer) {
    return inner.width > 0 && inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The controller page at 800 x 600, too narrow for its three columns of
// bindings, in both launchers: the grid wraps, L, R, Start and Select
// standing under Up, Down, Left and Right, and each binding button is whole
// (its ring the size of Up's, where a button cut at the panel's edge shows
// a sliver) with its key's label in it. Down from Up reaches L, three more
// reach Select, and Return and K rebind Select, as keybinds.ini tells.
TEST(LauncherKeys, TheBindingButtonsStandWholeAt800x600InBothLaunchers) {
    const XBox none;
    for (const bool in_game : {false, true}) {
        SCOPED_TRACE(in_game ? "the in-game launcher" : "the start-up launcher");
        NavDemo demo(800, 600, in_game);
        ASSERT_TRUE(demo.start());
        ASSERT_TRUE(demo.drawn(800, 600));
        demo.focus();
        // The player card's Configure, and into the page's bindings.
        const XBox up = follow_ring(demo, {{"Down", none, "PLAY"},
                                           {"Up", {20, 111, 760, 377}, "the body"},
                                           {"space", {20, 111, 746, 377}, "the game panel"},
                                           {"Down", {20, 220, 746, 268}, "the player card"},
                                           {"space", {44, 370, 698, 42}, "the source choice"},
                                           {"Down", {44, 424, 349, 40}, "Configure"},
                                           {"space", {662, 26, 118, 42}, "the page's Back"},
                                           {"Down", none, "the page's body"},
                                           {"space", none, "the source block"},
                                           {"Down", none, "the binding block"},
                                           {"space", {114, -1, 188, 42}, "Up's binding"}});
        XBox seen = up;
        for (const char *button : {"Down", "Left", "Right", "L", "R", "Start", "Select"}) {
            demo.tap("Down");
            seen = demo.ring_at(none, seen);
            EXPECT_TRUE(NavDemo::ring_matches(seen, {up.x, -1, up.width, up.height}))
                << button << "'s binding: ring at " << seen.x << "," << seen.y << " " << seen.width
                << " x " << seen.height << ", Up's " << up.width << " x " << up.height;
            if (strcmp(button, "L") == 0) {
                EXPECT_GT(demo.pixels(seen, NavDemo::label_colour), 10u) << "L's key unseen";
            }
        }
        // The capture shows on the button, and then the key it took.
        for (const char *key : {"Return", "k"}) {
            const std::vector<uint32_t> before = demo.grab(seen);
            demo.tap(key);
            EXPECT_TRUE(demo.changed(seen, before)) << "nothing shown after " << key;
        }
        const ChildRun &run = demo.finish();
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        const std::string binds = read_text_file(demo.dir().file("keybinds.ini"));
        const size_t player1 = binds.find("[player1]"), player2 = binds.find("[player2]");
        EXPECT_LT(binds.find("\nselect  = K\n", player1), player2) << binds;
    }
}

// A package's options on the Mods features page at 800 x 600, where the
// detail pane has no room for an editor beside its label: each editor
// stands under its label, whole. Scale's field shows its value (its ring
// as wide as a field, not a sliver), its - and + stand inside the pane,
// and so does Mode's combo; + twice takes Scale from 10 to 20, and PLAY
// writes what the player saw.
TEST(LauncherKeys, AModOptionsEditorsStandWholeInTheirPaneAt800x600) {
    const XBox none;
    NavDemo demo(800, 600);
    demo_mod_package(demo.dir().path(), CORVATH_DEMO_ROM_SHA256_HEX,
                     "[[option]]\nfeature = \"hd\"\nid = \"scale\"\nlabel = \"Scale\"\n"
                     "type = \"integer\"\nmin = 0\nmax = 100\nstep = 5\ndefault = 10\n"
                     "[[option]]\nfeature = \"hd\"\nid = \"mode\"\nlabel = \"Mode\"\n"
                     "type = \"choice\"\ndefault = \"sharp\"\n"
                     "[[option.choice]]\nvalue = \"sharp\"\nlabel = \"Sharp pixels\"\n"
                     "[[option.choice]]\nvalue = \"smooth\"\nlabel = \"Smooth\"\n");
    ASSERT_TRUE(demo.start());
    ASSERT_TRUE(demo.drawn(800, 600));
    demo.focus();
    const XBox mods = {662, 26, 118, 42};
    follow_ring(demo, {{"Down", none, "PLAY"},
                       {"Up", {20, 111, 760, 377}, "the body"},
                       {"Up", {546, 26, 118, 42}, "Settings"},
                       {"Right", mods, "Mods"}});
    demo.tap("space");
    ASSERT_TRUE(demo.ring_on(mods, [](NavDemo &shown) {
        return shown.pixels({558, 32, 96, 28}, NavDemo::label_colour) <= 20;
    })) << "no Mods page";
    const XBox pane = follow_ring(demo, {{"Down", {20, 111, 760, 377}, "the page's body"},
                                         {"space", {20, 111, 116, 42}, "Features"},
                                         {"Down", {20, 153, 166, 42}, "Install"},
                                         {"Down", {20, 195, 338, 293}, "the feature list"},
                                         {"Right", {366, 195, 414, 293}, "the option pane"}});
    demo.tap("space");
    const XBox field = demo.ring_at(none, pane);
    EXPECT_GT(field.width, 120) << "Scale's field is a sliver";
    EXPECT_TRUE(inside(field, pane));
    EXPECT_GT(demo.pixels(field, NavDemo::label_colour), 10u) << "Scale's value unseen";
    demo.tap("Down");
    const XBox mode = demo.ring_at(none, field);
    EXPECT_GT(mode.width, 200) << "Mode's combo squeezed";
    EXPECT_TRUE(inside(mode, pane));
    // Back up (the pane scrolled to show the combo whole).
    const XBox again = follow_ring(
        demo, {{"Up", {field.x, -1, field.width, field.height}, "Scale's field again"}}, mode);
    // The buttons' rings are small: rows of 30 ring pixels.
    demo.tap("Right");
    const XBox minus = demo.ring_at(none, again, 30);
    demo.tap("Right");
    const XBox plus = demo.ring_at(none, minus, 30);
    EXPECT_GE(minus.x, field.x + field.width - 8);
    EXPECT_GT(plus.x, minus.x);
    EXPECT_TRUE(inside(minus, pane)) << "- at " << minus.x << " .. " << minus.x + minus.width;
    EXPECT_TRUE(inside(plus, pane)) << "+ at " << plus.x << " .. " << plus.x + plus.width;
    // Each press shows its step in the field.
    for (int i = 0; i < 2; i++) {
        const std::vector<uint32_t> before = demo.grab(again);
        demo.tap("space");
        EXPECT_TRUE(demo.changed(again, before)) << "Scale unchanged after press " << i + 1;
    }
    follow_ring(demo, {{"Escape", pane, "the option pane"},
                       {"Escape", {20, 111, 760, 377}, "the page's body"},
                       {"Down", {563, 513, 216, 52}, "PLAY"}});
    demo.tap("space");
    const std::string state = demo.dir().file("mods/preloaded/state.toml");
    for (int i = 0; i < 200 && read_text_file(state).find("scale") == std::string::npos; i++)
        usleep(50 * 1000);
    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(read_text_file(state).find("scale = \"20\"\n"), std::string::npos)
        << read_text_file(state);
}

} // namespace

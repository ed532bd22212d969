// corvath-demo played as a player plays it: the program on an X server of
// the test's own, its keys pressed through the server (XTest), its window
// read back from the server's screen, its frame rate read from its own
// present log. Nothing is pushed into the program: these are the faults the
// program's own event tests cannot see (a release looked up with the
// modifiers held at that moment, a held key whose auto-repeat carries its
// command out again, a paused window that is never presented again, a
// setting handed to a renderer that is not current, a window larger than the
// screen).
#include "support/host_files.h"
#include "support/launcher_frame_fixture.h"
#include "support/x_session.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kBuild = CORVATH_BINARY_DIR;

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// corvath-demo and its cartridge in a folder of their own, started on an X
// server of the test's own with a present log; ended by closing its window.
class PlayedDemo {
  public:
    explicit PlayedDemo(const std::string &config = "", const std::string &screen = "1280x1024")
        : x_(dir_.file("x-display"), screen) {
        for (const char *name : {"corvath-demo", "corvath-demo.sfc"})
            copy_program(kBuild + "/" + name, dir_.file(name));
        // No mods: the run needs no catalog. The launcher's fonts and
        // pictures, for the in-game launcher.
        write_text_file(dir_.file("mods"), "");
        launcher_assets_link(dir_.path());
        if (!config.empty()) write_text_file(dir_.file("config.ini"), config);
    }
    ~PlayedDemo() {
        if (thread_.joinable()) {
            x_.close_windows();
            thread_.join();
        }
    }

    const TempDir &dir() const { return dir_; }
    XSession &x() { return x_; }
    // The seconds the program may run before it is ended.
    int time_limit_seconds = 120;

    // Starts the program (extra environment in `set`; with `launcher`, at
    // its start-up launcher) and waits for its window; false when it never
    // showed one.
    bool start(const std::vector<std::pair<std::string, std::string>> &set = {},
               bool launcher = false) {
        ChildOptions options = xvfb_child_options(dir_.path());
        options.set.push_back({"QUARNEL_PRESENT_LOG", dir_.file("presents.csv")});
        options.time_limit_seconds = time_limit_seconds;
        options.set.insert(options.set.end(), set.begin(), set.end());
        // Nothing of the test's own environment changes how the program or
        // its launcher start.
        options.unset.insert(options.unset.end(),
                             {"QUARNEL_RUN_FRAMES", "QUARNEL_NO_LAUNCHER", "DIZ_SMOKE_FRAMES",
                              "DIZ_FORCE_SCALE", "DIZ_FORCE_USABLE_BOUNDS", "DIZ_TEST_HIDDEN",
                              "DIZ_NAV_ALWAYS"});
        std::vector<std::string> argv = x_.argv(dir_.file("corvath-demo"));
        if (!launcher) argv.push_back("--no-launcher");
        thread_ = std::thread([this, argv, options] { run_ = run_child(argv, options); });
        if (!x_.connect() || !x_.wait_for_window(&window_, 30)) return false;
        x_.focus(window_);
        return true;
    }

    // Closes the window and waits for the program to end.
    const ChildRun &finish() {
        x_.close_windows();
        if (thread_.joinable()) thread_.join();
        return run_;
    }

    // The frame of the newest presented picture (0 before the first).
    unsigned last_frame() const {
        std::string log = read_text_file(dir_.file("presents.csv"));
        size_t end = log.rfind('\n');
        if (end == std::string::npos || end == 0) return 0;
        size_t start = log.rfind('\n', end - 1);
        unsigned present = 0, frame = 0;
        std::string line = log.substr(start == std::string::npos ? 0 : start + 1);
        return sscanf(line.c_str(), "%u,%u", &present, &frame) == 2 ? frame : 0;
    }

    // Waits up to `seconds` for frame `frame` to be presented.
    bool reach_frame(unsigned frame, double seconds = 30) {
        double until = seconds_now() + seconds;
        while (last_frame() < frame && seconds_now() < until) pause_ms(20);
        return last_frame() >= frame;
    }

    // Waits up to `seconds` for the game to stop making frames (paused: no
    // new frame for half a second): the frame it stopped at, 0 when it went
    // on.
    unsigned wait_paused(double seconds = 10) {
        const double until = seconds_now() + seconds;
        unsigned last = last_frame();
        double since = seconds_now();
        while (seconds_now() < until) {
            pause_ms(50);
            unsigned now = last_frame();
            if (now != last) {
                last = now;
                since = seconds_now();
            } else if (seconds_now() - since >= 0.5) {
                return now;
            }
        }
        return 0;
    }

    // Frames per second over `seconds`, measured by the present log.
    double frame_rate(double seconds) {
        unsigned first = last_frame();
        double started = seconds_now();
        pause_ms((int)(seconds * 1000));
        return (last_frame() - first) / (seconds_now() - started);
    }

    // The window now (its box may change with the scale keys).
    XBox window() {
        x_.window(&window_);
        return window_;
    }

  private:
    TempDir dir_;
    XSession x_;
    std::thread thread_;
    ChildRun run_;
    XBox window_;
};

// Grabs `box` until `holds` is true of the picture, for up to five seconds
// (a busy machine presents late); the last grab.
template <typename Holds>
std::vector<uint32_t> grab_until(XSession &x, const XBox &box, Holds holds) {
    const double until = seconds_now() + 5;
    for (;;) {
        std::vector<uint32_t> pixels = x.grab(box);
        if (holds(pixels) || seconds_now() > until) return pixels;
        pause_ms(50);
    }
}

// A key pressed with a modifier held around it ("Control_L" and "r").
void chord(XSession &x, const char *modifier, const char *key) {
    x.key(modifier, true);
    pause_ms(40);
    x.tap(key);
    pause_ms(40);
    x.key(modifier, false);
}

// Fast-forward is held on Tab. Whatever modifier is held when Tab comes up
// (a player who holds Tab and presses Shift+F1 to save), the game goes back
// to its own pace: the release carries out the command its press took.
TEST(PlayedOnX, FastForwardEndsWithItsKeyWhateverModifierIsHeld) {
    PlayedDemo demo;
    ASSERT_TRUE(demo.start()) << "no window";
    ASSERT_TRUE(demo.reach_frame(30)) << "the game never presented 30 frames";
    for (const char *modifier : {"Control_L", "Shift_L", "Alt_L"}) {
        SCOPED_TRACE(modifier);
        demo.x().key("Tab", true);
        pause_ms(300);
        double held = demo.frame_rate(1.0);
        demo.x().key(modifier, true);
        pause_ms(60);
        demo.x().key("Tab", false);
        pause_ms(60);
        demo.x().key(modifier, false);
        pause_ms(300);
        double after = demo.frame_rate(1.5);
        // Paced, the game runs at its 60.1 frames a second; held, as fast as
        // the machine runs it.
        EXPECT_GT(held, 120) << "fast-forward never started";
        EXPECT_LT(after, 75) << "fast-forward went on after Tab came up";
    }
    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

// The most common colour of a picture (the demo's background).
uint32_t most_common(const std::vector<uint32_t> &pixels) {
    std::map<uint32_t, size_t> counts;
    for (uint32_t pixel : pixels) counts[pixel]++;
    uint32_t best = 0;
    for (const auto &count : counts)
        if (count.second > counts[best]) best = count.first;
    return best;
}

size_t count_of(const std::vector<uint32_t> &pixels, uint32_t colour) {
    return (size_t)std::count(pixels.begin(), pixels.end(), colour);
}

// Where the demo's white title lies in a picture of `box`'s size, as shares
// of the width and height (its centre); -1, -1 without white.
std::pair<double, double> title_centre(const std::vector<uint32_t> &pixels, const XBox &box) {
    double x = 0, y = 0, n = 0;
    for (size_t i = 0; i < pixels.size(); i++) {
        uint32_t p = pixels[i];
        if ((p >> 16 & 0xFF) < 0xC0 || (p >> 8 & 0xFF) < 0xC0 || (p & 0xFF) < 0xC0) continue;
        x += (double)(i % box.width);
        y += (double)(i / box.width);
        n++;
    }
    if (!n) return {-1, -1};
    return {x / n / box.width, y / n / box.height};
}

// Pixels that are not black in the right third of a picture (where the
// volume bar shows).
size_t lit_at_right(const std::vector<uint32_t> &pixels, const XBox &box) {
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i++)
        if ((int)(i % box.width) > box.width * 2 / 3 && pixels[i] != 0) lit++;
    return lit;
}

// While paused the game shows what the commands do: the dimmed pause stays
// dimmed under the volume bar, the smaller window holds the whole picture, a
// reset is on screen (the machine's black start) before the unpause, the
// volume bar comes and goes, a loaded slot brings its picture back; no frame
// runs meanwhile.
TEST(PlayedOnX, APausedGameShowsWhatCommandsDo) {
    PlayedDemo demo;
    ASSERT_TRUE(demo.start()) << "no window";
    ASSERT_TRUE(demo.reach_frame(120)) << "the game never presented 120 frames";
    XBox big = demo.window();
    std::vector<uint32_t> playing = demo.x().grab(big);
    const uint32_t background = most_common(playing);
    ASSERT_GT(count_of(playing, background), playing.size() / 2);
    chord(demo.x(), "Shift_L", "F1"); // Save slot 1, loaded again below

    // The dimmed pause stays dimmed under the volume bar.
    demo.x().tap("p"); // PauseDimmed
    const std::vector<uint32_t> dim = grab_until(
        demo.x(), big, [&](const auto &pixels) { return count_of(pixels, background) == 0; });
    ASSERT_EQ(count_of(dim, background), 0u) << "PauseDimmed did not dim";
    demo.x().tap("KP_Add"); // VolumeUp
    std::vector<uint32_t> dimmed =
        grab_until(demo.x(), big, [&](const auto &pixels) { return pixels != dim; });
    EXPECT_NE(dimmed, dim) << "no volume bar while paused";
    EXPECT_EQ(count_of(dimmed, background), 0u) << "the dimmed pause lost its dimming";
    demo.x().tap("p");
    pause_ms(300);

    chord(demo.x(), "Shift_L", "p"); // Pause
    pause_ms(300);
    const unsigned paused_at = demo.last_frame();
    const std::pair<double, double> title = title_centre(playing, big);
    ASSERT_GT(title.first, 0) << "no title in the demo's picture";

    chord(demo.x(), "Control_L", "Down"); // WindowSmaller
    XBox small = big;
    for (int wait = 0; wait < 40 && small.width == big.width; wait++) {
        pause_ms(50);
        small = demo.window();
    }
    ASSERT_LT(small.width, big.width) << "Ctrl+Down did not make the window smaller";
    auto whole = [&](const auto &pixels) {
        std::pair<double, double> at = title_centre(pixels, small);
        return std::abs(at.first - title.first) < 0.03 && std::abs(at.second - title.second) < 0.03;
    };
    const std::pair<double, double> shrunk =
        title_centre(grab_until(demo.x(), small, whole), small);
    EXPECT_NEAR(shrunk.first, title.first, 0.03) << "the smaller window shows a cut picture";
    EXPECT_NEAR(shrunk.second, title.second, 0.03) << "the smaller window shows a cut picture";

    chord(demo.x(), "Control_L", "r"); // Reset
    std::vector<uint32_t> reset = grab_until(
        demo.x(), small, [&](const auto &pixels) { return count_of(pixels, background) == 0; });
    EXPECT_EQ(count_of(reset, background), 0u) << "the reset is not on screen while paused";

    demo.x().tap("KP_Subtract"); // VolumeDown: the bar shows for 1.5 s
    EXPECT_GT(lit_at_right(
                  grab_until(demo.x(), small,
                             [&](const auto &pixels) { return lit_at_right(pixels, small) > 100; }),
                  small),
              100u)
        << "no volume bar while paused";
    EXPECT_EQ(lit_at_right(
                  grab_until(demo.x(), small,
                             [&](const auto &pixels) { return lit_at_right(pixels, small) == 0; }),
                  small),
              0u)
        << "the volume bar stayed";

    demo.x().tap("F1"); // Load slot 1: the game's picture again
    auto game_again = [&](const auto &pixels) {
        return count_of(pixels, background) > pixels.size() / 2;
    };
    EXPECT_TRUE(game_again(grab_until(demo.x(), small, game_again)))
        << "the loaded slot is not on screen while paused";
    EXPECT_EQ(demo.last_frame(), paused_at) << "frames ran while paused";

    chord(demo.x(), "Shift_L", "p"); // and on again
    EXPECT_TRUE(demo.reach_frame(paused_at + 30)) << "the game did not go on after the unpause";
    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

// Holds `key` for `ms`, with `modifier` (unless null) held around it: the X
// server's auto-repeat sends the program further key downs while it is held.
void hold(XSession &x, const char *modifier, const char *key, int ms) {
    if (modifier) x.key(modifier, true);
    pause_ms(40);
    x.key(key, true);
    pause_ms(ms);
    x.key(key, false);
    pause_ms(40);
    if (modifier) x.key(modifier, false);
    pause_ms(100);
}

size_t occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// A key held down acts once, whatever the keyboard's auto-repeat sends: a
// reset resets once (the demo counts its boots in battery RAM), a save key
// writes its slot once, the dimmed pause stays on; only the volume and the
// window size go on stepping. Before, Ctrl+R held 1.5 s reset the game some
// twenty times and P held 2 s paused and unpaused it as often.
TEST(PlayedOnX, AHeldKeyActsOncePerPressButTheStepsRepeat) {
    PlayedDemo demo("[Graphics]\nWindowScale = 3\n[Sound]\nVolume = 10\n[KeyMap]\nWindowSmaller = "
                    "Ctrl+Down\n");
    ASSERT_TRUE(demo.start()) << "no window";
    ASSERT_TRUE(demo.reach_frame(30)) << "the game never presented 30 frames";
    const XBox big = demo.window();
    hold(demo.x(), "Control_L", "r", 1500);    // Reset
    hold(demo.x(), "Shift_L", "F2", 1500);     // Save slot 2 (saves/save1.sav)
    hold(demo.x(), nullptr, "KP_Add", 1500);   // VolumeUp
    hold(demo.x(), "Control_L", "Down", 1500); // WindowSmaller, from 3x to 1x
    XBox small = demo.window();
    for (int wait = 0; wait < 100 && small.width > big.width / 3; wait++) {
        pause_ms(50);
        small = demo.window();
    }
    EXPECT_EQ(small.width, big.width / 3) << "Ctrl+Down held took one step";

    demo.x().key("p", true); // PauseDimmed, held 2 s
    const unsigned paused_at = demo.wait_paused();
    ASSERT_NE(paused_at, 0u) << "p did not pause";
    pause_ms(2000);
    demo.x().key("p", false);
    pause_ms(300);
    EXPECT_EQ(demo.last_frame(), paused_at) << "the held p unpaused the game";
    chord(demo.x(), "Shift_L", "p"); // Pause: toggled off
    EXPECT_TRUE(demo.reach_frame(paused_at + 30)) << "the game was not paused at the end";

    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string battery = read_text_file(demo.dir().file("saves/save.srm"));
    ASSERT_FALSE(battery.empty()) << run.out << run.err;
    EXPECT_EQ((int)(uint8_t)battery[0], 2) << "boots: the start and one reset";
    EXPECT_EQ(occurrences(run.out, "*** Saving slot 1: "), 1u) << run.out;
    const std::string config = read_text_file(demo.dir().file("config.ini"));
    size_t at = config.find("Volume = ");
    ASSERT_NE(at, std::string::npos) << config;
    EXPECT_GE(atoi(config.c_str() + at + 9), 20) << "VolumeUp held took one step";
}

// The demo's yellow sprite in a slot's thumbnail file: the mean column of
// its pixels, -1 without a full thumbnail or a sprite.
double thumbnail_sprite_x(const std::string &file) {
    const size_t header = 12, width = 128, height = 112;
    if (file.size() < header + width * height * 4 || file.compare(0, 4, "STHB") != 0) return -1;
    double sum = 0, n = 0;
    for (size_t i = 0; i < width * height; i++) {
        const uint8_t *p = (const uint8_t *)file.data() + header + 4 * i; // B, G, R, A
        if (p[2] > 0xC0 && p[1] > 0xC0 && p[0] < 0x40) {
            sum += (double)(i % width);
            n++;
        }
    }
    return n ? sum / n : -1;
}

// Waits up to ten seconds for `path` to hold something other than `old`;
// what it holds then.
std::string wait_for_change(const std::string &path, const std::string &old) {
    std::string now = read_text_file(path);
    for (int wait = 0; wait < 200 && now == old; wait++) {
        pause_ms(50);
        now = read_text_file(path);
    }
    return now;
}

// A slot saved in the save-state browser and then again with Shift+F2, after
// the sprite moved: the browser's picture of the slot is the second save's
// (before, Shift+F2 wrote no thumbnail, and the browser showed the first
// save's sprite beside the second save's time).
TEST(PlayedOnX, ASlotSavedByKeyKeepsThePictureOfThatSave) {
    PlayedDemo demo;
    ASSERT_TRUE(demo.start()) << "no window";
    ASSERT_TRUE(demo.reach_frame(30)) << "the game never presented 30 frames";
    const XBox box = demo.window();
    const uint32_t kPanel = 0x0F1118; // the browser's background, around its cards
    auto browser = [&](const auto &pixels) {
        return count_of(pixels, kPanel) > pixels.size() / 16;
    };
    demo.x().tap("F11"); // SaveStateMenu
    ASSERT_TRUE(browser(grab_until(demo.x(), box, browser))) << "the browser did not open";
    demo.x().tap("2"); // slot 2
    demo.x().tap("s"); // X: save
    const std::string thumb = demo.dir().file("saves/save1.sav.thumb");
    const std::string first = wait_for_change(thumb, "");
    ASSERT_GT(thumbnail_sprite_x(first), 0) << "the browser's save kept no picture";
    demo.x().tap("Escape");
    auto playing = [&](const auto &pixels) { return !browser(pixels); };
    ASSERT_TRUE(playing(grab_until(demo.x(), box, playing))) << "the browser did not close";
    auto move_sprite = [&] {
        const unsigned from = demo.last_frame();
        demo.x().key("Right", true); // the sprite moves a pixel a frame
        EXPECT_TRUE(demo.reach_frame(from + 40));
        demo.x().key("Right", false);
    };
    move_sprite();
    chord(demo.x(), "Shift_L", "F2"); // Save slot 2 again
    const std::string second = wait_for_change(thumb, first);
    EXPECT_TRUE(second != first) << "slot 2 kept the picture of its older save";
    EXPECT_GT(thumbnail_sprite_x(second), thumbnail_sprite_x(first) + 10)
        << "the picture does not show the sprite where the second save has it";

    // Paused, slot 2 loaded and saved as slot 3: slot 3's picture is the
    // loaded one, not the one of the last frame that ran.
    move_sprite();
    chord(demo.x(), "Shift_L", "p"); // Pause
    ASSERT_NE(demo.wait_paused(), 0u) << "Shift+P did not pause";
    const std::vector<uint32_t> before = demo.x().grab(box);
    demo.x().tap("F2"); // Load slot 2
    auto loaded = [&](const auto &pixels) { return pixels != before; };
    ASSERT_TRUE(loaded(grab_until(demo.x(), box, loaded))) << "the load is not on the screen";
    chord(demo.x(), "Shift_L", "F3"); // Save slot 3
    const std::string third = wait_for_change(demo.dir().file("saves/save2.sav.thumb"), "");
    EXPECT_NEAR(thumbnail_sprite_x(third), thumbnail_sprite_x(second), 1)
        << "slot 3's picture is not the state it saved";
    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

// A screenshot taken while paused on OpenGL: its white flash fades from the
// frozen picture as it does in play (before, it stayed until something else
// presented the window again).
TEST(PlayedOnX, AScreenshotsFlashFadesFromAPausedPicture) {
    PlayedDemo demo("[Graphics]\nOutputMethod = OpenGL\n[KeyMap]\nScreenshot = k\n");
    ASSERT_TRUE(demo.start()) << "no window";
    ASSERT_TRUE(demo.reach_frame(30)) << "the game never presented 30 frames";
    chord(demo.x(), "Shift_L", "p"); // Pause
    ASSERT_NE(demo.wait_paused(), 0u) << "Shift+P did not pause";
    const XBox box = demo.window();
    std::vector<uint32_t> paused = demo.x().grab(box), before;
    for (int wait = 0; wait < 50 && paused != before; wait++) { // the last present shown
        pause_ms(100);
        before = paused;
        paused = demo.x().grab(box);
    }
    demo.x().tap("k"); // Screenshot
    auto taken = [&] {
        std::error_code error;
        for (const auto &entry :
             std::filesystem::directory_iterator(demo.dir().file("screenshots"), error))
            if (entry.file_size(error) > 0) return true;
        return false;
    };
    for (int wait = 0; wait < 200 && !taken(); wait++) pause_ms(50);
    ASSERT_TRUE(taken()) << "no screenshot was taken";
    // The flash comes with the screenshot's present; a fast machine may
    // have taken it away already.
    for (int wait = 0; wait < 20 && demo.x().grab(box) == paused; wait++) pause_ms(50);
    auto clean = [&](const auto &pixels) { return pixels == paused; };
    EXPECT_TRUE(clean(grab_until(demo.x(), box, clean))) << "the flash stayed on the picture";
    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Screenshot saved: screenshots/"), std::string::npos) << run.out;
}

// The in-game launcher's settings page at the size the script gives it:
// where its Linear filtering box and its RESUME button are.
const char kLauncherScript[] = "size:1100x880;view:settings;wait:100000";
const int kLinearBox[2] = {494, 308}, kResume[2] = {970, 818};

// Opens the in-game launcher with Ctrl+L, clicks Linear filtering and then
// RESUME, and waits for `frames` more frames of the game; what went wrong,
// empty when every step happened.
// Pixels of the launcher's purple (the tick) in the Linear filtering box.
size_t tick_pixels(XSession &x, const XBox &launcher) {
    XBox box = {launcher.x + kLinearBox[0] - 12, launcher.y + kLinearBox[1] - 12, 24, 24};
    size_t purple = 0;
    for (uint32_t p : x.grab(box)) {
        int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        if (b > 150 && b > g + 60 && r > g + 20) purple++;
    }
    return purple;
}

// Waits until the launcher's page has been drawn and stays as it is.
bool launcher_settled(XSession &x, const XBox &launcher) {
    std::vector<uint32_t> last;
    for (int wait = 0; wait < 100; wait++) {
        pause_ms(100);
        std::vector<uint32_t> now = x.grab(launcher);
        if (now == last && XSession::colours(now) > 64) return true;
        last = now;
    }
    return false;
}

std::string flip_linear_filtering(PlayedDemo &demo, const XBox &game, unsigned frames) {
    chord(demo.x(), "Control_L", "l");
    XBox launcher;
    if (!demo.x().wait_for_window(&launcher, 20, game.width + 1)) return "no launcher window";
    demo.x().focus(launcher);
    if (!launcher_settled(demo.x(), launcher)) return "the launcher never drew its page";
    bool ticked = tick_pixels(demo.x(), launcher) > 0;
    demo.x().click(launcher.x + kLinearBox[0], launcher.y + kLinearBox[1]);
    demo.x().focus(launcher); // the pointer off the box
    pause_ms(200);
    if ((tick_pixels(demo.x(), launcher) > 0) == ticked) return "the click missed Linear filtering";
    demo.x().click(launcher.x + kResume[0], launcher.y + kResume[1]);
    unsigned from = demo.last_frame();
    if (!demo.reach_frame(from + frames, 20)) return "the game did not resume";
    demo.x().focus(demo.window());
    return "";
}

// Linear filtering ticked in the in-game launcher smooths the picture at
// RESUME, and unticked unsmooths it, with each output method: the SDL
// renderer's texture takes the setting in the renderer's own context, not
// in the launcher's (the demo's nearest-scaled picture has a handful of
// colours, a smoothed one hundreds).
TEST(PlayedOnX, LinearFilteringFromTheInGameLauncherAppliesAtResume) {
    for (const char *method : {"SDL", "SDL-Software", "OpenGL"}) {
        SCOPED_TRACE(method);
        PlayedDemo demo(std::string("[Graphics]\nOutputMethod = ") + method +
                        "\nLinearFiltering = 0\n");
        ASSERT_TRUE(demo.start({{"DIZ_SCRIPT", kLauncherScript}})) << "no window";
        ASSERT_TRUE(demo.reach_frame(60));
        const XBox game = demo.window();
        const size_t sharp = XSession::colours(demo.x().grab(game));
        EXPECT_LT(sharp, 16u);

        ASSERT_EQ(flip_linear_filtering(demo, game, 30), "");
        auto smooth = [](const auto &pixels) { return XSession::colours(pixels) > 64; };
        EXPECT_TRUE(smooth(grab_until(demo.x(), game, smooth))) << "ticked, yet not smoothed";
        EXPECT_NE(read_text_file(demo.dir().file("config.ini")).find("LinearFiltering = 1"),
                  std::string::npos);

        ASSERT_EQ(flip_linear_filtering(demo, game, 30), "");
        auto sharp_again = [](const auto &pixels) { return XSession::colours(pixels) < 16; };
        EXPECT_TRUE(sharp_again(grab_until(demo.x(), game, sharp_again)))
            << "unticked, yet smoothed";
        EXPECT_NE(read_text_file(demo.dir().file("config.ini")).find("LinearFiltering = 0"),
                  std::string::npos);
        const ChildRun &run = demo.finish();
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("settings applied"), std::string::npos) << run.err;
    }
}

// Inside the screen, from its top-left corner.
bool on_screen(const XBox &box, int screen_width, int screen_height) {
    return box.x >= 0 && box.y >= 0 && box.x + box.width <= screen_width &&
           box.y + box.height <= screen_height;
}

// Turns the volume down by one step (95 from the full 100), so that the end
// of the run rewrites config.ini from the settings the program holds.
void turn_volume_down(PlayedDemo &demo) {
    demo.x().tap("KP_Subtract");
}

// A window size or scale from config.ini too large for the display: the
// window is fitted to the display (a size at its own aspect, a scale to the
// largest that fits, as Ctrl+Up stops there) for the run only, with a line
// naming the setting; config.ini keeps what the player wrote, also when the
// run rewrites it (here for a volume step), and with Fullscreen = 1 too
// (the window the fullscreen mode leaves is fitted). A scale that is no number is refused
// with its line (and left as written by a run that does not rewrite the
// file). Before, one start on an 800 x 600 display saved
// WindowScale = 2 over the player's 4 (and 20000x20000 once ended the start
// with "Window is too large.").
TEST(PlayedOnX, AWindowTooLargeForTheDisplayIsFittedToItForTheRunOnly) {
    const struct {
        const char *screen, *config;
        bool rewrite;
        int width, height;
        const char *line;
    } cases[] = {
        {"1280x1024", "WindowScale = 8", true, 1280, 960,
         "[video] WindowScale = 8 makes a window larger than the display (1280x1024 usable); the "
         "window takes scale 4 for this run only"},
        {"1280x1024", "WindowSize = 20000x20000", true, 992, 992,
         "[video] WindowSize = 20000x20000 is larger than the display (1280x1024 usable); the "
         "window takes 992x992 for this run only"},
        {"1280x1024", "WindowScale = -1", false, 640, 480,
         "config.ini:2: Can't parse 'WindowScale'"},
        {"800x600", "WindowScale = 4", true, 640, 480,
         "[video] WindowScale = 4 makes a window larger than the display (800x600 usable); the "
         "window takes scale 2 for this run only"},
        {"800x600", "WindowScale = 4\nFullscreen = 1", true, 640, 480,
         "[video] WindowScale = 4 makes a window larger than the display (800x600 usable); the "
         "window takes scale 2 for this run only"},
        // Above the 10 the window takes at most: the line names the file's 12.
        {"800x600", "WindowScale = 12", true, 640, 480,
         "[video] WindowScale = 12 makes a window larger than the display (800x600 usable); the "
         "window takes scale 2 for this run only"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.config);
        int screen_width = 0, screen_height = 0;
        ASSERT_EQ(sscanf(c.screen, "%dx%d", &screen_width, &screen_height), 2);
        PlayedDemo demo(std::string("[Graphics]\n") + c.config + "\n", c.screen);
        ASSERT_TRUE(demo.start()) << "no window";
        EXPECT_TRUE(demo.reach_frame(30)) << "the game did not play";
        XBox window = demo.window();
        EXPECT_EQ(window.width, c.width);
        EXPECT_EQ(window.height, c.height);
        EXPECT_TRUE(on_screen(window, screen_width, screen_height))
            << window.x << "," << window.y << " " << window.width << "x" << window.height;
        if (c.rewrite) turn_volume_down(demo);
        const ChildRun &run = demo.finish();
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.line), std::string::npos) << run.out << run.err;
        const std::string config = read_text_file(demo.dir().file("config.ini"));
        EXPECT_NE(config.find(std::string(c.config) + "\n"), std::string::npos) << config;
        if (c.rewrite) {
            EXPECT_NE(config.find("Volume = 95\n"), std::string::npos)
                << "not rewritten: " << config;
        }
    }
}

// 6x chosen in either launcher on a screen that takes 4x: the window takes 4x
// for the run, with the line the start gives for a scale from the file, and
// config.ini keeps the 6 chosen, also when the run rewrites it (before, the
// start opened 1920x1440 partly off the screen; then the fitted 4 was saved
// over the choice).
TEST(PlayedOnX, AScaleChosenInALauncherIsFittedAndKept) {
    const int kScaleBox[2] = {436, 182}, kSixTimes[2] = {436, 362};
    const char *const line = "[video] WindowScale = 6 makes a window larger than the display "
                             "(1280x1024 usable); the window takes scale 4 for this run only";
    for (bool in_game : {false, true}) {
        SCOPED_TRACE(in_game ? "in-game launcher" : "start-up launcher");
        PlayedDemo demo;
        // The start-up launcher's PLAY sits where the in-game one's RESUME does.
        ASSERT_TRUE(demo.start({{"DIZ_SCRIPT", kLauncherScript}}, !in_game)) << "no window";
        XBox launcher = demo.window();
        if (in_game) {
            ASSERT_TRUE(demo.reach_frame(30));
            ASSERT_EQ(launcher.width, 960); // the default 3x
            chord(demo.x(), "Control_L", "l");
            ASSERT_TRUE(demo.x().wait_for_window(&launcher, 20, 961));
            demo.x().focus(launcher);
        }
        ASSERT_TRUE(launcher_settled(demo.x(), launcher));
        demo.x().click(launcher.x + kScaleBox[0], launcher.y + kScaleBox[1]);
        demo.x().click(launcher.x + kSixTimes[0], launcher.y + kSixTimes[1]);
        demo.x().click(launcher.x + kResume[0], launcher.y + kResume[1]);
        ASSERT_TRUE(demo.reach_frame(demo.last_frame() + 30, 20)) << "the game did not go on";
        XBox fitted = demo.window();
        EXPECT_EQ(fitted.width, 1280);
        EXPECT_EQ(fitted.height, 960);
        EXPECT_TRUE(on_screen(fitted, 1280, 1024));
        demo.x().focus(fitted);
        turn_volume_down(demo);
        const ChildRun &run = demo.finish();
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
        const std::string config = read_text_file(demo.dir().file("config.ini"));
        EXPECT_NE(config.find("WindowScale = 6\n"), std::string::npos) << config;
        EXPECT_NE(config.find("Volume = 95\n"), std::string::npos) << "not rewritten: " << config;
    }
}

// The frames of a state trace (QUARNEL_STATE_TRACE) from `from` on at whose
// end the demo held `button` of its pad: the demo leaves its pad word with
// the bytes swapped in A (low byte B, Y, Select, Start, Up, Down, Left,
// Right).
std::vector<unsigned> frames_with_button(const std::string &trace, unsigned from, unsigned button) {
    std::vector<unsigned> frames;
    for (size_t start = 0, end; (end = trace.find('\n', start)) != std::string::npos;
         start = end + 1) {
        unsigned frame = 0, crc = 0, a = 0;
        if (sscanf(trace.c_str() + start, "%u,%x,%x", &frame, &crc, &a) == 3 && frame >= from &&
            (a & button))
            frames.push_back(frame);
    }
    return frames;
}

// The in-game launcher opened 300 times in one run, each time closed by its
// RESUME button, leaves the game's window shown and playing (each opening
// started SDL's video once more and never stopped it, and at the 256th SDL
// started it afresh and destroyed the game's window). The launcher opens
// small and with ImGui's own font (no fonts folder), which makes an opening
// cheap; its RESUME is at the window's lower right.
TEST(PlayedOnX, TheInGameLauncherOpenedAnyNumberOfTimesLeavesTheGameWindow) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "300 launcher windows take many minutes in the sanitizer build; the normal "
                    "build opens them";
#endif
    const unsigned kOpenings = 300, kFirst = 10;
    PlayedDemo demo("[Graphics]\nWindowScale = 1\n");
    std::filesystem::remove_all(demo.dir().file("assets"));
    write_text_file(demo.dir().file("launcher-window.ini"),
                    "logical_width=400\nlogical_height=300\n");
    demo.time_limit_seconds = 420;
    ASSERT_TRUE(
        demo.start({{"QUARNEL_INGAME_LAUNCHER_SELFTEST", std::to_string(kFirst)},
                    {"QUARNEL_INGAME_LAUNCHER_SELFTEST_OPENINGS", std::to_string(kOpenings)},
                    {"DIZ_SCRIPT", "wait:1;click:355,250;wait:100000"}}))
        << "no window";
    // One opening a frame, then the game plays on.
    EXPECT_TRUE(demo.reach_frame(kFirst + kOpenings + 30, 400))
        << "the game did not play on after the openings";
    const XBox game = demo.window();
    EXPECT_EQ(game.width, 320) << "the game's window is not shown";
    EXPECT_EQ(game.height, 240) << "the game's window is not shown";
    const std::vector<uint32_t> picture = demo.x().grab(game);
    EXPECT_GT(count_of(picture, most_common(picture)), picture.size() / 2)
        << "the window does not show the game";
    EXPECT_NE(most_common(picture), 0u) << "the window does not show the game";
    EXPECT_TRUE(demo.reach_frame(demo.last_frame() + 30)) << "the game does not play";
    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(occurrences(run.out + run.err,
                          "in-game launcher CLOSED - settings applied, guest resuming"),
              kOpenings);
}

// One run at window scale 1: a key whose press carried out a host command
// stays out of the game's pad until it is released, and a repeat needs its
// chord. Ctrl+Down held 1 s at scale 1 leaves the picture as it was (the
// sprite walked down); Ctrl+Up with Ctrl let go after 0.15 s and Up held 2 s
// takes one step (the repeats of the bare Up grew the window to the largest
// scale) and Up never reaches the game; Alt+Return, to fullscreen and back,
// leaves Start unpressed while Return alone presses it. F6 on an empty slot
// says so.
TEST(PlayedOnX, AKeyThatCarriedOutACommandIsNoGameButtonAndARepeatNeedsItsChord) {
    const unsigned kStart = 0x10, kUp = 0x08;
    // The window-size keys as the config.ini the program writes binds them.
    PlayedDemo demo("[Graphics]\nWindowScale = 1\n[KeyMap]\nWindowBigger = Ctrl+Up\n"
                    "WindowSmaller = Ctrl+Down\n");
    const std::string trace = demo.dir().file("trace.csv");
    ASSERT_TRUE(demo.start({{"QUARNEL_STATE_TRACE", trace}})) << "no window";
    ASSERT_TRUE(demo.reach_frame(30)) << "the game never presented 30 frames";
    const XBox game = demo.window();
    ASSERT_EQ(game.width, 320);

    demo.x().tap("F6"); // Load slot 6: saves/save5.sav is not there
    const std::vector<uint32_t> before = demo.x().grab(game);
    unsigned from = demo.last_frame();
    hold(demo.x(), "Control_L", "Down", 1000); // WindowSmaller at scale 1: nothing
    EXPECT_GE(demo.last_frame(), from + 10) << "the game did not play meanwhile";
    EXPECT_TRUE(demo.reach_frame(demo.last_frame() + 10));
    EXPECT_EQ(demo.window().width, 320);
    EXPECT_TRUE(demo.x().grab(game) == before) << "Ctrl+Down moved the game's sprite";

    // WindowBigger, then Ctrl let go and Up held on.
    from = demo.last_frame();
    demo.x().key("Control_L", true);
    pause_ms(40);
    demo.x().key("Up", true);
    pause_ms(150);
    demo.x().key("Control_L", false);
    pause_ms(2000);
    demo.x().key("Up", false);
    pause_ms(100);
    XBox bigger = demo.window();
    for (int wait = 0; wait < 40 && bigger.width == game.width; wait++) {
        pause_ms(50);
        bigger = demo.window();
    }
    EXPECT_EQ(bigger.width, 640) << "Ctrl+Up with Ctrl let go took other than one step";
    demo.x().focus(bigger);

    // Fullscreen and back, Return held 0.3 s each time; then Return alone.
    const unsigned chords_from = demo.last_frame();
    hold(demo.x(), "Alt_L", "Return", 300);
    pause_ms(300);
    hold(demo.x(), "Alt_L", "Return", 300);
    pause_ms(300);
    demo.x().focus(demo.window());
    const unsigned alone_from = demo.last_frame();
    hold(demo.x(), nullptr, "Return", 300);
    EXPECT_TRUE(demo.reach_frame(demo.last_frame() + 10));

    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("*** Slot 6 is empty: saves/save5.sav does not exist; nothing was "
                           "loaded\n"),
              std::string::npos)
        << run.out;
    const std::string frames = read_text_file(trace);
    const std::vector<unsigned> up = frames_with_button(frames, from, kUp);
    EXPECT_TRUE(up.empty() || up.front() >= chords_from)
        << "Up of Ctrl+Up reached the game at frame " << up.front();
    const std::vector<unsigned> start = frames_with_button(frames, chords_from, kStart);
    EXPECT_TRUE(start.empty() || start.front() >= alone_from)
        << "Alt+Return pressed Start at frame " << start.front();
    EXPECT_FALSE(frames_with_button(frames, alone_from, kStart).empty())
        << "Return alone did not press Start";
}

// Player 1 moved to W A S D with X on I and Y on J, as the controller page
// writes keybinds.ini.
const char kWasdKeybinds[] = "[player1]\na = X\nb = Z\nx = I\ny = J\nl = C\nr = V\n"
                             "start = Return\nselect = Right Shift\nup = W\ndown = S\n"
                             "left = A\nright = D\n";

// One run with the player's own keys. Right Shift+F1 held 2 s saves slot 1
// and holds Select in the game only for the moment before F1 (before, Select
// stayed pressed for as long as Right Shift was held). The save-state
// browser reads the player's pad: opened with F11 while S (the player's
// Down) is held, it stays on its slot until S is pressed again (before, the
// held Down ran the selection on by itself); S then moves down instead of
// saving (S is the default X of config.ini's key table, and before it wrote
// the selected slot over), and I, the player's X, saves the slot S chose.
TEST(PlayedOnX, TheGameAndTheOverlaysReadThePlayersKeysAndAChordsKeysStayOutOfThePad) {
    const unsigned kSelect = 0x20;
    PlayedDemo demo;
    write_text_file(demo.dir().file("keybinds.ini"), kWasdKeybinds);
    const std::string trace = demo.dir().file("trace.csv");
    ASSERT_TRUE(demo.start({{"QUARNEL_STATE_TRACE", trace}})) << "no window";
    ASSERT_TRUE(demo.reach_frame(30)) << "the game never presented 30 frames";
    const XBox box = demo.window();

    const unsigned chord_from = demo.last_frame();
    demo.x().key("Shift_R", true);
    pause_ms(40);
    demo.x().key("F1", true);
    // Once slot 1 is on the disk the program has taken F1: no frame after
    // the one it was making then (maybe not on the screen yet) may see
    // Select.
    const std::string slot1 = wait_for_change(demo.dir().file("saves/save0.sav"), "");
    ASSERT_FALSE(slot1.empty()) << "Right Shift+F1 saved no slot";
    const unsigned saved_at = demo.last_frame();
    pause_ms(2000);
    demo.x().key("F1", false);
    pause_ms(40);
    demo.x().key("Shift_R", false);
    ASSERT_TRUE(demo.reach_frame(demo.last_frame() + 10));

    const uint32_t kPanel = 0x0F1118; // the browser's background, around its cards
    auto browser = [&](const auto &pixels) {
        return count_of(pixels, kPanel) > pixels.size() / 16;
    };
    demo.x().key("s", true);
    pause_ms(100);
    demo.x().tap("F11"); // SaveStateMenu, with S held
    ASSERT_TRUE(browser(grab_until(demo.x(), box, browser))) << "the browser did not open";
    pause_ms(200);
    demo.x().key("s", false);
    pause_ms(600); // past the browser's first repeat: a held Down would move it on
    const std::vector<uint32_t> on_slot1 = demo.x().grab(box);
    demo.x().tap("s"); // Down: slot 2
    auto moved = [&](const auto &pixels) { return pixels != on_slot1; };
    ASSERT_TRUE(moved(grab_until(demo.x(), box, moved))) << "S did nothing in the browser";
    demo.x().tap("i"); // X: save
    const std::string slot2 = wait_for_change(demo.dir().file("saves/save1.sav"), "");
    EXPECT_FALSE(slot2.empty()) << "the player's X saved no slot 2";
    demo.x().tap("Escape");
    auto playing = [&](const auto &pixels) { return !browser(pixels); };
    EXPECT_TRUE(playing(grab_until(demo.x(), box, playing))) << "the browser did not close";

    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::vector<unsigned> select =
        frames_with_button(read_text_file(trace), chord_from, kSelect);
    EXPECT_TRUE(select.empty() || select.back() <= saved_at + 1)
        << "Select held in the game until frame " << select.back() << ", after the save at frame "
        << saved_at;
    EXPECT_EQ(occurrences(run.out, "*** Saving slot "), 2u) << run.out;
    EXPECT_EQ(occurrences(run.out, "*** Saving slot 1: "), 1u) << run.out;
    for (int slot = 2; slot < 12; slot++)
        EXPECT_FALSE(file_exists(demo.dir().file("saves/save" + std::to_string(slot) + ".sav")))
            << "slot " << slot + 1 << " was written";
}

// Keys still down when the window gets the keyboard focus back, from another
// program's window or from the in-game launcher, are no new press: Ctrl+R
// held while another window takes the focus and gives it back resets once,
// Shift+F2 writes its slot once, and Ctrl+L held while RESUME is clicked
// opens the launcher once, and again only when pressed anew (before, SDL's
// fresh press of the held keys reset and saved again, and opened the
// launcher again as it closed).
TEST(PlayedOnX, KeysHeldWhileTheWindowGetsTheFocusBackActOnce) {
    PlayedDemo demo;
    ASSERT_TRUE(demo.start({{"DIZ_SCRIPT", kLauncherScript}})) << "no window";
    ASSERT_TRUE(demo.reach_frame(30)) << "the game never presented 30 frames";
    const XBox game = demo.window();
    for (const auto &keys : {std::make_pair("Control_L", "r"), std::make_pair("Shift_L", "F2")}) {
        SCOPED_TRACE(keys.second);
        demo.x().key(keys.first, true);
        pause_ms(40);
        demo.x().key(keys.second, true);
        pause_ms(300);
        ASSERT_TRUE(demo.x().take_focus()) << "the other window did not take the focus";
        pause_ms(1500);
        demo.x().focus(game);
        pause_ms(1000); // the held key comes back with the keyboard's auto-repeat
        demo.x().key(keys.second, false);
        pause_ms(40);
        demo.x().key(keys.first, false);
        ASSERT_TRUE(demo.reach_frame(demo.last_frame() + 10)) << "the game stopped";
    }

    demo.x().key("Control_L", true);
    pause_ms(40);
    demo.x().key("l", true);
    XBox launcher;
    ASSERT_TRUE(demo.x().wait_for_window(&launcher, 20, game.width + 1)) << "no launcher";
    demo.x().focus(launcher);
    ASSERT_TRUE(launcher_settled(demo.x(), launcher));
    demo.x().click(launcher.x + kResume[0], launcher.y + kResume[1]);
    ASSERT_TRUE(demo.reach_frame(demo.last_frame() + 30, 20)) << "the game did not resume";
    demo.x().focus(demo.window());
    pause_ms(1000);
    demo.x().key("l", false);
    pause_ms(40);
    demo.x().key("Control_L", false);
    EXPECT_TRUE(demo.reach_frame(demo.last_frame() + 30, 20)) << "the launcher opened again";
    // Pressed anew, Ctrl+L opens it again.
    chord(demo.x(), "Control_L", "l");
    ASSERT_TRUE(demo.x().wait_for_window(&launcher, 20, game.width + 1)) << "no launcher";
    demo.x().focus(launcher);
    ASSERT_TRUE(launcher_settled(demo.x(), launcher));
    demo.x().click(launcher.x + kResume[0], launcher.y + kResume[1]);
    EXPECT_TRUE(demo.reach_frame(demo.last_frame() + 30, 20)) << "the game did not resume";

    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(occurrences(run.err, "in-game launcher OPEN"), 2u) << run.err;
    EXPECT_EQ(occurrences(run.out, "*** Saving slot 1: "), 1u) << run.out;
    const std::string battery = read_text_file(demo.dir().file("saves/save.srm"));
    ASSERT_FALSE(battery.empty()) << run.out << run.err;
    EXPECT_EQ((int)(uint8_t)battery[0], 2) << "boots: the start and one reset";
}

} // namespace

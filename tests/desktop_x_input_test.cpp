// corvath-demo played as a player plays it: the program on an X server of
// the test's own, its keys pressed through the server (XTest), its window
// read back from the server's screen, its frame rate read from its own
// present log. Nothing is pushed into the program: these are the faults the
// program's own event tests cannot see (a release looked up with the
// modifiers held at that moment, a paused window that is never presented
// again, a setting handed to a renderer that is not current).
#include "support/host_files.h"
#include "support/x_session.h"
#include "support/xvfb_child.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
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
        : x_(screen) {
        for (const char *name : {"corvath-demo", "corvath-demo.sfc"})
            copy_program(kBuild + "/" + name, dir_.file(name));
        // No mods: the run needs no catalog.
        write_text_file(dir_.file("mods"), "");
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

    // Starts the program (extra environment in `set`) and waits for its
    // window; false when it never showed one.
    bool start(const std::vector<std::pair<std::string, std::string>> &set = {}) {
        ChildOptions options = xvfb_child_options(dir_.path());
        options.set.push_back({"QUARNEL_PRESENT_LOG", dir_.file("presents.csv")});
        options.set.insert(options.set.end(), set.begin(), set.end());
        options.unset.push_back("QUARNEL_RUN_FRAMES");
        std::vector<std::string> argv = x_.argv(dir_.file("corvath-demo"));
        argv.push_back("--no-launcher");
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

// A key pressed with a modifier held around it ("Control_L" and "r").
[[maybe_unused]] void chord(XSession &x, const char *modifier, const char *key) {
    x.key(modifier, true);
    pause_ms(40);
    x.tap(key);
    pause_ms(40);
    x.key(modifier, false);
}

// Fast-forward is held on Tab. Whatever modifier is held when Tab comes up
// (a player who holds Tab and presses Shift+F1 to save), the game goes back
// to its own pace: the release carries out the command its press took.
TEST(PlayedByKeys, FastForwardEndsWithItsKeyWhateverModifierIsHeld) {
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
        EXPECT_GT(held, 150) << "fast-forward never started";
        EXPECT_LT(after, 75) << "fast-forward went on after Tab came up";
    }
    const ChildRun &run = demo.finish();
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

} // namespace

// Runs the launcher frame loop for a test: the launcher frame probe
// (tests/probes/launcher_frame_probe.cpp) builds a model through the
// launcher core with a test configuration and a recording mod provider,
// runs launcher_backend_run under Xvfb with the given environment
// (DIZ_SCRIPT, DIZ_SMOKE_FRAMES, ...) and reports the answer, the model and
// the provider's call counts. The probe is copied into the test's folder
// and run there, with links to the build's fonts and pictures in its
// "assets" folder; screenshots land where the script says.
#pragma once

#include "launcher/launcher_model.h"
#include "support/child_process.h"
#include "support/x_session.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct LauncherFrameRun {
    ChildRun child;
    std::map<std::string, std::string> values; // the probe's key=value lines
    std::unique_ptr<LauncherModel> model;      // null when the run wrote none
    std::string value(const std::string &key) const;
    int answer() const; // -1 when the run printed none
    std::string output() const { return child.out + child.err; }
};

// `args` follow the folder: the scenario and its arguments.
LauncherFrameRun launcher_frame_run(const std::string &dir, const std::vector<std::string> &args,
                                    const std::vector<std::pair<std::string, std::string>> &env);

// The same run on `x`'s server, driven by the X server's own key presses
// and clicks: once the probe's window shows, `drive` gets the window's box;
// then the window is asked to close, as a player closes it, and the run
// ends.
LauncherFrameRun launcher_frame_run_x(XSession &x, const std::string &dir,
                                      const std::vector<std::string> &args,
                                      const std::vector<std::pair<std::string, std::string>> &env,
                                      const std::function<void(const XBox &window)> &drive);

// Runs `argv` (a command line of x.argv) with `options` while the test
// drives it: once a window at least `min_width` wide shows, it gets the
// keyboard and `drive` gets its box; then every window is asked to close and
// the program's end is awaited. Without a window `drive` is not called and
// the program runs to its time limit.
ChildRun x_driven_run(XSession &x, const std::vector<std::string> &argv,
                      const ChildOptions &options, int min_width,
                      const std::function<void(const XBox &window)> &drive);

// The pixels of `box` of the window once they have stayed the same for a
// tenth of a second (within five seconds; the last grab otherwise).
std::vector<uint32_t> x_settled_grab(XSession &x, const XBox &box);

// Waits up to thirty seconds for the window (`shown`, or a window that
// replaced it) to draw its page, gives it the keyboard and returns its box.
XBox x_page_drawn(XSession &x, const XBox &shown);

// Whether Escape, tapped through `x` once the window shows a dialog over
// its page (the page drawn, and settled), takes the dialog away: the page beside the dialog (its
// left 120 columns below the header), dimmed while a dialog is open, changes within five seconds.
bool x_escape_closes_dialog(XSession &x, const XBox &window);

// Gives a launcher program copied into `folder` the build's fonts and
// pictures, as the player's copy has them: `folder`/assets/fonts and
// `folder`/assets/img link to the build's. False when a link could not be
// made.
bool launcher_assets_link(const std::string &folder);

// Makes `dir`/bin holding corvath-demo (with the build's fonts and pictures) and its cartridge, and
// an empty `dir`/work to start it from; false when a step failed.
bool launcher_demo_install(const std::string &dir);

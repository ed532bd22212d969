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

// Gives a launcher program copied into `folder` the build's fonts and
// pictures, as the player's copy has them: `folder`/assets/fonts and
// `folder`/assets/img link to the build's. False when a link could not be
// made.
bool launcher_assets_link(const std::string &folder);

// Makes `dir`/bin holding corvath-demo (with the build's fonts and pictures) and its cartridge, and
// an empty `dir`/work to start it from; false when a step failed.
bool launcher_demo_install(const std::string &dir);

// Runs the headless runner (tools/corvath_headless) in a child process with
// chosen environment switches, for the switches the runtime reads once per
// process: the child starts with the test's environment plus the given
// variables, and its exit code and its standard output and error come back.
#pragma once

#include "support/host_files.h" // read_text_file

#include <string>
#include <utility>
#include <vector>

struct HeadlessChild {
    int exit_code = -1; // -1: the child did not exit normally
    std::string out, err;
    std::string picture; // the path the picture was written to
};

using EnvList = std::vector<std::pair<std::string, std::string>>;

// Runs `corvath_headless <build>/testroms/<cartridge>.sfc <frames> <picture>
// [<wram>]` with `env` set; the picture goes to a scratch file. With a
// `wram_path` the work RAM is written there. A `cartridge` holding a '/' is
// the path of the image itself.
HeadlessChild run_headless(const EnvList &env, const std::string &cartridge, int frames,
                           const std::string &wram_path = "");

// A path in the build's scratch directory, named after the running test and
// the call's number within it (the same in a death-test child); any file
// left there by an earlier run is removed.
std::string scratch_path(const std::string &name);

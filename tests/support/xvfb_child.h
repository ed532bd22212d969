// Programs with an X window in the tests: the xvfb-run command line and the
// child options every such run shares.
#pragma once

#include "support/child_process.h"

#include <string>
#include <vector>

// Runs in `cwd` with SDL's dummy audio driver, no display of the test's own,
// two minutes at most, and (in the sanitizer build) without the leak check:
// the graphics libraries keep allocations past exit that it would report as
// the program's.
ChildOptions xvfb_child_options(const std::string &cwd);

// `program` under xvfb-run on a screen of its own (`screen` pixels, by
// default 1280 x 1024, 24 bits); the caller appends the program's arguments.
std::vector<std::string> xvfb_run_argv(const std::string &program,
                                       const std::string &screen = "1280x1024");

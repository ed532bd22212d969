// Programs with an X window in the tests: see xvfb_child.h.
#include "support/xvfb_child.h"

#include <stdlib.h>

ChildOptions xvfb_child_options(const std::string &cwd) {
    ChildOptions options;
    options.cwd = cwd;
    // The caller's sanitizer options come first and the two settings are appended after them.
    const char *asan = getenv("ASAN_OPTIONS");
    options.set = {{"SDL_AUDIODRIVER", "dummy"},
                   {"ASAN_OPTIONS",
                    std::string(asan ? asan : "") + ":detect_leaks=0:allocator_may_return_null=1"}};
    // Removing DISPLAY and the driver choice leaves the child only the X display that xvfb-run
    // provides.
    options.unset = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    options.time_limit_seconds = 120;
    return options;
}

std::vector<std::string> xvfb_run_argv(const std::string &program, const std::string &screen) {
    // With the default screen the server argument reads "-screen 0 1280x1024x24".
    return {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 " + screen + "x24", program};
}

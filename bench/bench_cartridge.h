// Starting a test cartridge on the headless machine for a benchmark: the
// image built under the build folder, loaded with the loader's lines
// silenced so that they do not break up the benchmark table.
#pragma once

#include "tools/headless_machine.h"
#include "tools/stdout_redirect.h"

#include <string>

// False when the cartridge was not built or was refused.
inline bool bench_start_cartridge(const char *cartridge) {
    std::string path = std::string(CORVATH_BINARY_DIR) + "/testroms/" + cartridge + ".sfc";
    int quiet = stdout_redirect_begin(kStdoutDiscarded);
    bool started = headless_machine_start_file(path.c_str());
    stdout_redirect_end(quiet);
    return started;
}

// The BIOS status of the launcher model: whether the console needs a BIOS,
// and whether the chosen one is usable, through the host's check hooks or,
// without hooks, by whether the file opens.
#pragma once

#include <stdint.h>

struct LauncherModel;

// What the host's BIOS hooks fill (zeroed before each call).
struct BiosCheckResult {
    int32_t valid;
    int32_t recognised;
    char status[160];
    int32_t needs_preparing;
    int32_t openbios;
};

// Re-runs the BIOS check for the settings' `bios_path`: without a BIOS in use
// `bios_ok` is 1 and nothing else is set.
void launcher_model_refresh_bios_status(LauncherModel *model);

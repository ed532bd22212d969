// The BIOS and setup gates of the launcher model: whether the console needs a
// BIOS, whether the chosen one is usable (through the host's check hooks or,
// without hooks, by whether the file opens), the player's BIOS choice with
// its rejection, preparation and rollback, the prompt shown when the BIOS
// blocks PLAY, and the setup wizard's regeneration gates. Without a BIOS in
// use every gate answers that no BIOS is involved.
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
// Makes the full path of `path` the BIOS (null or empty: OpenBIOS), drops a
// pending BIOS and its rollback, re-checks and writes the media files.
void launcher_model_set_bios_path(LauncherModel *model, const char *path);
// The player's BIOS choice: the same path again (in any letter case) changes
// nothing; a rejected file keeps the current BIOS; one that needs preparing
// is made pending; a usable one becomes the BIOS.
void launcher_model_request_bios_path(LauncherModel *model, const char *path);
void launcher_model_bios_confirm_cancel(LauncherModel *model);

int launcher_model_bios_applies(const LauncherModel *model);
int launcher_model_bios_missing(const LauncherModel *model);
int launcher_model_bios_blocks_play(const LauncherModel *model);
void launcher_model_bios_play_prompt(LauncherModel *model);
void launcher_model_bios_play_cancel(LauncherModel *model);
void launcher_model_bios_play_use_openbios(LauncherModel *model);

int launcher_model_setup_media_confirm_only(const LauncherModel *model);
int launcher_model_setup_needs_bios_regen(const LauncherModel *model);
int launcher_model_bios_prepare_available(const LauncherModel *model);
const char *launcher_model_bios_prepare_title(const LauncherModel *model);
const char *launcher_model_bios_prepare_note(const LauncherModel *model);
const char *launcher_model_bios_prepare_button(const LauncherModel *model);
// Why the BIOS cannot be regenerated now, or null.
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *model);
int launcher_model_can_start_bios_regen(const LauncherModel *model);

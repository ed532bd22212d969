// Game media of the launcher model: choosing the ROM or disc image,
// describing it for the screens (name, size text), checking it against the
// digests the host names as the game's identity, the disc set of a
// multi-disc game, and the gates the screens ask every frame (PLAY, setup
// finish, netplay disc).
#pragma once

#include "launcher/launcher_media_files.h"

#include <stdint.h>

struct LauncherModel;

// What a host's disc identify hook fills (zeroed before the call).
struct LauncherDiscIdentifyResult {
    char serial[16];
    char region[8];
    int32_t state; // 0 none, 1 accepted, 3 refused
    int32_t second_state;
    uint8_t identified;
    char title[65];
    char note[160];
};

// Selects and verifies `path` (null or empty selects nothing): name, size
// text ("%.2f MB (%ld Mbit)", "--" when unusable), the CRC-32, SHA-256 and
// SHA-1 match flags over the image without its copier or "NES" header, the
// disc of the set it belongs to, the disc identity, the MSU-1 offer and,
// with a game-aware BIOS check, the BIOS status. A subchannel (.sbi) file is
// handed to the host's SBI hook for the selected disc instead.
void launcher_model_set_rom(LauncherModel *model, const char *path);

const char *launcher_model_rom_path(const LauncherModel *model);
// The prepared patched ROM when there is one, else `rom_path`; "" without a
// model.
const char *launcher_model_effective_rom_path(const LauncherModel *model);
// 1 when a ROM is selected, the host names at least one identity kind and
// every kind it names matched.
int launcher_model_rom_verified(const LauncherModel *model);
// 1 when every identity kind the host gives matched (a host without any
// identity accepts any selection).
int lm_identity_matched(const LauncherModel *model);

// The disc set.
int launcher_model_disc_count(const LauncherModel *model);
int launcher_model_disc_selected(const LauncherModel *model);
int launcher_model_disc_number(const LauncherModel *model, int i);
const char *launcher_model_disc_label(LauncherModel *model, int i);
const char *launcher_model_disc_path(const LauncherModel *model, int i);
const char *launcher_model_disc_suggested_name(const LauncherModel *model, int i);
int launcher_model_disc_ready(const LauncherModel *model, int i);
int launcher_model_discs_ready_count(const LauncherModel *model);
void launcher_model_select_disc(LauncherModel *model, int i);
void launcher_model_set_disc_path(LauncherModel *model, int i, const char *path);
// Fills missing disc paths from the first found one by renumbering its
// "disc N"/"cd N" token; returns how many were filled.
int launcher_model_autofill_sibling_discs(LauncherModel *model);

// The gates.
int launcher_model_can_launch(const LauncherModel *model);
int launcher_model_can_finish_setup(const LauncherModel *model);
void launcher_model_finish_setup(LauncherModel *model);
int launcher_model_netplay_disc_ok(const LauncherModel *model);

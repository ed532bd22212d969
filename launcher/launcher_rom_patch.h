// The launcher's ROM patch choices: the patched-ROM cache the game starts
// from when the player switched an IPS, IPS32 or BPS patch on (a copy of the
// verified ROM named after the source's and the patch's SHA-1 digests, so
// one source and one patch always give the same file), and the host's
// one-time MSU-1 patch offer, written beside the ROM.
#pragma once

#include <stddef.h>

struct LauncherModel;

// Chooses the patch file (null stores empty; at most 511 characters) and
// switches patching on when it is non-empty; drops any prepared copy and
// the status text. Nothing happens unless the host offers patches.
void launcher_model_set_rom_patch(LauncherModel *model, const char *path);
// Forgets the patch choice, its remembered digests and any prepared copy.
void launcher_model_clear_rom_patch(LauncherModel *model);
// Flips the patch switch (dropping any prepared copy); without a chosen
// patch it stays off with "Select a patch file first.".
void launcher_model_toggle_rom_patch(LauncherModel *model);
// Called when PLAY is pressed: with patching on, applies the patch to the
// verified ROM and publishes the result in the host's cache folder, so that
// launcher_model_effective_rom_path names it. 1 when the game may start, 0
// with the reason in `rom_patch_status`. A null model answers 1.
int launcher_model_prepare_rom_patch(LauncherModel *model);

// The cache file's path for the current ROM and a patch whose SHA-1 is
// `patch_sha1_hex`: the cache folder, a "/" unless it ends in / or \, the
// two digests joined by "-" and the ROM name's extension (with its dot, when
// at most 12 characters, else ".rom"). False when it would not fit in
// `size` (at most 512) characters with its terminator.
bool lm_rom_patch_cache_path(const LauncherModel *model, const char *patch_sha1_hex, char *out,
                             size_t size);

// The MSU-1 output name of `rom_path`: "Game.sfc" gives "Game.msu1.sfc" in the
// same folder. False when it would not fit in `size` bytes.
bool lm_msu1_output_path(const char *rom_path, char *out, size_t size);
// Applies the host's MSU-1 patch (IPS or IPS32) to the selected ROM while
// the offer is shown, writes the result beside it and selects it; reports
// the outcome on standard error.
void launcher_model_apply_msu1_patch(LauncherModel *model);
// Declines the offer for the rest of this run.
void launcher_model_skip_msu1_patch(LauncherModel *model);

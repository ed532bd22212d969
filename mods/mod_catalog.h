// The mod catalog of the one game as the host calls it: opening the catalog,
// committing the player's selection before play, activating the committed
// mods' plugins, the last error and the provider table for the launcher.
//
// This is the least form of the catalog: it is always empty. Opening it
// succeeds, the empty selection always commits (and clears QUARNEL_MSU1, so
// the MSU-1 stays off), there are no plugins to activate and there is no
// provider table for the launcher yet.
#pragma once

struct RedavaLauncherCModProvider;

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the catalog of `game_id` under `mods_folder` was opened.
int snes_mod_runtime_initialize_c(const char *mods_folder, const char *game_id,
                                  const char *expected_sha256_hex);
// 1 when the selection was committed for the ROM; else 0 with the reason in
// the last-error text.
int snes_mod_runtime_commit_c(const char *rom_path);
// Activates the committed mods' plugins (see mod_runtime.h); nothing while
// the catalog is not open. Called before the cartridge is loaded.
void snes_mod_runtime_activate_plugins_c(void);
// The last error text, empty when none.
const char *snes_mod_runtime_last_error_c(void);
// The launcher's provider table; null.
const RedavaLauncherCModProvider *snes_mod_runtime_launcher_provider_c(void);

#ifdef __cplusplus
}
#endif

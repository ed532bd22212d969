// The mod catalog of the one game as the host calls it: opening the catalog
// of installed packages with the player's choices from "state.toml",
// committing the selection before play (which writes "state.toml", points
// the MSU-1 at the chosen pack through QUARNEL_MSU1 and declares the mods'
// content variants), activating the committed mods' plugins, the features
// missing files, the temporary selection of a netplay match, the last error
// and the provider table for the launcher (mod_provider.h).
#pragma once

struct RedavaLauncherCModProvider;

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the catalog of `game_id` under `mods_folder` was opened (null
// folder: "mods"; null texts: empty); else 0 with the reason in the
// last-error text.
int snes_mod_runtime_initialize_c(const char *mods_folder, const char *game_id,
                                  const char *expected_sha256_hex);
// Tidies what an interrupted run left in `mods_folder` before the catalog
// is opened: staging folders, incoming packages and the state file's
// temporary are removed, and a version set aside by an interrupted
// replacement is put back when its place is empty. One line on standard
// error for each; answers how many were tidied (0 for a null folder).
int snes_mod_runtime_remove_leftovers_c(const char *mods_folder);
// 1 when the selection was committed for the ROM (null or empty: no ROM
// check), also at once while the catalog is not open; else 0 with the
// reason in the last-error text.
int snes_mod_runtime_commit_c(const char *rom_path);
// Why the last successful commit could not write "state.toml" (a mods
// folder the player may not write, a full disk): the choices were committed
// and are played all the same. Empty when they were saved; never null.
const char *snes_mod_runtime_unsaved_reason_c(void);
// The index-th finding that keeps the current choices from being played:
// the package and feature, the finding, the rival of a plugin conflict and
// what a package for another game is made for. 1 with the text in the
// buffer (cut to fit), 0 past the last finding or while the catalog is not
// open.
int snes_mod_runtime_conflict_text_c(int index, char *out, unsigned out_size);
// Activates the committed mods' plugins (see mod_runtime.h); nothing while
// the catalog is not open. Called before the cartridge is loaded.
void snes_mod_runtime_activate_plugins_c(void);
// The last error text, empty when none; never null.
const char *snes_mod_runtime_last_error_c(void);
// Counts the features of the package's version in use with a required
// resource whose chosen file fails its check, and writes their ids joined
// by "," into the buffer (emptied first; ids that do not fit are left out).
unsigned snes_mod_runtime_missing_files_c(const char *package_id, char *out, unsigned out_size);
// Puts the player's choices aside for a netplay match: 1 when a temporary
// selection is in force afterwards, 0 while the catalog is not open.
int snes_mod_runtime_begin_temporary_c(void);
// Restores the choices put aside (keeping the resource paths chosen since),
// forgets the last commit and empties the cosmetic allowlist; nothing when
// no temporary selection is in force.
void snes_mod_runtime_end_temporary_c(void);
// The launcher's provider table; null until the catalog has been opened.
const RedavaLauncherCModProvider *snes_mod_runtime_launcher_provider_c(void);

#ifdef __cplusplus
}
#endif

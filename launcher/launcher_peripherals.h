// Peripherals of the launcher model inspected through the host's hooks:
// memory cards (block usage) and Transfer Paks (cartridge description).
#pragma once

struct LauncherModel;

// Inspects memory-card slot 0 or 1 through the host's hook when the slot's
// path is set: the block-usage word, the inspected and the valid flags.
// Without a hook or a path the slot stays not inspected.
void lm_inspect_memcard(LauncherModel *model, int slot);

// Inspects Transfer Pak port 0..3 through the host's hook: clears the port's
// description and inspected flag, then (with a hook and a cartridge path)
// keeps the hook's description on success. Returns the hook's answer, 0
// without hook or path.
int lm_inspect_tpak(LauncherModel *model, int port);

// The peripherals and media options of the settings and controller pages.
// Each edits the settings copy or a few model fields; a null model does
// nothing and getters answer 0 unless stated otherwise.

// Slot 0/1: the inspected block-usage word (bit i: data block i + 1 in use);
// a slot never inspected answers 0 when a new card was written there or the
// host inspects cards, else the profile's own count, else 37 (slot 0) or 9.
int launcher_model_memcard_blocks_used(LauncherModel *model, int slot);
void launcher_model_set_memcard_path(LauncherModel *model, int slot, const char *path);
// Writes an empty card image at `path` and takes it as the slot's card;
// nothing changes when the image cannot be written.
void launcher_model_new_memcard(LauncherModel *model, int slot, const char *path);
void launcher_model_toggle_memcard(LauncherModel *model, int slot);

int launcher_model_multitap_available(const LauncherModel *model);
int launcher_model_multitap_enabled(const LauncherModel *model);
// Flips the multitap and keeps the selected player among the visible ones.
void launcher_model_toggle_multitap(LauncherModel *model);
int launcher_model_multitap_analog_available(const LauncherModel *model);
int launcher_model_multitap_analog_enabled(const LauncherModel *model);
void launcher_model_toggle_multitap_analog(LauncherModel *model);
// The netplay room size: the netplay table's answer (above 1, at most 8) or
// the player count capped at 8 (2 for one player); 2 without a model.
int launcher_model_netplay_room_max_players(const LauncherModel *model, int lan_only);
// The players shown: 1..8, but 2 for a psx profile with the multitap off;
// 1 without a model.
int launcher_model_visible_player_count(const LauncherModel *model);

int launcher_model_virtual_stylus_available(const LauncherModel *model);
int launcher_model_virtual_stylus_enabled(const LauncherModel *model);
void launcher_model_toggle_virtual_stylus(LauncherModel *model);

// Transfer Pak ports: the visible players, at most 4, limited by the host's
// port count unless the profile lists its own paks.
int launcher_model_pak_ports(const LauncherModel *model);
void launcher_model_set_tpak_rom(LauncherModel *model, int port, const char *path);
void launcher_model_set_tpak_save(LauncherModel *model, int port, const char *path);
void launcher_model_clear_tpak(LauncherModel *model, int port);
int launcher_model_tpak_enabled(const LauncherModel *model, int port);
void launcher_model_toggle_tpak(LauncherModel *model, int port);

void launcher_model_set_audio_device(LauncherModel *model, const char *name);
// The chosen device, "(system default)" when none (also without a model).
const char *launcher_model_audio_device_label(const LauncherModel *model);

// Battery save of the game (the host's `save_path`). Import reads the chosen
// file whole, keeps the old save as "<save>.bak" and installs the new one,
// each file replaced in one step; clear keeps the ".bak" copy and removes the
// save (the file a link there names; the link stays) only once that copy is
// whole. A save the player may not replace is left with the writer's line;
// any other failure leaves the save as it was and prints one line. 1 when
// done, 0 when nothing was done.
int launcher_model_import_sram(LauncherModel *model, const char *path);
int launcher_model_clear_sram(LauncherModel *model);

void launcher_model_toggle_msu1(LauncherModel *model);
void launcher_model_set_msu1_dir(LauncherModel *model, const char *dir);
void launcher_model_set_solar_zip(LauncherModel *model, const char *text);
void launcher_model_set_solar_country(LauncherModel *model, const char *text);
void launcher_model_set_solar_source(LauncherModel *model, int value);
void launcher_model_set_solar_manual_step(LauncherModel *model, int value);
void launcher_model_set_solar_full_sun(LauncherModel *model, int value);
void launcher_model_toggle_integer_scale(LauncherModel *model);
void launcher_model_toggle_hdpack(LauncherModel *model);
void launcher_model_set_hdpack_dir(LauncherModel *model, const char *dir);

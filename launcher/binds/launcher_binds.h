// The launcher's binding facade: the one door between the launcher model and
// the binding files. It keeps the config.ini and bindings-file paths the
// launcher entry hands over, picks the binding module by the console
// profile's id, fills the model's label tables (`key_labels`,
// `alt_key_labels`, `pad_labels`, `camera_labels`, `hotkey_labels`) and
// writes every capture result through the module that serves the profile.
//
// Profiles: "snes" keeps its keys in the generic keybinds.ini beside the
// program (players 1..2), its pad maps and per-pad profiles in config.ini
// [GamepadMap] and [Controller.<GUID>]; "gba" and any other id (or no
// profile) use the generic keybinds.ini alone. "psx", "n64", "nes",
// "genesis", "gb" (exactly these two letters) and "gbc" have modules of their
// own. Hotkeys are config.ini [KeyMap] under every profile.
//
// Player arguments are 1-based unless said otherwise; an out-of-range player,
// button or action, and a profile the operation does not serve, change
// nothing. Every change is written to its file at once; nothing is kept for
// the launcher's exit. UI thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct LauncherModel;
struct LauncherGamepadInfo;

enum {
    kLauncherBindsMouseFirst = 513, // key codes 513..517: mouse buttons 1..5
    kLauncherBindsMouseLast = 517,
    kLauncherBindsPathSize = 1024,
};

// Loads the bindings for the model's profile. The two paths are kept as
// given (not copied): the caller keeps them alive while the launcher runs.
// A null or empty config path means "config.ini"; a null or empty bindings
// path means the profile's own default file.
void launcher_binds_load(LauncherModel *model, const char *config_path, const char *binds_path);
// Rebuilds the labels of players 1..8 from the files.
void launcher_binds_refresh(LauncherModel *model);
// Rebuilds `camera_labels` ("nes" without host-kept bindings only).
void launcher_binds_refresh_camera(LauncherModel *model);

// The config.ini path in use ("config.ini" when none was given) and the
// bindings path as given (null when none).
const char *launcher_binds_config_path(void);
const char *launcher_binds_keybinds_path(void);

// The label of a key code, at most 31 characters plus NUL: 0 "(unbound)",
// 513..517 "Mouse1".."Mouse5", else the scancode's name or "(unbound)" when
// it has none.
void launcher_binds_key_label(int32_t code, char out[32]);

// Capture results.
// Keyboard key (or mouse button) of a player's button.
void launcher_binds_set_button(LauncherModel *model, int player, int button, int32_t code);
// Keyboard key of one of two slots (0 primary, 1 alternate) of an action.
void launcher_binds_set_button_slot(LauncherModel *model, int player, int action, int slot,
                                    int32_t code);
// Pad input of a player's button: kind 0 clears, 1 is a gamepad button, 2 an
// axis (`value` negative for the minus direction).
void launcher_binds_set_pad_button(LauncherModel *model, int player, int button, int kind, int code,
                                   int value);
// One field of an input of the N64 bindings file (input 0..17).
void launcher_binds_set_field(LauncherModel *model, int player, int input, int slot, int kind,
                              int value);
// Hotkey 0..17 := the SDL key code with the SDL modifier state (0 unbinds).
// False, with nothing changed, for a key config.ini cannot hold (see
// launcher_hotkeys_text).
bool launcher_binds_set_hotkey(LauncherModel *model, int hotkey, int32_t keycode,
                               uint16_t modifiers);
// Whether another command holds the chord a hotkey capture got, so that the
// host would drop one of the two or one press would fire both: a [KeyMap]
// command of config.ini, a default key the host adds for a [KeyMap] line
// the file leaves out, or a button of the keyboard pad of a player who
// plays on the keyboard (player 1 or 2: the host reads both pads then).
// Then `line` := "<chord> is already used by <command>" ("F5 is already
// used by Load slot 5", "K is already used by Player 2 A") and nothing is
// written. The hotkey's own binding does not count (see
// launcher_bind_holders.h).
bool launcher_binds_hotkey_taken(LauncherModel *model, int hotkey, int32_t keycode,
                                 uint16_t modifiers, char *line, size_t line_size);
// The same for a keyboard pad capture of a player's (1 or 2) button under
// the profiles of keybinds.ini: a [KeyMap] command other than a controller
// line that the key (SDL scancode) pressed alone fires, from config.ini or
// as a default the host adds ("F5 is already used by Load slot 5"), or,
// while both players play on the keyboard, a button of the other player's
// pad ("X is already used by Player 2 A").
bool launcher_binds_key_taken(LauncherModel *model, int player, int32_t scancode, char *line,
                              size_t line_size);
// Whether a switch of a player (1 or 2) to the keyboard would give a key
// two commands, under the profiles of keybinds.ini: a key of the player's
// keyboard pad that a [KeyMap] command fires pressed alone, or, while the
// other player plays on the keyboard, one of the other pad's keys. Then
// `line` := "<key> (<button>) is already used by <command>" ("X (Player 1
// A) is already used by Fast-forward") for the first such button.
bool launcher_binds_keyboard_source_taken(LauncherModel *model, int player, char *line,
                                          size_t line_size);
// The same rule for a change of both players' sources at once (Restore
// Defaults): whether giving players 1 and 2 the sources `sources` (0 none,
// 1 keyboard, 2 gamepad) would give a key two commands, judged for each
// player the change puts on the keyboard, the other player's pad counting
// when the change leaves that player on the keyboard; `line` as there.
bool launcher_binds_sources_taken(LauncherModel *model, const int32_t sources[2], char *line,
                                  size_t line_size);
// The same for a pad capture of a player's button ("snes" only): a host
// command of [GamepadMap] uses the input on the player's pad ("R2 is
// already used by Fast-forward").
bool launcher_binds_pad_input_taken(LauncherModel *model, int player, int button, int kind,
                                    int code, int value, char *line, size_t line_size);
// NES camera action 0..11 := key code; and the camera defaults back.
void launcher_binds_set_camera(LauncherModel *model, int action, int32_t code);
void launcher_binds_reset_camera(LauncherModel *model);
// Writes both light-gun flags as "mouse" and "crosshair" ("true"/"false") of
// [zapper] in the bindings file (or "keybinds.ini").
void launcher_binds_set_zapper(int follows_mouse, int crosshair);
// The player's defaults back (keys, and under "snes" the pad map too).
// Under the profiles of keybinds.ini, while the host reads the player's
// keyboard pad, defaults that would give a key two commands (the rule of
// launcher_binds_keyboard_source_taken) are refused: nothing changes, the
// result is false and `line` (when given) names the first such key ("X
// (Player 1 A) is already used by Turbo"). True otherwise.
bool launcher_binds_reset_player(LauncherModel *model, int player, char *line = nullptr,
                                 size_t line_size = 0);

// Per frame, with the connected pads (`pads` may be null when `count` is 0).
// Under "snes": gives a free pad to players 1 and 2 on a gamepad without one
// and shows their pads' names.
void launcher_binds_hydrate_snes_pad_names(LauncherModel *model, const LauncherGamepadInfo *pads,
                                           int count);
// Under "psx": keeps the players' pads in step with the pad store.
void launcher_binds_sync_psx_pad_sources(LauncherModel *model, const LauncherGamepadInfo *pads,
                                         int count);
// Under "psx", before PLAY or a relaunch: every gamepad player gets a pad and
// a stored profile.
void launcher_binds_prepare_psx_launch(LauncherModel *model, const LauncherGamepadInfo *pads,
                                       int count);

// Per-pad profiles under "snes" ([Controller.<GUID>] of config.ini), players
// 1..2. `exists`: 1 when the player's pad has a profile with a Controls or a
// Name, else 0.
int launcher_binds_snes_profile_exists(LauncherModel *model, int player);
void launcher_binds_save_snes_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel *model, int player, const char *name);
void launcher_binds_delete_snes_gamepad(LauncherModel *model, int player);
// The pad profile of the player's pad into [GamepadMap] and the model.
void launcher_binds_apply_snes_pad_profile(LauncherModel *model, int player);

// Per-pad profiles under "psx". `apply` takes the 0-based player index
// (clamped to 0..7); the others players 1..8.
void launcher_binds_hydrate_psx_pad_names(LauncherModel *model);
void launcher_binds_apply_psx_pad_profile(LauncherModel *model, int player_index);
void launcher_binds_save_psx_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_psx_gamepad(LauncherModel *model, int player, const char *name);
void launcher_binds_delete_psx_gamepad(LauncherModel *model, int player);
void launcher_binds_save_psx_keyboard(LauncherModel *model, int player);
// The pads the PlayStation store knows: their count, and the i-th one's GUID
// and name (1 when there is one, else 0); whether a stored name was given by
// the player (0 for a null or empty GUID).
int launcher_binds_psx_known_count(void);
int launcher_binds_psx_known_at(int index, char *guid, int guid_size, char *name, int name_size);
int launcher_binds_psx_name_is_custom(const char *guid);

// Per-pad profiles under "n64", players 1..8.
void launcher_binds_save_n64_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel *model, int player, const char *name);
void launcher_binds_delete_n64_gamepad(LauncherModel *model, int player);

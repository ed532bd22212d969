// The SNES pad bindings of players 1 and 2 in config.ini: the [GamepadMap]
// keys Controls and ControlsP2 (the map the host reads when the game starts)
// and one optional profile per physical pad, [Controller.<GUID>] with
// Controls, Deadzone, Name and NameCustom. Nothing is cached: every read
// opens config.ini (the facade's path) anew and every change is written at
// once through the INI key writer.
//
// A map is 12 tokens joined by ", " in the host's slot order: Up, Down,
// Left, Right, Select, Start, A, B, X, Y, L, R. Tokens the launcher writes:
// "A", "B", "X", "Y" (south, east, west, north face buttons), "Back",
// "Guide", "Start", "L3", "R3", "Lb", "Rb", "DpadUp", "DpadDown",
// "DpadLeft", "DpadRight", "L2", "R2"; an empty token is unbound.
//
// Players here are 0 (Controls) and 1 (ControlsP2); the launcher_binds_
// operations of launcher_binds.h take 1 and 2. UI thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct LauncherModel;
struct LauncherGamepadInfo;

enum {
    kSnesGamepadSlots = 12,
    kSnesGamepadTokenSize = 48, // 47 characters and NUL
    kSnesGamepadValueSize = 768,
};

typedef char SnesGamepadTokens[kSnesGamepadSlots][kSnesGamepadTokenSize];

// The default token of each slot (SNES A on the east face button, B south).
extern const char *const kSnesGamepadDefaultControls[kSnesGamepadSlots];
// Screen button (Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select) to
// slot.
extern const int kSnesUiToGamepadConfig[kSnesGamepadSlots];

// The player's 12 tokens: the defaults, overwritten by the pieces of the
// first Controls/ControlsP2 line of [GamepadMap].
void snes_gamepad_read_config_order(int player, SnesGamepadTokens tokens);
void snes_gamepad_write_config_order(int player, const SnesGamepadTokens tokens);
void snes_gamepad_reset_player(int player);
// The token a captured pad input writes (kind 1 button 0..14, kind 2 the
// trigger axes 4 and 5 with value >= 0), or null when it writes none.
const char *snes_gamepad_capture_token(int kind, int code, int value);
// The capture result of screen button 0..11: kind 0 clears the slot, kind 1
// or 2 writes the input's token; the player's `pad_labels` cell follows.
void snes_gamepad_set_button(LauncherModel *model, int player, int button, int kind, int code,
                             int value);
// Whether a host command of [GamepadMap] already uses on the player's pad
// the input a capture of screen button 0..11 got (kind and code as for
// snes_gamepad_set_button): then `line` := "<input> is already used by
// <command>" ("R2 is already used by Fast-forward").
bool snes_gamepad_input_taken(int player, int button, int kind, int code, int value, char *line,
                              size_t line_size);
// The display text of a non-empty token, at most 31 characters.
void snes_gamepad_label(const char *token, char out[32]);
// The player's `pad_labels` cells of the 12 screen buttons from the map.
void snes_gamepad_fill_labels(LauncherModel *model, int player);

// The value of `key` in [Controller.<guid>] into `out` (at most size - 1
// characters): 1 when it is non-empty, else 0 (no file, section or key, an
// empty GUID or value).
int snes_profile_get(const char *guid, const char *key, char *out, int out_size);
// The profile operations of the player's pad (nothing without a GUID).
int snes_gamepad_profile_exists(const LauncherModel *model, int player);
void snes_gamepad_save_profile(LauncherModel *model, int player);
void snes_gamepad_rename_profile(LauncherModel *model, int player, const char *name);
void snes_gamepad_delete_profile(LauncherModel *model, int player);
// Writes the profile's map and takes its deadzone and name into the model;
// false without a GUID (the caller then rebuilds no labels).
bool snes_gamepad_apply_profile(LauncherModel *model, int player);
// Gives the first free connected pad to player 1 and then player 2 when they
// are on a gamepad without one, and shows the pads' names.
void snes_gamepad_hydrate(LauncherModel *model, const LauncherGamepadInfo *pads, int count);

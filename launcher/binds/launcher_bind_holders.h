// Which command of config.ini already holds a key chord or a pad input that
// a capture is about to bind, judged as the host reads the file when the
// game starts: a [KeyMap] chord the host would refuse as "Duplicate key",
// or a [GamepadMap] input (a button with the same held buttons) of the same
// pad that a host command (a slot, Turbo, ...) uses. The line the capture
// replaces (the hotkey's own key, the player's controller map) does not
// count: the controller map's buttons may share an input while the player
// swaps them or maps them all in turn.
//
// Holders are named for the player: a hotkey by its display name ("FPS
// readout"), a slot key as "Load slot 5" or "Save slot 5" (the n-th item
// of the line), a controller button as "Player 1 A", the host's other keys
// as "Toggle widescreen", "Screenshot" and "Null". UI thread only.
#pragma once

#include <stddef.h>

// The command other than hotkey `hotkey` (0..17) whose [KeyMap] binding in
// config.ini at `path` takes the chord `text` (written as
// launcher_hotkeys_text writes it); its name goes into `holder`. False when
// none does, or when the host would not read `text` as a key.
bool launcher_hotkey_holder(const char *path, int hotkey, const char *text, char *holder,
                            size_t holder_size);

// The host command of [GamepadMap] in config.ini at `path` that uses the
// pad token `token` on player `player`'s pad (0 or 1); its name goes into
// `holder`. False when none does or the host would not read the token.
bool launcher_pad_holder(const char *path, int player, const char *token, char *holder,
                         size_t holder_size);

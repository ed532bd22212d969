// Which command already holds a key chord or a pad input that a capture is
// about to bind, judged as the host reads the files when the game starts:
// a [KeyMap] chord of config.ini the host would refuse as "Duplicate key",
// or one it would drop in silence: the default key the host adds for a line
// the file leaves out (an older config.ini without Rewind: F12); a key of
// the keyboard pad in keybinds.ini, which the host reads while the game
// runs, so that one press would do both; or a [GamepadMap] input (a button
// with the same held buttons) of the same pad that a host command (a slot,
// Turbo, ...) uses. The line the capture replaces (the hotkey's own key,
// the player's controller map) does not count: the controller map's buttons
// may share an input while the player swaps them or maps them all in turn.
// A chord with Ctrl, Alt or Shift is not the bare key a pad button reads, as
// the host's own defaults have it (Fullscreen Alt+Return beside Start on
// Return).
//
// Holders are named for the player: a hotkey by its display name ("FPS
// readout"), a slot key as "Load slot 5" or "Save slot 5" (slots numbered
// from 1, as the save-state browser numbers them: F5 loads slot 5, the file
// saves/save4.sav), a controller
// button as "Player 1 A", the host's other keys as "Toggle widescreen",
// "Screenshot" and "Null". UI thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The command other than hotkey `hotkey` (0..17) whose [KeyMap] binding in
// config.ini at `path`, or whose default key for a line the file leaves
// out, takes the chord `text` (written as launcher_hotkeys_text writes it);
// its name goes into `holder`. False when none does, or when the host would
// not read `text` as a key.
bool launcher_hotkey_holder(const char *path, int hotkey, const char *text, char *holder,
                            size_t holder_size);

// The same for a keyboard pad capture of the key with SDL scancode
// `scancode`: the [KeyMap] command, other than a controller line, that the
// key pressed alone fires ("F5": "Load slot 5").
bool launcher_pad_key_holder(const char *path, int32_t scancode, char *holder, size_t holder_size);

// The button of player `player`'s (1 or 2) keyboard pad, as keybinds.ini
// holds it for the launcher, whose key pressed alone is the chord `text`
// ("X": "Player 1 A"); the host reads the file's first 12 buttons. False
// when none is, or when `text` is no key.
bool launcher_keyboard_pad_holder(int player, const char *text, char *holder, size_t holder_size);

// What keeps player `player`'s (1 or 2) keyboard pad off the keyboard: the
// first of its 12 buttons (keybinds.ini's order, as the launcher holds the
// file) whose key pressed alone a [KeyMap] command of config.ini at `path`
// fires (see launcher_pad_key_holder), or, with `other_read` (the other
// player plays on the keyboard), a button of the other player's pad holds.
struct LauncherKeyClash {
    char key[32];    // the key ("X")
    char button[32]; // the player's button on it ("Player 1 A")
    char holder[64]; // the other command ("Fast-forward", "Player 2 A")
};
bool launcher_keyboard_pad_clash(const char *path, int player, bool other_read,
                                 LauncherKeyClash *clash);

// The host command of [GamepadMap] in config.ini at `path` that uses the
// pad token `token` on player `player`'s pad (0 or 1); its name goes into
// `holder`. False when none does or the host would not read the token.
bool launcher_pad_holder(const char *path, int player, const char *token, char *holder,
                         size_t holder_size);

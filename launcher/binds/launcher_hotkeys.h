// The game's system shortcuts as the launcher shows and changes them: the
// 18 [KeyMap] keys of config.ini (which the host reads when the game starts),
// their default labels, the labels read from the file and the key chord a
// capture writes ("Ctrl+", "Alt+", "Shift+" in this order, then the SDL key
// name; "None" for no key). Other [KeyMap] keys (the host's Load and Save)
// are neither read nor written. UI thread only.
#pragma once

#include <stdint.h>

enum {
    kLauncherHotkeyCount = 18,
    kLauncherHotkeyTextSize = 96, // a written text keeps at most 63 characters
};

// The [KeyMap] key and the default label (empty: none) of each hotkey.
extern const char *const kHotkeyKey[kLauncherHotkeyCount];
extern const char *const kHotkeyDef[kLauncherHotkeyCount];

// Every label := the host's default key of its [KeyMap] line, as the host
// binds it when config.ini leaves the line out (empty when it binds none;
// kHotkeyDef for the keys the host does not read), then the [KeyMap] values
// of config.ini at `path` ("(unbound)" for an empty value, "None" or
// "(unbound)"; a later line wins). A file that cannot be opened leaves the
// defaults.
void launcher_hotkeys_load(char labels[kLauncherHotkeyCount][32], const char *path);
// The text a key chord is written as: "None" for key 0 or a key SDL has no
// name for; otherwise the modifier prefixes (Ctrl 0x00C0, Alt 0x0300, Shift
// 0x0003) and the key's name ("Comma" for ","), at most 63 characters. False
// (`out` unset) for a key whose name holds ',' or '#', which the host's
// reader cannot take back.
bool launcher_hotkeys_text(int32_t keycode, uint16_t modifiers, char out[kLauncherHotkeyTextSize]);
// Writes hotkey 0..17 (others change nothing) into [KeyMap] and its label.
// False, with file and label unchanged, for a key launcher_hotkeys_text
// refuses.
bool launcher_hotkeys_set(char labels[kLauncherHotkeyCount][32], const char *path, int hotkey,
                          int32_t keycode, uint16_t modifiers);

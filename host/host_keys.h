// The host's keyboard names: SDL key and scancode lookups by name, scancode
// names, and which of Ctrl, Shift and Alt are held besides the pressed key.
//
// This is one of the host's SDL platform files. SDL 2 lacks some key names
// that SDL 3 knows (the punctuation keys it names by their character, such as
// "Backquote" for '`'); the lookups here accept those names too. A name
// neither knows gives 0, as SDL's own lookup does.
#pragma once

#include <stdint.h>

enum {
    kHostKeyScancodeMask = 0x40000000, // set in keycodes derived from scancodes
    kHostKeyCtrl = 1,
    kHostKeyShift = 2,
    kHostKeyAlt = 4,
    kHostKeyScancodes = 512, // scancodes are below this (SDL's keyboard state has as many)
};

// The SDL keycode of a key name (any case), or 0 when unknown.
int32_t host_keys_keycode_from_name(const char *name);
// The SDL scancode of a key name (any case), or 0 when unknown.
int32_t host_keys_scancode_from_name(const char *name);
// The SDL keycode the current keyboard layout gives the key with
// `scancode` (what a press of it reports); 0 when it has none.
int32_t host_keys_keycode_of_scancode(int32_t scancode);
// SDL's name of a scancode, or "" when it has none.
const char *host_keys_scancode_name(int32_t scancode);
// The kHostKey* flag of a modifier key's scancode (either hand's Ctrl, Shift
// or Alt); 0 for any other key.
int host_keys_modifier_of_scancode(int32_t scancode);
// The kHostKey* flags of the modifiers held in SDL's modifier state, leaving
// out the modifier that the pressed key itself is.
int host_keys_held_modifiers(int32_t keycode, uint16_t modifier_state);

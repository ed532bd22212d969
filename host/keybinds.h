// The keyboard bindings of the two players' SNES buttons: keybinds.ini next to
// the executable, one SDL scancode per button and player, and the 12-bit pad
// state read from SDL's keyboard state every frame.
//
// A missing file is written with the defaults; unknown key names leave their
// button unbound. The lines l2, r2, l3 and r3 (the launcher writes them for
// consoles with more buttons) are skipped silently. Unknown sections, button names and key names
// and lines that are not text are reported on standard output with their line number; other lines
// that do not parse are skipped without messages.
#pragma once

#include <stdint.h>

enum { kKeybindsButtons = 12, kKeybindsPathSize = 512 };

// Buttons in the file's order: a, b, x, y, l, r, start, select, up, down,
// left, right. 0 means unbound.
struct KeybindsRecord {
    int32_t player[2][kKeybindsButtons];
};

// Finds keybinds.ini beside the executable (else beside `program_path`, else
// in the working directory), resets both players to the defaults, then reads
// the file or writes it when it is missing.
void keybinds_init(const char *program_path);
// The scancode a value of the file names: SDL's key name (any case, SDL 3's
// punctuation names too), else one of the file's aliases (enter, return, tab,
// space, lshift, rshift, lctrl, rctrl, backslash, escape, esc, backspace;
// any case), else 0 (unbound, as "None" and an empty value are).
int32_t keybinds_scancode_of(const char *value);
// Writes the file from the record (path "keybinds.ini" before keybinds_init);
// a file this process's user may not write is left as it is, with a line.
void keybinds_save(void);
// The player's buttons held in `keys` (indexed by scancode) in the SNES serial
// order (bit 0 B ... bit 11 R); player 2 is the value 2, anything else player 1.
uint16_t keybinds_read_player_runner(const uint8_t *keys, int player);
// The same buttons with the bit order reversed (bit 0 R ... bit 11 B).
uint16_t keybinds_read_player(const uint8_t *keys, int player);

const KeybindsRecord *keybinds_get(void);
int keybinds_button_count(void);
const char *keybinds_button_name(int index); // "?" outside 0..11
int32_t keybinds_get_button(int player, int index);
void keybinds_set_button(int player, int index, int32_t scancode);
void keybinds_reset_player(int player);
// The file keybinds_init chose.
const char *keybinds_path(void);
// Names on standard error each key of a keyboard pad the host reads
// (SourceP1 or SourceP2 = 1) that one press also gives another command: a
// [KeyMap] command of the key pressed alone (the key map's controller lines,
// the pad's older form, aside), or the other player's pad while both play on
// the keyboard. One line a key, as the key map names a duplicate key of one
// file: "Duplicate key: 'X' of keybinds.ini [player1] a is also Turbo".
// Returns the number of lines.
int keybinds_report_clashes(void);

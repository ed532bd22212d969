// The launcher's generic keyboard bindings: keybinds.ini with the keys of two
// players, 16 buttons each, as SDL scancodes (0 = unbound). The desktop host
// reads the same file (its first 12 buttons) when the game starts.
//
// The file: [player1] and [player2] sections (exactly these, lower case) of
// "name = key" lines with SDL key names; "#" and ";" start comment lines, a
// value "None" (or empty, or any name that is neither an SDL key name nor one
// of the file's aliases) leaves the button unbound. The launcher writes the
// file whole, with a fixed comment header and every button of both players.
//
// Buttons, in table order: a, b, x, y, l, r, start, select, up, down, left,
// right, l2, r2, l3, r3. The table starts with the defaults (X, Z, S, A, C,
// V, Return, Right Shift, the arrow keys, Q, E, unbound, unbound) for both
// players. Player 2 is the value 2; any other player value means player 1.
//
// "[Keybinds] Loaded <path>" and "[Keybinds] Wrote <path>" go to standard
// output. UI thread only.
#pragma once

#include <stdint.h>

enum { kVirelKeybindsButtons = 16, kVirelKeybindsPathSize = 512 };

// Chooses the file and loads it. Null: keybinds.ini beside the executable
// (the host's file), else in the working directory. A path without a folder
// part, or whose folder part (through the last "/" or "\") is longer than 498
// characters: keybinds.ini in the working directory. Otherwise keybinds.ini
// in the path's folder. An existing file is read over the current table (not
// reset first); a missing one is written from the table. A file that exists
// but cannot be read is left as it is, and so is the table; later saves then
// leave it as well, until an init reads the file (or finds it missing).
void virel_keybinds_init(const char *path);
// Rewrites the whole file from the table (keybinds.ini in the working
// directory before virel_keybinds_init). A failed write leaves the old file,
// and a file the last init could not read is never replaced; either is
// noted for the screens (launcher_unsaved.h).
void virel_keybinds_save(void);

// The table: player 1's 16 scancodes, then player 2's.
int32_t *virel_keybinds_get(void);
int virel_keybinds_button_count(void);
const char *virel_keybinds_button_name(int index);         // "?" outside 0..15
int32_t virel_keybinds_get_button(int player, int button); // 0 outside 0..15
// Stores a key in the table only; virel_keybinds_save writes it.
void virel_keybinds_set_button(int player, int button, int32_t scancode);
void virel_keybinds_reset_player(int player);
// The player's buttons held in `keys` (one byte per scancode, non-zero =
// down; null gives 0): bit 11 b, 10 y, 9 select, 8 start, 7 up, 6 down,
// 5 left, 4 right, 3 a, 2 x, 1 l, 0 r.
uint16_t virel_keybinds_read_player(const uint8_t *keys, int player);

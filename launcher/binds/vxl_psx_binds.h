// The PlayStation's keyboard bindings: keybinds.ini of the PlayStation
// profile, five players x 24 inputs, each with a primary and an alternate
// key. The PlayStation game runtime reads and regenerates the same file.
//
// A binding is an SDL scancode, 513..517 for the mouse buttons Mouse1..Mouse5,
// or 0 for unbound. Inputs in file order: up, down, left, right, triangle,
// circle, cross, square, l1, l2, r1, r2, l3, r3, start, select, ls_up,
// ls_down, ls_left, ls_right, rs_up, rs_down, rs_left, rs_right. Every
// player's default primaries: Up, Down, Left, Right, A, S, X, Z, Q, E, W, R,
// T, Y, Return, Right Shift, Up, Down, Left, Right and the right stick
// unbound; alternates unbound.
//
// The file: a fixed comment header, then [player1]..[player5] with one
// "input = Primary" or "input = Primary, Alternate" line per input (SDL key
// names, "MouseN", "None" for unbound). On reading, comments start with ";"
// or "#", other sections and players are ignored, and names go through
// psx_kb_name_to_scancode. A file that sets none of the PlayStation-only
// inputs (face buttons, l1, r1, the sticks) belongs to another console: the
// table takes the defaults and the file is rewritten. A player left with
// every primary unbound gets the default primaries back.
//
// The table is loaded once per process (the first call, or
// vxl_psx_binds_init again); later paths only say where to write. Every
// change rewrites the whole file at once by replacing it; a file that cannot
// be written keeps its old content and the change stays in memory. An
// existing file that cannot be read is left as it is. A null or empty path
// names no file: nothing is read or written. UI thread only.
#pragma once

#include <stdint.h>

enum {
    kPsxBindsPlayers = 5,
    kPsxBindsInputs = 24,
    kPsxBindsMouseFirst = 513, // Mouse1; Mouse5 is 517
};

// Loads the file, whatever was loaded before; a missing file is written from
// the defaults.
void vxl_psx_binds_init(const char *path);
// The primary binding of player 0..4, input 0..23; 0 outside the ranges.
int32_t vxl_psx_binds_get(const char *path, int player, int input);
// Slot 1 the alternate, any other slot the primary; 0 outside the ranges.
int32_t vxl_psx_binds_get_slot(const char *path, int player, int input, int slot);
// Sets the primary (a non-zero code equal to the alternate clears the
// alternate) and writes the file; nothing outside the ranges.
void vxl_psx_binds_set(const char *path, int player, int input, int32_t code);
// Slot 1: sets the alternate (a non-zero code equal to the primary clears
// the primary); other slots as vxl_psx_binds_set. Writes the file. The comma
// key is written "Comma"; a key whose name holds a comma (the keypad comma)
// cannot be read back, so it is refused with one "[psx_binds]" line and
// nothing changes.
void vxl_psx_binds_set_slot(const char *path, int player, int input, int slot, int32_t code);
// Writes the file from the table.
void vxl_psx_binds_save(const char *path);
// The player's primaries back to the defaults, alternates unbound; writes.
void vxl_psx_binds_reset(const char *path, int player);

// The file's key of input 0..23 ("up" .. "rs_right"), the name the launcher
// shows for the action; null outside the range.
const char *vxl_psx_binds_input_name(int input);

// The binding a name of the file stands for: SDL's key name (any case),
// else an alias (enter, return, tab, space, lshift, rshift, lctrl, rctrl,
// lalt, ralt, backslash, escape, esc, backspace, none, mouse1..mouse5, lmb,
// mmb, rmb; any case), else 0.
int32_t psx_kb_name_to_scancode(const char *text);

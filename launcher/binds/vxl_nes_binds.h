// The NES profile's keyboard bindings: a keybinds.ini that the NES runtime
// reads as well. Eight buttons for each of four players, the two Zapper
// light-gun switches and twelve keys of the optional 3D camera, as SDL
// scancodes (0 = unbound).
//
// The launcher writes the whole file only when there is none. After that,
// every change writes only its own keys through the INI key writer
// (launcher_ini.h), so comments and the [gamepad1]/[gamepad2] sections that
// only the runtime reads stay as they are. Loading adds the camera keys an
// older file lacks, into its [camera] section.
//
// Reading: lines of at most 255 characters, trimmed; ";" and "#" start
// comments. Sections "player1".."player4", "zapper" and "camera" (case
// ignored, as the key writer matches them) are read, every other one is
// skipped. Keys are trimmed and lower-cased. A player's keys are "up",
// "down", "left", "right", "a", "b", "start", "select" with SDL key names
// (or the file's aliases: enter, return, tab, space, lshift, rshift, lctrl,
// rctrl, backslash, escape, esc, backspace); anything else is unbound.
// [zapper] "mouse" and "crosshair" are on for "true", "1" or "yes" in any
// case. [camera] holds look_up, look_down, look_left, look_right, roll_left,
// roll_right, zoom_in, zoom_out, sprite_smaller, sprite_larger, reset, toggle.
//
// Key names are written as SDL names, "None" for unbound. A null or empty
// path means "keybinds.ini" in the working folder. A file that exists but
// cannot be read is left as it is (the defaults stay in memory). UI thread
// only.
#pragma once

enum {
    kVxlNesPlayers = 4,
    kVxlNesButtons = 8, // up, down, left, right, a, b, start, select
    kVxlNesCameraActions = 12,
};

// Defaults (player 1 and 2 keys, players 3 and 4 unbound, camera keypad keys,
// both Zapper switches on), then the file; a missing file is created whole.
void vxl_nes_binds_init(const char *path);
// Player 0..3, button 0..7; 0 outside the ranges. Loads on first use.
int vxl_nes_binds_get(const char *path, int player, int button);
// Stores the key and writes it in [player<n>] (n = player + 1).
void vxl_nes_binds_set(const char *path, int player, int button, int code);
// Players 0 and 1 to their defaults, 2 and 3 unbound; all eight keys written.
void vxl_nes_binds_reset(const char *path, int player);
// The Zapper switches as 0/1; null outputs are skipped. Loads on first use.
void vxl_nes_zapper_get(const char *path, int *mouse, int *crosshair);
// Stores both switches (without loading first) and writes them as
// "true"/"false" in [zapper].
void vxl_nes_zapper_set(const char *path, int mouse, int crosshair);
// Action 0..11; 0 outside the range. Loads on first use.
int vxl_nes_camera_bind_get(const char *path, int action);
// Stores the key and writes it in [camera].
void vxl_nes_camera_bind_set(const char *path, int action, int code);
// The twelve camera defaults back, all twelve written.
void vxl_nes_camera_bind_reset(const char *path);

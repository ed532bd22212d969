// Host commands and the controller words: `HandleCommand` carries out one
// command id (players' buttons, save and load slots, pause, turbo,
// fullscreen, window size, volume, overlays, screenshot), the keyboard word,
// the gamepad word and the release mask, and the `SnesPadWord` handed to the
// runtime every frame.
//
// The command ids are in config.h; the names the key map and the gamepad map
// bind them by are the configuration reader's.
//
// Main thread only.
#pragma once

#include <stdint.h>

// PadState bit of each button in the order Up, Down, Left, Right, Select,
// Start, A, B, X, Y, L, R; player 2's bits are these shifted left by 12.
extern const uint8_t kKbdRemap[12];

// The keyboard word (built once a frame by host_input_read, host_input.h),
// the gamepad word and the gamepad bits that must be released before they
// reach the game again (all in SnesPadWord layout).
extern uint32_t g_input_state;
extern uint32_t g_pad_buttons;
extern uint32_t g_overlay_release_mask;

// Flags set by commands and read by the main loop.
extern bool g_savestate_menu_hotkey, g_rewind_hotkey, g_open_launcher_hotkey;
extern bool g_turbo, g_paused;
// Whether the pause was taken with PauseDimmed, and the dimming's alpha.
bool host_pause_dimmed(void);
enum { kPauseDimAlpha = 159 };
// Set while an overlay loop runs: gamepad host commands are ignored then.
extern bool g_overlay_modal;

// Carries out command `id`; player buttons and Turbo act on press and
// release, every other command on press only.
void HandleCommand(int id, bool pressed);

// The command a key event carries out (0 for none). A press looks the key up
// in the key map with the modifiers held then and remembers what it found; a
// repeat (the keyboard's auto-repeat of a held key) keeps the command of its
// press, and carries it out again only for the player buttons, Turbo, the
// volume and the window-size steps, and only while the modifiers of the press
// are held as they were (Ctrl+Up with Ctrl let go grows the window once):
// every other command acts once per press.
// A release carries out the command its press took, whatever modifiers are
// held at the release, so a held command (Turbo on Tab) ends when its key
// comes up, also when Shift+F1 was pressed meanwhile. A release without a
// remembered press is looked up.
int host_key_command(int32_t keycode, uint16_t modifiers, bool pressed, bool repeat);

// The keyboard word of the keys held in `keys` (indexed by scancode, as SDL's
// keyboard state): the keybinds.ini buttons of each player whose source is
// the keyboard (SourceP1 or SourceP2 = 1).
uint32_t host_keyboard_word(const uint8_t *keys);

// The PadState bit of a player button id 1..24 (player 2's shifted by 12);
// 0 for any other id.
uint32_t host_command_button_bit(int id);

// The steps that follow every state the host restores (state loads, the
// console reset): the game's on_state_restored hook, a fresh start of frame
// blending and a clock reset.
void host_after_state_restored(void);

// The SnesPadWord of a frame: keyboard word, gamepad word and the pads'
// stick directions through the save-state browser's filter and the release
// mask, player 2's stick, the test script's buttons and the player-driven
// bits 30 and 31 (`script_controllers` bit 0 player 1, bit 1 player 2).
uint32_t host_build_pad_word(uint32_t script_buttons, uint32_t script_controllers);

// Forgets the screenshot throttle and the command flags (start of a run).
void host_commands_reset(void);

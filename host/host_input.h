// The player's input, built in one place: the key events (the key map's
// commands), the keyboard word read once a frame from the player's keyboard
// map (keybinds.ini, for each player whose source is the keyboard), and
// player 1's pad as the overlays and the pad gestures read it. The game, the
// commands and both overlays (save-state browser, rewind filmstrip) read
// this one result, so that a key means the same button everywhere.
//
// Keys held out, each until it comes up:
// - every key of a chord whose press carried out a host command (the key and
//   the modifiers of the chord held then) is out of the pad: Right Shift,
//   Select on the default keys, is no Select once Shift+F1 saved a slot;
// - a key held over (down when an overlay or the in-game launcher opened or
//   closed, or when the window got the keyboard focus back) is no pad button,
//   carries out no command and reaches no overlay: it acts only after it is
//   let go and pressed again.
// The gamepads' buttons held when an overlay or the launcher opens or closes
// wait for their release through the release mask (host_commands.h).
//
// Main thread only.
#pragma once

#include <stdint.h>

struct HostEvent;

// One key event (kHostEventKeyDown or kHostEventKeyUp) of the game's loop or
// of an overlay loop; `keys` is SDL's keyboard state, indexed by scancode.
// With `carry_out` (the game's loop) a press carries out its key-map command
// and keeps the chord's keys out of the pad; the overlay loops carry out
// none. A release carries out the command its press took (Turbo ends with
// its key) in both. The key map's player buttons are no commands here: the
// pad comes from keybinds.ini. True for a live key (not held over): the
// overlays take live key downs for their own keys (Escape, the browser's slot
// digits, the filmstrip's Return).
bool host_input_key(const HostEvent &event, const uint8_t *keys, bool carry_out);

// The keyboard word of this frame, also left in g_input_state: the
// keybinds.ini buttons of the keys held in `keys` or pressed since the last
// reading (a tap shorter than a frame is a press for one frame), without the
// keys held out.
uint32_t host_input_read(const uint8_t *keys);

// Player 1's pad as the overlays and the pad gestures read it: the keyboard
// word, the gamepad word and slot 0's stick directions, less the gamepad
// buttons still held from before an overlay or the launcher opened or closed.
uint32_t host_input_pad(void);

// At the opening and the closing of an overlay or the in-game launcher:
// every key down in `keys` now is held over and every gamepad button held now
// waits for its release; a key not down is held out no longer (its release
// may have gone to the launcher's window). Then reads the keyboard again.
void host_input_hold_all(const uint8_t *keys);

// Forgets every hold and press (the start of a run).
void host_input_reset(void);

// The SDL side of gamepad input: opening pads and raw joysticks into the two
// gamepad slots (gamepad_input.h), hot-plugging, and the device events that
// feed the slots. One of the host's SDL platform files.
//
// Written against SDL 2's game-controller API: its added events carry a
// device index while axis, button and removed events carry a joystick
// instance id, so a slot keeps the instance id. While the self-test pad of
// the overlay self-tests exists it takes player 1's slot and every other pad
// is turned away.
//
// The self-test pad is a virtual joystick (SDL_JoystickAttachVirtualEx, SDL
// 2.24 and later) of the game-controller type with 6 axes and 15 buttons,
// opened as a game controller; its buttons are pressed and released with
// SDL_JoystickSetVirtualButton and reach the slots as the events of any pad.
#pragma once

#include <stdint.h>

union SDL_Event;
struct _SDL_Joystick; // SDL 2's SDL_Joystick

enum { kSelftestPadButtons = 15 };

// The self-test pad, or null.
extern _SDL_Joystick *g_selftest_pad;

// 1 when the event was a joystick or gamepad event (consumed), else 0.
int HandleDeviceEvent(const SDL_Event *event);
// Opens the device at SDL device index `index` into a slot.
void OpenOneGamepad(int index);
void OpenOneJoystick(int index);
// Lists the joysticks SDL reports and opens each.
void OpenAllGamepads(void);
// Closes every opened pad and joystick and empties both slots.
void CloseAllGamepads(void);
// The number of connected devices SDL knows as gamepads, as the launcher's
// source list shows them; SDL's gamepad support is started for the count
// (and stopped again) when it is not running yet.
int host_connected_gamepads(void);

// Attaches and opens the self-test pad ("quarnel self-test pad"); false with
// no pad when SDL refuses.
bool host_selftest_pad_attach(void);
// Presses or releases one of its buttons (SDL's gamepad button order).
void host_selftest_pad_button(int button, bool pressed);
void host_selftest_pad_release_all(void);

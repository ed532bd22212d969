// The SDL side of gamepad input: opening pads and raw joysticks into the two
// gamepad slots (gamepad_input.h), hot-plugging, and the device events that
// feed the slots. One of the host's SDL platform files.
//
// Written against SDL 2's game-controller API: its added events carry a
// device index while axis, button and removed events carry a joystick
// instance id, so a slot keeps the instance id. The self-test pad of the
// overlay self-tests does not exist in this program yet, so no pad is ever
// turned away for it.
#pragma once

#include <stdint.h>

union SDL_Event;

// 1 when the event was a joystick or gamepad event (consumed), else 0.
int HandleDeviceEvent(const SDL_Event *event);
// Opens the device at SDL device index `index` into a slot.
void OpenOneGamepad(int index);
void OpenOneJoystick(int index);
// Lists the joysticks SDL reports and opens each.
void OpenAllGamepads(void);
// Closes every opened pad and joystick and empties both slots.
void CloseAllGamepads(void);

// Gamepad input without SDL: the two gamepad slots (player 1 and player 2),
// their buttons through the gamepad map, the left stick turned into d-pad
// directions, the triggers as buttons with hysteresis, and the pad gestures
// that open the overlays. The SDL side (opening pads, hot-plug, device
// events) is in sdl_gamepad.h.
//
// Main thread only.
#pragma once

#include <stdint.h>

struct _SDL_Joystick; // SDL 2's SDL_Joystick

enum {
    kGamepadSlots = 2,
    kGamepadSlotButtons = 17, // SDL's 0..14, 15 left trigger, 16 right trigger
    kGamepadLeftTrigger = 15,
    kGamepadRightTrigger = 16,
    kGamepadTriggerRelease = 12000, // below: released
    kGamepadTriggerPress = 16000,   // at or above: pressed
};

struct GamepadSlot {
    uint32_t held_buttons; // bit per button index 0..16
    int32_t joystick_id;   // SDL instance id, -1 when empty
    _SDL_Joystick *joystick;
    uint8_t is_raw_joystick;
    uint8_t player;     // 0 or 1
    uint8_t stick_dpad; // PadState bits 4-7
    uint16_t button_command[kGamepadSlotButtons];
    int16_t stick_x, stick_y;
};

extern GamepadSlot g_gamepad[kGamepadSlots];

struct PadGesture {
    uint16_t buttons;     // PadState mask
    uint32_t raw_buttons; // gamepad button indices: l3 0x80, r3 0x100
    uint8_t configured;
    uint8_t latched;
};

extern PadGesture g_rewind_gesture, g_launcher_gesture;

// Empties one slot (zeroed, id -1) or both.
void gamepad_slot_clear(GamepadSlot *slot);
void gamepad_slots_clear(void);
// The slot holding joystick instance `id`, or null.
GamepadSlot *gamepad_slot_for(int32_t id);

// One button of a slot pressed or released (see the opening comment).
void HandleGamepadInput(int slot, int button, bool pressed);
// One axis of a slot: 0 and 1 the left stick, 4 and 5 the triggers.
void HandleGamepadAxisInput(int slot, int axis, int value);

// The d-pad directions (PadState bits 4-7) of a stick position: eight 45°
// sectors; 0 inside the dead zone.
uint8_t gamepad_stick_dpad(int x, int y, int deadzone);

// Parses a gesture text ("select+r3"); returns the number of buttons, or -1
// after a message naming the unknown button.
int PadGestureParse(const char *text, PadGesture *gesture, uint32_t *raw_out, const char *tag,
                    const char *key_name);
// Configures a gesture from the configured text, the fallback when it is
// empty or not usable; "none" switches it off.
void PadGestureConfigure(PadGesture *gesture, const char *configured, const char *fallback,
                         const char *tag, const char *key_name);
// Once per main-loop iteration: true when the gesture has just become
// complete (held in `pad` or on slot 0's raw buttons) and was not latched.
bool PadGestureFired(PadGesture *gesture, uint32_t pad);

// The player's input: see host_input.h.
#include "host/host_input.h"

#include "host/config.h"
#include "host/gamepad_input.h"
#include "host/host_commands.h"
#include "host/host_keys.h"
#include "host/keybinds.h"
#include "host/sdl_platform.h"

#include <string.h>

namespace {

enum KeyHold : uint8_t {
    kKeyFree,
    kKeyOutOfPad, // a key of a chord that carried out a command
    kKeyHeldOver, // down from before: no button, no command, no overlay key
};

uint8_t s_hold[kHostKeyScancodes];
uint8_t s_pressed[kHostKeyScancodes]; // pressed since the last reading

bool known(int32_t scancode) {
    return scancode > 0 && scancode < kHostKeyScancodes;
}

// The command a key carries out: the key map's player buttons are none, the
// pad being keybinds.ini's.
int key_command(const HostEvent &event, bool pressed) {
    const int command =
        host_key_command(event.keycode, event.modifiers, pressed, pressed && event.repeat != 0);
    return host_command_button_bit(command) ? 0 : command;
}

// The pressed key and the modifier keys of its chord held in `keys` leave
// the pad until each comes up.
void hold_chord(int32_t scancode, int chord, const uint8_t *keys) {
    if (s_hold[scancode] == kKeyFree) s_hold[scancode] = kKeyOutOfPad;
    for (int key = 1; key < kHostKeyScancodes && chord; key++)
        if (keys && keys[key] && (host_keys_modifier_of_scancode(key) & chord) &&
            s_hold[key] == kKeyFree)
            s_hold[key] = kKeyOutOfPad;
}

} // namespace

bool host_input_key(const HostEvent &event, const uint8_t *keys, bool carry_out) {
    const int32_t scancode = event.scancode;
    if (event.type == kHostEventKeyUp) {
        const bool live = !known(scancode) || s_hold[scancode] != kKeyHeldOver;
        if (known(scancode)) s_hold[scancode] = kKeyFree;
        if (int command = key_command(event, false)) HandleCommand(command, false);
        return live;
    }
    if (event.type != kHostEventKeyDown) return false;
    if (known(scancode) && event.held) s_hold[scancode] = kKeyHeldOver;
    if (known(scancode) && s_hold[scancode] == kKeyHeldOver) return false;
    const int command = key_command(event, true);
    if (command && carry_out) {
        HandleCommand(command, true);
        if (known(scancode))
            hold_chord(scancode, host_keys_held_modifiers(event.keycode, event.modifiers), keys);
    } else if (!command && known(scancode) && !event.repeat) {
        s_pressed[scancode] = 1;
    }
    return true;
}

uint32_t host_input_read(const uint8_t *keys) {
    uint8_t live[kHostKeyScancodes];
    for (int key = 0; key < kHostKeyScancodes; key++) {
        const bool down = keys && keys[key];
        // A release the program never saw (it went to another window) ends
        // a hold all the same.
        if (!down) s_hold[key] = kKeyFree;
        live[key] = (down || s_pressed[key]) && s_hold[key] == kKeyFree;
    }
    memset(s_pressed, 0, sizeof(s_pressed));
    g_input_state = host_keyboard_word(live);
    return g_input_state;
}

uint32_t host_input_pad(void) {
    const uint32_t held = g_input_state | g_pad_buttons | g_gamepad[0].stick_dpad;
    g_overlay_release_mask &= held;
    return held & ~g_overlay_release_mask;
}

void host_input_hold_all(const uint8_t *keys) {
    for (int key = 0; key < kHostKeyScancodes; key++)
        s_hold[key] = keys && keys[key] ? kKeyHeldOver : kKeyFree;
    memset(s_pressed, 0, sizeof(s_pressed));
    g_overlay_release_mask |= g_pad_buttons | g_gamepad[0].stick_dpad;
    host_input_read(keys);
}

void host_input_reset(void) {
    memset(s_hold, 0, sizeof(s_hold));
    memset(s_pressed, 0, sizeof(s_pressed));
}

// Gamepad input without SDL: see gamepad_input.h.
#include "host/gamepad_input.h"

#include "host/config.h"
#include "host/host_commands.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

// Both slots start empty with joystick_id -1; only the player field differs, slot 0 feeding player
// 1 and slot 1 player 2.
GamepadSlot g_gamepad[kGamepadSlots] = {{0, -1, nullptr, 0, 0, 0, {}, 0, 0},
                                        {0, -1, nullptr, 0, 1, 0, {}, 0, 0}};
PadGesture g_rewind_gesture, g_launcher_gesture;

namespace {

// Stick sectors clockwise from up (SDL's Y axis grows downwards).
const uint8_t kStickSectors[8] = {0x10, 0x90, 0x80, 0xA0, 0x20, 0x60, 0x40, 0x50};

struct GestureName {
    const char *name;
    uint16_t buttons;
    uint32_t raw;
};
// Names are compared after PadGestureConfigure lowercases the text; "select" and "back" share one
// bit, and l3 and r3 go into the raw gamepad-button mask rather than the PadState mask.
const GestureName kGestureNames[] = {
    {"b", 0x1, 0},   {"y", 0x2, 0},     {"select", 0x4, 0}, {"back", 0x4, 0},   {"start", 0x8, 0},
    {"up", 0x10, 0}, {"down", 0x20, 0}, {"left", 0x40, 0},  {"right", 0x80, 0}, {"a", 0x100, 0},
    {"x", 0x200, 0}, {"l", 0x400, 0},   {"r", 0x800, 0},    {"l3", 0, 0x80},    {"r3", 0, 0x100},
};

enum { kGestureTokenChars = 23, kGestureTextSize = 64 };

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

void lower_copy(char *out, size_t size, const char *text) {
    snprintf(out, size, "%s", text);
    for (char *c = out; *c; c++) *c = (char)tolower((unsigned char)*c);
}

} // namespace

// Zeroes every field, player included, then marks the slot empty with -1.
void gamepad_slot_clear(GamepadSlot *slot) {
    *slot = {};
    slot->joystick_id = -1;
}

void gamepad_slots_clear(void) {
    for (GamepadSlot &slot : g_gamepad) gamepad_slot_clear(&slot);
}

// Negative ids return null at once, so an empty slot's -1 never matches.
GamepadSlot *gamepad_slot_for(int32_t id) {
    if (id < 0) return nullptr;
    for (GamepadSlot &slot : g_gamepad)
        if (slot.joystick_id == id) return &slot;
    return nullptr;
}

void HandleGamepadInput(int slot_index, int button, bool pressed) {
    if (slot_index < 0 || slot_index >= kGamepadSlots || button < 0 ||
        button >= kGamepadSlotButtons)
        return;
    GamepadSlot &slot = g_gamepad[slot_index];
    uint32_t bit = 1u << button;
    // A press while already held, or a release while already up, is dropped, which keeps
    // held_buttons and the stored command in step.
    if (((slot.held_buttons & bit) != 0) == pressed) return;
    slot.held_buttons ^= bit;
    int command;
    if (pressed) {
        // The lookup gets the other held buttons as modifiers, without this one; the result is
        // stored so the release sends the same command even if those modifiers changed in between.
        command = FindCmdForGamepadButton(button + kGamepadButtonsPerPlayer * slot.player,
                                          slot.held_buttons & ~bit);
        slot.button_command[button] = (uint16_t)command;
    } else {
        command = slot.button_command[button];
    }
    if (!command) return;
    // Commands that map to a pad bit set or clear it in g_pad_buttons; any other command goes to
    // HandleCommand, unless an overlay is modal.
    if (uint32_t pad_bit = host_command_button_bit(command)) {
        if (pressed)
            g_pad_buttons |= pad_bit;
        else
            g_pad_buttons &= ~pad_bit;
        return;
    }
    if (!g_overlay_modal) HandleCommand(command, pressed);
}

uint8_t gamepad_stick_dpad(int x, int y, int deadzone) {
    // The dead zone is compared against the squared length, so it is a circle of that radius.
    int64_t length2 = (int64_t)x * x + (int64_t)y * y;
    // A centred stick points nowhere, even with no dead zone at all.
    if (length2 == 0 || length2 < (int64_t)deadzone * deadzone) return 0;
    double fx = x, fy = y;
    double k = fabs(0.596227 * fx * fy);
    double sign = (x >= 0) != (y >= 0) ? -1.0 : 1.0;
    double quarter = x < 0 ? 2.0 : y < 0 ? 4.0 : 0.0;
    // The fraction is the position within a quarter turn, computed without trig; at |x| == |y| it
    // is exactly 0.5 whatever k is. Sign and quarter fold the four quadrants into one angle
    // measured in quarter turns.
    double angle = quarter + sign * (fy * fy + k) / (fx * fx + fy * fy + 2 * k + 1e-6);
    // Times 64 gives 256 steps a turn and 32 per sector. With the +80, straight up (x 0, y -100:
    // angle 3, step 192) lands on step 16, the middle of sector 0, and right (angle 0) lands on
    // 80, sector 2.
    int step = ((int)floor(angle * 64 + 0.5) + 80) & 255;
    return kStickSectors[step / 32];
}

void HandleGamepadAxisInput(int slot_index, int axis, int value) {
    if (slot_index < 0 || slot_index >= kGamepadSlots) return;
    GamepadSlot &slot = g_gamepad[slot_index];
    // The stored x or y is updated first, so the d-pad is always recomputed from both current
    // axes.
    if (axis == 0 || axis == 1) {
        if (axis == 0)
            slot.stick_x = (int16_t)value;
        else
            slot.stick_y = (int16_t)value;
        slot.stick_dpad = gamepad_stick_dpad(slot.stick_x, slot.stick_y, g_config.GamepadDeadzone);
    } else if (axis == 4 || axis == 5) {
        int button = axis == 4 ? kGamepadLeftTrigger : kGamepadRightTrigger;
        // Values from kGamepadTriggerRelease up to just below kGamepadTriggerPress change nothing,
        // so a trigger hovering near one threshold does not chatter; repeats of the held state are
        // dropped by HandleGamepadInput.
        if (value < kGamepadTriggerRelease)
            HandleGamepadInput(slot_index, button, false);
        else if (value >= kGamepadTriggerPress)
            HandleGamepadInput(slot_index, button, true);
    }
}

// Splits on '+', skips blanks before each name, keeps at most kGestureTokenChars characters of a
// name and ignores anything after a blank up to the next '+'. Names compare case-sensitively.
// Known buttons are ORed into *gesture and *raw_out even when another name is unknown, and neither
// is cleared first.
int PadGestureParse(const char *text, PadGesture *gesture, uint32_t *raw_out, const char *tag,
                    const char *key_name) {
    int count = 0;
    bool bad = false;
    const char *cursor = text;
    for (;;) {
        while (is_blank(*cursor)) cursor++;
        char token[kGestureTokenChars + 1];
        int length = 0;
        while (*cursor && *cursor != '+' && !is_blank(*cursor)) {
            if (length < kGestureTokenChars) token[length++] = *cursor;
            cursor++;
        }
        token[length] = 0;
        while (*cursor && *cursor != '+') cursor++;
        const GestureName *found = nullptr;
        for (const GestureName &name : kGestureNames)
            if (!strcmp(token, name.name)) found = &name;
        if (found) {
            // A button named twice ("Select+Back", "R+R") still counts once.
            bool repeated = (gesture->buttons & found->buttons) || (*raw_out & found->raw);
            gesture->buttons |= found->buttons;
            *raw_out |= found->raw;
            if (!repeated) count++;
        } else {
            fprintf(stderr, "[%s] unknown button \"%s\" in [Controller] %s\n", tag, token,
                    key_name);
            bad = true;
        }
        if (*cursor != '+') break;
        cursor++;
    }
    return bad ? -1 : count;
}

// The result must name at least two distinct buttons. If it does not, or if a name is unknown, the
// fallback is parsed instead with no such check. Text beyond kGestureTextSize-1 characters is cut
// before parsing.
void PadGestureConfigure(PadGesture *gesture, const char *configured, const char *fallback,
                         const char *tag, const char *key_name) {
    *gesture = {};
    const char *source = configured && *configured ? configured : fallback;
    char text[kGestureTextSize];
    lower_copy(text, sizeof(text), source);
    // "none" leaves configured at 0, so PadGestureFired never fires.
    if (!strcmp(text, "none")) {
        fprintf(stderr, "[%s] pad gesture disabled ([Controller] %s = none)\n", tag, key_name);
        return;
    }
    uint32_t raw = 0;
    if (PadGestureParse(text, gesture, &raw, tag, key_name) < 2) {
        fprintf(stderr, "[%s] \"%s\" is not a usable gesture; using %s\n", tag, text, fallback);
        *gesture = {};
        raw = 0;
        lower_copy(text, sizeof(text), fallback);
        PadGestureParse(text, gesture, &raw, tag, key_name);
    }
    gesture->raw_buttons = raw;
    gesture->configured = 1;
}

// Edge-triggered: fires once when every button is held, then stays latched until any of them is
// released. Raw buttons such as r3 are checked on slot 0 only.
bool PadGestureFired(PadGesture *gesture, uint32_t pad) {
    if (!gesture->configured) return false;
    bool complete =
        (gesture->buttons & ~pad) == 0 && (gesture->raw_buttons & ~g_gamepad[0].held_buttons) == 0;
    if (!complete) {
        gesture->latched = 0;
        return false;
    }
    if (gesture->latched) return false;
    gesture->latched = 1;
    return true;
}

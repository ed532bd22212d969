// The SDL side of gamepad input: see sdl_gamepad.h.
#include "host/sdl_gamepad.h"

#include "host/config.h"
#include "host/gamepad_input.h"

#include <SDL.h>
#include <stdio.h>

// While this is set, OpenOneGamepad turns away every controller but the virtual pad and
// OpenOneJoystick turns away every raw joystick.
_SDL_Joystick *g_selftest_pad;

namespace {

const char kSelftestPadName[] = "quarnel self-test pad";
// The open controller of the virtual pad, kept so CloseAllGamepads can close it; g_selftest_pad is
// its joystick.
SDL_GameController *s_selftest_controller;

bool is_selftest_pad(int32_t id) {
    return g_selftest_pad && SDL_JoystickInstanceID(g_selftest_pad) == id;
}

bool slot_enabled(int slot) {
    // Only slot 0 reads EnableGamepad1; every other index reads EnableGamepad2.
    return slot == 0 ? g_config.EnableGamepad1 : g_config.EnableGamepad2;
}

// A slot is free when its joystick_id is -1; returns the lowest free slot the config enables, or
// -1.
int first_free_enabled_slot(void) {
    for (int slot = 0; slot < kGamepadSlots; slot++)
        if (g_gamepad[slot].joystick_id == -1 && slot_enabled(slot)) return slot;
    return -1;
}

int slot_index(const GamepadSlot *slot) {
    // The offset from the array start is the player index handed to the input handlers.
    return slot ? (int)(slot - g_gamepad) : -1;
}

// Releases what the slot still holds, so that a pad pulled out with a button
// down does not leave that button held in the game, then empties the slot.
void empty_slot(GamepadSlot *slot) {
    int index = slot_index(slot);
    // Button b is held when bit b of held_buttons is set; for example 0x5 releases buttons 0 and 2
    // through the normal input path.
    for (int button = 0; button < kGamepadSlotButtons; button++)
        if (slot->held_buttons & (1u << button)) HandleGamepadInput(index, button, false);
    gamepad_slot_clear(slot);
}

void close_gamepad(int32_t id) {
    if (SDL_GameController *pad = SDL_GameControllerFromInstanceID(id))
        SDL_GameControllerClose(pad);
}

// Axis and button events of a raw joystick (raw = true) or a gamepad.
int pad_event(int32_t id, bool raw, int button, int axis, int value, bool pressed) {
    GamepadSlot *slot = gamepad_slot_for(id);
    // SDL sends a controller's raw joystick events as well, so events whose kind differs from the
    // slot's, or from a device in no slot, are dropped; either way the event counts as handled.
    if (!slot || slot->is_raw_joystick != raw) return 1;
    // Buttons outside 0..14 are dropped.
    if (axis >= 0)
        HandleGamepadAxisInput(slot_index(slot), axis, value);
    else if (button >= 0 && button <= 14)
        HandleGamepadInput(slot_index(slot), button, pressed);
    return 1;
}

} // namespace

// Returns 1 for every joystick and controller event, even ignored ones, and 0 for anything else so
// the caller can handle it.
int HandleDeviceEvent(const SDL_Event *event) {
    switch (event->type) {
    case SDL_JOYAXISMOTION:
        return pad_event(event->jaxis.which, true, -1, event->jaxis.axis, event->jaxis.value,
                         false);
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        return pad_event(event->jbutton.which, true, event->jbutton.button, -1, 0,
                         event->type == SDL_JOYBUTTONDOWN);
    case SDL_CONTROLLERAXISMOTION:
        return pad_event(event->caxis.which, false, -1, event->caxis.axis, event->caxis.value,
                         false);
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        return pad_event(event->cbutton.which, false, event->cbutton.button, -1, 0,
                         event->type == SDL_CONTROLLERBUTTONDOWN);
    // Added events carry a device index, not an instance id; OpenOneJoystick returns at once for a
    // device SDL maps as a controller, which is opened from its own added event.
    case SDL_JOYDEVICEADDED: OpenOneJoystick(event->jdevice.which); return 1;
    case SDL_CONTROLLERDEVICEADDED: OpenOneGamepad(event->cdevice.which); return 1;
    case SDL_JOYDEVICEREMOVED: {
        // Removed events carry the instance id; each removal only empties a slot of its own kind,
        // releasing any held buttons after closing the device.
        GamepadSlot *slot = gamepad_slot_for(event->jdevice.which);
        if (slot && slot->is_raw_joystick) {
            SDL_JoystickClose(slot->joystick);
            empty_slot(slot);
        }
        return 1;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        GamepadSlot *slot = gamepad_slot_for(event->cdevice.which);
        if (slot && !slot->is_raw_joystick) {
            close_gamepad(slot->joystick_id);
            empty_slot(slot);
        }
        return 1;
    }
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBATTERYUPDATED:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_CONTROLLERTOUCHPADDOWN:
    case SDL_CONTROLLERTOUCHPADMOTION:
    case SDL_CONTROLLERTOUCHPADUP:
    case SDL_CONTROLLERSENSORUPDATE: return 1;
    default: return 0;
    }
}

// Devices without a controller mapping are opened as raw joysticks instead.
void OpenOneGamepad(int index) {
    if (!SDL_IsGameController(index)) {
        OpenOneJoystick(index);
        return;
    }
    SDL_GameController *pad = SDL_GameControllerOpen(index);
    if (!pad) {
        printf("Could not open gamepad %d: %s\n", index, SDL_GetError());
        return;
    }
    int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (gamepad_slot_for(id) || (g_selftest_pad && !is_selftest_pad(id))) {
        // Already in a slot (drop this second open), or turned away while
        // the self-test pad exists.
        SDL_GameControllerClose(pad);
        return;
    }
    const char *name = SDL_GameControllerName(pad);
    int slot = -1;
    // The virtual pad always asks for slot 0. Example: a pad SDL numbers player 1 takes slot 1
    // when it is enabled and free, otherwise the lowest free enabled slot; a reported -1 goes
    // straight to that fallback.
    int wanted = is_selftest_pad(id) ? 0 : SDL_GameControllerGetPlayerIndex(pad);
    if ((wanted == 0 || wanted == 1) && slot_enabled(wanted) && g_gamepad[wanted].joystick_id == -1)
        slot = wanted;
    if (slot < 0) slot = first_free_enabled_slot();
    // With no free slot the controller stays open but holds no slot, so pad_event drops its
    // events.
    if (slot < 0) {
        printf("Found controller '%s' assigning to player %d\n", name ? name : "(null)", 0);
        return;
    }
    printf("Found controller '%s' assigning to player %d\n", name ? name : "(null)", slot + 1);
    // The slot keeps only the instance id; the controller is found again by that id when it is
    // closed.
    gamepad_slot_clear(&g_gamepad[slot]);
    g_gamepad[slot].joystick_id = id;
    g_gamepad[slot].player = (uint8_t)slot;
}

// A raw joystick takes the lowest free enabled slot, never a player index, and is refused while
// the virtual pad exists.
void OpenOneJoystick(int index) {
    if (SDL_IsGameController(index)) return;
    SDL_Joystick *joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        printf("Could not open raw joystick %d: %s\n", index, SDL_GetError());
        return;
    }
    int32_t id = SDL_JoystickInstanceID(joystick);
    int slot = first_free_enabled_slot();
    if (gamepad_slot_for(id) || slot < 0 || g_selftest_pad) {
        SDL_JoystickClose(joystick);
        return;
    }
    GamepadSlot &target = g_gamepad[slot];
    gamepad_slot_clear(&target);
    target.joystick = joystick;
    target.is_raw_joystick = 1;
    target.player = (uint8_t)slot;
    target.joystick_id = id;
    const char *name = SDL_JoystickName(joystick);
    printf("Found unmapped raw joystick '%s' assigning to player %d\n", name ? name : "(null)",
           slot + 1);
}

void OpenAllGamepads(void) {
    // A negative count from SDL runs the loop zero times.
    int count = SDL_NumJoysticks();
    printf("[Gamepad] SDL reports %d joystick(s). enable_gamepad=[%d,%d]\n", count < 0 ? 0 : count,
           g_config.EnableGamepad1, g_config.EnableGamepad2);
    for (int index = 0; index < count; index++) {
        const char *name = SDL_JoystickNameForIndex(index);
        printf("[Gamepad]   #%d name=%s is_game_controller=%d\n", index, name ? name : "(null)",
               SDL_IsGameController(index) ? 1 : 0);
        OpenOneGamepad(index);
    }
    if (count <= 0)
        printf("[Gamepad] No joysticks detected. Plug the controller in or check its "
               "permissions (read access to /dev/input/event*).\n");
}

void CloseAllGamepads(void) {
    // Each occupied slot is closed by its own kind before all slots are cleared, and then the
    // virtual pad's controller.
    for (GamepadSlot &slot : g_gamepad) {
        if (slot.joystick_id == -1) continue;
        if (slot.is_raw_joystick)
            SDL_JoystickClose(slot.joystick);
        else
            close_gamepad(slot.joystick_id);
    }
    gamepad_slots_clear();
    if (s_selftest_controller) SDL_GameControllerClose(s_selftest_controller);
    s_selftest_controller = nullptr;
    g_selftest_pad = nullptr;
}

int host_connected_gamepads(void) {
    // Starts the controller subsystem only for the count when it was not running and quits it
    // afterwards, leaving SDL as it was found; 0 when it cannot start.
    const bool running = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
    if (!running && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return 0;
    int count = 0;
    const int devices = SDL_NumJoysticks();
    for (int index = 0; index < devices; index++)
        if (SDL_IsGameController(index)) count++;
    if (!running) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return count;
}

bool host_selftest_pad_attach(void) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    // A virtual device declared as a game controller with every controller axis and
    // kSelftestPadButtons buttons, opened by its attach index.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = kSelftestPadButtons;
    desc.name = kSelftestPadName;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return false;
    s_selftest_controller = SDL_GameControllerOpen(index);
    if (!s_selftest_controller) {
        // Detaches the device when it cannot be opened, so no unused virtual joystick is left.
        SDL_JoystickDetachVirtual(index);
        return false;
    }
    g_selftest_pad = SDL_GameControllerGetJoystick(s_selftest_controller);
    // The triggers rest at their lowest value, not at the middle of the
    // raw range (which a game controller reads as half pressed).
    SDL_JoystickSetVirtualAxis(g_selftest_pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(g_selftest_pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    return true;
}

void host_selftest_pad_button(int button, bool pressed) {
    if (g_selftest_pad) SDL_JoystickSetVirtualButton(g_selftest_pad, button, pressed ? 1 : 0);
}

void host_selftest_pad_release_all(void) {
    // Releases every button, pressed or not.
    for (int button = 0; button < kSelftestPadButtons; button++)
        host_selftest_pad_button(button, false);
}

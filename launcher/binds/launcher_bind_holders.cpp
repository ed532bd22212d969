// The config.ini bindings that already hold what a capture wants (see
// launcher_bind_holders.h). The file is walked with the host's own reading
// of [KeyMap] and [GamepadMap], so a key or pad input counts as taken
// exactly when the game would drop one of the two bindings.
#include "launcher/binds/launcher_bind_holders.h"

#include "host/config.h"
#include "launcher/binds/launcher_hotkeys.h"
#include "launcher/binds/virel_keybinds.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_sources.h"
#include "runtime/util.h"

#include <stdio.h>
#include <string.h>

namespace {

// Host order of a controller map's items.
const char *const kSlotNames[12] = {"Up", "Down", "Left", "Right", "Select", "Start",
                                    "A",  "B",    "X",    "Y",     "L",      "R"};

// The keyboard pad's buttons the host reads from keybinds.ini, in the file's
// order.
const char *const kKeyboardPadNames[12] = {"A",     "B",      "X",  "Y",    "L",    "R",
                                           "Start", "Select", "Up", "Down", "Left", "Right"};

void name_holder(const ConfigBinding &binding, char *out, size_t size) {
    const int command = binding.command;
    if (command >= kCmdControls && command < kCmdLoad) {
        const int player = command >= kCmdControlsP2 ? 1 : 0;
        const int slot = command - (player ? kCmdControlsP2 : kCmdControls);
        snprintf(out, size, "Player %d %s", player + 1, kSlotNames[slot]);
        return;
    }
    if (command >= kCmdLoad && command < kCmdSave + 20) {
        // Slots are numbered from 1, as the save-state browser and its
        // toasts number them: F5 loads slot 5, the file saves/save4.sav.
        const bool load = command < kCmdSave;
        snprintf(out, size, "%s slot %d", load ? "Load" : "Save",
                 command - (load ? kCmdLoad : kCmdSave) + 1);
        return;
    }
    for (int i = 0; i < kLauncherHotkeyCount; i++) {
        if (StringEqualsNoCase(binding.key, kHotkeyKey[i])) {
            snprintf(out, size, "%s", launcher_i18n_text(launcher_hotkey_name(i)));
            return;
        }
    }
    snprintf(out, size, "%s",
             StringEqualsNoCase(binding.key, "ToggleWidescreen") ? "Toggle widescreen"
                                                                 : binding.key);
}

bool is_controller_command(int command) {
    return command >= kCmdControls && command < kCmdLoad;
}

struct Search {
    const char *own_key; // the line the capture rewrites
    int own_command;
    bool for_pad_key; // a keyboard pad capture, not a hotkey capture
    uint16_t key_code;
    int button;
    uint32_t held;
    char *holder;
    size_t holder_size;
    bool found;
};

// A [KeyMap] item that holds the key. The controller lines are the keyboard
// pad's older form: a pad key capture may share their keys while the player
// swaps buttons, and the host's defaults for them, added when config.ini has
// no such line, give way to any key the file names (the pad proper is
// keybinds.ini, judged on its own).
void find_key(const ConfigBinding *binding, void *user) {
    Search &search = *static_cast<Search *>(user);
    if (search.found || StringEqualsNoCase(binding->key, search.own_key)) return;
    if (binding->key_code != search.key_code) return;
    if (is_controller_command(binding->command) && (search.for_pad_key || binding->by_default))
        return;
    if (!ConfigKeysClash(binding->command, search.own_command)) return;
    name_holder(*binding, search.holder, search.holder_size);
    search.found = true;
}

// The key code the host gives the key with scancode `scancode` pressed
// alone, as it encodes [KeyMap] items; false when it has none.
bool encoded_plain_key(int32_t scancode, uint16_t *key_code) {
    char text[kLauncherHotkeyTextSize];
    const int32_t keycode = launcher_platform_key_of_scancode(scancode);
    return keycode != 0 && launcher_hotkeys_text(keycode, 0, text) && strcmp(text, "None") != 0 &&
           ConfigEncodeKeyName(text, key_code, nullptr);
}

void find_pad_input(const ConfigBinding *binding, void *user) {
    Search &search = *static_cast<Search *>(user);
    if (search.found || StringEqualsNoCase(binding->key, search.own_key)) return;
    if (binding->button != search.button || binding->held != search.held) return;
    name_holder(*binding, search.holder, search.holder_size);
    search.found = true;
}

} // namespace

bool launcher_hotkey_holder(const char *path, int hotkey, const char *text, char *holder,
                            size_t holder_size) {
    if (hotkey < 0 || hotkey >= kLauncherHotkeyCount || !text || !holder || !holder_size)
        return false;
    Search search = {};
    if (!ConfigEncodeKeyName(text, &search.key_code, nullptr)) return false;
    search.own_key = kHotkeyKey[hotkey];
    search.own_command = ConfigCommandOfKey(search.own_key);
    search.holder = holder;
    search.holder_size = holder_size;
    ConfigEachBinding(path, kSectionKeyMap, find_key, &search);
    return search.found;
}

bool launcher_pad_key_holder(const char *path, int32_t scancode, char *holder, size_t holder_size) {
    if (!holder || !holder_size) return false;
    Search search = {};
    if (!encoded_plain_key(scancode, &search.key_code)) return false;
    search.own_key = "";
    search.own_command = kCmdControls;
    search.for_pad_key = true;
    search.holder = holder;
    search.holder_size = holder_size;
    ConfigEachBinding(path, kSectionKeyMap, find_key, &search);
    return search.found;
}

bool launcher_keyboard_pad_holder(int player, const char *text, char *holder, size_t holder_size) {
    uint16_t key_code;
    if ((player != 1 && player != 2) || !text || !holder || !holder_size ||
        !ConfigEncodeKeyName(text, &key_code, nullptr))
        return false;
    for (int button = 0; button < 12; button++) {
        uint16_t pad_key;
        if (!encoded_plain_key(virel_keybinds_get_button(player, button), &pad_key) ||
            pad_key != key_code)
            continue;
        snprintf(holder, holder_size, "Player %d %s", player, kKeyboardPadNames[button]);
        return true;
    }
    return false;
}

bool launcher_keyboard_pad_clash(const char *path, int player, bool other_read,
                                 LauncherKeyClash *clash) {
    if ((player != 1 && player != 2) || !clash) return false;
    for (int button = 0; button < 12; button++) {
        const int32_t scancode = virel_keybinds_get_button(player, button);
        const int32_t keycode = scancode ? launcher_platform_key_of_scancode(scancode) : 0;
        char text[kLauncherHotkeyTextSize];
        if (!keycode || !launcher_hotkeys_text(keycode, 0, text) || strcmp(text, "None") == 0)
            continue;
        if (!launcher_pad_key_holder(path, scancode, clash->holder, sizeof clash->holder) &&
            !(other_read &&
              launcher_keyboard_pad_holder(3 - player, text, clash->holder, sizeof clash->holder)))
            continue;
        text[sizeof clash->key - 1] = '\0'; // key names are short; the chord has no prefix
        memcpy(clash->key, text, sizeof clash->key);
        snprintf(clash->button, sizeof clash->button, "Player %d %s", player,
                 kKeyboardPadNames[button]);
        return true;
    }
    return false;
}

bool launcher_pad_holder(const char *path, int player, const char *token, char *holder,
                         size_t holder_size) {
    if (player < 0 || player > 1 || !token || !holder || !holder_size) return false;
    Search search = {};
    if (!ConfigParsePadItem(token, &search.button, &search.held)) return false;
    search.button += player ? kGamepadButtonsPerPlayer : 0;
    search.own_key = player ? "ControlsP2" : "Controls";
    search.holder = holder;
    search.holder_size = holder_size;
    ConfigEachBinding(path, kSectionGamepadMap, find_pad_input, &search);
    return search.found;
}

// The config.ini bindings that already hold what a capture wants (see
// launcher_bind_holders.h). The file is walked with the host's own reading
// of [KeyMap] and [GamepadMap], so a key or pad input counts as taken
// exactly when the game would drop one of the two bindings.
#include "launcher/binds/launcher_bind_holders.h"

#include "host/config.h"
#include "launcher/binds/launcher_hotkeys.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_sources.h"
#include "runtime/util.h"

#include <stdio.h>

namespace {

// Host order of a controller map's items.
const char *const kSlotNames[12] = {"Up", "Down", "Left", "Right", "Select", "Start",
                                    "A",  "B",    "X",    "Y",     "L",      "R"};

void name_holder(const ConfigBinding &binding, char *out, size_t size) {
    const int command = binding.command;
    if (command >= kCmdControls && command < kCmdLoad) {
        const int player = command >= kCmdControlsP2 ? 1 : 0;
        const int slot = command - (player ? kCmdControlsP2 : kCmdControls);
        snprintf(out, size, "Player %d %s", player + 1, kSlotNames[slot]);
        return;
    }
    if (command >= kCmdLoad && command < kCmdSave + 20) {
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

struct Search {
    const char *own_key; // the line the capture rewrites
    int own_command;
    uint16_t key_code;
    int button;
    uint32_t held;
    char *holder;
    size_t holder_size;
    bool found;
};

void find_key(const ConfigBinding *binding, void *user) {
    Search &search = *static_cast<Search *>(user);
    if (search.found || StringEqualsNoCase(binding->key, search.own_key)) return;
    if (binding->key_code != search.key_code) return;
    if (!ConfigKeysClash(binding->command, search.own_command)) return;
    name_holder(*binding, search.holder, search.holder_size);
    search.found = true;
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

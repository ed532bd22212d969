// The launcher's hotkey labels and their [KeyMap] keys in config.ini (see
// launcher_hotkeys.h).
#include "launcher/binds/launcher_hotkeys.h"

#include "host/config.h"
#include "launcher/binds/launcher_ini.h"
#include "launcher/binds/launcher_ini_lines.h"
#include "launcher/launcher_platform.h"

#include <stdio.h>
#include <string.h>

#include <string_view>

const char *const kHotkeyKey[kLauncherHotkeyCount] = {
    "Fullscreen",    "Reset",     "Pause",      "PauseDimmed",   "Turbo",          "WindowBigger",
    "WindowSmaller", "VolumeUp",  "VolumeDown", "DisplayPerf",   "ToggleRenderer", "SolarBrighter",
    "SolarDimmer",   "SolarLive", "Rewind",     "SaveStateMenu", "OpenLauncher",   "TurboToggle",
};

const char *const kHotkeyDef[kLauncherHotkeyCount] = {
    "Alt+Return", "Ctrl+R", "Shift+P", "P", "Tab", "",   "",   "Keypad +", "Keypad -",
    "F",          "R",      "",        "",  "",    "F8", "F7", "Ctrl+L",   "F9",
};

namespace {

enum {
    kModCtrl = 0x00C0,
    kModAlt = 0x0300,
    kModShift = 0x0003,
    kTextChars = 63,
};

void set_label(char label[32], std::string_view value) {
    if (value.empty() || launcher_ini_equal_folded(value, "None") ||
        launcher_ini_equal_folded(value, "(unbound)"))
        value = "(unbound)";
    snprintf(label, 32, "%.*s", (int)(value.size() < 31 ? value.size() : 31), value.data());
}

} // namespace

void launcher_hotkeys_load(char labels[kLauncherHotkeyCount][32], const char *path) {
    // A line the file leaves out (an older or an empty config.ini) shows the
    // key the host binds for it, which may differ from the launcher's own
    // default (F12 for Rewind where F8 loads slot 7); keys the host does not
    // read keep the launcher's default.
    for (int i = 0; i < kLauncherHotkeyCount; i++) {
        const int command = ConfigCommandOfKey(kHotkeyKey[i]);
        const char *host_default = command >= 0 ? ConfigDefaultKeyItem(command) : kHotkeyDef[i];
        snprintf(labels[i], 32, "%s", host_default ? host_default : "");
    }
    bool in_keymap = false;
    launcher_ini_each_line(path, [&](std::string_view line) {
        if (line[0] == '#') return true;
        if (line[0] == '[') {
            in_keymap = launcher_ini_header_is(line, "KeyMap");
            return true;
        }
        size_t equals = line.find('=');
        if (!in_keymap || equals == std::string_view::npos) return true;
        std::string_view key = launcher_ini_trim_end(line.substr(0, equals));
        std::string_view value = launcher_ini_trim_start(line.substr(equals + 1));
        value = launcher_ini_trim_end(value.substr(0, value.find('#')));
        for (int i = 0; i < kLauncherHotkeyCount; i++) {
            if (launcher_ini_equal_folded(key, kHotkeyKey[i])) {
                set_label(labels[i], value);
                break;
            }
        }
        return true;
    });
}

bool launcher_hotkeys_text(int32_t keycode, uint16_t modifiers, char out[kLauncherHotkeyTextSize]) {
    const char *name = keycode ? launcher_platform_key_name(keycode) : "";
    if (!name[0]) {
        snprintf(out, kLauncherHotkeyTextSize, "None");
        return true;
    }
    // The host splits a [KeyMap] value at ',' and cuts its lines at '#': the
    // comma key goes by the other name the host knows it by, and a key whose
    // name holds either character has no spelling the host reads back.
    if (strcmp(name, ",") == 0)
        name = "Comma";
    else if (strpbrk(name, ",#"))
        return false;
    snprintf(out, kLauncherHotkeyTextSize, "%s%s%s%s", (modifiers & kModCtrl) ? "Ctrl+" : "",
             (modifiers & kModAlt) ? "Alt+" : "", (modifiers & kModShift) ? "Shift+" : "", name);
    out[kTextChars] = 0;
    return true;
}

bool launcher_hotkeys_set(char labels[kLauncherHotkeyCount][32], const char *path, int hotkey,
                          int32_t keycode, uint16_t modifiers) {
    if (hotkey < 0 || hotkey >= kLauncherHotkeyCount) return true;
    char text[kLauncherHotkeyTextSize];
    if (!launcher_hotkeys_text(keycode, modifiers, text)) return false;
    launcher_ini_kv_write(path, "KeyMap", kHotkeyKey[hotkey], text);
    set_label(labels[hotkey], strcmp(text, "None") ? text : "");
    return true;
}

// Reading config.ini and config.local.ini into `g_config` and the two maps.
//
// The reader is forgiving by design: every line that does not parse is
// reported with its file and line number and skipped, so a half-edited file
// still starts the game with the rest of its settings.
#include "host/config.h"

#include "host/host_main.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"
#include "runtime/util.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

// The one settings record; set_builtin_defaults zeroes and refills it at each start-up read, and
// ConfigSettingsOfText borrows it and puts it back.
HostConfig g_config;

namespace {

enum { kIncludeDepthLimit = 11, kKeyNameRows = 21, kCommandIds = 81 };

// A command group: `first` is its first command id and `count` how many consecutive ids its items
// take; a count of 1 binds every item to the same command.
struct KeyNameId {
    const char *name;
    uint16_t first;
    uint16_t count;
};

// Command groups a [KeyMap] or [GamepadMap] key can name. Not in id order:
// VolumeUp/VolumeDown (75, 76) come before DisplayPerf (72).
const KeyNameId kKeyNameId[kKeyNameRows] = {
    {"Null", 0, 65535},
    {"Controls", kCmdControls, 12},
    {"ControlsP2", kCmdControlsP2, 12},
    {"Load", kCmdLoad, 20},
    {"Save", kCmdSave, 20},
    {"Fullscreen", kCmdFullscreen, 1},
    {"Reset", kCmdReset, 1},
    {"Pause", kCmdPause, 1},
    {"PauseDimmed", kCmdPauseDimmed, 1},
    {"Turbo", kCmdTurbo, 1},
    {"WindowBigger", kCmdWindowBigger, 1},
    {"WindowSmaller", kCmdWindowSmaller, 1},
    {"VolumeUp", kCmdVolumeUp, 1},
    {"VolumeDown", kCmdVolumeDown, 1},
    {"DisplayPerf", kCmdDisplayPerf, 1},
    {"ToggleRenderer", kCmdToggleRenderer, 1},
    {"ToggleWidescreen", kCmdToggleWidescreen, 1},
    {"SaveStateMenu", kCmdSaveStateMenu, 1},
    {"Rewind", kCmdRewind, 1},
    {"Screenshot", kCmdScreenshot, 1},
    {"OpenLauncher", kCmdOpenLauncher, 1},
};

// Default key of every command id, as the key-map item text (null: none).
const char *kDefaultKbdControls[kCommandIds] = {
    nullptr,
    // Controls: Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R
    "Up", "Down", "Left", "Right", "Right Shift", "Return", "x", "z", "s", "a", "c", "v",
    // ControlsP2: none
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,
    // Load slots 0..19
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // Save slots 0..19
    "Shift+F1", "Shift+F2", "Shift+F3", "Shift+F4", "Shift+F5", "Shift+F6", "Shift+F7", "Shift+F8",
    "Shift+F9", "Shift+F10", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,
    // 65..80
    "Alt+Return", // Fullscreen
    "Ctrl+r",     // Reset
    "Shift+p",    // Pause
    "p",          // PauseDimmed
    "Tab",        // Turbo
    nullptr,      // WindowBigger
    nullptr,      // WindowSmaller
    "f",          // DisplayPerf
    "r",          // ToggleRenderer
    "Alt+w",      // ToggleWidescreen
    "Keypad +",   // VolumeUp
    "Keypad -",   // VolumeDown
    "F11",        // SaveStateMenu
    "F12",        // Rewind
    nullptr,      // Screenshot
    nullptr,      // OpenLauncher
};

// Pad button names, tried in this order as prefixes of the item text.
const char *const kGamepadKeyNames[] = {
    "Back",      "Guide", "Start", "L3", "R3", "L1", "R1", "DpadUp", "DpadDown", "DpadLeft",
    "DpadRight", "L2",    "R2",    "Lb", "Rb", "A",  "B",  "X",      "Y"};
// The button id of each name in kGamepadKeyNames, position for position; "Lb" and "Rb" share 9 and
// 10 with "L1" and "R1".
const uint8_t kGamepadKeyIds[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 9, 10, 0, 1, 2, 3};

// Pad buttons of Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R.
const uint8_t kDefaultGamepadCmds[12] = {11, 12, 13, 14, 4, 6, 1, 0, 3, 2, 9, 10};

// Per group row: whether a [KeyMap] line named it, which keeps that row's default keys out.
bool has_keynameid[kKeyNameRows];
// Bit 0 when a [GamepadMap] Controls line was read, bit 1 for ControlsP2; a set bit keeps that
// player's default pad buttons out.
uint8_t has_assigned_joypad_controls;
bool s_player_src_seen[2];
// Set when a legacy volume key or a deadzone of 10000 was rewritten while reading.
bool s_keymap_migrated;
bool s_deadzone_migrated;
bool s_rewind_keys;
// Set by ConfigUseStateMenuDefaults; it also makes the reader move F7 and F8 on the Load line.
bool s_state_menu_defaults;

// Every file text read at start-up; kept for the run because Shader points
// into them.
char **s_kept_texts;
int s_kept_count;

// Appends and never frees: each text read stays for the run, and the latest becomes config_text.
void keep_text(char *text) {
    char **grown = (char **)realloc(s_kept_texts, sizeof(char *) * (s_kept_count + 1));
    if (!grown) Die("realloc failure");
    s_kept_texts = grown;
    s_kept_texts[s_kept_count++] = text;
    g_config.config_text = text;
}

void set_builtin_defaults(void) {
    // Zeroing first leaves every field not set below at 0, false or null: windowed, Auto window
    // size, no Shader.
    memset(&g_config, 0, sizeof(g_config));
    g_config.EnableAudio = true;
    g_config.AudioFreq = 32040;
    g_config.AudioChannels = 2;
    g_config.AudioSamples = 512;
    g_config.CoverageCapture = -1;
    g_config.VSync = 1;
    g_config.Rewind.Enabled = true;
    g_config.Rewind.Depth = 60;
    g_config.Rewind.Interval = 6;
    g_config.Volume = 100;
    g_config.EnableGamepad1 = true;
    g_config.EnableGamepad2 = true;
    g_config.SourceP1 = 1;
    g_config.SourceP2 = 0;
    g_config.GamepadDeadzone = 3277;
}

// The leading decimal number of the value (0 when there is none).
int parse_int(const char *value) {
    // strtol gives 0 when no digits lead, so "abc" reads as 0; a number beyond int's range is held
    // at its limit rather than cut, e.g. "99999999999" gives 2147483647.
    long number = strtol(value, nullptr, 10);
    if (number > 0x7fffffffL) return 0x7fffffff;
    if (number < -0x7fffffffL - 1) return -0x7fffffff - 1;
    return (int)number;
}

bool parse_bool_into(const char *value, bool *field) {
    return ParseBool(value, field);
}

void copy_text(char *field, size_t size, const char *value) {
    snprintf(field, size, "%s", value);
}

bool is_key(const char *key, const char *name) {
    return StringEqualsNoCase(key, name);
}

bool parse_vsync(const char *value) {
    // "adaptive" (any case) or "2" picks 2; otherwise ParseBool chooses 0 or 1, and a value it
    // refuses leaves VSync as it was and is reported by ParseOneConfigFile.
    if (is_key(value, "adaptive") || strcmp(value, "2") == 0) {
        g_config.VSync = 2;
        return true;
    }
    bool on;
    if (!ParseBool(value, &on)) return false;
    g_config.VSync = on;
    return true;
}

bool parse_window_size(const char *value) {
    if (is_key(value, "Auto")) {
        g_config.WindowSize.width = g_config.WindowSize.height = 0;
        return true;
    }
    // Example: "640x480" gives 640 by 480; "x480" gives width 0, as no digits come before the 'x'.
    // Neither value is range-checked.
    const char *x = strchr(value, 'x');
    if (!x) return false;
    g_config.WindowSize.width = parse_int(value);
    g_config.WindowSize.height = parse_int(x + 1);
    return true;
}

// A window scale: a whole number from 0 (the host chooses) up, blanks after
// it allowed; one too large for its byte is held at 255 (the host fits the
// window to the display anyway). A negative or unreadable value is refused
// with its line, and the scale stays as it was.
bool parse_window_scale(const char *value) {
    // A leading digit is required, so "-1", "+2" and " 3" are refused before strtoul could accept
    // them.
    if (*value < '0' || *value > '9') return false;
    char *end = nullptr;
    unsigned long scale = strtoul(value, &end, 10);
    while (*end == ' ' || *end == '\t') end++;
    if (*end) return false;
    // Example: "3 " gives 3, "300" gives 255, "3x" is refused.
    g_config.WindowScale = (uint8_t)(scale > 255 ? 255 : scale);
    return true;
}

bool parse_display_aspect(const char *value) {
    static const char *const kNames[3][3] = {
        {"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"}, {"1:1", "SquareFrame", "2"}};
    // Each aspect has three names, compared without case, so "crt" and "0" both give 4:3.
    for (int aspect = 0; aspect < 3; aspect++)
        for (const char *name : kNames[aspect])
            if (is_key(value, name)) {
                g_config.DisplayAspect = (uint8_t)aspect;
                return true;
            }
    return false;
}

bool handle_general(const char *key, const char *value) {
    if (is_key(key, "RunAhead")) {
        g_config.RunAhead = parse_int(value);
        return true;
    }
    if (is_key(key, "Autosave")) {
        // Read as a number, any nonzero value on; a word such as "true" reads as 0, so off.
        g_config.Autosave = parse_int(value) != 0;
        return true;
    }
    if (is_key(key, "DisplayPerfInTitle"))
        return parse_bool_into(value, &g_config.DisplayPerfInTitle);
    if (is_key(key, "DisableFrameDelay"))
        return parse_bool_into(value, &g_config.DisableFrameDelay);
    if (is_key(key, "SkipLauncher")) return parse_bool_into(value, &g_config.SkipLauncher);
    // An unknown key gives false, which ParseOneConfigFile reports as "Can't parse".
    return false;
}

// The keys [Graphics] shares with [Video] and [Emulation].
bool handle_shared_video(const char *key, const char *value) {
    if (is_key(key, "FrameBlend")) return parse_bool_into(value, &g_config.FrameBlend);
    if (is_key(key, "VSync")) return parse_vsync(value);
    if (is_key(key, "Renderer")) {
        copy_text(g_config.Renderer, sizeof(g_config.Renderer), value);
        return true;
    }
    return false;
}

bool handle_graphics(const char *key, const char *value) {
    static const struct {
        const char *name;
        bool HostConfig::*field;
    } kFlags[] = {{"NewRenderer", &HostConfig::NewRenderer},
                  {"IgnoreAspectRatio", &HostConfig::IgnoreAspectRatio},
                  {"LinearFiltering", &HostConfig::LinearFiltering},
                  {"NoSpriteLimits", &HostConfig::NoSpriteLimits},
                  {"Widescreen", &HostConfig::Widescreen}};
    // The three keys go to the shared handler so [Graphics], [Video] and [Emulation] treat them
    // alike.
    if (is_key(key, "FrameBlend") || is_key(key, "VSync") || is_key(key, "Renderer"))
        return handle_shared_video(key, value);
    if (is_key(key, "WindowSize")) return parse_window_size(value);
    // Five on/off flags set through member pointers; a value ParseBool refuses leaves the flag as
    // it was.
    for (const auto &flag : kFlags)
        if (is_key(key, flag.name)) return parse_bool_into(value, &(g_config.*flag.field));
    if (is_key(key, "DisplayAspect")) return parse_display_aspect(value);
    if (is_key(key, "Fullscreen")) {
        // Taken as a number and cut to a byte, without a range check.
        g_config.Fullscreen = (uint8_t)parse_int(value);
        return true;
    }
    if (is_key(key, "WindowScale")) return parse_window_scale(value);
    if (is_key(key, "OutputMethod")) {
        // Only the two names select 1 and 2; any other text, a misspelling included, gives 0, the
        // SDL renderer, without a message.
        g_config.OutputMethod = is_key(value, "SDL-Software") ? 1 : is_key(value, "OpenGL") ? 2 : 0;
        return true;
    }
    if (is_key(key, "Shader")) {
        // Points into the file's text, which keep_text holds for the run; an empty value gives
        // null.
        g_config.Shader = *value ? value : nullptr;
        return true;
    }
    return false;
}

bool handle_sound(const char *key, const char *value) {
    if (is_key(key, "Volume")) {
        int volume = parse_int(value);
        // Held to 0..100: "150" gives 100, "-5" gives 0.
        g_config.Volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
        return true;
    }
    if (is_key(key, "EnableAudio")) return parse_bool_into(value, &g_config.EnableAudio);
    // Out-of-range rates and sizes become 0, e.g. 70000 gives 0 rather than the 4464 a 16-bit cut
    // would leave.
    if (is_key(key, "AudioFreq"))
        g_config.AudioFreq = ConfigU16OrZero(parse_int(value));
    else if (is_key(key, "AudioChannels"))
        g_config.AudioChannels = (uint8_t)parse_int(value);
    else if (is_key(key, "AudioSamples"))
        g_config.AudioSamples = ConfigU16OrZero(parse_int(value));
    else
        return false;
    return true;
}

int find_key_name_row(const char *key) {
    for (int row = 0; row < kKeyNameRows; row++)
        if (is_key(key, kKeyNameId[row].name)) return row;
    return -1;
}

// The command the n-th item of a group binds, or -1 past the group's end.
int group_command(const KeyNameId &group, int n) {
    // A one-command group and the Null group give their command for any position, so "Turbo = Tab,
    // Space" binds both keys to Turbo; a larger group gives -1 once n reaches its count, e.g. a
    // thirteenth Controls item.
    if (group.count == 1 || group.first == 0) return group.first;
    return n < group.count ? group.first + n : -1;
}

bool is_unbound_item(const char *item) {
    // An unbound item still takes its position: "F1,,F3" on the Load line binds the first and
    // third slots and leaves the second empty.
    return !*item || is_key(item, "None") || is_key(item, "(unbound)");
}

// Rewrites legacy or layout-dependent items before they are encoded; sets
// `*migrated` when a legacy item was rewritten.
const char *replace_key_item(const KeyNameId &group, int n, const char *item, bool *migrated) {
    // Under the save-state-menu layout F7 and F8 belong to SaveStateMenu and Rewind, so the Load
    // line's seventh and eighth items written as F7 and F8 move to F11 and F12, where that layout
    // puts those slots.
    if (s_state_menu_defaults && group.first == kCmdLoad) {
        if (n == 6 && is_key(item, "F7")) return "F11";
        if (n == 7 && is_key(item, "F8")) return "F12";
    }
    // Legacy volume keys become keypad keys; `*migrated` tells the caller the file still holds the
    // old items.
    if (group.first == kCmdVolumeUp && is_key(item, "Shift+=")) {
        *migrated = true;
        return "Keypad +";
    }
    if (group.first == kCmdVolumeDown && is_key(item, "Shift+-")) {
        *migrated = true;
        return "Keypad -";
    }
    return item;
}

// Calls `bind(command, n, item)` for each bound item of a [KeyMap] value of
// the group in `row`, with the item text as it is encoded.
template <typename Bind>
void each_key_item(int row, char *value, bool *migrated, Bind &&bind) {
    const KeyNameId &group = kKeyNameId[row];
    char *cursor = value;
    // n counts every item, unbound ones too, keeping positions aligned with command ids; the loop
    // ends at the value's end or past the group's last command.
    for (int n = 0; cursor; n++) {
        char *item = NextDelim(&cursor, ',');
        int command = group_command(group, n);
        if (command < 0) break;
        if (is_unbound_item(item)) continue;
        bind(command, n, replace_key_item(group, n, item, migrated));
    }
}

bool handle_keymap(const char *key, char *value) {
    int row = find_key_name_row(key);
    if (row < 0) return false;
    // The row counts as named even when every item fails, so its default keys are not added behind
    // it.
    has_keynameid[row] = true;
    each_key_item(row, value, &s_keymap_migrated, [](int command, int, const char *name) {
        uint16_t encoded;
        const char *key_name;
        if (!ConfigEncodeKeyName(name, &encoded, &key_name)) {
            // Names the key without its modifier prefixes; the duplicate message below names the
            // whole item.
            fprintf(stderr, "Unknown key: '%s'\n", key_name);
            return;
        }
        if (!KeyMapHash_Add(encoded, (uint16_t)command))
            fprintf(stderr, "Duplicate key: '%s'\n", name);
    });
    return true;
}

// Calls `bind(command, n, item)` for each non-empty item of a [GamepadMap]
// value of the group in `row`.
template <typename Bind>
void each_pad_item(int row, char *value, Bind &&bind) {
    const KeyNameId &group = kKeyNameId[row];
    char *cursor = value;
    // Items past the group's count are ignored, so a one-command line binds only its first item
    // here, and a Controls line at most 12.
    for (int n = 0; cursor && n < group.count; n++) {
        char *item = NextDelim(&cursor, ',');
        // Empty items are skipped but still advance n.
        if (*item) bind(group_command(group, n), n, item);
    }
}

// The pad button id an item of the group in `row` binds (player 2's ids for
// ControlsP2) and the buttons held with it; false for an unknown name.
bool pad_item_of_row(int row, const char *item, int *button, uint32_t *held) {
    if (!ConfigParsePadItem(item, button, held)) return false;
    // Only the pressed button moves to player 2's ids; the held mask stays as parsed.
    if (kKeyNameId[row].first == kCmdControlsP2) *button += kGamepadButtonsPerPlayer;
    return true;
}

bool handle_gamepad_map(const char *key, char *value) {
    if (is_key(key, "EnableGamepad1")) return parse_bool_into(value, &g_config.EnableGamepad1);
    if (is_key(key, "EnableGamepad2")) return parse_bool_into(value, &g_config.EnableGamepad2);
    if (is_key(key, "GamepadDeadzone")) {
        int deadzone = parse_int(value);
        // Exactly 10000 is replaced by the default 3277 and flagged as migrated; any other number
        // is taken as it is.
        if (deadzone == 10000) {
            deadzone = 3277;
            s_deadzone_migrated = true;
        }
        g_config.GamepadDeadzone = deadzone;
        return true;
    }
    int row = find_key_name_row(key);
    if (row < 0) return false;
    const KeyNameId &group = kKeyNameId[row];
    // Marked before the items are parsed, so a line whose buttons are all unknown still keeps that
    // player's default pad buttons out.
    if (group.first == kCmdControls) has_assigned_joypad_controls |= 1;
    if (group.first == kCmdControlsP2) has_assigned_joypad_controls |= 2;
    each_pad_item(row, value, [row](int command, int, const char *item) {
        int button;
        uint32_t held;
        if (!pad_item_of_row(row, item, &button, &held)) {
            fprintf(stderr, "Unknown gamepad button: '%s'\n", item);
            return;
        }
        GamepadMap_Add(button, held, (uint16_t)command);
    });
    return true;
}

bool handle_controller(const char *key, const char *value) {
    // Gesture texts are copied, cut to 63 characters.
    if (is_key(key, "RewindGesture")) {
        copy_text(g_config.RewindGesture, sizeof(g_config.RewindGesture), value);
    } else if (is_key(key, "LauncherGesture")) {
        copy_text(g_config.LauncherGesture, sizeof(g_config.LauncherGesture), value);
    } else if (is_key(key, "SourceP1") || is_key(key, "SourceP2")) {
        int source = parse_int(value);
        // Only 0, 1 and 2 are accepted; another number is refused and leaves the source as it was.
        if (source < 0 || source > 2) return false;
        int player = is_key(key, "SourceP2");
        (player ? g_config.SourceP2 : g_config.SourceP1) = source;
        s_player_src_seen[player] = true;
    }
    // Keys other than these are accepted and ignored.
    return true;
}

bool handle_video(const char *key, const char *value) {
    if (is_key(key, "FrameBlend") || is_key(key, "Renderer") || is_key(key, "VSync"))
        return handle_shared_video(key, value);
    // RunAhead is taken as in [General], LinearFilter is this section's name for LinearFiltering,
    // and any other key is accepted and ignored.
    if (is_key(key, "RunAhead")) return handle_general(key, value);
    if (is_key(key, "LinearFilter")) return parse_bool_into(value, &g_config.LinearFiltering);
    return true;
}

// Rewind sizes are held to the bounds of their environment switches (a
// depth of 4 to 240 snapshots, an interval of 1 to 60 frames), so that a
// mistyped value cannot ask for a ring of many gigabytes.
int bounded_rewind_value(const char *key, const char *value, int low, int high) {
    int number = parse_int(value);
    int bounded = number < low ? low : number > high ? high : number;
    // Example: Depth = 1000 is stored as 240 with the line "[Rewind] Depth = 1000 clamped to 240".
    if (bounded != number)
        fprintf(stderr, "[Rewind] %s = %d clamped to %d\n", key, number, bounded);
    return bounded;
}

bool handle_rewind(const char *key, const char *value) {
    if (is_key(key, "Enabled")) return parse_bool_into(value, &g_config.Rewind.Enabled);
    if (is_key(key, "Depth"))
        g_config.Rewind.Depth = bounded_rewind_value("Depth", value, 4, 240);
    else if (is_key(key, "Interval"))
        g_config.Rewind.Interval = bounded_rewind_value("Interval", value, 1, 60);
    // Unknown [Rewind] keys are accepted and ignored.
    return true;
}

bool handle_diagnostics(const char *key, const char *value) {
    if (is_key(key, "ExposeCoverageMod"))
        return parse_bool_into(value, &g_config.ExposeCoverageMod);
    if (is_key(key, "CoverageCapture")) {
        bool on;
        // The -1 "not set" default gives way to 0 or 1 only for a value ParseBool reads.
        if (!ParseBool(value, &on)) return false;
        g_config.CoverageCapture = on;
        return true;
    }
    return false;
}

// Section headers in the order they are tried; "[Controller." is a prefix.
const struct {
    const char *header;
    int section;
} kSectionHeaders[] = {
    {"[KeyMap]", kSectionKeyMap},     {"[Graphics]", kSectionGraphics},
    {"[Sound]", kSectionSound},       {"[General]", kSectionGeneral},
    {"[Features]", kSectionFeatures}, {"[GamepadMap]", kSectionGamepadMap},
    {"[Netplay]", kSectionNetplay},   {"[Controller]", kSectionController},
    {"[Video]", kSectionVideo},       {"[Emulation]", kSectionVideo},
    {"[Rewind]", kSectionRewind},     {"[Diagnostics]", kSectionDiagnostics},
};

// kSectionNone holds before any header; kSectionInvalid after an unknown header, whose lines are
// then skipped.
enum { kSectionNone = -1, kSectionInvalid = -2 };

int section_of_header(const char *line) {
    for (const auto &entry : kSectionHeaders) {
        // The "[Controller." prefix is tried when the loop reaches the first [Video] entry, after
        // every earlier exact match including "[Controller]", so "[Controller.Pad1]" is a profile
        // section whose keys are accepted and ignored.
        if (entry.section == kSectionVideo && StringStartsWithNoCase(line, "[Controller."))
            return kSectionControllerProfile;
        if (StringEqualsNoCase(line, entry.header)) return entry.section;
    }
    // An unknown header, reported once by ParseOneConfigFile.
    return kSectionInvalid;
}

void follow_include(const char *path, const char *rest, int depth) {
    char *cursor = (char *)rest;
    // The name may be quoted and is resolved from the including file's path by
    // ReplaceFilenameWithNewPath.
    const char *name = NextPossiblyQuotedString(&cursor);
    char *resolved = ReplaceFilenameWithNewPath(path, name);
    // A file at depth 11 may include no further, so a file that includes itself stops after 12
    // reads with a warning; an unreadable include gives the same warning and the including file
    // goes on.
    if (depth >= kIncludeDepthLimit || !ParseOneConfigFile(resolved, depth + 1))
        fprintf(stderr, "Warning: Unable to read %s\n", resolved);
    free(resolved);
}

// Calls `bind(row, command, encoded key)` for each default key of a [KeyMap]
// row that no file named (`named[row]` false).
template <typename Bind>
void each_default_key(const bool *named, Bind &&bind) {
    // Row 0, Null, has no defaults. A row named by any line loses all its defaults: a Load line
    // giving only F1 leaves the other nine slots without their F-keys.
    for (int row = 1; row < kKeyNameRows; row++) {
        if (named[row]) continue;
        const KeyNameId &group = kKeyNameId[row];
        for (int command = group.first; command < group.first + group.count; command++) {
            uint16_t encoded;
            const char *item = kDefaultKbdControls[command];
            // A default that does not encode is passed over silently.
            if (item && ConfigEncodeKeyName(item, &encoded, nullptr)) bind(row, command, encoded);
        }
    }
}

void add_default_keys(void) {
    each_default_key(has_keynameid, [](int, int command, uint16_t encoded) {
        // Added through KeyMapHash_Add and its result ignored, so a default key a file already
        // bound is dropped without a message, save for a slot and overlay pair.
        KeyMapHash_Add(encoded, (uint16_t)command);
    });
}

void add_default_pad_buttons(void) {
    for (int player = 0; player < 2; player++) {
        // A player whose Controls or ControlsP2 line a file gave gets no default buttons.
        if (has_assigned_joypad_controls & (1 << player)) continue;
        // Example: player 2's Up gets button 11 + 17 = 28 bound to command 13, with no held
        // buttons.
        for (int i = 0; i < 12; i++)
            GamepadMap_Add(kDefaultGamepadCmds[i] + player * kGamepadButtonsPerPlayer, 0,
                           (uint16_t)((player ? kCmdControlsP2 : kCmdControls) + i));
    }
}

bool is_pad_setting(const char *key) {
    return is_key(key, "EnableGamepad1") || is_key(key, "EnableGamepad2") ||
           is_key(key, "GamepadDeadzone");
}

// A file's text as the readers take it (null when it cannot be read; the
// buffer to free or keep, `*start` where the lines begin). A UTF-8
// byte-order mark at the start, which editors of other systems write, is
// skipped. A line holding a NUL byte (a zero-filled block left by a power
// cut) is blanked, its number going to `nul_lines`, so that the lines after
// it are read, as the launcher's writer reads them.
char *read_config_text(const char *path, char **start, std::vector<int> *nul_lines) {
    size_t size = 0;
    char *buffer = platform_read_file(path, &size);
    if (!buffer) return nullptr;
    char *text = buffer;
    // Both the start and the size move past the byte-order mark, so the first line reads as a
    // header or key.
    const size_t mark = ByteOrderMarkLength(text, (size_t)size);
    text += mark;
    size -= mark;
    char *line = text;
    int number = 1;
    // `at` runs to `size` itself so the last line is checked even without a closing newline.
    for (uint64_t at = 0; at <= size; at++) {
        if (at < size && text[at] != '\n') continue;
        const size_t length = (size_t)(text + at - line);
        if (memchr(line, 0, length)) {
            // Spaces keep the line's length, so the line count stays the same and the line reads
            // as blank.
            memset(line, ' ', length);
            if (nul_lines) nul_lines->push_back(number);
        }
        line = text + at + 1;
        number++;
    }
    *start = text;
    return buffer;
}

// Calls `assignment(key, value)` for each "key = value" line of the
// sections named `header` in the file at `path`; nothing when it cannot be
// read.
template <typename Assignment>
void each_assignment(const char *path, const char *header, Assignment &&assignment) {
    char *start;
    char *text = read_config_text(path, &start, nullptr);
    if (!text) return;
    bool inside = false;
    // `inside` is set afresh at every header, so every occurrence of the section is read; lines
    // before the first header and lines SplitKeyValue does not split pass without messages.
    for (char *cursor = start, *line; (line = NextLineStripComments(&cursor));) {
        if (line[0] == '[') {
            inside = StringEqualsNoCase(line, header);
            continue;
        }
        char *value;
        if (inside && (value = SplitKeyValue(line))) assignment(line, value);
    }
    // Keys and values handed to `assignment` do not outlive this free.
    free(text);
}

void reload_section_of(const char *path, const char *header, int section, bool skip_pad) {
    each_assignment(path, header, [&](char *key, char *value) {
        // With skip_pad, EnableGamepad1/2 and GamepadDeadzone keep their current values.
        if (!skip_pad || !is_pad_setting(key)) HandleIniConfig(section, key, value);
    });
}

bool file_opens(const char *path) {
    FILE *file = platform_open_regular(path);
    if (!file) return false;
    fclose(file);
    return true;
}

} // namespace

bool ConfigParsePadItem(const char *item, int *button, uint32_t *held) {
    const char *text = item;
    *held = 0;
    // Each pass matches one name; every name but the last must be followed by '+', with blanks
    // allowed only before it. Example: "L1+A" gives button 0 with held mask 1 << 9 = 0x200.
    for (;;) {
        int found = -1;
        const char *rest = nullptr;
        // Names are tried in table order and the first prefix wins, so "Back" must stay ahead of
        // "B", which would match its first letter and leave "ack".
        for (size_t i = 0; i < sizeof(kGamepadKeyIds); i++) {
            rest = StringStartsWithNoCase(text, kGamepadKeyNames[i]);
            if (rest) {
                found = (int)i;
                break;
            }
        }
        if (found < 0) return false;
        text = rest;
        // A name at the end of the text is the pressed button; anything after it other than blanks
        // and a '+' makes the item unknown.
        if (*text == 0) {
            *button = kGamepadKeyIds[found];
            return true;
        }
        while (*text == ' ' || *text == '\t') text++;
        if (*text != '+') return false;
        *held |= 1u << kGamepadKeyIds[found];
        text++;
    }
}

void ConfigSettingsOfText(const char *text, HostConfig *out, bool source_named[2]) {
    // Every piece of state the reading changes and callers can see is saved here and put back
    // below, so the text's settings come out without touching the live configuration.
    const HostConfig saved = g_config;
    const bool seen[2] = {s_player_src_seen[0], s_player_src_seen[1]};
    const bool keymap_migrated = s_keymap_migrated, deadzone_migrated = s_deadzone_migrated;
    set_builtin_defaults();
    memset(s_player_src_seen, 0, sizeof(s_player_src_seen));
    size_t length = strlen(text);
    char *copy = (char *)malloc(length + 1);
    if (!copy) Die("malloc failure");
    memcpy(copy, text, length + 1);
    // Kept, not freed, because Shader in `*out` may point into this copy.
    keep_text(copy);
    int section = kSectionNone;
    for (char *cursor = copy, *line; (line = NextLineStripComments(&cursor));) {
        if (line[0] == '[') {
            section = section_of_header(line);
            continue;
        }
        // [KeyMap] lines and lines outside a known section give no value, and in [GamepadMap] only
        // the three pad settings are applied, so neither map changes; include lines get no
        // handling here.
        char *value = section >= 0 && section != kSectionKeyMap ? SplitKeyValue(line) : nullptr;
        if (!value || (section == kSectionGamepadMap && !is_pad_setting(line))) continue;
        HandleIniConfig(section, line, value);
    }
    *out = g_config;
    // config_text belongs to the live reading, not this copy, so the result's is cleared.
    out->config_text = nullptr;
    source_named[0] = s_player_src_seen[0];
    source_named[1] = s_player_src_seen[1];
    g_config = saved;
    s_player_src_seen[0] = seen[0];
    s_player_src_seen[1] = seen[1];
    s_keymap_migrated = keymap_migrated;
    s_deadzone_migrated = deadzone_migrated;
}

int ConfigCommandOfKey(const char *key) {
    int row = key ? find_key_name_row(key) : -1;
    // Groups (Controls, Load, Save) and Null have counts other than 1 and so give -1.
    return row < 0 || kKeyNameId[row].count != 1 ? -1 : kKeyNameId[row].first;
}

const char *ConfigDefaultKeyItem(int command) {
    // Reads the table as ConfigUseStateMenuDefaults and ConfigUseInGameLauncherDefaults left it;
    // id 0 and ids from 81 up give null.
    return command > 0 && command < kCommandIds ? kDefaultKbdControls[command] : nullptr;
}

void ConfigCommandName(int command, char *out, size_t size) {
    static const char *const kButtons[12] = {"Up", "Down", "Left", "Right", "Select", "Start",
                                             "A",  "B",    "X",    "Y",     "L",      "R"};
    // Row 0, Null, is skipped, so command 0 and any id outside every group give "command N".
    for (int row = 1; row < kKeyNameRows; row++) {
        const KeyNameId &group = kKeyNameId[row];
        // Example: command 29 lies in Load (25..44) at n = 4 and is named "Load slot 5"; command
        // 14 is "ControlsP2 Down".
        if (command < group.first || command >= group.first + group.count) continue;
        const int n = command - group.first;
        if (group.count == 1)
            snprintf(out, size, "%s", group.name);
        else if (group.first == kCmdLoad || group.first == kCmdSave)
            // Numbered from 1, as the save-state browser numbers slots.
            snprintf(out, size, "%s slot %d", group.name, n + 1);
        else
            snprintf(out, size, "%s %s", group.name, kButtons[n]);
        return;
    }
    snprintf(out, size, "command %d", command);
}

void ConfigEachBinding(const char *path, int section, ConfigBindingVisit visit, void *user) {
    const char *files[] = {path ? path : "config.ini", "config.local.ini"};
    const char *header = section == kSectionKeyMap ? "[KeyMap]" : "[GamepadMap]";
    // Rows named in either file, so the defaults visited afterwards are those of rows neither file
    // has.
    bool named[kKeyNameRows] = {};
    for (const char *file : files) {
        each_assignment(file, header, [&](char *key, char *value) {
            const int row = find_key_name_row(key);
            if (row < 0) return;
            named[row] = true;
            ConfigBinding binding = {};
            // `key` points into the file's buffer, freed after each file, so it is valid only
            // during `visit`.
            binding.key = key;
            if (section == kSectionKeyMap) {
                // A local flag, so this walk never marks the key map as migrated.
                bool migrated = false;
                each_key_item(row, value, &migrated, [&](int command, int n, const char *name) {
                    binding.item = n;
                    binding.command = command;
                    // Items that do not encode or parse are left out silently; nothing is added to
                    // either map.
                    if (ConfigEncodeKeyName(name, &binding.key_code, nullptr))
                        visit(&binding, user);
                });
            } else {
                each_pad_item(row, value, [&](int command, int n, const char *item) {
                    binding.item = n;
                    binding.command = command;
                    if (pad_item_of_row(row, item, &binding.button, &binding.held))
                        visit(&binding, user);
                });
            }
        });
    }
    if (section != kSectionKeyMap) return;
    each_default_key(named, [&](int row, int command, uint16_t encoded) {
        ConfigBinding binding = {};
        binding.key = kKeyNameId[row].name;
        binding.item = command - kKeyNameId[row].first;
        binding.command = command;
        binding.key_code = encoded;
        binding.by_default = true;
        visit(&binding, user);
    });
}

bool HandleIniConfig(int section, const char *key, char *value) {
    switch (section) {
    case kSectionKeyMap: return handle_keymap(key, value);
    case kSectionGraphics: return handle_graphics(key, value);
    case kSectionSound: return handle_sound(key, value);
    case kSectionGeneral: return handle_general(key, value);
    case kSectionGamepadMap: return handle_gamepad_map(key, value);
    case kSectionNetplay:
        // Only PlayerName is known in [Netplay]; it is copied, cut to 63 characters.
        if (!is_key(key, "PlayerName")) return false;
        copy_text(g_config.PlayerName, sizeof(g_config.PlayerName), value);
        return true;
    case kSectionController: return handle_controller(key, value);
    // Controller profile sections are accepted whole and ignored.
    case kSectionControllerProfile: return true;
    case kSectionVideo: return handle_video(key, value);
    case kSectionRewind: return handle_rewind(key, value);
    case kSectionDiagnostics: return handle_diagnostics(key, value);
    default: return false; // [Features] holds no key the host knows
    }
}

bool ParseOneConfigFile(const char *path, int depth) {
    char *start;
    std::vector<int> nul_lines;
    char *text = read_config_text(path, &start, &nul_lines);
    if (!text) return false;
    // Kept before parsing because Shader may come to point into it.
    keep_text(text);
    int section = kSectionNone;
    int line_number = 0;
    size_t next_nul = 0;
    for (char *cursor = start, *line; (line = NextLineStripComments(&cursor));) {
        line_number++;
        // Blanked lines are matched against the count of lines read so far and reported instead of
        // parsed.
        if (next_nul < nul_lines.size() && nul_lines[next_nul] == line_number) {
            fprintf(stderr, "%s:%d: NUL byte in the line; line skipped\n", path, line_number);
            next_nul++;
            continue;
        }
        if (!*line) continue;
        if (line[0] == '[') {
            section = section_of_header(line);
            if (section == kSectionInvalid)
                fprintf(stderr, "%s:%d: Invalid .ini section %s\n", path, line_number, line);
            continue;
        }
        // Checked before the section, so an "!include " line is followed anywhere, even before the
        // first header or under an unknown one.
        const char *include = line[0] == '!' ? SkipPrefix(line + 1, "include ") : nullptr;
        if (include) {
            follow_include(path, include, depth);
            continue;
        }
        // Lines under an unknown header were reported once at the header and are now skipped
        // quietly.
        if (section == kSectionInvalid) continue;
        if (section == kSectionNone) {
            fprintf(stderr, "%s:%d: Expecting [section]\n", path, line_number);
            continue;
        }
        char *value = SplitKeyValue(line);
        if (!value) {
            fprintf(stderr, "%s:%d: Expecting 'key=value'\n", path, line_number);
            continue;
        }
        if (!HandleIniConfig(section, line, value))
            fprintf(stderr, "%s:%d: Can't parse '%s'\n", path, line_number, line);
    }
    // True even when lines were refused: false means only that the file could not be read.
    return true;
}

void ParseConfigFile(const char *path) {
    // Everything the reading builds is reset first, so a second call starts over rather than
    // adding to the maps.
    set_builtin_defaults();
    KeyMapHash_Clear();
    GamepadMap_Clear();
    memset(has_keynameid, 0, sizeof(has_keynameid));
    has_assigned_joypad_controls = 0;
    memset(s_player_src_seen, 0, sizeof(s_player_src_seen));
    s_keymap_migrated = s_deadzone_migrated = false;
    const char *main_path = path ? path : "config.ini";
    // A file that is there but cannot be read (not a regular file, too
    // large for memory) is named with the reason: the defaults hold for this
    // run and the file is left as it is.
    // Named once in the run: the start-up's look at the file may have named
    // it already.
    if (!ParseOneConfigFile(main_path, 0)) {
        if (errno == ENOENT)
            fprintf(stderr, "Warning: Unable to read config file %s\n", main_path);
        else if (platform_first_report(main_path, errno))
            fprintf(stderr,
                    "Warning: Unable to read config file %s (%s); using the default settings and "
                    "leaving the file untouched\n",
                    main_path, platform_open_error_text(errno));
    }
    // Read after config.ini so its keys override; a missing or non-regular local file is skipped
    // without a warning.
    if (file_opens("config.local.ini")) ParseOneConfigFile("config.local.ini", 0);
    // Defaults come last, only for rows and players no file named, and cannot push out a file's
    // binding of the same key.
    add_default_keys();
    add_default_pad_buttons();
}

void ReloadSection(const char *path, const char *header, int section, bool skip_pad_settings) {
    reload_section_of(path ? path : "config.ini", header, section, skip_pad_settings);
    reload_section_of("config.local.ini", header, section, skip_pad_settings);
}

void ConfigReloadKeyMap(const char *path) {
    // Clearing the map and the named-row flags lets the defaults follow the files as they are now.
    KeyMapHash_Clear();
    memset(has_keynameid, 0, sizeof(has_keynameid));
    ReloadSection(path, "[KeyMap]", kSectionKeyMap, false);
    add_default_keys();
}

void ConfigReloadGamepadMap(const char *path) {
    GamepadMap_Clear();
    has_assigned_joypad_controls = 0;
    // Pad buttons only: the pad settings are skipped in both files.
    ReloadSection(path, "[GamepadMap]", kSectionGamepadMap, true);
    add_default_pad_buttons();
}

uint16_t ConfigU16OrZero(int value) {
    // Example: 48000 passes; -1 and 70000 give 0.
    return value >= 0 && value <= 0xFFFF ? (uint16_t)value : 0;
}

bool ConfigKeyMapMigrated(void) {
    return s_keymap_migrated;
}

bool ConfigDeadzoneMigrated(void) {
    return s_deadzone_migrated;
}

void ConfigEnableRewindKeys(void) {
    s_rewind_keys = true;
}

bool ConfigRewindKeysEnabled(void) {
    return s_rewind_keys;
}

bool ConfigHasPlayerSource(int player) {
    // Any other player number gives false.
    return (player == 0 || player == 1) && s_player_src_seen[player];
}

void ConfigUseStateMenuDefaults(void) {
    s_state_menu_defaults = true;
    // Swaps the defaults so the two overlay commands take F7 and F8 and the seventh and eighth
    // load slots take F11 and F12; it edits the shared table, so it must run before the first read
    // for the defaults and replace_key_item to agree.
    kDefaultKbdControls[kCmdLoad + 6] = "F11";
    kDefaultKbdControls[kCmdLoad + 7] = "F12";
    kDefaultKbdControls[kCmdSaveStateMenu] = "F7";
    kDefaultKbdControls[kCmdRewind] = "F8";
}

void ConfigUseInGameLauncherDefaults(void) {
    // Gives OpenLauncher, which otherwise has no default key, Ctrl+L.
    kDefaultKbdControls[kCmdOpenLauncher] = "Ctrl+l";
}

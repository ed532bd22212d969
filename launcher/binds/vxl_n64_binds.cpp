// input.cfg of the N64 profile: the table of both devices' bindings, its
// strict line reader, the whole-file writer and the bindings' display texts
// (see vxl_n64_binds.h).
#include "launcher/binds/vxl_n64_binds.h"

#include "host/host_keys.h"
#include "launcher/binds/binds_file.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

namespace {

// Kind is a VxlN64Kind. An unbound slot is {kVxlN64None, -1}, the value U below.
struct Slot {
    int kind, code;
};

// Indexed [input][slot].
typedef Slot DeviceTable[kVxlN64Inputs][kVxlN64Slots];

const char *const kN64InputKey[kVxlN64Inputs] = {
    "A",         "B",          "Z",        "START",      "DPAD_UP",    "DPAD_DOWN",
    "DPAD_LEFT", "DPAD_RIGHT", "L",        "R",          "C_UP",       "C_DOWN",
    "C_LEFT",    "C_RIGHT",    "STICK_UP", "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};

const char *const kDeviceName[kVxlN64Devices] = {"kb", "pad"};

// Field prefixes by kind (kind 0 is "none", written without a number).
const char *const kKindName[] = {"none",  "key",    "button",   "axis+",
                                 "axis-", "joybtn", "joyaxis+", "joyaxis-"};
const int kKindCount = (int)(sizeof(kKindName) / sizeof(kKindName[0]));

// This is the value used for "none" and for every slot-1 default that has no second binding.
const Slot U = {kVxlN64None, -1};

// X, Z, Left Shift / Space, Return / Keypad Enter, the arrows, Q, E, I, K, J,
// L, W, S, A, D.
const DeviceTable kN64DefaultsKb = {{{kVxlN64Key, 27}, U},
                                    {{kVxlN64Key, 29}, U},
                                    {{kVxlN64Key, 225}, {kVxlN64Key, 44}},
                                    {{kVxlN64Key, 40}, {kVxlN64Key, 88}},
                                    {{kVxlN64Key, 82}, U},
                                    {{kVxlN64Key, 81}, U},
                                    {{kVxlN64Key, 80}, U},
                                    {{kVxlN64Key, 79}, U},
                                    {{kVxlN64Key, 20}, U},
                                    {{kVxlN64Key, 8}, U},
                                    {{kVxlN64Key, 12}, U},
                                    {{kVxlN64Key, 14}, U},
                                    {{kVxlN64Key, 13}, U},
                                    {{kVxlN64Key, 15}, U},
                                    {{kVxlN64Key, 26}, U},
                                    {{kVxlN64Key, 22}, U},
                                    {{kVxlN64Key, 4}, U},
                                    {{kVxlN64Key, 7}, U}};

// South, east, both triggers, start, the D-pad, the shoulders, the right
// stick for the C buttons and the left stick for the stick.
const DeviceTable kN64DefaultsPad = {{{kVxlN64Button, 0}, U},
                                     {{kVxlN64Button, 1}, U},
                                     {{kVxlN64AxisPlus, 4}, {kVxlN64AxisPlus, 5}},
                                     {{kVxlN64Button, 6}, U},
                                     {{kVxlN64Button, 11}, U},
                                     {{kVxlN64Button, 12}, U},
                                     {{kVxlN64Button, 13}, U},
                                     {{kVxlN64Button, 14}, U},
                                     {{kVxlN64Button, 9}, U},
                                     {{kVxlN64Button, 10}, U},
                                     {{kVxlN64AxisMinus, 3}, U},
                                     {{kVxlN64AxisPlus, 3}, U},
                                     {{kVxlN64AxisMinus, 2}, U},
                                     {{kVxlN64AxisPlus, 2}, U},
                                     {{kVxlN64AxisMinus, 1}, U},
                                     {{kVxlN64AxisPlus, 1}, U},
                                     {{kVxlN64AxisMinus, 0}, U},
                                     {{kVxlN64AxisPlus, 0}, U}};

const DeviceTable *const kDefaults[kVxlN64Devices] = {&kN64DefaultsKb, &kN64DefaultsPad};

// This text is written at the top of every save. Reading skips it because each of its lines starts
// with "#".
const char kHeader[] = "# Ostrel input bindings - managed by the launcher's\n"
                       "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
                       "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
                       "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";

DeviceTable s_binds[kVxlN64Devices];
bool s_init = false;
// Set when the loaded file exists but could not be read: writing the table
// over it would lose whatever it holds.
bool s_file_unreadable = false;

const char *path_or_default(const char *path) {
    return path && *path ? path : "input.cfg";
}

void set_defaults(DeviceTable binds[kVxlN64Devices]) {
    for (int d = 0; d < kVxlN64Devices; d++) memcpy(binds[d], *kDefaults[d], sizeof(DeviceTable));
}

// The name need not end at `length`. For example, the device part of "kb.A.0" is matched with a
// length of 2.
int index_of(const char *const *names, int count, const char *name, size_t length) {
    for (int i = 0; i < count; i++)
        if (strlen(names[i]) == length && memcmp(names[i], name, length) == 0) return i;
    return -1;
}

// The field after "=": "none", or a kind's prefix, ":" and a number.
bool parse_field(const char *field, Slot *slot) {
    if (strcmp(field, "none") == 0) {
        *slot = U;
        return true;
    }
    const char *colon = strchr(field, ':');
    if (!colon) return false;
    // A prefix of "none" maps to kind 0 and is rejected here. sscanf takes a leading number, so
    // "key:12x" reads as 12.
    int kind = index_of(kKindName, kKindCount, field, (size_t)(colon - field));
    int code;
    if (kind <= kVxlN64None || sscanf(colon + 1, "%d", &code) != 1) return false;
    *slot = {kind, code};
    return true;
}

// One line (its CR/LF already removed) into `binds`.
void apply_line(char *line, DeviceTable binds[kVxlN64Devices]) {
    if (!*line || *line == '#') return;
    char *equals = strchr(line, '=');
    if (!equals) return;
    *equals = 0;
    // For "kb.A.0", the device is "kb", the input is "A" and the slot is "0". No input name
    // contains a dot.
    char *first = strchr(line, '.'), *last = strrchr(line, '.');
    if (!first || first == last) return;
    int device = index_of(kDeviceName, kVxlN64Devices, line, (size_t)(first - line));
    int input = index_of(kN64InputKey, kVxlN64Inputs, first + 1, (size_t)(last - first - 1));
    int slot;
    if (device < 0 || input < 0 || sscanf(last + 1, "%d", &slot) != 1) return;
    if (slot < 0 || slot >= kVxlN64Slots) return;
    Slot value;
    if (!parse_field(equals + 1, &value)) return;
    binds[device][input][slot] = value;
    // Clearing slot 1 stops a second default, such as Z's key 44, from surviving a file that sets
    // only slot 0. For this reason save writes slot 0 before slot 1.
    if (slot == 0) binds[device][input][1] = U;
}

// Reads the open file over `binds`; false when a read failed.
bool read_file(FILE *file, DeviceTable binds[kVxlN64Devices]) {
    char line[256];
    while (fgets(line, sizeof(line), file)) {
        size_t length = strlen(line);
        while (length && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
        apply_line(line, binds);
    }
    return !ferror(file);
}

void load(const char *path) {
    path = path_or_default(path);
    // The file is read into a local table, so s_binds changes only once the whole load is done.
    DeviceTable binds[kVxlN64Devices];
    set_defaults(binds);
    int error = 0;
    FILE *file = platform_open_regular(path);
    if (file) {
        // A read error after opening has no errno of its own, so EIO is reported.
        if (!read_file(file, binds)) error = EIO;
        fclose(file);
    } else if (errno != ENOENT) {
        error = errno;
    }
    s_file_unreadable = error != 0;
    if (s_file_unreadable) {
        // Values already applied from the partial read are dropped back to the defaults.
        set_defaults(binds);
        binds_file_report_unreadable(path, error);
    }
    memcpy(s_binds, binds, sizeof(s_binds));
    s_init = true;
}

void ensure_loaded(const char *path) {
    if (!s_init) load(path);
}

bool in_range(int device, int input, int slot) {
    return device >= 0 && device < kVxlN64Devices && input >= 0 && input < kVxlN64Inputs &&
           slot >= 0 && slot < kVxlN64Slots;
}

// The field text of a stored slot; "" when the slot gets no line.
std::string field_of(const Slot &slot, const Slot &fallback) {
    // For example, {kVxlN64Key, 27} becomes "key:27". A bound slot is written even when it equals
    // its default.
    if (slot.kind > kVxlN64None && slot.kind < kKindCount)
        return std::string(kKindName[slot.kind]) + ":" + std::to_string(slot.code);
    // Unbound (or a kind without a name): reading starts from the defaults,
    // so the slot is spelled out only where its default would come back.
    if (slot.kind == kVxlN64None && fallback.kind == kVxlN64None) return "";
    return "none";
}

void save(const char *path) {
    if (s_file_unreadable) return;
    try {
        std::string text = kHeader;
        for (int d = 0; d < kVxlN64Devices; d++)
            for (int i = 0; i < kVxlN64Inputs; i++)
                for (int s = 0; s < kVxlN64Slots; s++) {
                    std::string field = field_of(s_binds[d][i][s], (*kDefaults[d])[i][s]);
                    if (field.empty()) continue;
                    text += std::string(kDeviceName[d]) + "." + kN64InputKey[i] + "." +
                            std::to_string(s) + "=" + field + "\n";
                }
        // The whole file is replaced by the header plus the generated lines. Nothing from the old
        // file is kept.
        binds_file_replace(path_or_default(path), text);
    } catch (const std::bad_alloc &) {
        // The old file stays as it was.
    }
}

// These are indexed by the button code; any code outside 0..14 shows as "Button".
const char *const kButtonLabel[15] = {
    "A",  "B",  "X",  "Y",        "Back",       "Guide",      "Start",      "L3",
    "R3", "LB", "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
// These are indexed by the axis code. Codes 4 and 5 read "LT" and "RT" in either direction.
const char *const kAxisPlusLabel[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right",
                                       "R-Stick Down",  "LT",           "RT"};
const char *const kAxisMinusLabel[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left",
                                        "R-Stick Up",   "LT",         "RT"};

const char *pick(const char *const *names, int count, int index, const char *other) {
    return index >= 0 && index < count ? names[index] : other;
}

} // namespace

void vxl_n64_binds_init(const char *path) {
    load(path);
}

void vxl_n64_binds_get(const char *path, int device, int input, int slot, int *kind, int *code) {
    // Outputs are set to unbound first, so a call outside the ranges returns kind 0 and code -1.
    if (kind) *kind = kVxlN64None;
    if (code) *code = -1;
    if (!in_range(device, input, slot)) return;
    ensure_loaded(path);
    if (kind) *kind = s_binds[device][input][slot].kind;
    if (code) *code = s_binds[device][input][slot].code;
}

void vxl_n64_binds_set(const char *path, int device, int input, int slot, int kind, int code) {
    if (!in_range(device, input, slot)) return;
    ensure_loaded(path);
    // Kind and code are stored unchecked. A kind outside 1..7 is written as "none", or left out,
    // by field_of.
    s_binds[device][input][slot] = {kind, code};
    save(path);
}

void vxl_n64_binds_reset_device(const char *path, int device) {
    if (device < 0 || device >= kVxlN64Devices) return;
    ensure_loaded(path);
    memcpy(s_binds[device], *kDefaults[device], sizeof(DeviceTable));
    save(path);
}

void vxl_n64_binds_label(int kind, int code, char *out, size_t out_size) {
    if (!out || !out_size) return;
    switch (kind) {
    case kVxlN64Key: {
        const char *name = host_keys_scancode_name(code);
        // An empty name falls back to "Key <code>", e.g. "Key 300".
        if (*name)
            snprintf(out, out_size, "%s", name);
        else
            snprintf(out, out_size, "Key %d", code);
        break;
    }
    case kVxlN64Button:
        snprintf(out, out_size, "%s", pick(kButtonLabel, 15, code, "Button"));
        break;
    case kVxlN64AxisPlus:
        snprintf(out, out_size, "%s", pick(kAxisPlusLabel, 6, code, "Axis+"));
        break;
    case kVxlN64AxisMinus:
        snprintf(out, out_size, "%s", pick(kAxisMinusLabel, 6, code, "Axis-"));
        break;
    // The joystick kinds always show their raw number, e.g. "Btn 4" or "Axis 2-".
    case kVxlN64JoyButton: snprintf(out, out_size, "Btn %d", code); break;
    case kVxlN64JoyAxisPlus: snprintf(out, out_size, "Axis %d+", code); break;
    case kVxlN64JoyAxisMinus: snprintf(out, out_size, "Axis %d-", code); break;
    // This covers kVxlN64None and any unknown kind.
    default: snprintf(out, out_size, "\xE2\x80\x94"); break; // an em dash
    }
}

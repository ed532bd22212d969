// The SNES's pad spec, its forwarding operations, the old-token table and
// the launcher's row order (see vxl_snes_pad_binds.h).
#include "launcher/binds/vxl_snes_pad_binds.h"

#include "launcher/binds/vxl_pad_module.h"

#include <ctype.h>
#include <string.h>

namespace {

// File keys in button order; the first four form the direction run that kSnesPadSpec declares.
const char *const kSnesPadKeyName[kSnesPadButtons] = {
    "up", "down", "left", "right", "select", "start", "a", "b", "x", "y", "l", "r"};

// Face buttons follow position: index 6 (SNES "a") defaults to SDL "b", the east button, 7 ("b")
// to "a", 8 ("x") to "y" and 9 ("y") to "x".
const char *const kSnesPadDefaults[kSnesPadButtons] = {
    "dpup", "dpdown", "dpleft", "dpright", "back",         "start",
    "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};

// Only comment lines and a blank line, so a new file holds no foreign section.
const char kSnesSeed[] = "; quarnel input mapping. A SNES button is active when any listed\n"
                         "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
                         "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
                         "; [gamepads] lists previously used pads (guid = display name).\n"
                         "\n";

// One mapping from an old binding token, in lower case, to the store token that replaces it.
struct LegacyToken {
    const char *old_token, *token;
};

// Old tokens must be lower case, since the lookup lowers its input before comparing. Several old
// names may share a store token ("l1" and "lb"), and a name missing from the table, such as
// "select", yields null.
const LegacyToken kLegacyToken[] = {{"dpadup", "dpup"},
                                    {"dpaddown", "dpdown"},
                                    {"dpadleft", "dpleft"},
                                    {"dpadright", "dpright"},
                                    {"a", "a"},
                                    {"b", "b"},
                                    {"x", "x"},
                                    {"y", "y"},
                                    {"back", "back"},
                                    {"start", "start"},
                                    {"guide", "guide"},
                                    {"l1", "leftshoulder"},
                                    {"lb", "leftshoulder"},
                                    {"r1", "rightshoulder"},
                                    {"rb", "rightshoulder"},
                                    {"l2", "lefttrigger"},
                                    {"r2", "righttrigger"},
                                    {"l3", "leftstick"},
                                    {"r3", "rightstick"}};

// Launcher row to store button: row 4 (A) gives 6, row 10 (Start) gives 5, row 11 (Select) gives
// 4.
const int kUiToStore[kSnesPadButtons] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

// Bounds the lowered copy at 23 characters plus its NUL; every old token in the table is shorter.
enum { kLegacyTokenLimit = 23 };

} // namespace

// Key width 0 lets the store use the longest key with a minimum of 11, so 11 here; no markers are
// given.
const PadSpec kSnesPadSpec = {
    kSnesPadKeyName, kSnesPadDefaults, kSnesPadButtons, 4, 10, 0, kSnesSeed, nullptr, 0};

VXL_PAD_MODULE_DEFINE(vxl_snes_pad_binds, label, kSnesPadSpec)

const char *vxl_snes_pad_binds_legacy_token(const char *token) {
    // The length check comes before the copy, so lowered always has room for the token and its
    // NUL.
    if (!token || !*token || strlen(token) > kLegacyTokenLimit) return nullptr;
    char lowered[kLegacyTokenLimit + 1];
    size_t i = 0;
    // The cast to unsigned char keeps tolower defined for bytes above 127; for example "dpadUp"
    // becomes "dpadup", which then matches "dpup".
    for (; token[i]; i++) lowered[i] = (char)tolower((unsigned char)token[i]);
    lowered[i] = 0;
    for (const LegacyToken &pair : kLegacyToken)
        if (strcmp(lowered, pair.old_token) == 0) return pair.token;
    return nullptr;
}

int vxl_snes_pad_binds_index_from_ui(int row) {
    // A row outside 0..11, such as 12 or -1, returns -1 without indexing the table.
    return row >= 0 && row < kSnesPadButtons ? kUiToStore[row] : -1;
}

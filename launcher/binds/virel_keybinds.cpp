// keybinds.ini of the launcher: the two players' 16 keyboard buttons, read
// line by line and written whole (see virel_keybinds.h). Key names are looked
// up as the host's reader looks them up, so both read one file alike.
#include "launcher/binds/virel_keybinds.h"

#include "host/host_keys.h"
#include "host/host_paths.h"
#include "host/keybinds.h"
#include "launcher/binds/launcher_unsaved.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "runtime/util.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

namespace {

enum {
    kLineBuffer = 256,    // a longer line is read as several lines
    kFolderLimit = 498,   // longest folder part a given path may have
    kScancodeCount = 512, // entries of SDL's keyboard state array
};

const char *const s_buttons[kVirelKeybindsButtons] = {
    "a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
    "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};

// X, Z, S, A, C, V, Return, Right Shift, the arrow keys, Q, E; l3 and r3
// unbound.
const int32_t s_default_binds[kVirelKeybindsButtons] = {27, 29, 22, 4,  6,  25, 40, 229,
                                                        82, 81, 80, 79, 20, 8,  0,  0};

int32_t s_binds[2][kVirelKeybindsButtons] = {
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0}};

char s_ini_path[kVirelKeybindsPathSize] = "keybinds.ini";

// The file at s_ini_path exists but could not be read: it may hold the
// player's keys, so a save must not replace it with the table.
bool s_unreadable = false;
int s_unreadable_error = 0; // errno of the failed read, 0 unknown

const char kHeader[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// Mask bit of each button in table order (l2, r2, l3 and r3 have none).
const int kMaskBit[12] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4};

int row_of(int player) {
    return player == 2 ? 1 : 0;
}

void lower(char *text) {
    for (; *text; text++) *text = (char)tolower((unsigned char)*text);
}

int button_of(const char *name) {
    for (int b = 0; b < kVirelKeybindsButtons; b++)
        if (strcmp(name, s_buttons[b]) == 0) return b;
    return -1;
}

// One line into `binds`; `row` is the selected player's row, -1 for none.
void apply_line(char *raw, int *row, int32_t binds[2][kVirelKeybindsButtons]) {
    char *line = TrimSpace(raw);
    if (!*line || *line == '#' || *line == ';') return;
    if (*line == '[') {
        char *close = strchr(line, ']');
        if (close) *close = 0;
        *row = !strcmp(line + 1, "player1") ? 0 : !strcmp(line + 1, "player2") ? 1 : -1;
        return;
    }
    char *equals = strchr(line, '=');
    if (!equals || *row < 0) return;
    *equals = 0;
    char *name = TrimSpace(line);
    lower(name);
    int button = button_of(name);
    if (button >= 0) binds[*row][button] = keybinds_scancode_of(TrimSpace(equals + 1));
}

// Reads the open file over the table; false (the table untouched) when a
// read fails.
bool read_file(FILE *file) {
    int32_t binds[2][kVirelKeybindsButtons];
    memcpy(binds, s_binds, sizeof(binds));
    char line[kLineBuffer];
    int row = -1;
    // A UTF-8 byte-order mark at the start (editors of other systems write
    // one) is no part of line 1, as the host reads it.
    for (bool first = true; fgets(line, sizeof(line), file); first = false)
        apply_line(first ? line + ByteOrderMarkLength(line, strlen(line)) : line, &row, binds);
    if (ferror(file)) return false;
    memcpy(s_binds, binds, sizeof(binds));
    return true;
}

void append_player(std::string *text, int row) {
    char line[128];
    snprintf(line, sizeof(line), "[%s]\n", row ? "player2" : "player1");
    *text += line;
    for (int b = 0; b < kVirelKeybindsButtons; b++) {
        const char *name = host_keys_scancode_name(s_binds[row][b]);
        snprintf(line, sizeof(line), "%-7s = %s\n", s_buttons[b], *name ? name : "None");
        *text += line;
    }
    *text += "\n";
}

void choose_path(const char *path) {
    if (!path) {
        // The file the host reads: beside the executable when that path can
        // be formed, whatever the working directory is.
        if (!quarnel_exe_dir_path("keybinds.ini", s_ini_path, sizeof(s_ini_path)))
            snprintf(s_ini_path, sizeof(s_ini_path), "keybinds.ini");
        return;
    }
    const char *slash = strrchr(path, '/'), *backslash = strrchr(path, '\\');
    if (backslash && (!slash || backslash > slash)) slash = backslash;
    size_t folder = slash ? (size_t)(slash - path) + 1 : 0;
    if (!slash || folder > kFolderLimit)
        snprintf(s_ini_path, sizeof(s_ini_path), "keybinds.ini");
    else
        snprintf(s_ini_path, sizeof(s_ini_path), "%.*skeybinds.ini", (int)folder, path);
}

} // namespace

void virel_keybinds_init(const char *path) {
    choose_path(path);
    s_unreadable = false;
    FILE *file = platform_open_regular(s_ini_path);
    if (!file) {
        int error = errno;
        if (error == ENOENT) {
            virel_keybinds_save();
            return;
        }
        // Only a missing file is made anew: this one may hold the player's keys.
        s_unreadable = true;
        s_unreadable_error = error;
        // Named once in the run (the host reads the same file).
        if (platform_first_report(s_ini_path, error))
            fprintf(stderr, "[Keybinds] Cannot read %s (%s); the file is left as it is\n",
                    s_ini_path, platform_open_error_text(error));
        return;
    }
    bool ok = read_file(file);
    const int error = errno;
    fclose(file);
    if (!ok) {
        s_unreadable = true;
        s_unreadable_error = error;
        fprintf(stderr, "[Keybinds] Cannot read %s; the file is left as it is\n", s_ini_path);
        return;
    }
    printf("[Keybinds] Loaded %s\n", s_ini_path);
}

void virel_keybinds_save(void) {
    if (s_unreadable) {
        launcher_unsaved_note(s_ini_path, true, s_unreadable_error);
        return;
    }
    bool written;
    try {
        std::string text = kHeader;
        append_player(&text, 0);
        append_player(&text, 1);
        // Quiet: the screens name a failure once, through the note.
        written = platform_save_file_step(s_ini_path, text.data(), text.size(), -1,
                                          kPlatformSaveQuiet) == kPlatformSaveDone;
    } catch (const std::bad_alloc &) {
        written = false; // the old file stays
    }
    if (written)
        printf("[Keybinds] Wrote %s\n", s_ini_path);
    else
        launcher_unsaved_note(s_ini_path, false, errno);
}

int32_t *virel_keybinds_get(void) {
    return &s_binds[0][0];
}

int virel_keybinds_button_count(void) {
    return kVirelKeybindsButtons;
}

const char *virel_keybinds_button_name(int index) {
    return index >= 0 && index < kVirelKeybindsButtons ? s_buttons[index] : "?";
}

int32_t virel_keybinds_get_button(int player, int button) {
    if (button < 0 || button >= kVirelKeybindsButtons) return 0;
    return s_binds[row_of(player)][button];
}

void virel_keybinds_set_button(int player, int button, int32_t scancode) {
    if (button < 0 || button >= kVirelKeybindsButtons) return;
    s_binds[row_of(player)][button] = scancode;
}

void virel_keybinds_reset_player(int player) {
    memcpy(s_binds[row_of(player)], s_default_binds, sizeof(s_default_binds));
}

uint16_t virel_keybinds_read_player(const uint8_t *keys, int player) {
    if (!keys) return 0;
    const int32_t *binds = s_binds[row_of(player)];
    uint16_t mask = 0;
    for (int b = 0; b < 12; b++) {
        // Unbound, and codes outside the keyboard state (mouse buttons), are
        // never down.
        int32_t code = binds[b];
        if (code > 0 && code < kScancodeCount && keys[code]) mask |= (uint16_t)(1u << kMaskBit[b]);
    }
    return mask;
}

// keybinds.ini of the runtime: reading, writing and the per-frame pad state.
#include "host/keybinds.h"

#include "host/config.h"
#include "host/host_keys.h"
#include "host/host_paths.h"
#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "runtime/util.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <strings.h>

namespace {

const char *const s_buttons[kKeybindsButtons] = {"a",     "b",      "x",  "y",    "l",    "r",
                                                 "start", "select", "up", "down", "left", "right"};

// X, Z, S, A, C, V, Return, Right Shift and the arrow keys.
const int32_t s_default_binds[kKeybindsButtons] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79};

// SNES serial bit of each button in file order (bit 0 B, 1 Y, 2 Select,
// 3 Start, 4 Up, 5 Down, 6 Left, 7 Right, 8 A, 9 X, 10 L, 11 R).
const uint8_t kSerialBit[kKeybindsButtons] = {8, 0, 9, 1, 10, 11, 3, 2, 4, 5, 6, 7};

KeybindsRecord s_binds = {{{27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79},
                           {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79}}};
char s_path[kKeybindsPathSize] = "keybinds.ini";

const char kHeader[] =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// The keybinds' own names for keys SDL does not know by these names.
const struct {
    const char *name;
    int32_t scancode;
} kAliases[] = {{"enter", 40},     {"return", 40},  {"tab", 43},    {"space", 44},
                {"lshift", 225},   {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228},
                {"backslash", 49}, {"escape", 41},  {"esc", 41},    {"backspace", 42}};

int player_index(int player) {
    return player == 2 ? 1 : 0;
}

int button_of(const char *key) {
    char lowered[16];
    size_t i = 0;
    for (; key[i] && i < sizeof(lowered) - 1; i++)
        lowered[i] = (char)tolower((unsigned char)key[i]);
    if (key[i]) return -1;
    lowered[i] = 0;
    for (int b = 0; b < kKeybindsButtons; b++)
        if (strcmp(lowered, s_buttons[b]) == 0) return b;
    return -1;
}

// The file's buttons that the SNES pad lacks (the launcher writes them for
// consoles with more buttons): read past without a word.
bool is_unused_button(const char *key) {
    for (const char *name : {"l2", "r2", "l3", "r3"})
        if (strcasecmp(key, name) == 0) return true;
    return false;
}

// Whether a line holds only text: no NUL or other control character
// besides tab and carriage return, and only whole UTF-8 sequences.
bool is_text(const std::string &line) {
    size_t i = 0;
    while (i < line.size()) {
        unsigned char c = (unsigned char)line[i];
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) return false;
            i++;
            continue;
        }
        size_t more = c >= 0xC2 && c <= 0xDF   ? 1
                      : c >= 0xE0 && c <= 0xEF ? 2
                      : c >= 0xF0 && c <= 0xF4 ? 3
                                               : 0;
        if (more == 0 || line.size() - i <= more) return false;
        for (size_t k = 1; k <= more; k++)
            if (((unsigned char)line[i + k] & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

// One line of the file (`number` counts from 1). Unknown sections, button
// names and key names and lines that are not text are reported, each once,
// with the line's number.
void apply_line(const std::string &whole, int number, int *player) {
    if (!is_text(whole)) {
        printf("[Keybinds] %s line %d: not text; line ignored\n", s_path, number);
        return;
    }
    std::string copy = whole;
    char *line = TrimSpace(copy.data());
    if (!*line || *line == '#' || *line == ';') return;
    if (*line == '[') {
        char *close = strchr(line, ']');
        if (close) *close = 0;
        *player = !strcmp(line + 1, "player1") ? 0 : !strcmp(line + 1, "player2") ? 1 : -1;
        if (*player < 0)
            printf("[Keybinds] %s line %d: unknown section [%s] (player1 or player2); its "
                   "lines are ignored\n",
                   s_path, number, line + 1);
        return;
    }
    char *equals = strchr(line, '=');
    if (!equals) return;
    *equals = 0;
    const char *key = TrimSpace(line);
    int button = button_of(key);
    if (*player < 0) return;
    if (button < 0 && is_unused_button(key)) return;
    if (button < 0) {
        printf("[Keybinds] %s line %d: unknown button '%s'; line ignored\n", s_path, number, key);
        return;
    }
    const char *value = TrimSpace(equals + 1);
    int32_t scancode = keybinds_scancode_of(value);
    if (!scancode && *value && strcasecmp(value, "None") != 0)
        printf("[Keybinds] %s line %d: unknown key name '%s'; %s is left unbound\n", s_path, number,
               value, s_buttons[button]);
    s_binds.player[*player][button] = scancode;
}

// False only when the file does not exist. A file that exists but cannot be
// read is named with the reason and left as it is; the defaults stay.
bool load_file(void) {
    FILE *file = platform_open_regular(s_path);
    if (!file) {
        int error = errno;
        if (error == ENOENT) return false;
        // Named once in the run (the launcher reads the same file).
        if (platform_first_report(s_path, error))
            printf("[Keybinds] Cannot read %s (%s); using the default keys and leaving the file "
                   "untouched\n",
                   s_path, platform_open_error_text(error));
        return true;
    }
    int player = -1, number = 0;
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    // Lines are read whole, however long. A UTF-8 byte-order mark at the
    // start (editors of other systems write one) is no part of line 1.
    while ((length = getline(&buffer, &capacity, file)) >= 0) {
        std::string line(buffer, (size_t)length);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (number == 0) line.erase(0, ByteOrderMarkLength(line.data(), line.size()));
        apply_line(line, ++number, &player);
    }
    free(buffer);
    fclose(file);
    printf("[Keybinds] Loaded %s\n", s_path);
    return true;
}

void append_player(std::string *text, int player) {
    char line[128];
    snprintf(line, sizeof(line), "[%s]\n", player ? "player2" : "player1");
    *text += line;
    for (int b = 0; b < kKeybindsButtons; b++) {
        int32_t scancode = s_binds.player[player][b];
        const char *name = scancode ? host_keys_scancode_name(scancode) : "";
        snprintf(line, sizeof(line), "%-7s = %s\n", s_buttons[b], *name ? name : "None");
        *text += line;
    }
    *text += "\n";
}

uint16_t read_serial(const uint8_t *keys, int player) {
    if (!keys) return 0;
    const int32_t *binds = s_binds.player[player_index(player)];
    uint16_t state = 0;
    for (int b = 0; b < kKeybindsButtons; b++)
        if (binds[b] != 0 && keys[binds[b]]) state |= (uint16_t)(1u << kSerialBit[b]);
    return state;
}

} // namespace

int32_t keybinds_scancode_of(const char *value) {
    if (!*value) return 0;
    int32_t scancode = host_keys_scancode_from_name(value);
    if (scancode) return scancode;
    char lowered[32];
    size_t i = 0;
    for (; value[i] && i < sizeof(lowered) - 1; i++)
        lowered[i] = (char)tolower((unsigned char)value[i]);
    lowered[i] = 0;
    for (const auto &alias : kAliases)
        if (strcmp(lowered, alias.name) == 0) return alias.scancode;
    return 0;
}

void keybinds_init(const char *program_path) {
    // Beside the executable first: after start-up has moved the working
    // directory, a relative program path no longer points at its folder.
    if (!quarnel_exe_dir_path("keybinds.ini", s_path, sizeof(s_path))) {
        const char *slash = program_path ? strrchr(program_path, '/') : nullptr;
        const char *backslash = program_path ? strrchr(program_path, '\\') : nullptr;
        if (backslash && (!slash || backslash > slash)) slash = backslash;
        size_t folder = slash ? (size_t)(slash - program_path) : 0;
        if (slash && folder + 14 <= kKeybindsPathSize - 1)
            snprintf(s_path, sizeof(s_path), "%.*skeybinds.ini", (int)folder + 1, program_path);
        else
            snprintf(s_path, sizeof(s_path), "keybinds.ini");
    }
    keybinds_reset_player(1);
    keybinds_reset_player(2);
    if (!load_file()) keybinds_save();
}

void keybinds_save(void) {
    // A keybinds.ini the player may not write is kept, and a failed write
    // named, by the writer of every player's file.
    std::string text = kHeader;
    append_player(&text, 0);
    append_player(&text, 1);
    if (!platform_save_file(s_path, text.data(), text.size())) return;
    printf("[Keybinds] Wrote %s\n", s_path);
}

uint16_t keybinds_read_player_runner(const uint8_t *keys, int player) {
    return read_serial(keys, player);
}

uint16_t keybinds_read_player(const uint8_t *keys, int player) {
    uint16_t serial = read_serial(keys, player), reversed = 0;
    for (int bit = 0; bit < kKeybindsButtons; bit++)
        if (serial & (1u << bit)) reversed |= (uint16_t)(1u << (11 - bit));
    return reversed;
}

const KeybindsRecord *keybinds_get(void) {
    return &s_binds;
}

int keybinds_button_count(void) {
    return kKeybindsButtons;
}

const char *keybinds_button_name(int index) {
    return index >= 0 && index < kKeybindsButtons ? s_buttons[index] : "?";
}

int32_t keybinds_get_button(int player, int index) {
    if (index < 0 || index >= kKeybindsButtons) return 0;
    return s_binds.player[player_index(player)][index];
}

void keybinds_set_button(int player, int index, int32_t scancode) {
    if (index < 0 || index >= kKeybindsButtons) return;
    s_binds.player[player_index(player)][index] = scancode;
}

void keybinds_reset_player(int player) {
    memcpy(s_binds.player[player_index(player)], s_default_binds, sizeof(s_default_binds));
}

const char *keybinds_path(void) {
    return s_path;
}

int keybinds_report_clashes(void) {
    const bool read[2] = {g_config.SourceP1 == 1, g_config.SourceP2 == 1};
    int lines = 0;
    for (int player = 0; player < 2; player++) {
        if (!read[player]) continue;
        for (int b = 0; b < kKeybindsButtons; b++) {
            const int32_t scancode = s_binds.player[player][b];
            if (!scancode) continue;
            char holder[64] = "";
            const int command = FindCmdForSdlKey(host_keys_keycode_of_scancode(scancode), 0);
            if (command && (command < kCmdControls || command >= kCmdLoad)) {
                ConfigCommandName(command, holder, sizeof(holder));
            } else if (player == 1 && read[0]) {
                // Both pads on the keyboard: the second player's key is the
                // one named, once.
                for (int other = 0; other < kKeybindsButtons && !holder[0]; other++)
                    if (s_binds.player[0][other] == scancode)
                        snprintf(holder, sizeof(holder), "[player1] %s", s_buttons[other]);
            }
            if (!holder[0]) continue;
            fprintf(stderr, "Duplicate key: '%s' of %s [player%d] %s is also %s\n",
                    host_keys_scancode_name(scancode), s_path, player + 1, s_buttons[b], holder);
            lines++;
        }
    }
    return lines;
}

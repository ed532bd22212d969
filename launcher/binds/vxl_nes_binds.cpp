// keybinds.ini of the NES profile: the players', Zapper and camera tables,
// their reader, the new-file text, and the key-by-key writes (see
// vxl_nes_binds.h).
#include "launcher/binds/vxl_nes_binds.h"

#include "host/host_keys.h"
#include "host/keybinds.h"
#include "launcher/binds/binds_file.h"
#include "launcher/binds/launcher_ini.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"
#include "runtime/util.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <string>

namespace {

// Indexed in button order (up, down, left, right, a, b, start, select), the same order as the
// tables below. apply_line lower-cases each key before matching it here, so these names must stay
// lower case.
const char *const kNesKbKeyName[kVxlNesButtons] = {"up", "down", "left",  "right",
                                                   "a",  "b",    "start", "select"};
// Up, Down, Left, Right, Z, X, Return, Backslash.
const int kNesDefaultsP1[kVxlNesButtons] = {82, 81, 80, 79, 29, 27, 40, 49};
// W, S, A, D, K, L, Backslash, Right Shift.
const int kNesDefaultsP2[kVxlNesButtons] = {26, 22, 4, 7, 14, 15, 49, 229};
// The order in which a new file lists a player's keys: a, b, select, start,
// up, down, left, right.
const int kRunnerOrder[kVxlNesButtons] = {4, 5, 7, 6, 0, 1, 2, 3};

const char *const kNesCameraKeyName[kVxlNesCameraActions] = {
    "look_up", "look_down", "look_left",      "look_right",    "roll_left", "roll_right",
    "zoom_in", "zoom_out",  "sprite_smaller", "sprite_larger", "reset",     "toggle"};
// Keypad 8, 2, 4, 6, 7, 9, +, -, 1, 3, 5, 0.
const int kNesCameraDefaults[kVxlNesCameraActions] = {96, 90, 92, 94, 95, 97,
                                                      87, 86, 89, 91, 93, 98};

// Indexed [player][button]. Players 2 and 3 default to code 0, which key_name writes as "None"
// whenever the host gives no name for it.
int s_nes_binds[kVxlNesPlayers][kVxlNesButtons];
int s_nes_camera_binds[kVxlNesCameraActions];
// Set by apply_line only for camera keys actually present in the file. After a whole read, load
// writes each action still unseen, so a file without them gains the missing keys.
bool s_nes_camera_seen[kVxlNesCameraActions];
int s_nes_zapper_mouse = 1, s_nes_zapper_crosshair = 1;
// load sets this before opening the file, so ensure_loaded does not retry after a missing or
// unreadable file. Only vxl_nes_binds_init loads again.
bool s_nes_binds_init = false;

const char *path_or_default(const char *path) {
    return path && *path ? path : "keybinds.ini";
}

// Player 0 takes the first table and player 1 the second. Any other player gets every button
// unbound (0).
void player_defaults(int player, int *keys) {
    for (int b = 0; b < kVxlNesButtons; b++)
        keys[b] = player == 0 ? kNesDefaultsP1[b] : player == 1 ? kNesDefaultsP2[b] : 0;
}

// Keeps written values non-empty: a code the host cannot name is written as "None".
const char *key_name(int code) {
    const char *name = host_keys_scancode_name(code);
    return *name ? name : "None";
}

int index_of(const char *const *names, int count, const char *name) {
    for (int i = 0; i < count; i++)
        if (strcmp(names[i], name) == 0) return i;
    return -1;
}

bool is_on(const char *value) {
    return strcasecmp(value, "true") == 0 || strcasecmp(value, "1") == 0 ||
           strcasecmp(value, "yes") == 0;
}

// Player sections use their own index 0..kVxlNesPlayers-1, so kZapper is 4 and kCamera is 5.
// apply_line picks the player branch with `*section < kVxlNesPlayers`.
enum Section { kNone = -1, kZapper = kVxlNesPlayers, kCamera };

// One line into the tables; `section` is the section being read.
void apply_line(char *raw, int *section) {
    char *line = TrimSpace(raw);
    if (!*line || *line == ';' || *line == '#') return;
    // The header is cut at "]" and matched without case. An unknown name sets kNone, so its keys
    // are ignored until the next known header.
    if (*line == '[') {
        char *close = strchr(line, ']');
        if (close) *close = 0;
        const char *name = line + 1;
        *section = kNone;
        for (int p = 0; p < kVxlNesPlayers; p++) {
            char player[32];
            snprintf(player, sizeof(player), "player%d", p + 1);
            if (strcasecmp(name, player) == 0) *section = p;
        }
        if (strcasecmp(name, "zapper") == 0) *section = kZapper;
        if (strcasecmp(name, "camera") == 0) *section = kCamera;
        return;
    }
    char *equals = strchr(line, '=');
    // Lines without "=" and lines under no known section are dropped. This includes the
    // [gamepad1]/[gamepad2] keys, which the runtime reads instead.
    if (!equals || *section == kNone) return;
    *equals = 0;
    char *key = TrimSpace(line);
    // Only the key is lower-cased. The value goes to keybinds_scancode_of with its case kept. A
    // repeated key overwrites the earlier one.
    for (char *c = key; *c; c++) *c = (char)tolower((unsigned char)*c);
    const char *value = TrimSpace(equals + 1);
    if (*section < kVxlNesPlayers) {
        int button = index_of(kNesKbKeyName, kVxlNesButtons, key);
        if (button >= 0) s_nes_binds[*section][button] = keybinds_scancode_of(value);
    } else if (*section == kZapper) {
        if (strcmp(key, "mouse") == 0) s_nes_zapper_mouse = is_on(value);
        if (strcmp(key, "crosshair") == 0) s_nes_zapper_crosshair = is_on(value);
    } else {
        int action = index_of(kNesCameraKeyName, kVxlNesCameraActions, key);
        if (action >= 0) {
            s_nes_camera_binds[action] = keybinds_scancode_of(value);
            s_nes_camera_seen[action] = true;
        }
    }
}

void append_line(std::string *text, const char *key, const char *value) {
    *text += key;
    *text += " = ";
    *text += value;
    *text += '\n';
}

// The whole text of a new file, from the current tables.
std::string new_file_text() {
    std::string text = "# NES Controller Keybinds\n"
                       "# Edit key names to customize. Use SDL key names.\n"
                       "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
                       "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
                       "\n";
    // Only players 1 and 2 are written into a new file. Players 3 and 4 appear once set or reset
    // writes them through the INI key writer.
    for (int p = 0; p < 2; p++) {
        text += "[player" + std::to_string(p + 1) + "]\n";
        for (int b : kRunnerOrder)
            append_line(&text, kNesKbKeyName[b], key_name(s_nes_binds[p][b]));
        text += "\n";
    }
    text += "[zapper]\n"
            "# Mouse as the Zapper light gun (default on for Zapper games):\n"
            "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    append_line(&text, "mouse", s_nes_zapper_mouse ? "true" : "false");
    text += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    append_line(&text, "crosshair", s_nes_zapper_crosshair ? "true" : "false");
    text += "\n"
            "[camera]\n"
            "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int a = 0; a < kVxlNesCameraActions; a++)
        append_line(&text, kNesCameraKeyName[a], key_name(s_nes_camera_binds[a]));
    text +=
        "\n"
        "# Gamepad bindings (SDL game-controller button names).\n"
        "# A value may list several buttons separated by commas, e.g. \"a,b\".\n"
        "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
        "#              leftstick rightstick dpup dpdown dpleft dpright.  Use \"none\" to unbind.\n"
        "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
        "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
        "\n";
    // These gamepad sections are fixed text rather than built from any table, because this reader
    // skips them.
    for (int n = 1; n <= 2; n++)
        text += "[gamepad" + std::to_string(n) +
                "]\n"
                "a = a,b\n"
                "b = x,y\n"
                "select = back\n"
                "start = start\n"
                "up = dpup\n"
                "down = dpdown\n"
                "left = dpleft\n"
                "right = dpright\n"
                "deadzone = 16000\n"
                "analog = true\n"
                "\n";
    return text;
}

void write_player_key(const char *path, int player, int button) {
    char section[32];
    snprintf(section, sizeof(section), "player%d", player + 1);
    launcher_ini_kv_write(path, section, kNesKbKeyName[button],
                          key_name(s_nes_binds[player][button]));
}

void write_camera_key(const char *path, int action) {
    launcher_ini_kv_write(path, "camera", kNesCameraKeyName[action],
                          key_name(s_nes_camera_binds[action]));
}

// Also clears the camera "seen" flags, so a reload or a failed read starts with no camera key
// counted as present.
void set_defaults(void) {
    s_nes_zapper_mouse = s_nes_zapper_crosshair = 1;
    for (int p = 0; p < kVxlNesPlayers; p++) player_defaults(p, s_nes_binds[p]);
    memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof(s_nes_camera_binds));
    memset(s_nes_camera_seen, 0, sizeof(s_nes_camera_seen));
}

void load(const char *path) {
    path = path_or_default(path);
    set_defaults();
    s_nes_binds_init = true;

    FILE *file = platform_open_regular(path);
    if (!file) {
        int error = errno;
        // A missing file is created whole from the defaults. If building the text runs out of
        // memory, no file is made and the defaults stay in memory.
        if (error == ENOENT) {
            try {
                binds_file_replace(path, new_file_text());
            } catch (const std::bad_alloc &) {
                // No file yet; the defaults stay in memory.
            }
        } else {
            binds_file_report_unreadable(path, error);
        }
        return;
    }
    // fgets reads a line longer than 255 characters in pieces, and each piece is parsed as its own
    // line.
    char line[256];
    int section = kNone;
    while (fgets(line, sizeof(line), file)) apply_line(line, &section);
    bool failed = ferror(file) != 0;
    fclose(file);
    // A read error may have applied only part of the file, so every table returns to its defaults.
    // Skipping the camera-key writes below leaves the file untouched.
    if (failed) {
        // Nothing is added to a file that was not read whole.
        set_defaults();
        binds_file_report_unreadable(path, 0);
        return;
    }
    // Example: an older file whose [camera] lacks "reset" and "toggle" gets exactly those two keys
    // written. A complete file causes no write.
    for (int a = 0; a < kVxlNesCameraActions; a++)
        if (!s_nes_camera_seen[a]) write_camera_key(path, a);
}

void ensure_loaded(const char *path) {
    if (!s_nes_binds_init) load(path);
}

} // namespace

void vxl_nes_binds_init(const char *path) {
    load(path);
}

int vxl_nes_binds_get(const char *path, int player, int button) {
    // The range check comes before loading, so an out-of-range call neither touches the file nor
    // loads it.
    if (player < 0 || player >= kVxlNesPlayers || button < 0 || button >= kVxlNesButtons) return 0;
    ensure_loaded(path);
    return s_nes_binds[player][button];
}

void vxl_nes_binds_set(const char *path, int player, int button, int code) {
    if (player < 0 || player >= kVxlNesPlayers || button < 0 || button >= kVxlNesButtons) return;
    ensure_loaded(path);
    s_nes_binds[player][button] = code;
    // The table is updated first because write_player_key takes the key name from the table.
    write_player_key(path_or_default(path), player, button);
}

void vxl_nes_binds_reset(const char *path, int player) {
    if (player < 0 || player >= kVxlNesPlayers) return;
    ensure_loaded(path);
    player_defaults(player, s_nes_binds[player]);
    // All eight keys are written, even those that already held their default.
    for (int b : kRunnerOrder) write_player_key(path_or_default(path), player, b);
}

void vxl_nes_zapper_get(const char *path, int *mouse, int *crosshair) {
    ensure_loaded(path);
    if (mouse) *mouse = s_nes_zapper_mouse;
    if (crosshair) *crosshair = s_nes_zapper_crosshair;
}

void vxl_nes_zapper_set(const char *path, int mouse, int crosshair) {
    // The file is not loaded first. Any nonzero argument is stored and written as true, zero as
    // false.
    s_nes_zapper_mouse = mouse != 0;
    s_nes_zapper_crosshair = crosshair != 0;
    path = path_or_default(path);
    launcher_ini_kv_write(path, "zapper", "mouse", s_nes_zapper_mouse ? "true" : "false");
    launcher_ini_kv_write(path, "zapper", "crosshair", s_nes_zapper_crosshair ? "true" : "false");
}

int vxl_nes_camera_bind_get(const char *path, int action) {
    if (action < 0 || action >= kVxlNesCameraActions) return 0;
    ensure_loaded(path);
    return s_nes_camera_binds[action];
}

void vxl_nes_camera_bind_set(const char *path, int action, int code) {
    ensure_loaded(path);
    if (action < 0 || action >= kVxlNesCameraActions) return;
    s_nes_camera_binds[action] = code;
    write_camera_key(path_or_default(path), action);
}

void vxl_nes_camera_bind_reset(const char *path) {
    ensure_loaded(path);
    memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof(s_nes_camera_binds));
    // Writes all twelve keys. The seen flags are not used after loading, so they are left alone.
    for (int a = 0; a < kVxlNesCameraActions; a++) write_camera_key(path_or_default(path), a);
}

// The [input.pN] sections of the Genesis runtime's settings.ini: the
// players' key and pad tables, their reader, and the writer that replaces
// one player's lines inside the runtime's file (see vxl_genesis_binds.h).
#include "launcher/binds/vxl_genesis_binds.h"

#include "launcher/binds/binds_file.h"
#include "platform/platform_files.h"
#include "platform/platform_player_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

namespace {

// Kind is one of the VxlGenesisPadKind values and code is the SDL button or axis number. Direction
// is -1 or +1 only for an axis; parse_pad and vxl_genesis_binds_set_pad leave it 0 for every other
// kind.
struct PadBind {
    int kind, code, direction;
};

// The names as they follow "key." and "pad." in the file. The array index is the button number,
// and the three default tables below use the same order.
const char *const kGenKeyName[kVxlGenesisButtons] = {"Up", "Down",  "Left", "Right", "A", "B",
                                                     "C",  "Start", "X",    "Y",     "Z", "Mode"};
// Up, Down, Left, Right, Z, X, C, Return, A, S, D, Backspace.
const int kGenDefaultKeyP1[kVxlGenesisButtons] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
// I, K, J, L, N, M, Comma, Right Shift, U, O, P, Slash.
const int kGenDefaultKeyP2[kVxlGenesisButtons] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
// The D-pad, east, south, west, start, north, the shoulders and back.
const int kGenDefaultPad[kVxlGenesisButtons] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

// Indexed [player][button]. s_init is set by load before the file is opened, so a missing or
// unreadable file still counts as loaded. After that, ensure_loaded ignores the path it is given,
// while writes still go to that path.
int s_key[kVxlGenesisPlayers][kVxlGenesisButtons];
PadBind s_pad[kVxlGenesisPlayers][kVxlGenesisButtons];
bool s_init = false;

const char *path_or_default(const char *path) {
    return path && *path ? path : "settings.ini";
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

void player_defaults(int player) {
    for (int b = 0; b < kVxlGenesisButtons; b++) {
        // Only players 0 and 1 have keyboard defaults, so players 2 and 3 start with key 0. Every
        // player gets the same pad table, and every entry in it is a button.
        s_key[player][b] = player == 0   ? kGenDefaultKeyP1[b]
                           : player == 1 ? kGenDefaultKeyP2[b]
                                         : 0;
        s_pad[player][b] = {kVxlGenesisPadButton, kGenDefaultPad[b], 0};
    }
}

void set_defaults(void) {
    for (int p = 0; p < kVxlGenesisPlayers; p++) player_defaults(p);
}

// `text` with spaces and tabs cut from both ends (in place).
char *trim_blanks(char *text) {
    while (is_blank(*text)) text++;
    size_t length = strlen(text);
    while (length && is_blank(text[length - 1])) text[--length] = 0;
    return text;
}

int button_of(const char *name) {
    for (int b = 0; b < kVxlGenesisButtons; b++)
        if (strcmp(name, kGenKeyName[b]) == 0) return b;
    return -1;
}

PadBind parse_pad(const char *value) {
    // "button:7" gives {button, 7, 0}. atoi yields 0 for a value that is not a number.
    if (strncmp(value, "button:", 7) == 0) return {kVxlGenesisPadButton, atoi(value + 7), 0};
    // strrchr finds the last colon. For "axis:3:-" the character after it is '-', giving direction
    // -1. For "axis:3" the last colon is the one after "axis", so the next character is '3' and
    // the direction is +1.
    if (strncmp(value, "axis:", 5) == 0)
        return {kVxlGenesisPadAxis, atoi(value + 5), strrchr(value, ':')[1] == '-' ? -1 : 1};
    return {kVxlGenesisPadNone, 0, 0};
}

// One line into the tables; `player` is the section being read, -1 for none.
void apply_line(char *line, int *player) {
    while (is_blank(*line)) line++;
    size_t length = strlen(line);
    while (length && strchr(" \t\r\n", line[length - 1])) line[--length] = 0;
    if (!*line || *line == ';' || *line == '#') return;
    // Every header first clears the current player. Assignments under any other section are
    // therefore skipped until the next [input.pN].
    if (*line == '[') {
        // The same headers the writer finds: "[input.pN]" at the line's start.
        *player = -1;
        for (int p = 0; p < kVxlGenesisPlayers; p++) {
            char header[32];
            int length = snprintf(header, sizeof(header), "[input.p%d]", p + 1);
            // Only the start of the line is compared, so text after the "]" is not checked.
            if (strncmp(line, header, (size_t)length) == 0) *player = p;
        }
        return;
    }
    char *equals = strchr(line, '=');
    // A line without "=", or outside an input section, is ignored.
    if (!equals || *player < 0) return;
    *equals = 0;
    char *name = trim_blanks(line);
    char *value = trim_blanks(equals + 1);
    if (strncmp(name, "key.", 4) == 0) {
        int button = button_of(name + 4);
        // No range check is made: a non-numeric value becomes 0.
        if (button >= 0) s_key[*player][button] = atoi(value);
    } else if (strncmp(name, "pad.", 4) == 0) {
        int button = button_of(name + 4);
        if (button >= 0) s_pad[*player][button] = parse_pad(value);
    }
}

void load(const char *path) {
    path = path_or_default(path);
    set_defaults();
    // This is set before the open, so a failed open leaves the tables at their defaults and they
    // are not loaded again.
    s_init = true;
    FILE *file = platform_open_regular(path);
    if (!file) {
        if (errno != ENOENT) binds_file_report_unreadable(path, errno);
        return;
    }
    char line[512];
    int player = -1;
    while (fgets(line, sizeof(line), file)) apply_line(line, &player);
    bool failed = ferror(file) != 0;
    fclose(file);
    // After a read error, values already applied from the partial read are discarded back to the
    // defaults.
    if (failed) {
        set_defaults();
        binds_file_report_unreadable(path, 0);
    }
}

void ensure_loaded(const char *path) {
    if (!s_init) load(path);
}

bool in_range(int player, int button) {
    return player >= 0 && player < kVxlGenesisPlayers && button >= 0 && button < kVxlGenesisButtons;
}

// Where a line's text starts, after its leading spaces and tabs.
size_t text_start(const std::string &line) {
    size_t at = 0;
    while (at < line.size() && is_blank(line[at])) at++;
    return at;
}

bool is_header(const std::string &line) {
    size_t at = text_start(line);
    return at < line.size() && line[at] == '[';
}

bool is_empty(const std::string &line) {
    return text_start(line) == line.size();
}

// Whether the line assigns `name`: the name, optional blanks, then "=".
bool assigns(const std::string &line, const std::string &name) {
    size_t at = text_start(line);
    if (line.compare(at, name.size(), name) != 0) return false;
    at += name.size();
    while (at < line.size() && is_blank(line[at])) at++;
    return at < line.size() && line[at] == '=';
}

// This is the inverse of parse_pad. An axis whose direction is 0 is written with '+'.
std::string pad_field(const PadBind &pad) {
    char field[48];
    if (pad.kind == kVxlGenesisPadButton)
        snprintf(field, sizeof(field), "button:%d", pad.code);
    else if (pad.kind == kVxlGenesisPadAxis)
        snprintf(field, sizeof(field), "axis:%d:%c", pad.code, pad.direction < 0 ? '-' : '+');
    else
        snprintf(field, sizeof(field), "none");
    return field;
}

// Replaces (or adds) the player's 24 lines in the file and writes it back.
void gen_write_player(const char *path, int player) {
    std::string text;
    int error = 0;
    BindsFileState state = binds_file_read(path, &text, &error);
    // Only an unreadable file stops the write. Any other state goes on with whatever text was
    // read.
    if (state == kBindsFileUnreadable) {
        binds_file_report_unreadable(path, error);
        return;
    }
    std::vector<std::string> lines = binds_file_split_lines(text);
    std::vector<std::string> names, values;
    // These are 24 parallel entries: the 12 key lines, then the 12 pad lines. Each value is a full
    // line such as "key.Up = 82".
    for (int b = 0; b < kVxlGenesisButtons; b++) {
        names.push_back(std::string("key.") + kGenKeyName[b]);
        values.push_back(names.back() + " = " + std::to_string(s_key[player][b]));
    }
    for (int b = 0; b < kVxlGenesisButtons; b++) {
        names.push_back(std::string("pad.") + kGenKeyName[b]);
        values.push_back(names.back() + " = " + pad_field(s_pad[player][b]));
    }
    char header[32];
    snprintf(header, sizeof(header), "[input.p%d]", player + 1);
    size_t header_at = 0;
    // The first line whose text starts with the header marks the section. Later sections with the
    // same header are copied untouched.
    while (header_at < lines.size() &&
           lines[header_at].compare(text_start(lines[header_at]), strlen(header), header) != 0)
        header_at++;
    if (header_at == lines.size()) {
        // A blank separator is added only when the file is not empty and its last line is not
        // empty. For an empty file, the header becomes the first line.
        if (!lines.empty() && !lines.back().empty()) lines.push_back("");
        lines.push_back(header);
        lines.insert(lines.end(), values.begin(), values.end());
    } else {
        // The section runs up to the next header line or the end of the file.
        size_t end = header_at + 1;
        while (end < lines.size() && !is_header(lines[end])) end++;
        for (size_t i = 0; i < names.size(); i++) {
            size_t at = header_at + 1;
            while (at < end && !assigns(lines[at], names[i])) at++;
            if (at < end) {
                lines[at] = values[i];
                continue;
            }
            // The line goes after the section's last non-empty line, or right after the header if
            // the section has none. Each inserted line is non-empty, so several missing names keep
            // their table order.
            size_t insert = header_at + 1;
            for (size_t k = header_at + 1; k < end; k++)
                if (!is_empty(lines[k])) insert = k + 1;
            lines.insert(lines.begin() + (std::ptrdiff_t)insert, values[i]);
            // This keeps the section's end covering the line just inserted.
            end++;
        }
    }
    binds_file_replace_lines(path, lines);
}

void write_player(const char *path, int player) {
    // Only std::bad_alloc from building the lines is caught. The file is then not written.
    try {
        gen_write_player(path_or_default(path), player);
    } catch (const std::bad_alloc &) {
        // The file stays as it was.
    }
}

} // namespace

void vxl_genesis_binds_init(const char *path) {
    load(path);
}

int vxl_genesis_binds_get_key(const char *path, int player, int button) {
    // The range check comes before the load, so an out-of-range call never reads the file.
    if (!in_range(player, button)) return 0;
    ensure_loaded(path);
    return s_key[player][button];
}

void vxl_genesis_binds_get_pad(const char *path, int player, int button, int *kind, int *code,
                               int *direction) {
    // Kind 0 is kVxlGenesisPadNone.
    PadBind pad = {0, 0, 0};
    if (in_range(player, button)) {
        ensure_loaded(path);
        pad = s_pad[player][button];
    }
    if (kind) *kind = pad.kind;
    if (code) *code = pad.code;
    if (direction) *direction = pad.direction;
}

void vxl_genesis_binds_set_key(const char *path, int player, int button, int scancode) {
    if (!in_range(player, button)) return;
    ensure_loaded(path);
    // The scancode is stored as given, with no range check.
    s_key[player][button] = scancode;
    write_player(path, player);
}

void vxl_genesis_binds_set_pad(const char *path, int player, int button, int kind, int code,
                               int direction) {
    if (!in_range(player, button)) return;
    ensure_loaded(path);
    // Any non-negative direction counts as +1, and the direction is kept only for an axis.
    int sign = direction < 0 ? -1 : 1;
    s_pad[player][button] = {kind, code, kind == kVxlGenesisPadAxis ? sign : 0};
    write_player(path, player);
}

void vxl_genesis_binds_reset(const char *path, int player) {
    if (player < 0 || player >= kVxlGenesisPlayers) return;
    ensure_loaded(path);
    player_defaults(player);
    write_player(path, player);
}

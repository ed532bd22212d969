// The keyboard lines of the Game Boy runtime's runtime_prefs.ini: the
// actions' two-slot table, its reader with duplicate removal, and the
// line-by-line writer (see vxl_gb_binds.h).
#include "launcher/binds/vxl_gb_binds.h"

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

enum { kSlotCount = kVxlGbActions * kVxlGbSlots };

const char *const kGbActionName[kVxlGbActions] = {"up", "down", "left",  "right",
                                                  "a",  "b",    "start", "select"};
// Slot 0 / slot 1: Up / W, Down / S, Left / A, Right / D, Z / J, X / K,
// Return / unbound, Backspace / Right Shift.
const int kGbDefaults[kVxlGbActions][kVxlGbSlots] = {{82, 26}, {81, 22}, {80, 4}, {79, 7},
                                                     {29, 13}, {27, 14}, {40, 0}, {42, 229}};

int s_gb_binds[kVxlGbActions][kVxlGbSlots];
bool s_gb_binds_init = false;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool has_path(const char *path) {
    return path && *path;
}

// "keyboard.<action>.<slot>" of slot `index` (action * 2 + slot).
std::string line_name(int index) {
    return std::string("keyboard.") + kGbActionName[index / kVxlGbSlots] + "." +
           std::to_string(index % kVxlGbSlots);
}

int *slot_at(int index) {
    return &s_gb_binds[index / kVxlGbSlots][index % kVxlGbSlots];
}

int default_at(int index) {
    return kGbDefaults[index / kVxlGbSlots][index % kVxlGbSlots];
}

// One line into the table.
void apply_line(char *line) {
    while (is_blank(*line)) line++;
    if (*line == '#' || *line == ';') return;
    char *equals = strchr(line, '=');
    if (!equals) return;
    char *end = equals;
    while (end > line && strchr(" \t\r\n", end[-1])) end--;
    std::string name(line, (size_t)(end - line));
    char *value = equals + 1;
    while (is_blank(*value)) value++;
    size_t length = strlen(value);
    while (length && strchr(" \t\r\n", value[length - 1])) value[--length] = 0;
    for (int index = 0; index < kSlotCount; index++) {
        if (name != line_name(index)) continue;
        if (strcmp(value, "none") == 0) {
            *slot_at(index) = 0;
        } else if (strncmp(value, "key:", 4) == 0) {
            char *after;
            errno = 0;
            long code = strtol(value + 4, &after, 10);
            // Only codes a setter could have stored.
            if (after != value + 4 && errno == 0 && code >= 0 && code < kVxlGbScancodeLimit)
                *slot_at(index) = (int)code;
        }
        return;
    }
}

// Leaves each key in one slot: the first slot holding it where it is not
// that slot's default, else the first slot holding it.
void remove_duplicates(void) {
    for (int index = 0; index < kSlotCount; index++) {
        int key = *slot_at(index);
        if (!key) continue;
        int keep = -1;
        for (int other = 0; other < kSlotCount && keep < 0; other++)
            if (*slot_at(other) == key && key != default_at(other)) keep = other;
        if (keep < 0) keep = index;
        for (int other = 0; other < kSlotCount; other++)
            if (other != keep && *slot_at(other) == key) *slot_at(other) = 0;
    }
}

void load(const char *path) {
    memcpy(s_gb_binds, kGbDefaults, sizeof(s_gb_binds));
    s_gb_binds_init = true;
    if (!has_path(path)) return;
    FILE *file = platform_open_regular(path);
    if (!file) {
        if (errno != ENOENT) binds_file_report_unreadable(path, errno);
        return;
    }
    char line[256];
    while (fgets(line, sizeof(line), file)) apply_line(line);
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        memcpy(s_gb_binds, kGbDefaults, sizeof(s_gb_binds));
        binds_file_report_unreadable(path, 0);
        return;
    }
    remove_duplicates();
}

void ensure_loaded(const char *path) {
    if (!s_gb_binds_init) load(path);
}

// Whether the line assigns `name`: after leading blanks, the name, optional
// blanks, then "=".
bool assigns(const std::string &line, const std::string &name) {
    size_t at = 0;
    while (at < line.size() && is_blank(line[at])) at++;
    if (line.compare(at, name.size(), name) != 0) return false;
    at += name.size();
    while (at < line.size() && is_blank(line[at])) at++;
    return at < line.size() && line[at] == '=';
}

// Replaces each of the 16 lines where it stands (or appends it) and writes
// the file back.
void gb_write_prefs(const char *path) {
    std::string text;
    int error = 0;
    if (binds_file_read(path, &text, &error) == kBindsFileUnreadable) {
        binds_file_report_unreadable(path, error);
        return;
    }
    std::vector<std::string> lines = binds_file_split_lines(text);
    for (int index = 0; index < kSlotCount; index++) {
        std::string name = line_name(index);
        int code = *slot_at(index);
        std::string line = name + (code ? "=key:" + std::to_string(code) : std::string("=none"));
        size_t at = 0;
        while (at < lines.size() && !assigns(lines[at], name)) at++;
        if (at < lines.size())
            lines[at] = line;
        else
            lines.push_back(line);
    }
    binds_file_replace_lines(path, lines);
}

void write_prefs(const char *path) {
    if (!has_path(path)) return;
    try {
        gb_write_prefs(path);
    } catch (const std::bad_alloc &) {
        // The file stays as it was.
    }
}

} // namespace

void vxl_gb_binds_init(const char *path) {
    load(path);
}

int vxl_gb_binds_get_slot(const char *path, int action, int slot) {
    if (action < 0 || action >= kVxlGbActions || slot < 0 || slot >= kVxlGbSlots) return 0;
    ensure_loaded(path);
    return s_gb_binds[action][slot];
}

int vxl_gb_binds_get(const char *path, int action) {
    return vxl_gb_binds_get_slot(path, action, 0);
}

void vxl_gb_binds_set_slot(const char *path, int action, int slot, int code) {
    if (code < 0 || code >= kVxlGbScancodeLimit) return;
    if (action < 0 || action >= kVxlGbActions || slot < 0 || slot >= kVxlGbSlots) return;
    ensure_loaded(path);
    if (code)
        for (int index = 0; index < kSlotCount; index++)
            if (*slot_at(index) == code) *slot_at(index) = 0;
    s_gb_binds[action][slot] = code;
    write_prefs(path);
}

void vxl_gb_binds_set(const char *path, int action, int code) {
    vxl_gb_binds_set_slot(path, action, 0, code);
}

void vxl_gb_binds_reset(const char *path) {
    ensure_loaded(path);
    memcpy(s_gb_binds, kGbDefaults, sizeof(s_gb_binds));
    write_prefs(path);
}

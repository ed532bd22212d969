// The player's moderation list for netplay: see redava_moderation.h.
#include "launcher/redava_moderation.h"

#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

struct ModerationEntry {
    char id[kModerationIdSize];
    char label[kModerationLabelSize];
    int level;
};

ModerationEntry g_entries[kModerationMaxEntries];
int g_count = 0;
char g_path[1024];
bool g_loaded = false;

constexpr size_t kIdMax = kModerationIdSize - 1;
constexpr size_t kLabelMax = kModerationLabelSize - 1;
constexpr size_t kLineMax = 511;

const char kHeader[] = "# Players you have chosen not to hear from, or not to meet.\n"
                       "#\n"
                       "# The key on the left is an opaque account id from the lobby server.\n"
                       "# The name on the right is only a LABEL, so this file is readable --\n"
                       "# it is never matched on, and it is whatever the player was last\n"
                       "# called. Renaming does not escape this list, and nobody inherits an\n"
                       "# entry by taking a name.\n"
                       "#\n"
                       "#   [ignored]  their chat is hidden\n"
                       "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
                       "#              pair you\n"
                       "#\n"
                       "# Written by the launcher; safe to edit by hand while it is closed.\n";

// Copies at most `max` bytes of `src` (of length `len`) and a NUL.
void copy_cut(char *dst, const char *src, size_t len, size_t max) {
    if (len > max) len = max;
    memcpy(dst, src, len);
    dst[len] = '\0';
}

// Leading spaces and tabs, trailing spaces, tabs, carriage returns and line
// feeds: the text between is [*begin, *end).
void trim(const char **begin, const char **end) {
    while (*begin < *end && (**begin == ' ' || **begin == '\t')) ++*begin;
    while (*end > *begin) {
        char c = (*end)[-1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        --*end;
    }
}

// One line of a section: "id = label", or an id alone.
void load_entry(const char *begin, const char *end, int level) {
    if (g_count >= kModerationMaxEntries) return;
    const char *eq = (const char *)memchr(begin, '=', (size_t)(end - begin));
    const char *id_begin = begin, *id_end = eq ? eq : end;
    const char *label_begin = eq ? eq + 1 : end, *label_end = end;
    trim(&id_begin, &id_end);
    trim(&label_begin, &label_end);
    size_t id_len = (size_t)(id_end - id_begin);
    if (id_len == 0 || id_len > kIdMax) return;
    ModerationEntry &e = g_entries[g_count++];
    copy_cut(e.id, id_begin, id_len, kIdMax);
    copy_cut(e.label, label_begin, (size_t)(label_end - label_begin), kLabelMax);
    e.level = level;
}

// Reads one line of at most kLineMax bytes into `line`; the rest of a longer
// line is passed over. False at the end of the file.
bool read_line(FILE *f, char *line) {
    if (!fgets(line, (int)kLineMax + 1, f)) return false;
    size_t len = strlen(line);
    if (len == kLineMax && line[len - 1] != '\n') {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
    }
    return true;
}

void load_file(FILE *f) {
    char line[kLineMax + 1];
    int section = -1; // -1 before any section, 0 in an unknown one
    while (g_count < kModerationMaxEntries && read_line(f, line)) {
        const char *begin = line, *end = line + strlen(line);
        trim(&begin, &end);
        if (begin == end || *begin == '#' || *begin == ';') continue;
        if (*begin == '[') {
            std::string name(begin, end);
            section = name == "[ignored]"   ? kModerationIgnored
                      : name == "[blocked]" ? kModerationBlocked
                                            : 0;
            continue;
        }
        if (section > 0) load_entry(begin, end, section);
    }
}

int find(const char *id) {
    if (!id || !id[0]) return -1;
    for (int i = 0; i < g_count; ++i)
        if (strcmp(g_entries[i].id, id) == 0) return i;
    return -1;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Whether the file reads the id back as itself and as nothing else: no line
// break or "=", no blank at either end (the reader trims them), and not
// starting like a section or a comment. Other bytes (UTF-8 included) are
// written as they are.
bool id_is_writable(const char *id) {
    size_t len = strlen(id);
    if (len == 0 || is_blank(id[0]) || is_blank(id[len - 1])) return false;
    if (id[0] == '[' || id[0] == '#' || id[0] == ';') return false;
    return strpbrk(id, "\r\n=") == nullptr;
}

// The label as stored: cut to 63 bytes, control characters as blanks, so it
// stays on its own line.
void store_label(char *dst, const char *label) {
    copy_cut(dst, label, strlen(label), kLabelMax);
    for (char *p = dst; *p; ++p)
        if ((unsigned char)*p < 0x20 || *p == 0x7F) *p = ' ';
}

void append_section(std::string &text, int level, const char *name) {
    bool any = false;
    for (int i = 0; i < g_count; ++i) {
        const ModerationEntry &e = g_entries[i];
        // An id the file cannot hold stays in the table for this run only.
        if (e.level != level || !id_is_writable(e.id)) continue;
        if (!any) {
            text += "\n";
            text += name;
            text += "\n";
            any = true;
        }
        text += e.id;
        text += " = ";
        text += e.label;
        text += "\n";
    }
}

} // namespace

void redava_moderation_load(const char *folder) {
    g_count = 0;
    g_loaded = false;
    // A cut path would name another file, which saving would then replace.
    if (!folder || !folder[0]) folder = ".";
    const char *separator = folder[strlen(folder) - 1] == '/' ? "" : "/";
    if (snprintf(g_path, sizeof g_path, "%s%smoderation.ini", folder, separator) >=
        (int)sizeof g_path) {
        g_path[0] = '\0';
        fprintf(stderr, "[moderation] folder path too long; the list is not kept\n");
        return;
    }
    // Opened without waiting: a FIFO or a folder under the name is named
    // and left, and so is a file that cannot be read; the list then lives
    // for this run only, so that no save writes over what the player put
    // there.
    FILE *f = platform_open_regular(g_path);
    if (!f) {
        g_loaded = errno == ENOENT;
        if (!g_loaded)
            fprintf(stderr, "[moderation] Cannot read %s (%s); the file is left as it is\n", g_path,
                    platform_open_error_text(errno));
        return;
    }
    g_loaded = true;
    load_file(f);
    fclose(f);
}

int redava_moderation_save(void) {
    if (!g_loaded) return -1;
    std::string text = kHeader;
    append_section(text, kModerationIgnored, "[ignored]");
    append_section(text, kModerationBlocked, "[blocked]");
    return platform_save_file(g_path, text.data(), text.size()) ? 0 : -1;
}

int redava_moderation_level(const char *id) {
    int i = find(id);
    return i < 0 ? kModerationNone : g_entries[i].level;
}

int redava_moderation_is_ignored(const char *id) {
    return redava_moderation_level(id) != kModerationNone ? 1 : 0;
}

int redava_moderation_is_blocked(const char *id) {
    return redava_moderation_level(id) == kModerationBlocked ? 1 : 0;
}

void redava_moderation_set(const char *id, const char *label, int level) {
    if (!id || !id[0]) return;
    int i = find(id);
    if (i >= 0) {
        if (level == kModerationNone) {
            g_entries[i] = g_entries[g_count - 1];
            --g_count;
        } else {
            if (label && label[0]) store_label(g_entries[i].label, label);
            g_entries[i].level = level;
        }
        redava_moderation_save();
        return;
    }
    if (level == kModerationNone || g_count >= kModerationMaxEntries) return;
    ModerationEntry &e = g_entries[g_count++];
    copy_cut(e.id, id, strlen(id), kIdMax);
    store_label(e.label, label ? label : "");
    e.level = level;
    redava_moderation_save();
}

int redava_moderation_count(void) {
    return g_count;
}

int redava_moderation_get(int index, char *id, size_t id_size, char *label, size_t label_size,
                          int *level) {
    if (index < 0 || index >= g_count) return 0;
    const ModerationEntry &e = g_entries[index];
    if (id && id_size) snprintf(id, id_size, "%s", e.id);
    if (label && label_size) snprintf(label, label_size, "%s", e.label);
    if (level) *level = e.level;
    return 1;
}

size_t redava_moderation_blocked_list(char *out, size_t size) {
    bool writing = out && size;
    if (writing) out[0] = '\0';
    size_t total = 0, written = 0;
    for (int i = 0; i < g_count; ++i) {
        const ModerationEntry &e = g_entries[i];
        if (e.level != kModerationBlocked) continue;
        size_t sep = total ? 1 : 0;
        size_t len = strlen(e.id);
        total += sep + len;
        if (!writing) continue;
        if (written + sep + len + 1 > size) {
            writing = false;
            continue;
        }
        if (sep) out[written++] = ';';
        memcpy(out + written, e.id, len + 1);
        written += len;
    }
    return total;
}

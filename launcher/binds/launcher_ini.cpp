// The launcher's INI key writer: one "key = value" line of one [section] set
// in place, every other line kept (see launcher_ini.h).
#include "launcher/binds/launcher_ini.h"

#include "launcher/binds/launcher_unsaved.h"

#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"
#include "runtime/util.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

namespace {

enum {
    kLineSize = 768,  // "key = value" with its NUL
    kHeaderSize = 96, // "[section]" with its NUL
};

typedef std::vector<std::string> Lines;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// Whether `length` bytes at `a` and `b` are equal ignoring ASCII case.
bool equal_folded(const char *a, const char *b, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

size_t skip_blanks(const std::string &line, size_t at) {
    while (at < line.size() && is_blank(line[at])) at++;
    return at;
}

// Lines cut at each line feed, a carriage return before it (or at the very
// end) dropped; a final line feed adds no empty line.
Lines split_lines(const std::string &text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        bool last = end == std::string::npos;
        if (last) end = text.size();
        size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.emplace_back(text, start, stop - start);
        if (last) break;
        start = end + 1;
    }
    return lines;
}

// A header's first non-blank character is "["; it ends the section before
// it. Its name runs to the first "]", verbatim; without a "]" it names no
// section (`named` false), as the host's and the launcher's readers take it,
// so nothing is written under a header they skip.
bool is_header(const std::string &line, std::string *name, bool *named) {
    size_t at = skip_blanks(line, 0);
    if (at >= line.size() || line[at] != '[') return false;
    size_t close = line.find(']', at + 1);
    if (named) *named = close != std::string::npos;
    if (name && close != std::string::npos) *name = line.substr(at + 1, close - at - 1);
    return true;
}

// Whether `key` (case ignored) starts at `at`, followed by optional blanks
// and "=".
bool key_at(const std::string &line, size_t at, const char *key, size_t key_length) {
    if (line.size() - at < key_length || !equal_folded(line.data() + at, key, key_length))
        return false;
    at = skip_blanks(line, at + key_length);
    return at < line.size() && line[at] == '=';
}

bool live_assignment(const std::string &line, const char *key, size_t key_length) {
    size_t at = skip_blanks(line, 0);
    if (at < line.size() && line[at] == '#') return false;
    return key_at(line, at, key, key_length);
}

bool commented_assignment(const std::string &line, const char *key, size_t key_length) {
    size_t at = skip_blanks(line, 0);
    if (at < line.size() && line[at] == '#') at = skip_blanks(line, at + 1);
    return key_at(line, at, key, key_length);
}

bool has_non_blank(const std::string &line) {
    return skip_blanks(line, 0) < line.size();
}

const size_t kNotFound = (size_t)-1;

// The index of the first header naming `section` (same length, case
// ignored), or kNotFound.
size_t find_section(const Lines &lines, const char *section) {
    size_t length = strlen(section);
    std::string name;
    bool named = false;
    for (size_t i = 0; i < lines.size(); i++)
        if (is_header(lines[i], &name, &named) && named && name.size() == length &&
            equal_folded(name.data(), section, length))
            return i;
    return kNotFound;
}

// Puts `assignment` into the first [section] of `lines`, adding the section
// when it is missing.
void set_line(Lines *lines, const char *section, const char *key, const std::string &assignment) {
    char header[kHeaderSize];
    snprintf(header, sizeof(header), "[%s]", section);
    if (lines->empty()) {
        lines->push_back(header);
        lines->push_back(assignment);
        return;
    }
    size_t key_length = strlen(key);
    size_t header_at = find_section(*lines, section);
    if (header_at == kNotFound) {
        if (!lines->back().empty()) lines->push_back("");
        lines->push_back(header);
        lines->push_back(assignment);
        return;
    }
    size_t begin = header_at + 1;
    size_t end = begin;
    while (end < lines->size() && !is_header((*lines)[end], nullptr, nullptr)) end++;
    for (size_t i = begin; i < end; i++) {
        if (live_assignment((*lines)[i], key, key_length)) {
            (*lines)[i] = assignment;
            return;
        }
    }
    for (size_t i = begin; i < end; i++) {
        if (commented_assignment((*lines)[i], key, key_length)) {
            (*lines)[i] = assignment;
            return;
        }
    }
    size_t at = begin;
    for (size_t i = begin; i < end; i++)
        if (has_non_blank((*lines)[i])) at = i + 1;
    lines->insert(lines->begin() + (std::ptrdiff_t)at, assignment);
}

bool has_line_break(const char *text) {
    return text && strpbrk(text, "\r\n") != nullptr;
}

// Reads the file whole into `text` when a write may replace it: false, with
// the reason noted for the screens, when it exists but cannot be read or
// written.
bool read_for_write(const char *path, std::string *text, bool *read_failed, int *error) {
    *read_failed = !launcher_ini_read_file(path, text);
    // Replacing by rename would also go through a read-only file.
    const bool refused = *read_failed || !platform_may_replace(path);
    *error = refused ? errno : 0;
    return !refused;
}

bool write_key(const char *path, const char *section, const char *key, const char *value) {
    std::string text;
    bool read_failed;
    int error;
    if (!read_for_write(path, &text, &read_failed, &error)) {
        launcher_unsaved_note(path, read_failed, error);
        return false;
    }
    char assignment[kLineSize];
    snprintf(assignment, sizeof(assignment), "%s = %s", key, value ? value : "");
    // A byte-order mark at the start is kept, and the header after it read
    // as the host's reader takes it.
    const size_t mark = ByteOrderMarkLength(text.data(), text.size());
    Lines lines = split_lines(text.substr(mark));
    set_line(&lines, section, key, assignment);
    std::string out = text.substr(0, mark);
    for (const std::string &line : lines) {
        out += line;
        out += '\n';
    }
    // The screens name a failure once, through the note.
    if (platform_save_file_step(path, out.data(), out.size(), -1, kPlatformSaveQuiet) ==
        kPlatformSaveDone)
        return true;
    launcher_unsaved_note(path, false, errno);
    return false;
}

} // namespace

bool launcher_ini_write_refused(const char *path, char *reason, size_t size) {
    if (!path || !*path) return false;
    try {
        std::string text;
        bool read_failed;
        int error;
        if (read_for_write(path, &text, &read_failed, &error)) return false;
        launcher_unsaved_reason(path, read_failed, error, reason, size);
        return true;
    } catch (const std::bad_alloc &) {
        return false; // a real write may still go through
    }
}

bool launcher_ini_kv_write(const char *path, const char *section, const char *key,
                           const char *value) {
    if (!path || !*path || !section || !key) return false;
    if (has_line_break(section) || has_line_break(key) || has_line_break(value)) return false;
    // A header cut short would lose its "]" and name no section: a later
    // call would find nothing and add another one.
    if (strlen(section) + 3 > kHeaderSize) return false;
    try {
        return write_key(path, section, key, value);
    } catch (const std::bad_alloc &) {
        return false; // the file is left as it was
    }
}

bool launcher_ini_read_file(const char *path, std::string *text) {
    // A file that does not fit in memory is one that cannot be read (ENOMEM).
    return platform_read_regular(path, text) || errno == ENOENT;
}

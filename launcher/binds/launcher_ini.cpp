// Single-key INI writes (see launcher_ini.h).
#include "launcher/binds/launcher_ini.h"

#include "platform/platform_path.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <strings.h>
#include <vector>

namespace {

std::vector<std::string> read_lines(const char *path) {
    std::vector<std::string> lines;
    FILE *file = fopen(path, "rb");
    if (!file) return lines;
    std::string line;
    for (int c; (c = fgetc(file)) != EOF;) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    fclose(file);
    return lines;
}

const char *skip_blanks(const char *text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// The section a "[name]" line names, or false for any other line.
bool section_line(const std::string &line, std::string *name) {
    const char *text = skip_blanks(line.c_str());
    if (*text != '[') return false;
    const char *end = strchr(text, ']');
    if (!end) return false;
    std::string inside(text + 1, end);
    const size_t first = inside.find_first_not_of(" \t");
    const size_t last = inside.find_last_not_of(" \t");
    *name = first == std::string::npos ? "" : inside.substr(first, last - first + 1);
    return true;
}

// True when the line sets `key`: blanks, the key (any case), blanks, "=".
bool key_line(const char *text, const char *key) {
    text = skip_blanks(text);
    const size_t length = strlen(key);
    if (strncasecmp(text, key, length) != 0) return false;
    return *skip_blanks(text + length) == '=';
}

bool commented_key_line(const std::string &line, const char *key) {
    const char *text = skip_blanks(line.c_str());
    return *text == '#' && key_line(text + 1, key);
}

bool blank(const std::string &line) {
    for (char c : line)
        if (!isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

bool launcher_ini_kv_write(const char *path, const char *section, const char *key,
                           const char *value) {
    if (!path || !*path || !section || !key || !*key) return false;
    const std::string entry = std::string(key) + " = " + (value ? value : "");
    std::vector<std::string> lines = read_lines(path);
    // The section's first line after its header and its end.
    size_t begin = 0, end = 0;
    bool found = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (!section_line(lines[i], &name)) continue;
        if (found) {
            end = i;
            break;
        }
        if (strcasecmp(name.c_str(), section) == 0) {
            found = true;
            begin = i + 1;
            end = lines.size();
        }
    }
    if (!found) {
        if (!lines.empty() && !blank(lines.back())) lines.push_back("");
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(entry);
    } else {
        size_t target = end;
        for (size_t i = begin; i < end && target == end; ++i)
            if (key_line(lines[i].c_str(), key)) target = i;
        for (size_t i = begin; i < end && target == end; ++i)
            if (commented_key_line(lines[i], key)) target = i;
        if (target != end) {
            lines[target] = entry;
        } else {
            size_t after = begin;
            for (size_t i = begin; i < end; ++i)
                if (!blank(lines[i])) after = i + 1;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), entry);
        }
    }
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return platform_replace_file(path, text.data(), text.size());
}

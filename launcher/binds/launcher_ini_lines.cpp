// The line walk the launcher's config.ini readers share (see
// launcher_ini_lines.h).
#include "launcher/binds/launcher_ini_lines.h"

#include "platform/platform_files.h"
#include "platform/platform_player_file.h"
#include "runtime/util.h"

#include <stdio.h>

#include <string>

namespace {

// Only spaces and tabs count as blanks here; a carriage return is dropped only by
// launcher_ini_trim_end when `cr` is set, so a plain trim keeps a trailing '\r'.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Folds ASCII A to Z only; every other byte, UTF-8 included, must match exactly.
char fold(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

} // namespace

std::string_view launcher_ini_trim_start(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && is_blank(text[at])) at++;
    return text.substr(at);
}

// With `cr` true, "Pause = P \r\t" comes back as "Pause = P"; blanks and carriage returns may be
// mixed in any order at the end.
std::string_view launcher_ini_trim_end(std::string_view text, bool cr) {
    size_t end = text.size();
    while (end > 0 && (is_blank(text[end - 1]) || (cr && text[end - 1] == '\r'))) end--;
    return text.substr(0, end);
}

// Sizes are compared first, so the loop never reads past the shorter view: "keymap" equals
// "KeyMap", "Key" never equals "KeyMap".
bool launcher_ini_equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The '[' must be the first character, so callers pass lines already trimmed by
// launcher_ini_each_line; the name is taken verbatim, so "[ KeyMap ]" does not match "KeyMap".
bool launcher_ini_header_is(std::string_view line, std::string_view name) {
    if (line.empty() || line[0] != '[') return false;
    size_t close = line.find(']');
    return close != std::string_view::npos &&
           launcher_ini_equal_folded(line.substr(1, close - 1), name);
}

bool launcher_ini_each_line(const char *path, const std::function<bool(std::string_view)> &line) {
    std::string text;
    // A null path or a failed platform_read_regular returns false before `line` is ever called.
    if (!path || !platform_read_regular(path, &text)) return false;
    std::string_view rest(text);
    // A UTF-8 byte-order mark at the start (editors of other systems write
    // one) is no part of line 1, as the host's reader takes it.
    rest.remove_prefix(ByteOrderMarkLength(rest.data(), rest.size()));
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view one = rest.substr(0, end);
        // Without a further line feed this piece is the last one, and emptying `rest` ends the
        // loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        one = launcher_ini_trim_end(launcher_ini_trim_start(one), true);
        // A callback answering false stops the walk, yet the result is still true because the file
        // was read.
        if (!one.empty() && !line(one)) break;
    }
    return true;
}

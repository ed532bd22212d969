// The launcher's native file pickers over the platform's dialog layer: the
// answers the screens read, the open dialog's filter check with its warning,
// the refusal of a path that does not fit, and the picker self-test.
#include "launcher/launcher_files.h"

#include "platform/platform_dialogs.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

// Shown in a warning box when the chosen file matches none of the picker's patterns.
const char kRejectedText[] =
    "That file type is not allowed for this picker.\nPlease choose a file matching the filter "
    "(for PlayStation discs, select the .cue sheet).";

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// Only ASCII letters are folded; the strings are equal only when both end together, so ".cue" does
// not match ".cues".
bool same_ignoring_ascii_case(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    return *a == *b;
}

// "*" and "*.*" accept any file; "*." and at least one more character accept
// a file with that extension; anything else accepts nothing. `extension`
// runs from the file name's last '.' on, or is null.
bool pattern_accepts(const char *pattern, const char *extension) {
    if (!strcmp(pattern, "*") || !strcmp(pattern, "*.*")) return true;
    // pattern + 1 starts at the '.', as the extension does, so "*.CUE" accepts "disc.cue"; "*."
    // alone accepts nothing.
    if (pattern[0] == '*' && pattern[1] == '.' && pattern[2])
        return extension && same_ignoring_ascii_case(pattern + 1, extension);
    return false;
}

bool file_matches_patterns(const char *path, const char *const *patterns, int count) {
    // The name starts after the last '/' or '\\', so a dot in a folder name is not read as an
    // extension: "/roms.d/game" has none and matches only "*" or "*.*".
    const char *name = path;
    for (const char *at = path; *at; at++)
        if (*at == '/' || *at == '\\') name = at + 1;
    const char *extension = strrchr(name, '.');
    for (int i = 0; i < count; i++)
        if (patterns[i] && patterns[i][0] && pattern_accepts(patterns[i], extension)) return true;
    return false;
}

// The patterns as the dialog's one filter ("*.sfc;*.smc"), empty when none.
std::string joined_patterns(const char *const *patterns, int count) {
    std::string joined;
    // Null or empty patterns are skipped without adding a separator, so {"*.sfc", "", "*.smc"}
    // joins to "*.sfc;*.smc".
    for (int i = 0; patterns && i < count; i++) {
        if (!patterns[i] || !patterns[i][0]) continue;
        if (!joined.empty()) joined += ';';
        joined += patterns[i];
    }
    return joined;
}

// The dialog layer's result as the "try" forms answer it.
int try_answer(PlatformDialogResult result, const char *title, size_t size) {
    switch (result) {
    case kPlatformDialogChosen: return 1;
    case kPlatformDialogCancelled: return 0;
    // A path needing more than size - 1 bytes is reported once and answered like a cancel, with 0.
    case kPlatformDialogTooLong:
        fprintf(stderr,
                "[launcher] %s: the chosen path is longer than %zu bytes; nothing was chosen\n",
                title, size - 1);
        return 0;
    // A dialog that could not run answers -1, which tells the screens to open their built-in
    // browser.
    case kPlatformDialogFailed: break;
    }
    return -1;
}

int plain_answer(int try_result) {
    // The plain forms fold "no dialog" into 0, so callers cannot tell it from a cancel.
    return try_result < 0 ? 0 : try_result;
}

} // namespace

int launcher_native_file_picker_available(void) {
    return platform_file_dialogs_available() ? 1 : 0;
}

int launcher_pick_rom(char *out, size_t size) {
    if (!out || size == 0) return 0;
    return launcher_pick_file("Select game file", nullptr, 0, nullptr, out, size);
}

int launcher_try_pick_file(const char *title, const char *const *patterns, int count,
                           const char *description, char *out, size_t size) {
    if (!out || size == 0) return -1;
    if (!title) title = "Select file";
    // The result is only checked against patterns when there are some; with none the joined filter
    // is empty and the dialog gets no filter.
    bool check = patterns && count > 0;
    std::string joined = joined_patterns(patterns, check ? count : 0);
    // The description falls back to the joined patterns as the filter's name; both point into
    // `joined`, which lives until the function returns.
    PlatformFileFilter filter = {description && description[0] ? description : joined.c_str(),
                                 joined.c_str()};
    int answer = try_answer(
        platform_dialog_open_file(title, &filter, joined.empty() ? 0 : 1, out, size), title, size);
    // The chosen path is checked against the patterns again after the dialog closes; a rejected
    // file empties the buffer and answers 0, like a cancel.
    if (answer == 1 && check && !file_matches_patterns(out, patterns, count)) {
        platform_dialog_warning(title[0] ? title : "Select file", kRejectedText);
        out[0] = 0;
        return 0;
    }
    return answer;
}

int launcher_pick_file(const char *title, const char *const *patterns, int count,
                       const char *description, char *out, size_t size) {
    return plain_answer(launcher_try_pick_file(title, patterns, count, description, out, size));
}

int launcher_try_pick_save_file(const char *title, const char *const *patterns, int count,
                                const char *description, char *out, size_t size) {
    if (!out || size == 0) return -1;
    if (!title) title = "Save file";
    // Patterns only shape the dialog's filter here; the chosen name is not checked against them.
    std::string joined = joined_patterns(patterns, count);
    PlatformFileFilter filter = {description && description[0] ? description : joined.c_str(),
                                 joined.c_str()};
    return try_answer(platform_dialog_save_file(title, &filter, joined.empty() ? 0 : 1, out, size),
                      title, size);
}

int launcher_pick_save_file(const char *title, const char *const *patterns, int count,
                            const char *description, char *out, size_t size) {
    return plain_answer(
        launcher_try_pick_save_file(title, patterns, count, description, out, size));
}

int launcher_try_pick_folder(const char *title, char *out, size_t size) {
    if (!out || size == 0) return -1;
    if (!title) title = "Select folder";
    return try_answer(platform_dialog_folder(title, out, size), title, size);
}

int launcher_pick_folder(const char *title, char *out, size_t size) {
    return plain_answer(launcher_try_pick_folder(title, out, size));
}

int launcher_file_picker_selftest(void) {
    const char *flag = getenv("VIREL_PICKER_SELFTEST");
    // Unset, empty, "0" and "false" turn it off; any other value, such as "1" or "no", turns it
    // on.
    if (!flag || !flag[0] || !strcmp(flag, "0") || !strcmp(flag, "false")) return 0;
    printf("[picker-selftest] native_available=%d\n", launcher_native_file_picker_available());
    char path[4096];
    // The path is printed even when the answer is 0.
    int result = launcher_pick_rom(path, sizeof(path));
    printf("[picker-selftest] result=%d path=[%s]\n", result, path);
    // Always prints "no" for the built-in fallback.
    printf("[picker-selftest] builtin_fallback=%s\n", "no");
    fflush(stdout);
    return 1;
}

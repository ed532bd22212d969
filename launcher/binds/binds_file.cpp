// Whole-file reading and one-step replacing of the shared binding files (see
// binds_file.h).
#include "launcher/binds/binds_file.h"

#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <errno.h>
#include <stdio.h>

// The text is cleared before reading and again after a failure, so a caller never sees part of a
// file; errno is taken at once, ENOENT alone counts as missing, and `*error` is written only for
// kBindsFileUnreadable, so it holds nothing useful after the other two states.
BindsFileState binds_file_read(const char *path, std::string *text, int *error) {
    text->clear();
    if (platform_read_regular(path, text)) return kBindsFileRead;
    const int reason = errno;
    text->clear();
    if (reason == ENOENT) return kBindsFileMissing;
    if (error) *error = reason;
    return kBindsFileUnreadable;
}

// The loop stops once start reaches the end, so a final line feed adds no empty line:
// "a\r\nb\n\nc" gives "a", "b", "", "c", and "a\n" gives only "a".
std::vector<std::string> binds_file_split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.emplace_back(text, start, std::string::npos);
            break;
        }
        // The end > start test keeps an empty line ("\n" right at start) from looking back before
        // it for a carriage return.
        size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    return lines;
}

// A null or empty path is refused before anything is written.
bool binds_file_replace(const char *path, const std::string &text) {
    if (!path || !*path) return false;
    // Quiet: the callers note a failure for the screens, once.
    return platform_save_file_step(path, text.data(), text.size(), -1, kPlatformSaveQuiet) ==
           kPlatformSaveDone;
}

// The last line also gets a line feed, so joining the lines of "a\nb" writes "a\nb\n".
bool binds_file_replace_lines(const char *path, const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += line;
        text += '\n';
    }
    return binds_file_replace(path, text);
}

const char *binds_file_error_text(int error) {
    return platform_open_error_text(error);
}

void binds_file_report_unreadable(const char *path, int error) {
    if (error)
        fprintf(stderr, "[vxl] Cannot read %s (%s); the file is left as it is\n", path,
                binds_file_error_text(error));
    else
        fprintf(stderr, "[vxl] Cannot read %s; the file is left as it is\n", path);
}

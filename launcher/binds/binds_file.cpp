// Whole-file reading and one-step replacing of the shared binding files (see
// binds_file.h).
#include "launcher/binds/binds_file.h"

#include "platform/platform_files.h"
#include "platform/platform_path.h"
#include "platform/platform_player_file.h"

#include <errno.h>
#include <stdio.h>

BindsFileState binds_file_read(const char *path, std::string *text, int *error) {
    text->clear();
    FILE *file = platform_open_regular(path);
    if (!file) {
        if (errno == ENOENT) return kBindsFileMissing;
        if (error) *error = errno;
        return kBindsFileUnreadable;
    }
    char piece[4096];
    size_t got;
    while ((got = fread(piece, 1, sizeof(piece), file)) > 0) text->append(piece, got);
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        if (error) *error = EIO;
        text->clear();
        return kBindsFileUnreadable;
    }
    return kBindsFileRead;
}

std::vector<std::string> binds_file_split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.emplace_back(text, start, std::string::npos);
            break;
        }
        size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    return lines;
}

bool binds_file_replace(const char *path, const std::string &text) {
    if (!path || !*path) return false;
    if (!platform_may_replace(path)) return false;
    return platform_replace_file(path, text.data(), text.size());
}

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

// Whole-file reading and replacing for the binding files that the launcher
// shares with other programs' runtimes (input.cfg, settings.ini,
// runtime_prefs.ini, the NES keybinds.ini). Each binding module parses and
// lays out its own lines; this file only moves bytes.
//
// Two promises every module builds on:
//   - Only a file that is not there (ENOENT) reads as empty. Any other
//     failure (no permission, a folder or FIFO in the file's place, a read
//     error) is reported as unreadable, so the caller writes nothing over a
//     file whose content it does not know.
//   - A new content replaces the file in one step (written beside it, synced,
//     renamed over it), so a crash or a full disk leaves the old file whole.
//     A file that exists but may not be written is refused, since a rename
//     would go through its read-only bit.
#pragma once

#include <string>
#include <vector>

enum BindsFileState {
    kBindsFileRead = 0,       // the text holds the whole file
    kBindsFileMissing = 1,    // nothing is there; the text is empty
    kBindsFileUnreadable = 2, // it exists but could not be read whole
};

// Opens and reads `path` whole into `text` (cleared first). On
// kBindsFileUnreadable `*error` (when given) is the errno value.
BindsFileState binds_file_read(const char *path, std::string *text, int *error);

// The text cut at each line feed, a carriage return before it dropped; a last
// line without a line feed is kept when it is not empty.
std::vector<std::string> binds_file_split_lines(const std::string &text);

// Writes `text` as the whole new content of `path` (see above). False when
// nothing was written.
bool binds_file_replace(const char *path, const std::string &text);
// The same with every line followed by one line feed.
bool binds_file_replace_lines(const char *path, const std::vector<std::string> &lines);

// The reason for an unreadable file, for a message.
const char *binds_file_error_text(int error);
// Says on standard error that `path` could not be read and is left as it is,
// with the reason for a non-zero errno value `error` (0: a read error
// part-way, no reason given).
void binds_file_report_unreadable(const char *path, int error);

// The launcher's INI key writer: sets one "key = value" line in one [section]
// of an INI file (config.ini, the binding files) and keeps every other line's
// text and order as it was; only line endings become line feeds.
//
// How a call changes the file:
//   - Only the first [section] whose name equals `section` ignoring ASCII case
//     is searched or changed; a missing section is appended at the end (after
//     one empty line when the file's last line is not empty). A line starting
//     with "[" but without its "]" ("[Sound") ends the section before it and
//     names none, as config.ini's readers take it.
//   - The first live assignment of `key` in that section (case ignored, blanks
//     allowed before "=") is replaced by "key = value"; without one, the first
//     assignment commented out with "#" is; without either, the line is
//     inserted after the section's last non-blank line. A longer key that
//     starts with `key` (ControlsP2 for Controls) never matches, and lines
//     starting with ";" never match.
//   - "key = value" is cut to 767 characters.
//
// The new content replaces the file in one step (written beside it, then
// renamed over it), so a failure leaves the old file whole. Nothing is written
// when the file exists but cannot be read whole, is not writable, when the
// section, key or value holds a line break (it would add lines of its own),
// or when "[section]" would not fit in 95 characters. A write that does not
// happen for one of the file reasons (or a failed replace) is noted for the
// screens (launcher_unsaved.h); otherwise the writer reports nothing. The
// result says whether the file now holds the line.
#pragma once

#include <stddef.h>

#include <string>

// `value` may be null (written as an empty value).
bool launcher_ini_kv_write(const char *path, const char *section, const char *key,
                           const char *value);

// Whether a write to `path` would be refused before it starts (the file
// exists but cannot be read whole, or may not be written); then `reason`
// gets the words launcher_unsaved_note would use. For changes written
// later, at the launcher's exit.
bool launcher_ini_write_refused(const char *path, char *reason, size_t size);

// The whole file appended to `text`, for the binding files that are
// rewritten whole around lines they keep. A missing file reads as empty;
// false when it exists but cannot be read (no permission, not a regular
// file, a failed read).
bool launcher_ini_read_file(const char *path, std::string *text);

// Why a change the launcher made to one of its files stays in memory for
// this run only. Every writer of config.ini and keybinds.ini notes here a
// write it refused or that failed; the screens take the notes once a frame
// and show them on the page where the change was made.
//
// A reason names the file and what went wrong: "keybinds.ini could not be
// read (Is a directory)" (the file's content is unknown, so it is left as
// it is) or "config.ini could not be written (Permission denied)". UI thread
// only.
#pragma once

#include <stddef.h>

// Notes a write of `path` that did not happen: `read_failed` when the file
// could not be read, else it could not be written; `error` is the errno
// value (0 when unknown). The same reason twice is kept once.
void launcher_unsaved_note(const char *path, bool read_failed, int error);
// Words the reason of a write of `path` that would not happen, as
// launcher_unsaved_note does.
void launcher_unsaved_reason(const char *path, bool read_failed, int error, char *out, size_t size);
// Moves the oldest waiting reason into `out`; false when none waits.
bool launcher_unsaved_take(char *out, size_t size);
// Forgets every waiting reason (at start, before the first change).
void launcher_unsaved_clear(void);

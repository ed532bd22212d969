// Paths that tie the program's files to the folder of its executable: the
// absolute form of a path, the executable's own path, base name and folder,
// and moving the working directory to that folder when it is writable.
//
// Every operation reports failure by its result and never truncates: a result
// that does not fit the caller's buffer is a failure.
#pragma once

#include <stddef.h>

// The absolute, lexically cleaned form of `path` (no existence check). False
// for a null or empty path, a null buffer, size 0, or a result that does not
// fit.
bool quarnel_abspath(const char *path, char *out, size_t size);

// The executable's full path; true when it is non-empty and fits.
bool quarnel_exe_path(char *out, size_t size);

// The executable's file name without its folder; a final ".exe" (any case) is
// removed when the name is longer than four characters.
bool quarnel_exe_basename(char *out, size_t size);

// The executable's folder (through its last separator) followed by `name`.
// False when the folder is unknown or relative ("./...").
bool quarnel_exe_dir_path(const char *name, char *out, size_t size);

// Makes the executable's folder the working directory when this process may
// create files there (nothing is written to find out); prints which of the
// three outcomes happened on standard error. True when the working
// directory moved.
bool quarnel_anchor_to_exe_dir(void);

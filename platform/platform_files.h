// File services of the platform for programs that publish files while they
// run: folders created with their parents, a finished file moved over its
// final name durably, the process id and the per-user data folder.
//
// These stand in for the process and file services the program was designed
// against: the move is a rename between fsync calls of the file and of its
// folder (a write-through replace), and the per-user data folder is the
// LOCALAPPDATA variable when it is set, otherwise the usual desktop data
// folder ($XDG_DATA_HOME, else $HOME/.local/share).
#pragma once

#include <stddef.h>

// Creates `path` and every missing folder above it. True when the folder
// exists afterwards (an existing folder is fine); false for a null or empty
// path or when any part cannot be created (a file in its place, no
// permission), with errno telling why.
bool platform_make_folders(const char *path);

// Moves the finished file `from` over `to` so that a crash leaves either the
// old or the new content: the file's data are flushed to disk, the file is
// renamed over `to`, then `to`'s folder is flushed. False when the file
// cannot be flushed or renamed (`to` is then untouched).
bool platform_move_replace(const char *from, const char *to);

long platform_process_id(void);

// The per-user data folder: LOCALAPPDATA, else XDG_DATA_HOME, else
// "$HOME/.local/share"; empty values count as unset. False when none is set
// or the folder does not fit in `size` characters with its NUL.
bool platform_user_data_folder(char *out, size_t size);

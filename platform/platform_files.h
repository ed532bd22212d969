// File services of the platform for programs that publish files while they
// run: folders created with their parents, a finished file moved over its
// final name durably, a whole tree flushed before it is published, two
// entries swapped in one step, the process id and the per-user data folder.
// A player's own files are read and written through platform_player_file.h.
//
// These stand in for the process and file services the program was designed
// against: the move is a rename between fsync calls of the file and of its
// folder (a write-through replace), and the per-user data folder is the
// LOCALAPPDATA variable when it is set, otherwise the usual desktop data
// folder ($XDG_DATA_HOME, else $HOME/.local/share).
#pragma once

#include <stddef.h>

// Gives the file just made on `fd` its owner's read and write bits when the
// umask took them (0477 would leave a battery save or a mod's manifest the
// next run cannot read back); the group's and others' bits stay as the
// umask left them. Safe in a signal handler.
void platform_keep_owner_access(int fd);

// Creates the one folder `path` (its parent must exist); the owner may list,
// enter and write it whatever the umask, and when the program runs as root
// the owner and group are the parent folder's. True when the folder exists
// afterwards (an existing folder is fine); false with errno set otherwise
// (ENOTDIR for a file in its place).
bool platform_make_folder(const char *path);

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

// Swaps what the names `a` and `b` hold (two folders, or a folder and a
// file, on one file system) in one step, so that at every moment each name
// holds one of the two whole: the system's exchanging rename. False with
// errno set when nothing was swapped; platform_swap_unsupported(errno) then
// tells whether the system or the file system has no such step, in which
// case the caller has to move the entries one at a time.
bool platform_swap_paths(const char *a, const char *b);
bool platform_swap_unsupported(int error);

// Flushes every file and folder inside `folder`, and the folder itself, to
// the disk (files before the folder that holds them), so that a tree about
// to be renamed into place is whole after a power loss. Symbolic links are
// not followed. False when any of them cannot be flushed (the rest are
// flushed all the same); a folder on a file system that cannot flush
// folders (the flush fails with EINVAL, ENOTSUP or EROFS) counts as
// flushed, a file never does.
bool platform_sync_tree(const char *folder);

// Flushes the entries of the folder that holds `path` ("." without a
// separator), so that renames and deletions in it survive a power loss
// (done, as above, where the file system cannot flush a folder).
bool platform_sync_folder_of(const char *path);

long platform_process_id(void);

// The per-user data folder: LOCALAPPDATA, else XDG_DATA_HOME, else
// "$HOME/.local/share"; empty values count as unset. False when none is set
// or the folder does not fit in `size` characters with its NUL.
bool platform_user_data_folder(char *out, size_t size);

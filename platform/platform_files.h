// File services of the platform for programs that publish files while they
// run: folders created with their parents, files (or temporaries beside
// them) written and flushed, a finished file moved over its final name
// durably, a whole tree flushed before it is published, two entries swapped
// in one step, the process id, the per-user data folder, and whether a file
// may be replaced.
//
// These stand in for the process and file services the program was designed
// against: the move is a rename between fsync calls of the file and of its
// folder (a write-through replace), and the per-user data folder is the
// LOCALAPPDATA variable when it is set, otherwise the usual desktop data
// folder ($XDG_DATA_HOME, else $HOME/.local/share).
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <string>

// Gives the file just made on `fd` its owner's read and write bits when the
// umask took them (0477 would leave a battery save or a mod's manifest the
// next run cannot read back); the group's and others' bits stay as the
// umask left them. Safe in a signal handler.
void platform_keep_owner_access(int fd);

// Creates the one folder `path` (its parent must exist); the owner may list,
// enter and write it whatever the umask. True when the folder exists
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

// Writes `size` bytes as the whole content of `path` (created, or emptied
// when it exists) in pieces of kPlatformWritePiece bytes, flushes them to
// the disk and closes the file. On a failed write, flush or close the file is
// deleted. The folder is not flushed (the caller renames the file next and
// flushes the folder after that).
enum PlatformWriteResult {
    kPlatformWriteOk = 0,
    kPlatformWriteOpenFailed = 1, // nothing was created
    kPlatformWriteFailed = 2,     // the file was removed again
};
enum { kPlatformWritePiece = 4096 };
PlatformWriteResult platform_write_file_synced(const char *path, const void *data, size_t size);

// Writes `size` bytes, as platform_write_file_synced does, to a new
// temporary for `path` (".<name>.tmp-XXXXXX" beside it, see
// platform_temporary.h) whose path goes to `temporary`. `mode` (07777 bits)
// is given to the file when it is not negative; otherwise it is created
// 0644 less the umask. On a failed write the temporary is deleted.
PlatformWriteResult platform_write_temporary(const char *path, const void *data, size_t size,
                                             int mode, char *temporary, size_t temporary_size);

// Keeps `size` bytes (a file's content as read, before the file is written
// over) in a new file beside `path`: "<path>.<tag>", or "<path>.<tag>-2",
// "-3", ... up to 99 when that name holds anything else; a regular file
// there holding the same bytes is taken as the copy (nothing is written
// twice). Only the name itself is looked at: a symbolic link is never
// followed, so a link to `path` is never taken for the copy. The copy
// is written and flushed through a temporary of `path` (which the start-up
// clean-up knows) and then given its name, which never replaces anything.
// Its path goes to `out`. False with errno set when no copy could be made.
bool platform_keep_copy(const char *path, const void *data, size_t size, const char *tag, char *out,
                        size_t out_size);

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

// Called after every piece platform_write_file_synced writes, with the path
// and the bytes written so far: lets a test stop a writer in the middle of a
// file. Null (the default, and always in the programs) calls nothing.
typedef void PlatformWriteHook(const char *path, size_t written, size_t total);
void platform_set_write_hook(PlatformWriteHook *hook);

// Opens `path` for reading only when it is a regular file. A FIFO, a device
// or a folder is refused at once (opening never waits for a writer). Null
// with errno set when it cannot be opened: ENOENT when nothing is there,
// EISDIR for a folder, EINVAL for any other kind of file.
FILE *platform_open_regular(const char *path);
// Reads the whole of the regular file `path` (opened as
// platform_open_regular does) into `bytes`; false with errno set when it
// cannot be opened or a read fails, `bytes` then holding what was read.
// A file that does not fit in the memory the process may use fails with
// ENOMEM (nothing is thrown).
bool platform_read_regular(const char *path, std::string *bytes);
// The reason for a platform_open_regular failure: "not a regular file" for
// EINVAL, else the system's text for `error`.
const char *platform_open_error_text(int error);

// Whether the player may have `path` replaced with new content: true when
// nothing is there yet or this process's user may write the file, and the
// folder that holds it takes the temporary the new content is written to.
// A file the user may not write (read-only, another user's, on a read-only
// file system) is kept as it is: the writers that replace a file by a
// rename ask here first, because the rename itself would go through
// whenever the folder allows it. A folder the user may not create files in
// refuses the replacement of a writable file as well. Anything but a regular
// file under the name (a FIFO, a device: EINVAL; a folder: EISDIR) is never
// replaced. False with errno set (EACCES, EROFS, ...) otherwise; see
// platform_open_error_text for its text.
bool platform_may_replace(const char *path);

// Says on standard error that `path` was not written, why (`error`, an errno
// value: EINVAL reads "not a regular file") and that the file is left as it
// is: the one wording of every writer of a player's file.
void platform_report_not_saved(const char *path, int error);

// True when `path` is a symbolic link whose target is not there (a link to
// a missing file, or into a missing folder): opening it fails as if nothing
// were there, though the player put something under the name.
bool platform_is_dangling_link(const char *path);

long platform_process_id(void);

// The per-user data folder: LOCALAPPDATA, else XDG_DATA_HOME, else
// "$HOME/.local/share"; empty values count as unset. False when none is set
// or the folder does not fit in `size` characters with its NUL.
bool platform_user_data_folder(char *out, size_t size);

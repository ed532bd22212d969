// The one reader and the one writer of a player's file (settings, key
// bindings, saves, slots and their pictures, screenshots, shader presets,
// MSU-1 data): every rule for those files lives here, so that no caller can
// miss one.
//
// Reading: only a regular file is read, opened without waiting (a FIFO
// never holds the program); anything else is refused with a reason, and a
// file too large for the memory the process may use fails with ENOMEM
// ("Cannot allocate memory") instead of ending the program.
//
// Writing: a symbolic link is followed to the file it names (a chain of
// links, relative targets read from the link's folder); that file is
// replaced through a temporary beside it (".<name>.tmp-XXXXXX",
// platform_temporary.h), flushed, renamed over it and its folder flushed,
// so the link stays a link and the old content stays whole until the new
// one is in place. A file with no write bit for anyone is the player's lock
// and refused whoever runs the program, root included; so are a file the
// process may not write (another user's, a read-only file system),
// anything but a regular file (a FIFO, a device, a folder), a folder that
// refuses the temporary and a link that dangles into a folder that is not
// there, all before anything is written: the check is part of the writer.
// A replaced file keeps its mode, and its owner and group where the process
// may set them (always as root); a new one takes 0666 (or the caller's
// mode) less the umask, its owner always keeping read and write, and when
// the program runs as root the owner and group of the folder it is made
// in. A file with other hard links is replaced by a new file: the other
// names keep the old content. A file that already holds the new content is
// left as it is (nothing is written when nothing changed, and a file the
// writer would refuse says nothing then). Removing follows the same rules
// (platform_remove_file). Every refused or failed write or removal is named
// on standard error in one wording (platform_report_not_saved), once: the
// same bytes refused by the same file for the same reason again in the run
// (one value kept under several names of one file) are not named again.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <string>

// ---- Reading ------------------------------------------------------------------

// Opens `path` for reading only when it is a regular file. Opening never
// waits (O_NONBLOCK, cleared once the file is known to be regular). Null with
// errno set when it cannot be opened: ENOENT when nothing is there, EISDIR
// for a folder, EINVAL for any other kind of file (a FIFO, a device).
FILE *platform_open_regular(const char *path);

// Reads the whole of the regular file `path` (opened as
// platform_open_regular does) into a new buffer with a NUL after the
// content, its size (the NUL not counted) going to *size_out when given; the
// caller frees it. Null with errno set when the file cannot be opened, a read
// fails, or the buffer cannot be had (ENOMEM: nothing ends the program).
char *platform_read_file(const char *path, size_t *size_out);

// The same, appending the bytes to `bytes`; false with errno set when it
// fails, `bytes` then holding what it held before plus what was read.
bool platform_read_regular(const char *path, std::string *bytes);

// The reason for a failed open, read or write: "not a regular file" for
// EINVAL, else the system's text for `error`.
const char *platform_open_error_text(int error);

// ---- Writing ------------------------------------------------------------------

// Where a save stopped (kPlatformSaveDone: the new content is in place).
enum PlatformSaveStep {
    kPlatformSaveDone = 0,
    kPlatformSaveRefused = 1,    // the file may not be replaced (see above)
    kPlatformSaveNotOpened = 2,  // no temporary could be made beside it
    kPlatformSaveNotWritten = 3, // writing or flushing the temporary failed
    kPlatformSaveNotMoved = 4,   // the rename failed
};

// Options of platform_save_file_step and platform_remove_file.
enum {
    // Says nothing: the caller names the failure itself through
    // platform_report_not_saved (a writer that reports once per run).
    kPlatformSaveQuiet = 1u,
};

// Writes `size` bytes as the whole new content of the file `path` names, by
// the rules above. `new_mode` (07777 bits, the umask taken off) is the mode
// of a file made new, -1 for 0666. On any failure the file is left as it was,
// no temporary is left behind, errno tells why and, unless
// kPlatformSaveQuiet is given, platform_report_not_saved names `path`.
PlatformSaveStep platform_save_file_step(const char *path, const void *data, size_t size,
                                         int new_mode, unsigned flags);
// platform_save_file_step with a new file's mode 0666 and the failure named:
// true when the new content is in place.
bool platform_save_file(const char *path, const void *data, size_t size);

// Removes the file `path` names by the writer's rules: a symbolic link is
// followed and the file it names is removed (the link stays, naming nothing
// until the next save writes the file again), and a file the writer would
// refuse to replace is left as it is. Nothing there counts as removed. False
// with errno set when the file is left; unless kPlatformSaveQuiet is given,
// platform_report_not_saved then names `path`.
bool platform_remove_file(const char *path, unsigned flags);

// Whether the writer would replace `path` (the file a link there names):
// false with errno set (EACCES, EROFS, EISDIR, EINVAL for a FIFO or device,
// ENOENT for a folder that is not there, ELOOP) when it would refuse. For a
// caller that has to know before it builds the content; the writer asks
// again itself.
bool platform_may_replace(const char *path);

// The name the file `path` stands for: `path` itself, or the name the
// symbolic link there leads to (followed through a chain of links, the last
// of which may name a file that is not there). False with errno set (ELOOP,
// ENAMETOOLONG) when the links cannot be followed.
bool platform_follow_links(const char *path, std::string *out);

// Room for a path the writer follows links into (the NUL counted).
enum { kPlatformPathBytes = 4096 };

// The writer for a file written inside a crash handler, where only
// async-signal-safe calls may be made: the same rules (links followed, what
// the writer refuses refused, the temporary beside the file the name stands
// for, a replaced file's mode kept), without allocation and without a line.
// platform_save_begin_signal_safe follows the links at `path` (the name
// going to `target`) and opens a new temporary beside that file (its path
// going to `temporary`), made with `new_mode` less the umask when nothing
// is there: the descriptor, or -1 with errno set (the reasons of
// platform_may_replace, or the temporary's). The caller writes, flushes and
// closes it and calls platform_save_finish_signal_safe, which renames it
// over `target` and flushes the folder; false with errno set and the
// temporary removed when the rename fails. A caller that gives up in
// between removes the temporary itself.
int platform_save_begin_signal_safe(const char *path, int new_mode, char *target,
                                    size_t target_size, char *temporary, size_t temporary_size);
bool platform_save_finish_signal_safe(const char *target, const char *temporary);

// Says on standard error, in the one wording of every writer of a player's
// file, that `path` was not written, why (`error`, an errno value; 0 counts
// as EIO) and that the file is left as it is.
void platform_report_not_saved(const char *path, int error);

// One failure, one line: true the first time in the run that the file at
// `path` (known by what is there under the name, a link itself and not what
// it leads to, or by the name when nothing is there) is named as failing for
// `error`; false after that. Readers whose lines differ but tell of the same
// failure (a file read at the start and again by the launcher, and not
// written later for the same reason) say it once; the writer does not name
// a refusal of a file a reader named for the same reason.
bool platform_first_report(const char *path, int error);

// True when `path` is a symbolic link whose target is not there (a link to
// a missing file, or into a missing folder): opening it fails as if nothing
// were there, though the player put something under the name.
bool platform_is_dangling_link(const char *path);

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

// Writes `size` bytes as the whole content of `path` (created, or emptied
// when it exists; not a player's file: a temporary of the caller's own) in
// pieces of kPlatformWritePiece bytes, flushes them to the disk and closes
// the file. On a failed write, flush or close the file is deleted. The
// folder is not flushed (the caller renames the file next and flushes the
// folder after that).
enum PlatformWriteResult {
    kPlatformWriteOk = 0,
    kPlatformWriteOpenFailed = 1, // nothing was created
    kPlatformWriteFailed = 2,     // the file was removed again
};
enum { kPlatformWritePiece = 4096 };
PlatformWriteResult platform_write_file_synced(const char *path, const void *data, size_t size);

// ---- For tests ------------------------------------------------------------------

// Called after every piece the writers write, with the path being written
// (the temporary) and the bytes written so far: lets a test stop a writer in
// the middle of a file. Null (the default, and always in the programs)
// calls nothing.
typedef void PlatformWriteHook(const char *path, size_t written, size_t total);
void platform_set_write_hook(PlatformWriteHook *hook);

// The steps of a write a test may make fail.
enum PlatformWriteStage {
    kPlatformStageWrite = 0, // each piece written
    kPlatformStageFlush = 1, // the flush of the written file
    kPlatformStageMove = 2,  // the rename over the player's file
};
// Asked before each stage of platform_save_file_step and
// platform_write_file_synced with the path being written: a non-zero errno
// value (EIO, ENOSPC) makes that stage fail as the system would. Null (the
// default, and always in the programs) fails nothing.
typedef int PlatformFaultHook(const char *path, PlatformWriteStage stage);
void platform_set_fault_hook(PlatformFaultHook *hook);

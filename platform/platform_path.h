// Path services of the platform: the executable's own path, full-path
// conversion and replacing a file's contents in one step.
//
// These stand in for the process and file services the program was designed
// against; on this system they read /proc/self/exe, clean paths lexically and
// write through a temporary file that is renamed over the old one.
#pragma once

#include <stddef.h>

// The running executable's full path. False when it cannot be read or does not
// fit in `size` characters with its NUL.
bool platform_exe_path(char *out, size_t size);

// The absolute form of `path`: relative paths are joined to the working
// directory, then "." and ".." parts and repeated separators are removed
// lexically. Nothing is looked up on disk. False when the working directory is
// unknown or the result does not fit.
bool platform_full_path(const char *path, char *out, size_t size);

// Writes `size` bytes as the whole new content of `path`: a temporary file in
// the same folder (".<name>.tmp-XXXXXX", platform_temporary.h) is written and
// flushed through the descriptor it was made with (so whatever the umask
// leaves its owner allowed to do with it), given the permissions of the file
// it replaces (0644 for a new one), renamed over the old file, and the folder
// is flushed after the rename, so the old content stays intact when anything
// fails and the new one survives a power loss once it returns. The old file
// is never removed to make room: when the rename fails (a folder in its way
// fails with EISDIR) it stays as it was. False on any failure, with errno
// set (the temporary file is removed).
bool platform_replace_file(const char *path, const void *data, size_t size);

// platform_replace_file, telling which step failed.
enum PlatformReplaceStep {
    kPlatformReplaceDone = 0,
    kPlatformReplaceNotOpened = 1,  // no temporary could be made
    kPlatformReplaceNotWritten = 2, // writing or flushing the temporary failed
    kPlatformReplaceNotMoved = 3,   // the rename failed; the old file is untouched
};
PlatformReplaceStep platform_replace_file_step(const char *path, const void *data, size_t size);

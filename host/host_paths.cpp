// Absolute paths and the executable's path, name and folder.
#include "host/host_paths.h"

#include "platform/platform_path.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

namespace {

// Builds absolute paths and paths tied to the executable on top of the platform path calls. Each
// result is copied into the caller's buffer only when it fits whole. Every path is first made in a
// kPathWork-byte stack buffer. The executable's path feeds the base name, the folder helper, the
// exe-folder paths and the working-directory anchor. Either separator, '/' or '\\', is honoured,
// whichever comes last, and no state is kept between calls.
enum { kPathWork = 1024 };

const char *last_separator(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *backslash = strrchr(path, '\\');
    // The later of the two separators wins: for "a\\b/c" the slash at index 3 is returned. The
    // result is null when the path has neither.
    return (backslash && (!slash || backslash > slash)) ? backslash : slash;
}

bool copy_fitting(const char *text, size_t length, char *out, size_t size) {
    // A length equal to size is refused too, since the terminator needs one more byte: a
    // 5-character text needs size 6.
    if (length >= size) return false;
    memcpy(out, text, length);
    out[length] = 0;
    return true;
}

// The executable's folder including its final separator, or "./" when the
// path is unknown or has no separator.
void exe_folder(char folder[kPathWork]) {
    char path[kPathWork];
    const char *separator = nullptr;
    if (quarnel_exe_path(path, sizeof(path))) separator = last_separator(path);
    if (!separator) {
        strcpy(folder, "./");
        return;
    }
    // The separator is kept: "/opt/game/run" has its last slash at index 9, so length is 10 and
    // the folder is "/opt/game/".
    size_t length = (size_t)(separator - path) + 1;
    memcpy(folder, path, length);
    folder[length] = 0;
}

bool folder_is_relative(const char *folder) {
    // Matches "./", ".\\" and a bare ".". exe_folder's fallback is the "./" case, so an unknown
    // executable path makes quarnel_exe_dir_path fail rather than return a relative result.
    return folder[0] == '.' && (folder[1] == '/' || folder[1] == '\\' || folder[1] == 0);
}

} // namespace

bool quarnel_abspath(const char *path, char *out, size_t size) {
    if (!path || !*path || !out || size == 0) return false;
    char work[kPathWork];
    if (!platform_full_path(path, work, sizeof(work))) return false;
    return copy_fitting(work, strlen(work), out, size);
}

bool quarnel_exe_path(char *out, size_t size) {
    if (!out || size == 0) return false;
    char work[kPathWork];
    if (!platform_exe_path(work, sizeof(work)) || !work[0]) return false;
    return copy_fitting(work, strlen(work), out, size);
}

bool quarnel_exe_basename(char *out, size_t size) {
    if (!out || size == 0) return false;
    char path[kPathWork];
    if (!quarnel_exe_path(path, sizeof(path))) return false;
    const char *separator = last_separator(path);
    const char *name = separator ? separator + 1 : path;
    size_t length = strlen(name);
    if (length == 0) return false;
    // Only a name longer than the suffix is trimmed, so a file named just ".exe" keeps its whole
    // name, while "Game.EXE" becomes "Game".
    if (length > 4 && strcasecmp(name + length - 4, ".exe") == 0) length -= 4;
    return copy_fitting(name, length, out, size);
}

bool quarnel_exe_dir_path(const char *name, char *out, size_t size) {
    if (!name || !out || size == 0) return false;
    char folder[kPathWork];
    exe_folder(folder);
    if (folder_is_relative(folder)) return false;
    size_t folder_length = strlen(folder), name_length = strlen(name);
    // The sum must leave one byte for the terminator, which the second memcpy copies as byte
    // name_length + 1.
    if (folder_length + name_length >= size) return false;
    memcpy(out, folder, folder_length);
    memcpy(out + folder_length, name, name_length + 1);
    return true;
}

bool quarnel_anchor_to_exe_dir(void) {
    char folder[kPathWork];
    exe_folder(folder);
    // "./" means no folder was found, and moving there would change nothing.
    if (strcmp(folder, "./") == 0) return false;
    // Whether the folder takes new files is asked of the folder's own
    // permissions, as this process's user: a probe file written there could
    // meet a player's file, link, FIFO or folder under its name.
    if (faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) {
        fprintf(stderr,
                "[Launcher] Executable directory '%s' is not writable; config and saves stay in "
                "the current directory.\n",
                folder);
        return false;
    }
    // If chdir fails, the working directory stays where it was, so config and saves remain in the
    // current directory.
    if (chdir(folder) != 0) {
        fprintf(stderr, "[Launcher] Could not change directory to '%s'.\n", folder);
        return false;
    }
    fprintf(stderr, "[Launcher] Config/saves anchored to '%s'.\n", folder);
    return true;
}

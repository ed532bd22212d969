// Folder creation, replace-by-move, flushing a tree, swapping two entries,
// process id and the per-user data folder.
#include "platform/platform_files.h"

#include "platform/platform_temporary.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

// Flushes a folder's entries. Some file systems cannot flush a folder at
// all and say so (EINVAL, ENOTSUP, EROFS); there a folder's entries are as
// durable as that file system makes them, and the flush counts as done.
bool fsync_folder(int fd) {
    if (fsync(fd) == 0) return true;
    return errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EROFS;
}

// Flushes the file, or the folder (as fsync_folder does), at `path`.
bool fsync_path(const char *path, bool folder) {
    int fd = open(path, O_RDONLY | (folder ? O_DIRECTORY : 0) | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = folder ? fsync_folder(fd) : fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// The folder part of `path` ("." when it has none).
void folder_of(const char *path, char *out, size_t size) {
    const char *slash = strrchr(path, '/');
    if (!slash) {
        snprintf(out, size, ".");
    } else if (slash == path) {
        snprintf(out, size, "/");
    } else {
        snprintf(out, size, "%.*s", (int)(slash - path), path);
    }
}

const char *set_value(const char *value) {
    return value && value[0] ? value : nullptr;
}

} // namespace

void platform_keep_owner_access(int fd) {
    struct stat info;
    if (fstat(fd, &info) == 0 && (info.st_mode & 0600) != 0600)
        fchmod(fd, (info.st_mode & 07777) | 0600);
}

bool platform_make_folder(const char *path) {
    if (mkdir(path, 0777) == 0) {
        // A umask that takes the owner's own bits (0477) would leave a
        // folder its owner cannot list or enter (the start-up clean-up and
        // the mods scan read it): the owner keeps all three.
        struct stat info;
        if (stat(path, &info) == 0 && (info.st_mode & 0700) != 0700)
            chmod(path, (info.st_mode & 07777) | 0700);
        // Made by root, the folder is its parent's owner's, as a new file
        // is (platform_player_file.h): the player can still save into it.
        char parent[4096];
        struct stat above;
        if (geteuid() == 0 && strlen(path) < sizeof(parent)) {
            folder_of(path, parent, sizeof(parent));
            if (stat(parent, &above) == 0 && chown(path, above.st_uid, above.st_gid) != 0) {
                // The folder stays root's; what is saved in it still works.
            }
        }
        return true;
    }
    if (errno != EEXIST) return false;
    struct stat info;
    if (stat(path, &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

bool platform_make_folders(const char *path) {
    if (!path || !path[0]) {
        errno = ENOENT;
        return false;
    }
    size_t length = strlen(path);
    char *work = (char *)malloc(length + 1);
    if (!work) return false;
    memcpy(work, path, length + 1);
    bool ok = true;
    // Each separator after the first character ends a parent folder.
    for (size_t i = 1; ok && i < length; i++) {
        if (work[i] != '/' || work[i - 1] == '/') continue;
        work[i] = 0;
        ok = platform_make_folder(work);
        work[i] = '/';
    }
    if (ok) ok = platform_make_folder(work);
    int saved = errno;
    free(work);
    errno = saved;
    return ok;
}

bool platform_move_replace(const char *from, const char *to) {
    if (!from || !to || !from[0] || !to[0]) return false;
    if (!fsync_path(from, false)) return false;
    if (rename(from, to) != 0) return false;
    // The rename has happened; a folder that cannot be flushed only loses
    // the durability promise, which is all that can be said of it here.
    platform_sync_folder_of(to);
    return true;
}

bool platform_swap_paths(const char *a, const char *b) {
    if (!a || !b || !a[0] || !b[0]) {
        errno = ENOENT;
        return false;
    }
#ifdef RENAME_EXCHANGE
    return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0;
#else
    errno = ENOSYS;
    return false;
#endif
}

bool platform_swap_unsupported(int error) {
    // EINVAL: a file system without the exchanging rename; ENOSYS: a kernel
    // (or a sandbox) without the call.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool platform_sync_folder_of(const char *path) {
    if (!path || !path[0]) return false;
    char folder[4096];
    folder_of(path, folder, sizeof(folder));
    return fsync_path(folder, true);
}

bool platform_sync_tree(const char *folder) {
    if (!folder || !folder[0]) return false;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    // The first failure's reason is the one reported, whatever the rest do.
    int error = 0;
    auto note = [&error](bool done) {
        if (!done && !error) error = errno ? errno : EIO;
    };
    size_t length = strlen(folder);
    while (struct dirent *entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        size_t name_length = strlen(entry->d_name);
        char *path = (char *)malloc(length + name_length + 2);
        if (!path) {
            note(false);
            continue;
        }
        memcpy(path, folder, length);
        path[length] = '/';
        memcpy(path + length + 1, entry->d_name, name_length + 1);
        struct stat info;
        if (lstat(path, &info) != 0)
            note(false);
        else if (S_ISDIR(info.st_mode))
            note(platform_sync_tree(path));
        else if (S_ISREG(info.st_mode))
            note(fsync_path(path, false));
        free(path);
    }
    // The folder's own entries last, through the descriptor the listing used.
    note(fsync_folder(dirfd(dir)));
    note(closedir(dir) == 0);
    errno = error;
    return error == 0;
}

long platform_process_id(void) {
    return (long)getpid();
}

bool platform_user_data_folder(char *out, size_t size) {
    if (!out || size == 0) return false;
    int length = -1;
    if (const char *local = set_value(getenv("LOCALAPPDATA"))) {
        length = snprintf(out, size, "%s", local);
    } else if (const char *data = set_value(getenv("XDG_DATA_HOME"))) {
        length = snprintf(out, size, "%s", data);
    } else if (const char *home = set_value(getenv("HOME"))) {
        length = snprintf(out, size, "%s/.local/share", home);
    }
    if (length < 0 || (size_t)length >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

// Folder creation, durable writes and replace-by-move, flushing a tree,
// swapping two entries, process id, the per-user data folder and whether a
// file may be replaced.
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

PlatformWriteHook *s_write_hook;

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

namespace {

// Writes the bytes to `fd` in pieces (calling the write hook with `path`
// after each), flushes them to the disk and closes the descriptor.
bool write_synced(int fd, const char *path, const void *data, size_t size) {
    const uint8_t *bytes = (const uint8_t *)data;
    size_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        size_t piece = size - written < (size_t)kPlatformWritePiece ? size - written
                                                                    : (size_t)kPlatformWritePiece;
        ssize_t done = write(fd, bytes + written, piece);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            ok = false;
            break;
        }
        written += (size_t)done;
        if (s_write_hook) s_write_hook(path, written, size);
    }
    ok = ok && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

} // namespace

PlatformWriteResult platform_write_file_synced(const char *path, const void *data, size_t size) {
    if (!path || !path[0]) return kPlatformWriteOpenFailed;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return kPlatformWriteOpenFailed;
    platform_keep_owner_access(fd);
    if (write_synced(fd, path, data, size)) return kPlatformWriteOk;
    unlink(path);
    return kPlatformWriteFailed;
}

PlatformWriteResult platform_write_temporary(const char *path, const void *data, size_t size,
                                             int mode, char *temporary, size_t temporary_size) {
    int fd = platform_create_temporary(path, temporary, temporary_size, 0644);
    if (fd < 0) return kPlatformWriteOpenFailed;
    if (mode >= 0) fchmod(fd, (mode_t)mode);
    if (write_synced(fd, temporary, data, size)) return kPlatformWriteOk;
    unlink(temporary);
    return kPlatformWriteFailed;
}

namespace {

// Opens `path` for reading when it is a regular file (platform_open_regular),
// with `flags` added to the open (O_NOFOLLOW: a link is refused with ELOOP).
FILE *open_regular(const char *path, int flags) {
    if (!path || !path[0]) {
        errno = ENOENT;
        return nullptr;
    }
    // Without O_NONBLOCK, opening a FIFO waits until something writes to it.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
    if (fd < 0) return nullptr;
    struct stat info;
    int error = 0;
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    FILE *file = error ? nullptr : fdopen(fd, "rb");
    if (!file) {
        if (!error) error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

// Whether the name `path` itself (a link there is never followed: a link
// to the file being copied would seem to hold its bytes) is a regular file
// holding exactly these bytes.
bool holds_bytes(const char *path, const void *data, size_t size) {
    FILE *file = open_regular(path, O_NOFOLLOW);
    if (!file) return false;
    const uint8_t *bytes = (const uint8_t *)data;
    uint8_t piece[4096];
    size_t at = 0, got;
    bool same = true;
    while (same && (got = fread(piece, 1, sizeof(piece), file)) > 0) {
        same = got <= size - at && memcmp(piece, bytes + at, got) == 0;
        at += got;
    }
    same = same && at == size && !ferror(file);
    fclose(file);
    return same;
}

} // namespace

bool platform_keep_copy(const char *path, const void *data, size_t size, const char *tag, char *out,
                        size_t out_size) {
    std::string temporary(strlen(path) + kPlatformTemporaryExtra + 1, '\0');
    for (int number = 1; number <= 99; number++) {
        const int length = number == 1 ? snprintf(out, out_size, "%s.%s", path, tag)
                                       : snprintf(out, out_size, "%s.%s-%d", path, tag, number);
        if (length < 0 || (size_t)length >= out_size) {
            errno = ENAMETOOLONG;
            return false;
        }
        struct stat info;
        if (lstat(out, &info) == 0) {
            if (holds_bytes(out, data, size)) return true;
            continue;
        }
        if (errno != ENOENT) return false;
        PlatformWriteResult written =
            platform_write_temporary(path, data, size, -1, temporary.data(), temporary.size());
        if (written != kPlatformWriteOk) {
            if (written == kPlatformWriteFailed && errno == 0) errno = EIO;
            return false;
        }
        // A hard link never replaces what another writer put there in the
        // meantime; where the file system has none, a rename after a last
        // look does.
        int error = link(temporary.c_str(), out) == 0 ? 0 : errno;
        if (error != 0 && error != EEXIST && lstat(out, &info) != 0)
            error = rename(temporary.c_str(), out) == 0 ? 0 : errno;
        unlink(temporary.c_str()); // gone already after the rename
        if (error == EEXIST || (error != 0 && lstat(out, &info) == 0)) continue;
        if (error != 0) {
            errno = error;
            return false;
        }
        platform_sync_folder_of(out);
        return true;
    }
    errno = EEXIST;
    return false;
}

void platform_set_write_hook(PlatformWriteHook *hook) {
    s_write_hook = hook;
}

FILE *platform_open_regular(const char *path) {
    return open_regular(path, 0);
}

bool platform_read_regular(const char *path, std::string *bytes) {
    FILE *file = platform_open_regular(path);
    if (!file) return false;
    char piece[65536];
    size_t got;
    int error = 0;
    // A file larger than the memory the process may use is a file that
    // cannot be read, not the end of the program. The room for the whole
    // file is taken at once: growing by doubling would need half as much
    // again while it copies.
    try {
        struct stat info;
        if (fstat(fileno(file), &info) == 0 && info.st_size > 0)
            bytes->reserve(bytes->size() + (size_t)info.st_size);
        while ((got = fread(piece, 1, sizeof(piece), file)) > 0) bytes->append(piece, got);
        if (ferror(file)) error = errno ? errno : EIO;
    } catch (const std::bad_alloc &) {
        error = ENOMEM;
    } catch (const std::length_error &) {
        error = ENOMEM;
    }
    fclose(file);
    errno = error;
    return !error;
}

const char *platform_open_error_text(int error) {
    return error == EINVAL ? "not a regular file" : strerror(error);
}

bool platform_may_replace(const char *path) {
    if (!path || !path[0]) {
        errno = ENOENT;
        return false;
    }
    // A FIFO, a device or a folder under the name is the player's and never
    // replaced by a file.
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // Asked as the process's own user would be refused: root may write a
    // file of mode 0444, another user may not.
    if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0 && errno != ENOENT) return false;
    // The new content goes to a temporary beside the file: a folder that
    // refuses new files refuses the replacement too, however writable the
    // file itself is. A folder that is not there is left to the write
    // itself to report.
    char folder[4096];
    folder_of(path, folder, sizeof(folder));
    return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0 || errno == ENOENT ||
           errno == ENOTDIR;
}

void platform_report_not_saved(const char *path, int error) {
    fprintf(stderr, "Not saved: %s could not be written (%s); the file is left as it is\n", path,
            platform_open_error_text(error ? error : EIO));
}

bool platform_is_dangling_link(const char *path) {
    struct stat info;
    if (!path || lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    return stat(path, &info) != 0 && errno == ENOENT;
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

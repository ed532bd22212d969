// The reader and the writer of a player's file (see platform_player_file.h).
#include "platform/platform_player_file.h"

#include "platform/platform_files.h"
#include "platform/platform_temporary.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace {

PlatformWriteHook *s_write_hook;
PlatformFaultHook *s_fault_hook;

// The errno value a test makes `stage` of the write of `path` fail with; 0
// in the programs.
int injected_fault(const char *path, PlatformWriteStage stage) {
    return s_fault_hook ? s_fault_hook(path, stage) : 0;
}

// Links followed before the chain counts as a loop (the system's own limit).
enum { kLinkHops = 40 };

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

// Reads all of `file` into the room `grow(capacity)` gives (a buffer of at
// least `capacity` bytes that keeps what it held, or null when there is no
// memory for it). The room for the whole file is asked for at once, with one
// byte more (the NUL, and the sign that the file has not grown since):
// growing by doubling would need half as much again while it copies. The
// bytes read go to *got; 0 or the errno value of the failure.
template <typename Grow>
int read_all(FILE *file, Grow grow, size_t *got) {
    struct stat info;
    size_t capacity = 1;
    if (fstat(fileno(file), &info) == 0 && info.st_size > 0) {
        if ((uint64_t)info.st_size >= (uint64_t)SIZE_MAX / 2) return ENOMEM;
        capacity += (size_t)info.st_size;
    }
    char *buffer = grow(capacity);
    if (!buffer) return ENOMEM;
    size_t at = 0;
    for (;;) {
        if (at + 1 >= capacity) { // the file grew while it was read
            if (capacity >= SIZE_MAX / 2) return ENOMEM;
            capacity += capacity / 2 + 65536;
            if (!(buffer = grow(capacity))) return ENOMEM;
        }
        const size_t done = fread(buffer + at, 1, capacity - 1 - at, file);
        at += done;
        if (done == 0) {
            if (ferror(file)) return errno ? errno : EIO;
            break;
        }
    }
    *got = at;
    return 0;
}

// Follows the links at `path` as platform_follow_links does, the name going
// to `out` (`size` bytes). Safe in a signal handler: no allocation.
bool follow_links(const char *path, char *out, size_t size) {
    if (!path || !path[0]) {
        errno = ENOENT;
        return false;
    }
    if (strlen(path) >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    strcpy(out, path);
    for (int hop = 0; hop < kLinkHops; hop++) {
        struct stat info;
        // Nothing there, or no link: this is the name the file has.
        if (lstat(out, &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char target[4096];
        const ssize_t length = readlink(out, target, sizeof(target));
        if (length < 0) return false;
        if ((size_t)length >= sizeof(target)) {
            errno = ENAMETOOLONG;
            return false;
        }
        // A relative target is read from the folder that holds the link.
        const char *slash = strrchr(out, '/');
        const size_t folder = target[0] != '/' && slash ? (size_t)(slash - out) + 1 : 0;
        if (folder + (size_t)length >= size) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(out + folder, target, (size_t)length);
        out[folder + (size_t)length] = 0;
    }
    errno = ELOOP;
    return false;
}

// Why `target` (the file a name stands for, links already followed) may not
// be replaced, or 0 when it may. Safe in a signal handler.
int refusal(const char *target) {
    struct stat info;
    if (stat(target, &info) == 0) {
        // A FIFO, a device or a folder is the player's and never replaced.
        if (S_ISDIR(info.st_mode)) return EISDIR;
        if (!S_ISREG(info.st_mode)) return EINVAL;
        // A file with no write bit for anyone is the player's lock, whoever
        // runs the program: the system lets root write it, the writer does
        // not. Otherwise the process's own user is asked (another user's
        // file of mode 0644 refuses all but root). The rename itself would go
        // through whenever the folder allows it.
        if ((info.st_mode & 0222) == 0) return EACCES;
        if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return errno;
    } else if (errno != ENOENT) {
        return errno;
    }
    // The new content goes to a temporary beside the file: a folder that
    // refuses new files (or is not there) refuses the replacement too.
    char folder[4096] = ".";
    if (const char *slash = strrchr(target, '/')) {
        const size_t length = slash == target ? 1 : (size_t)(slash - target);
        if (length >= sizeof(folder)) return ENAMETOOLONG;
        memcpy(folder, target, length);
        folder[length] = 0;
    }
    if (faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

// Writes the bytes to `fd` in pieces (calling the write hook with `path`
// after each), flushes them to the disk and closes the descriptor. False with
// errno set when a piece, the flush or the close fails.
bool write_synced(int fd, const char *path, const void *data, size_t size) {
    const uint8_t *bytes = (const uint8_t *)data;
    size_t written = 0;
    int error = 0;
    while (!error && written < size) {
        size_t piece = size - written < (size_t)kPlatformWritePiece ? size - written
                                                                    : (size_t)kPlatformWritePiece;
        if ((error = injected_fault(path, kPlatformStageWrite)) != 0) break;
        ssize_t done = write(fd, bytes + written, piece);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            error = done < 0 ? errno : ENOSPC;
            break;
        }
        written += (size_t)done;
        if (s_write_hook) s_write_hook(path, written, size);
    }
    if (!error) error = injected_fault(path, kPlatformStageFlush);
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    errno = error;
    return error == 0;
}

// Gives the file just made on `fd` for `path` the owner and group it
// should have. Replacing `replaced`: that file's, as far as the process may
// set them (root may give any; another user keeps the group when it is one
// of theirs). A new file made by root: its folder's, so that a run as root
// leaves no file in a player's folder that the player cannot write later.
// Safe in a signal handler.
void give_owner(int fd, const struct stat *replaced, const char *path) {
    struct stat model, made;
    if (replaced) {
        model = *replaced;
    } else {
        if (geteuid() != 0) return;
        char folder[PATH_MAX];
        const char *slash = strrchr(path, '/');
        const size_t length = slash ? (size_t)(slash - path) : 0;
        if (length >= sizeof folder) return;
        if (!slash) {
            strcpy(folder, ".");
        } else if (length == 0) {
            strcpy(folder, "/");
        } else {
            memcpy(folder, path, length);
            folder[length] = 0;
        }
        if (stat(folder, &model) != 0) return;
    }
    if (fstat(fd, &made) != 0 || (made.st_uid == model.st_uid && made.st_gid == model.st_gid))
        return;
    if (fchown(fd, model.st_uid, model.st_gid) != 0 && made.st_gid != model.st_gid &&
        fchown(fd, (uid_t)-1, model.st_gid) != 0) {
        // Neither can be set: the file stays the process's own.
    }
}

// Writes `size` bytes to a new temporary for `path` whose path goes to
// `temporary`, made with `mode` less the umask. Replacing the file
// `replaced`, the temporary takes its owner, group and mode (the mode last:
// a change of owner clears the set-user and set-group bits); a new file takes
// the owner give_owner gives it. The step reached.
PlatformSaveStep write_temporary(const char *path, const void *data, size_t size, int mode,
                                 const struct stat *replaced, char *temporary,
                                 size_t temporary_size) {
    int fd = platform_create_temporary(path, temporary, temporary_size, mode);
    if (fd < 0) return kPlatformSaveNotOpened;
    give_owner(fd, replaced, path);
    if (replaced) fchmod(fd, replaced->st_mode & 07777);
    if (write_synced(fd, temporary, data, size)) return kPlatformSaveDone;
    const int error = errno;
    unlink(temporary);
    errno = error;
    return kPlatformSaveNotWritten;
}

// The save itself, without the line (platform_save_file_step).
PlatformSaveStep save(const char *path, const void *data, size_t size, int new_mode) {
    if (!path || !path[0]) {
        errno = ENOENT;
        return kPlatformSaveRefused;
    }
    std::string target;
    if (!platform_follow_links(path, &target)) return kPlatformSaveRefused;
    if (const int error = refusal(target.c_str())) {
        errno = error;
        return kPlatformSaveRefused;
    }
    // A replaced file keeps its mode, owner and group; a new one takes the
    // umask's share of `new_mode`, its owner keeping read and write.
    struct stat info;
    const bool replacing = stat(target.c_str(), &info) == 0;
    std::string temporary(target.size() + kPlatformTemporaryExtra + 1, '\0');
    PlatformSaveStep step =
        write_temporary(target.c_str(), data, size, new_mode >= 0 ? new_mode : 0666,
                        replacing ? &info : nullptr, temporary.data(), temporary.size());
    if (step != kPlatformSaveDone) return step;
    // The temporary was flushed through its own descriptor: renamed now,
    // without opening it again (a file its owner may not read is fine).
    int error = injected_fault(temporary.c_str(), kPlatformStageMove);
    if (!error && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        unlink(temporary.c_str());
        errno = error;
        return kPlatformSaveNotMoved;
    }
    // The new name survives a power loss only once the folder is flushed;
    // a folder that cannot be flushed only loses that promise.
    platform_sync_folder_of(target.c_str());
    return kPlatformSaveDone;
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

// Whether `target` (links followed) is a regular file holding exactly these
// bytes: then nothing changed, and nothing is written.
bool holds_already(const std::string &target, const void *data, size_t size) {
    struct stat info;
    return !target.empty() && stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (uint64_t)info.st_size == (uint64_t)size && holds_bytes(target.c_str(), data, size);
}

// One failure, one line: a failure named once is not named again in the
// run. A failure is a file, known by its device, inode and change time (or
// by its name when nothing is there), the reason, and for a refused write the bytes
// refused (a 64-bit FNV-1a digest and the size): a writer that keeps one
// value under several names of one file, or writes it again on the way into
// the game, is named once, a save of other bytes again.
struct Failure {
    uint64_t file, bytes;
    size_t size;
    int error;
};
enum { kFailuresKept = 64 };
std::mutex s_failures_lock;
Failure s_failures[kFailuresKept];
int s_failure_count, s_failure_next;

const uint64_t kFnvBasis = 0xCBF29CE484222325ull;

uint64_t fnv1a(uint64_t hash, const void *data, size_t size) {
    const uint8_t *bytes = (const uint8_t *)data;
    for (size_t i = 0; i < size; i++) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// The file's key: what `look` (stat or lstat) finds at `name`, else the name.
// The change time is part of it: a file made anew under the name (which may
// get the inode of one removed) is another file.
uint64_t file_key(const char *name, int (*look)(const char *, struct stat *)) {
    struct stat info;
    if (name[0] && look(name, &info) == 0) {
        const uint64_t identity[4] = {(uint64_t)info.st_dev, (uint64_t)info.st_ino,
                                      (uint64_t)info.st_ctim.tv_sec,
                                      (uint64_t)info.st_ctim.tv_nsec};
        return fnv1a(kFnvBasis, identity, sizeof(identity));
    }
    return fnv1a(kFnvBasis ^ 1, name, strlen(name));
}

// True when `failure` was named before; else it is remembered when
// `remember` says so.
bool named_before(const Failure &failure, bool remember = true) {
    std::lock_guard<std::mutex> hold(s_failures_lock);
    for (int i = 0; i < s_failure_count; i++) {
        const Failure &seen = s_failures[i];
        if (seen.file == failure.file && seen.bytes == failure.bytes && seen.size == failure.size &&
            seen.error == failure.error)
            return true;
    }
    if (!remember) return false;
    s_failures[s_failure_next] = failure;
    s_failure_next = (s_failure_next + 1) % kFailuresKept;
    if (s_failure_count < kFailuresKept) s_failure_count++;
    return false;
}

} // namespace

FILE *platform_open_regular(const char *path) {
    return open_regular(path, 0);
}

char *platform_read_file(const char *path, size_t *size_out) {
    FILE *file = platform_open_regular(path);
    if (!file) return nullptr;
    char *buffer = nullptr;
    auto grow = [&buffer](size_t capacity) -> char * {
        char *grown = (char *)realloc(buffer, capacity);
        if (grown) buffer = grown;
        return grown;
    };
    size_t got = 0;
    const int error = read_all(file, grow, &got);
    fclose(file);
    if (error) {
        free(buffer);
        errno = error;
        return nullptr;
    }
    buffer[got] = 0;
    if (size_out) *size_out = got;
    return buffer;
}

bool platform_read_regular(const char *path, std::string *bytes) {
    FILE *file = platform_open_regular(path);
    if (!file) return false;
    const size_t base = bytes->size();
    // A file larger than the memory the process may use is a file that
    // cannot be read, not the end of the program.
    auto grow = [bytes, base](size_t capacity) -> char * {
        try {
            bytes->resize(base + capacity);
        } catch (const std::bad_alloc &) {
            return nullptr;
        } catch (const std::length_error &) {
            return nullptr;
        }
        return bytes->data() + base;
    };
    size_t got = 0;
    const int error = read_all(file, grow, &got);
    fclose(file);
    bytes->resize(error ? base : base + got);
    errno = error;
    return !error;
}

const char *platform_open_error_text(int error) {
    return error == EINVAL ? "not a regular file" : strerror(error);
}

bool platform_follow_links(const char *path, std::string *out) {
    std::string name(kPlatformPathBytes, '\0');
    if (!follow_links(path, name.data(), name.size())) return false;
    name.resize(strlen(name.c_str()));
    *out = name;
    return true;
}

bool platform_may_replace(const char *path) {
    std::string target;
    if (!platform_follow_links(path, &target)) return false;
    const int error = refusal(target.c_str());
    errno = error;
    return error == 0;
}

PlatformSaveStep platform_save_file_step(const char *path, const void *data, size_t size,
                                         int new_mode, unsigned flags) {
    std::string target;
    if (path && path[0] && !platform_follow_links(path, &target)) target.clear();
    // Nothing is written when nothing changed: a file that already holds
    // these bytes is left as it is, even one the writer would refuse.
    if (holds_already(target, data, size)) return kPlatformSaveDone;
    const PlatformSaveStep step = save(path, data, size, new_mode);
    if (step != kPlatformSaveDone && !(flags & kPlatformSaveQuiet)) {
        const int error = errno;
        // Named already when a reader of the file said it could not be read
        // for this reason (the file is left as it is, as that line said).
        const Failure read = {file_key(path ? path : "", lstat), 0, 0, error};
        const Failure failure = {
            file_key(target.empty() ? (path ? path : "") : target.c_str(), stat),
            fnv1a(kFnvBasis, data, size), size, error};
        if (!named_before(read, false) && !named_before(failure))
            platform_report_not_saved(path ? path : "", error);
        errno = error;
    }
    return step;
}

bool platform_save_file(const char *path, const void *data, size_t size) {
    return platform_save_file_step(path, data, size, -1, 0) == kPlatformSaveDone;
}

bool platform_remove_file(const char *path, unsigned flags) {
    std::string target;
    struct stat info;
    int error = 0;
    if (!path || !path[0])
        error = ENOENT;
    else if (!platform_follow_links(path, &target))
        error = errno;
    else if (lstat(target.c_str(), &info) != 0 && errno == ENOENT)
        return true; // nothing there: nothing to remove
    else if ((error = refusal(target.c_str())) == 0 && unlink(target.c_str()) != 0)
        error = errno;
    if (!error) {
        // Gone for good only once the folder is flushed (see save).
        platform_sync_folder_of(target.c_str());
        return true;
    }
    if (!(flags & kPlatformSaveQuiet)) platform_report_not_saved(path ? path : "", error);
    errno = error;
    return false;
}

bool platform_first_report(const char *path, int error) {
    const Failure failure = {file_key(path ? path : "", lstat), 0, 0, error};
    return !named_before(failure);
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
        if (write_temporary(path, data, size, 0666, nullptr, temporary.data(), temporary.size()) !=
            kPlatformSaveDone) {
            if (errno == 0) errno = EIO;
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

PlatformWriteResult platform_write_file_synced(const char *path, const void *data, size_t size) {
    if (!path || !path[0]) return kPlatformWriteOpenFailed;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return kPlatformWriteOpenFailed;
    platform_keep_owner_access(fd);
    if (write_synced(fd, path, data, size)) return kPlatformWriteOk;
    const int error = errno;
    unlink(path);
    errno = error;
    return kPlatformWriteFailed;
}

int platform_save_begin_signal_safe(const char *path, int new_mode, char *target,
                                    size_t target_size, char *temporary, size_t temporary_size) {
    if (!follow_links(path, target, target_size)) return -1;
    if (const int error = refusal(target)) {
        errno = error;
        return -1;
    }
    struct stat info;
    const bool replaces = stat(target, &info) == 0;
    const int fd = platform_create_temporary(target, temporary, temporary_size, new_mode);
    if (fd < 0) return fd;
    give_owner(fd, replaces ? &info : nullptr, target);
    if (replaces) fchmod(fd, info.st_mode & 07777);
    return fd;
}

bool platform_save_finish_signal_safe(const char *target, const char *temporary) {
    if (rename(temporary, target) != 0) {
        const int error = errno;
        unlink(temporary);
        errno = error;
        return false;
    }
    platform_sync_folder_of(target);
    return true;
}

void platform_set_write_hook(PlatformWriteHook *hook) {
    s_write_hook = hook;
}

void platform_set_fault_hook(PlatformFaultHook *hook) {
    s_fault_hook = hook;
}

// The instance lock (see instance_lock.h): flock on ".instance.lock".
#include "host/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

const char kLockFile[] = ".instance.lock";
// How long the shared lock is waited for before a line says why the start
// is slow (another instance's clean-up of a large folder takes seconds).
const double kQuietWaitSeconds = 2.0;

int s_fd = -1; // open for the rest of the run once taken
bool s_taken;
HostInstanceLock s_state = kHostInstanceUnknown;
int s_error; // errno of an unknown state, or of a refused exclusive lock

int lock_without_waiting(int fd, int operation) {
    int result;
    do result = flock(fd, operation | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result;
}

double seconds_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

// The shared lock. It is refused only while another instance holds the
// exclusive one for its clean-up: this waits until that is over, however
// long it takes, because an instance that went on without its lock would
// let the next start take its live temporaries for leftovers. False (with
// errno) when the lock cannot be had for any other reason.
bool take_shared(int fd) {
    const double start = seconds_now();
    bool said = false;
    for (;;) {
        if (lock_without_waiting(fd, LOCK_SH) == 0) return true;
        if (errno != EWOULDBLOCK) return false;
        if (!said && seconds_now() - start >= kQuietWaitSeconds) {
            fprintf(stderr, "Waiting for another instance to finish its start-up clean-up in "
                            "this folder\n");
            fflush(stderr);
            said = true;
        }
        usleep(10 * 1000);
    }
}

// Lets every user who may write `folder` open the lock file just created
// for writing: the file goes to the folder's group (to the folder's owner as
// well when the administrator starts the game there), and each class of
// user that may write the folder may write the file; when the group cannot
// be the folder's, others may write it too. Nothing here is essential: a
// file left as created still serves its owner, and the others with the
// shared lock.
void open_to_folder_writers(int fd, const char *folder) {
    struct stat place, file;
    if (stat(folder ? folder : ".", &place) != 0) return;
    const uid_t owner = geteuid() == 0 ? place.st_uid : (uid_t)-1;
    if ((owner != (uid_t)-1 || (place.st_mode & S_IWGRP)) && fchown(fd, owner, place.st_gid) != 0) {
        // Not a member of the folder's group: the mode below makes up for it.
    }
    if (fstat(fd, &file) != 0) return;
    mode_t mode = 0644 | (place.st_mode & (S_IWGRP | S_IWOTH));
    if ((place.st_mode & S_IWGRP) && file.st_gid != place.st_gid) mode |= S_IWOTH;
    fchmod(fd, mode);
}

// Opens the lock file in `folder`. Writing is asked for first: where flock
// is carried out as a whole-file record lock (network file systems), the
// exclusive lock needs a descriptor open for writing. Reading serves where
// writing is refused (a lock file the player cannot write). A FIFO in its
// place neither blocks nor counts. Not inherited by programs this one
// starts (a restart takes its own).
int open_lock_file(const char *folder) {
    char path[4096];
    if (snprintf(path, sizeof(path), "%s/%s", folder ? folder : ".", kLockFile) >=
        (int)sizeof(path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | flags, 0644);
    if (fd >= 0) {
        open_to_folder_writers(fd, folder);
    } else {
        const int not_made = errno; // EEXIST, or why it cannot be made
        fd = open(path, O_RDWR | flags);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = open(path, O_RDONLY | flags);
        if (fd < 0 && errno == ENOENT) errno = not_made;
    }
    if (fd < 0) return -1;
    struct stat info;
    int error = fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (error) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

HostInstanceLock settle(HostInstanceLock state) {
    s_taken = true;
    s_state = state;
    s_error = state == kHostInstanceUnknown || state == kHostInstanceNotAlone ? errno : 0;
    if (state == kHostInstanceUnknown && s_fd >= 0) {
        close(s_fd); // holds no lock
        s_fd = -1;
    }
    errno = s_error;
    return state;
}

} // namespace

const char *host_instance_lock_file(void) {
    return kLockFile;
}

HostInstanceLock host_instance_lock_take_in(const char *folder) {
    if (s_fd >= 0) close(s_fd); // a lock in another folder is let go
    s_fd = open_lock_file(folder);
    if (s_fd < 0) return settle(kHostInstanceUnknown);
    if (lock_without_waiting(s_fd, LOCK_EX) == 0) return settle(kHostInstanceAlone);
    if (errno == EWOULDBLOCK)
        return settle(take_shared(s_fd) ? kHostInstanceShared : kHostInstanceUnknown);
    // Refused for another reason (a lock file open only for reading where
    // flock is a record lock): the shared lock may still be had.
    const int refused = errno;
    if (!take_shared(s_fd)) return settle(kHostInstanceUnknown);
    errno = refused;
    return settle(kHostInstanceNotAlone);
}

HostInstanceLock host_instance_lock_take(void) {
    if (!s_taken) return host_instance_lock_take_in(nullptr);
    errno = s_error;
    return s_state;
}

void host_instance_lock_share(void) {
    if (s_fd < 0 || s_state != kHostInstanceAlone) return;
    // The change of mode may let go for a moment; the clean-up is over by
    // then, so an instance that takes the exclusive lock in that moment
    // finds nothing of this one, and this one waits for it as any other.
    settle(take_shared(s_fd) ? kHostInstanceShared : kHostInstanceUnknown);
}

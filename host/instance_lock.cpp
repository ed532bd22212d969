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
int s_error; // errno of an unknown state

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
    const int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = open(path, O_RDWR | flags, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = open(path, O_RDONLY | flags, 0644);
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
    s_error = state == kHostInstanceUnknown ? errno : 0;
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
    if (errno != EWOULDBLOCK) return settle(kHostInstanceUnknown);
    return settle(take_shared(s_fd) ? kHostInstanceShared : kHostInstanceUnknown);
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

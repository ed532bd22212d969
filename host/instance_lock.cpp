// The instance lock (see instance_lock.h): flock on ".instance.lock".
#include "host/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kLockFile[] = ".instance.lock";

int s_fd = -1; // open for the rest of the run once taken
bool s_exclusive;

int lock_without_waiting(int fd, int operation) {
    int result;
    do result = flock(fd, operation | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result;
}

// The shared lock. It is refused only while another instance holds the
// exclusive one for its clean-up, which is soon over: a few tries, 10 ms
// apart, never an endless wait (a stuck holder leaves this run unknown to
// the next instance, and it plays all the same).
void take_shared(int fd) {
    for (int attempt = 0; attempt < 200; attempt++) {
        if (lock_without_waiting(fd, LOCK_SH) == 0 || errno != EWOULDBLOCK) return;
        usleep(10 * 1000);
    }
}

} // namespace

const char *host_instance_lock_file(void) {
    return kLockFile;
}

HostInstanceLock host_instance_lock_take(void) {
    if (s_fd < 0) {
        // Reading is enough for the lock, so a lock file the player cannot
        // write serves too; a FIFO in its place neither blocks nor counts.
        // Not inherited by programs this one starts (a restart takes its own).
        s_fd = open(kLockFile, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (s_fd < 0) return kHostInstanceUnknown;
        struct stat info;
        int error = fstat(s_fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
        if (error) {
            close(s_fd);
            s_fd = -1;
            errno = error;
            return kHostInstanceUnknown;
        }
    }
    if (lock_without_waiting(s_fd, LOCK_EX) == 0) {
        s_exclusive = true;
        return kHostInstanceAlone;
    }
    if (errno != EWOULDBLOCK) return kHostInstanceUnknown;
    take_shared(s_fd);
    return kHostInstanceShared;
}

void host_instance_lock_share(void) {
    if (s_fd < 0 || !s_exclusive) return;
    // The change of mode lets go for a moment; the clean-up is over by then,
    // so an instance that starts in that moment finds nothing of this one.
    take_shared(s_fd);
    s_exclusive = false;
}

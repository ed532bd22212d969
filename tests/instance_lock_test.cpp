// The instance lock taken by a forked child in a temporary folder, as a
// starting instance takes it before its clean-up: the flock calls of this
// program go through the stand-in below, which can refuse an exclusive lock
// on a descriptor open only for reading, as network file systems do where
// flock is carried out as a whole-file record lock.
#include "host/leftover_temporaries.h"

#include "support/host_files.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool g_exclusive_needs_writing;

} // namespace

extern "C" int flock(int fd, int operation) {
    if (g_exclusive_needs_writing && (operation & LOCK_EX) &&
        (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return (int)syscall(SYS_flock, fd, operation);
}

namespace {

// The clean-up runs wherever the exclusive lock can be had: on a network
// file system through a descriptor open for writing, and through one open
// only for reading when the player may not write the lock file. Where
// neither works it names the reason and removes nothing.
TEST(InstanceLock, TheCleanUpRunsWhereverTheExclusiveLockCanBeHad) {
    const struct {
        const char *what;
        bool needs_writing, read_only_lock_file;
        const char *err;
    } cases[] = {
        {"network file system", true, false,
         "Removed leftover temporary file .config.ini.tmp-Ab3xYz\n"},
        {"lock file the player may not write", false, true,
         "Removed leftover temporary file .config.ini.tmp-Ab3xYz\n"},
        {"both", true, true,
         "Cannot lock .instance.lock (Bad file descriptor): leftover temporary files are left "
         "for a later start\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        const std::string temporary = dir.file(".config.ini.tmp-Ab3xYz");
        write_text_file(temporary, "left by a killed run");
        ASSERT_EQ(chmod(temporary.c_str(), 0666), 0);
        if (c.read_only_lock_file) {
            write_text_file(dir.file(".instance.lock"), "");
            ASSERT_EQ(chmod(dir.file(".instance.lock").c_str(), 0444), 0);
        }
        ChildOptions options;
        options.cwd = dir.path();
        options.as_nobody = true; // root would open the read-only file for writing
        const bool needs_writing = c.needs_writing;
        const ChildRun run = run_child_function(options, [needs_writing] {
            g_exclusive_needs_writing = needs_writing;
            return host_remove_leftover_temporaries(nullptr);
        });
        EXPECT_EQ(run.err, c.err);
        const bool removed = c.err[0] == 'R';
        EXPECT_EQ(run.exit_code, removed ? 1 : 0);
        EXPECT_EQ(file_exists(temporary), !removed);
    }
}

} // namespace

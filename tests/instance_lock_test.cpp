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
#include <thread>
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
// neither works it names the reason, holds the shared lock and removes
// nothing.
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
         "Cannot lock .instance.lock alone (Bad file descriptor): this instance holds the shared "
         "lock, and leftover temporary files are left for a later start\n"},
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

// A player who may only read the lock file (made by another user before
// the lock file was made for every writer of the folder) on a network file
// system: the first instance holds the shared lock while it plays, so
// another user's start, which could take the exclusive lock, leaves the
// first one's temporaries alone.
TEST(InstanceLock, AReadOnlyHolderOnANetworkFileSystemKeepsItsTemporaries) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    write_text_file(dir.file(".instance.lock"), "");
    ASSERT_EQ(chmod(dir.file(".instance.lock").c_str(), 0644), 0); // root's, as before
    const std::string live = dir.file(".config.ini.tmp-Ab3xYz");
    write_text_file(live, "being written by the first instance");
    const std::string holding = dir.file("holding"), done = dir.file("done");
    ChildRun first;
    std::thread player([&] {
        ChildOptions options;
        options.cwd = dir.path();
        options.as_nobody = true;
        first = run_child_function(options, [&] {
            g_exclusive_needs_writing = true;
            const int removed = host_remove_leftover_temporaries(nullptr);
            write_text_file(holding, "");
            for (int wait = 0; wait < 400 && !file_exists(done); wait++) usleep(25 * 1000);
            return removed;
        });
    });
    for (int wait = 0; wait < 400 && !file_exists(holding); wait++) usleep(25 * 1000);
    ChildOptions options;
    options.cwd = dir.path();
    const ChildRun second = run_child_function(options, [] {
        g_exclusive_needs_writing = true;
        return host_remove_leftover_temporaries(nullptr);
    });
    write_text_file(done, "");
    player.join();
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_NE(first.err.find("Cannot lock .instance.lock alone (Bad file descriptor)"),
              std::string::npos)
        << first.err;
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.err, "Another instance is running in this folder: leftover temporary files "
                          "are left for a later start\n");
    EXPECT_TRUE(file_exists(live));
}

// The lock file is made so that every user who may write the folder may
// open it for writing: made by one user in a folder all may write, it lets
// another user take the exclusive lock on a network file system, and that
// user's start tidies the folder. In a folder only its owner may write, the
// file is as before.
TEST(InstanceLock, TheLockFileIsMadeForEveryWriterOfTheFolder) {
    const struct {
        mode_t folder;
        mode_t file;
    } cases[] = {{0777, 0666}, {0775, 0664}, {0755, 0644}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), c.folder), 0);
        ChildOptions options;
        options.cwd = dir.path();
        const ChildRun made =
            run_child_function(options, [] { return host_remove_leftover_temporaries(nullptr); });
        EXPECT_EQ(made.exit_code, 0) << made.err;
        struct stat info;
        ASSERT_EQ(stat(dir.file(".instance.lock").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.file);
        if (c.folder != 0777) continue;
        const std::string temporary = dir.file(".config.ini.tmp-Ab3xYz");
        write_text_file(temporary, "left by a killed run");
        options.as_nobody = true;
        const ChildRun other = run_child_function(options, [] {
            g_exclusive_needs_writing = true;
            return host_remove_leftover_temporaries(nullptr);
        });
        EXPECT_EQ(other.err, "Removed leftover temporary file .config.ini.tmp-Ab3xYz\n");
        EXPECT_FALSE(file_exists(temporary));
    }
}

} // namespace

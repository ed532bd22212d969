// The reader, the writer and the remover of a player's file, on real files of
// every kind: what each kind reads as, what a save or a removal does to it
// (replaced, followed or left), the modes and owners it leaves (as an
// ordinary user and as root), and what a failed write, flush or move leaves.
#include "platform/platform_player_file.h"

#include "platform/platform_files.h"
#include "support/child_process.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs the rest of a scope as user nobody when the tests run as root (root
// writes read-only files and folders), then goes back.
class AsOrdinaryUser {
  public:
    AsOrdinaryUser() : root_(geteuid() == 0) {
        if (root_) {
            EXPECT_TRUE(setegid(65534) == 0 && seteuid(65534) == 0);
        }
    }
    ~AsOrdinaryUser() {
        if (root_) {
            EXPECT_TRUE(seteuid(0) == 0 && setegid(0) == 0);
        }
    }

  private:
    bool root_;
};

// Sets the umask for a scope.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

  private:
    mode_t old_;
};

// The user and group the tests hand files to when they run as root.
constexpr uid_t kNobody = 65534;

mode_t mode_of(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool is_link(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// "uid:gid" of what `path` names.
std::string owner_of(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return "none";
    return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
}

// The one line of a refused or failed write or removal.
std::string not_saved_line(const std::string &path, const char *reason) {
    return "Not saved: " + path + " could not be written (" + reason +
           "); the file is left as it is\n";
}

// The player's folder "home", another folder "dots" for link targets and
// "locked" (made read-only by a case), each open to every user so that a
// test run as nobody may write them.
bool make_open_folders(const TempDir &dir) {
    if (chmod(dir.path().c_str(), 0755) != 0) return false;
    for (const char *name : {"home", "dots", "locked"}) {
        const std::string folder = dir.file(name);
        if (mkdir(folder.c_str(), 0777) != 0 || chmod(folder.c_str(), 0777) != 0) return false;
    }
    return true;
}

// The fault a case injects: at which stage of which path, and which errno.
PlatformWriteStage s_fault_stage;
int s_fault_error;
int inject(const char *, PlatformWriteStage stage) {
    return stage == s_fault_stage ? s_fault_error : 0;
}

TEST(PlatformPlayerFile, ReaderTakesRegularFilesAndNamesEveryOtherKind) {
    TempDir dir;
    const std::string bytes("a\0b\xff\n", 5);
    write_text_file(dir.file("file"), bytes);
    write_text_file(dir.file("empty"), "");
    ASSERT_EQ(symlink("file", dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink("gone/file", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0666), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0777), 0);
    struct Case {
        std::string path;
        int error; // 0: read
        std::string content;
    } cases[] = {
        {dir.file("file"), 0, bytes},       {dir.file("empty"), 0, ""},
        {dir.file("link"), 0, bytes},       {dir.file("missing"), ENOENT, ""},
        {dir.file("dangling"), ENOENT, ""}, {dir.file("fifo"), EINVAL, ""}, // never waits
        {dir.file("folder"), EISDIR, ""},   {"/dev/null", EINVAL, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        size_t size = 99;
        errno = 0;
        char *read = platform_read_file(c.path.c_str(), &size);
        EXPECT_EQ(errno, c.error);
        if (c.error == 0) {
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(std::string(read, size), c.content);
            EXPECT_EQ(read[size], 0);
        } else {
            EXPECT_EQ(read, nullptr);
            EXPECT_EQ(size, 99u);
        }
        free(read);
        std::string text = "kept";
        EXPECT_EQ(platform_read_regular(c.path.c_str(), &text), c.error == 0);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(text, "kept" + c.content);
    }
    EXPECT_STREQ(platform_open_error_text(EINVAL), "not a regular file");
}

// A file larger than the address space the process may use is a file that
// cannot be read (ENOMEM), not the end of the program.
TEST(PlatformPlayerFile, ReaderRefusesAFileTooLargeForMemory) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
    TempDir dir;
    const std::string big = dir.file("big");
    int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4ll << 30), 0); // sparse: no disk space taken
    close(fd);
    ChildOptions options;
    options.address_space = 3ull << 30;
    ChildRun run = run_child_function(options, [&big] {
        size_t size = 0;
        char *bytes = platform_read_file(big.c_str(), &size);
        if (bytes || errno != ENOMEM) return 1;
        std::string text;
        if (platform_read_regular(big.c_str(), &text) || errno != ENOMEM || !text.empty()) return 2;
        fprintf(stderr, "%s\n", strerror(errno));
        return 0;
    });
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "Cannot allocate memory\n");
}

// Every kind of file under the name, saved to by an ordinary user: replaced
// (through a link, the link kept), or refused and left as it was, with the
// one line naming it; never a temporary left behind.
TEST(PlatformPlayerFile, WriterFollowsLinksAndLeavesWhatItMayNotReplace) {
    TempDir dir;
    ASSERT_TRUE(make_open_folders(dir));
    const std::string home = dir.file("home"), dots = dir.file("dots"), locked = dir.file("locked");
    const std::string name = home + "/f";
    enum Kind {
        kNothing,
        kRegular,
        kLink,
        kLinkToMissing,
        kLinkIntoMissingFolder,
        kLinkIntoReadOnlyFolder,
        kLinkToDevice,
        kLinkLoop,
        kReadOnly,
        kFifo,
        kFolder,
        kWriteFails,
        kFlushFails,
        kMoveFails,
    };
    struct Case {
        const char *what;
        Kind kind;
        PlatformSaveStep step;
        int error;
        const char *reason; // in the line
    } cases[] = {
        {"nothing there", kNothing, kPlatformSaveDone, 0, nullptr},
        {"a regular file", kRegular, kPlatformSaveDone, 0, nullptr},
        {"a link into another folder", kLink, kPlatformSaveDone, 0, nullptr},
        {"a link to a file not made yet", kLinkToMissing, kPlatformSaveDone, 0, nullptr},
        {"a link into a missing folder", kLinkIntoMissingFolder, kPlatformSaveRefused, ENOENT,
         "No such file or directory"},
        {"a link into a read-only folder", kLinkIntoReadOnlyFolder, kPlatformSaveRefused, EACCES,
         "Permission denied"},
        {"a link to a device", kLinkToDevice, kPlatformSaveRefused, EINVAL, "not a regular file"},
        {"a loop of links", kLinkLoop, kPlatformSaveRefused, ELOOP,
         "Too many levels of symbolic links"},
        {"a read-only file", kReadOnly, kPlatformSaveRefused, EACCES, "Permission denied"},
        {"a FIFO", kFifo, kPlatformSaveRefused, EINVAL, "not a regular file"},
        {"a folder", kFolder, kPlatformSaveRefused, EISDIR, "Is a directory"},
        {"EIO at the write", kWriteFails, kPlatformSaveNotWritten, EIO, "Input/output error"},
        {"ENOSPC at the flush", kFlushFails, kPlatformSaveNotWritten, ENOSPC,
         "No space left on device"},
        {"EIO at the move", kMoveFails, kPlatformSaveNotMoved, EIO, "Input/output error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The file the name stands for, and what it holds before the save.
        std::string target = name;
        std::string old = "old";
        switch (c.kind) {
        case kNothing: old = ""; break;
        case kLink:
        case kLinkToMissing:
            target = dots + "/f";
            if (c.kind == kLink) {
                write_text_file(target, old);
                ASSERT_EQ(chmod(target.c_str(), 0666), 0);
            }
            ASSERT_EQ(symlink("../dots/f", name.c_str()), 0);
            if (c.kind == kLinkToMissing) old = "";
            break;
        case kLinkIntoMissingFolder: ASSERT_EQ(symlink("../gone/f", name.c_str()), 0); break;
        case kLinkIntoReadOnlyFolder:
            target = locked + "/f";
            write_text_file(target, old);
            ASSERT_EQ(chmod(target.c_str(), 0666), 0);
            ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
            ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
            break;
        case kLinkToDevice: ASSERT_EQ(symlink("/dev/null", name.c_str()), 0); break;
        case kLinkLoop: ASSERT_EQ(symlink("f", name.c_str()), 0); break;
        case kFifo: ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); break;
        case kFolder: ASSERT_EQ(mkdir(name.c_str(), 0777), 0); break;
        default:
            write_text_file(name, old);
            ASSERT_EQ(chmod(name.c_str(), c.kind == kReadOnly ? 0444 : 0666), 0);
            break;
        }
        s_fault_stage = c.kind == kWriteFails   ? kPlatformStageWrite
                        : c.kind == kFlushFails ? kPlatformStageFlush
                                                : kPlatformStageMove;
        s_fault_error = c.kind >= kWriteFails ? c.error : 0;
        platform_set_fault_hook(inject);
        testing::internal::CaptureStderr();
        PlatformSaveStep step;
        int error;
        {
            AsOrdinaryUser user;
            step = platform_save_file_step(name.c_str(), "new", 3, -1, 0);
            error = errno;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        platform_set_fault_hook(nullptr);
        EXPECT_EQ(step, c.step);
        if (c.step == kPlatformSaveDone) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(read_text_file(target), "new");
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(said, not_saved_line(name, c.reason));
            if (c.kind != kFifo && c.kind != kFolder && c.kind != kLinkToDevice &&
                c.kind != kLinkLoop && c.kind != kLinkIntoMissingFolder) {
                EXPECT_EQ(read_text_file(target), old);
            }
        }
        // The player's link stays a link; the kinds stay what they were.
        const bool linked = c.kind >= kLink && c.kind <= kLinkLoop;
        EXPECT_EQ(is_link(name), linked);
        struct stat info;
        const bool there = stat(name.c_str(), &info) == 0;
        if (c.kind == kFifo || c.kind == kFolder) {
            EXPECT_TRUE(there &&
                        (c.kind == kFifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode)));
        }
        for (const std::string &folder : {home, dots, locked})
            EXPECT_TRUE(temporaries_in(folder).empty()) << folder;
        // Quiet: the caller names the failure itself.
        if (c.step != kPlatformSaveDone && c.kind < kWriteFails) {
            testing::internal::CaptureStderr();
            {
                AsOrdinaryUser user;
                step = platform_save_file_step(name.c_str(), "new", 3, -1, kPlatformSaveQuiet);
            }
            EXPECT_EQ(step, c.step);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        }
        ASSERT_EQ(chmod(locked.c_str(), 0777), 0);
        for (const std::string &path : {name, dots + "/f", locked + "/f"})
            if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
}

// A new file takes 0666 (or the caller's mode) less the umask, its owner
// keeping read and write whatever the umask; a replaced file keeps its mode,
// also through a link.
TEST(PlatformPlayerFile, WriterKeepsTheUmaskAndTheModeOfWhatItReplaces) {
    TempDir dir;
    struct Case {
        mode_t mask;
        int new_mode;
        mode_t made;
    } cases[] = {
        {022, -1, 0644}, {077, -1, 0600}, {0477, -1, 0600}, {027, 0755, 0750}, {0777, 0755, 0600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        const std::string path = dir.file("new");
        ScopedUmask mask(c.mask);
        ASSERT_EQ(platform_save_file_step(path.c_str(), "x", 1, c.new_mode, 0), kPlatformSaveDone);
        EXPECT_EQ(mode_of(path), c.made);
        unlink(path.c_str());
    }
    const std::string kept = dir.file("kept"), link = dir.file("link");
    write_text_file(kept, "old");
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    ASSERT_EQ(symlink("kept", link.c_str()), 0);
    ScopedUmask mask(077);
    ASSERT_TRUE(platform_save_file(link.c_str(), "new", 3));
    EXPECT_EQ(mode_of(kept), 0640u);
    EXPECT_EQ(read_text_file(kept), "new");
    EXPECT_TRUE(is_link(link));
}

// The remover takes away the file a name stands for by the writer's rules:
// through a link the file it names goes and the link stays; what the writer
// would not replace (a read-only file, a FIFO, a folder, a file in a folder
// that refuses changes) is left with the one line; nothing there is nothing
// to do.
TEST(PlatformPlayerFile, RemoverTakesWhatANameStandsForAndLeavesWhatItMayNotReplace) {
    TempDir dir;
    ASSERT_TRUE(make_open_folders(dir));
    const std::string home = dir.file("home"), dots = dir.file("dots"), locked = dir.file("locked");
    const std::string name = home + "/f";
    enum Kind {
        kNothing,
        kRegular,
        kLink,
        kDangling,
        kReadOnly,
        kLinkIntoReadOnlyFolder,
        kFifo,
        kFolder,
        kLoop
    };
    struct Case {
        const char *what;
        Kind kind;
        int error; // 0: removed
        const char *reason;
    } cases[] = {
        {"nothing there", kNothing, 0, nullptr},
        {"a regular file", kRegular, 0, nullptr},
        {"a link into another folder", kLink, 0, nullptr},
        {"a link naming nothing", kDangling, 0, nullptr},
        {"a read-only file", kReadOnly, EACCES, "Permission denied"},
        {"a link into a read-only folder", kLinkIntoReadOnlyFolder, EACCES, "Permission denied"},
        {"a FIFO", kFifo, EINVAL, "not a regular file"},
        {"a folder", kFolder, EISDIR, "Is a directory"},
        {"a loop of links", kLoop, ELOOP, "Too many levels of symbolic links"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string target = name; // the file that goes, or stays
        switch (c.kind) {
        case kNothing: break;
        case kLink:
        case kDangling:
            target = dots + "/f";
            if (c.kind == kLink) {
                write_text_file(target, "old");
                ASSERT_EQ(chmod(target.c_str(), 0666), 0);
            }
            ASSERT_EQ(symlink("../dots/f", name.c_str()), 0);
            break;
        case kLinkIntoReadOnlyFolder:
            target = locked + "/f";
            write_text_file(target, "old");
            ASSERT_EQ(chmod(target.c_str(), 0666), 0);
            ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
            ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
            break;
        case kFifo: ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); break;
        case kFolder: ASSERT_EQ(mkdir(name.c_str(), 0777), 0); break;
        case kLoop: ASSERT_EQ(symlink("f", name.c_str()), 0); break;
        default:
            write_text_file(name, "old");
            ASSERT_EQ(chmod(name.c_str(), c.kind == kReadOnly ? 0444 : 0666), 0);
            break;
        }
        for (unsigned flags : {(unsigned)kPlatformSaveQuiet, 0u}) {
            testing::internal::CaptureStderr();
            bool removed;
            int error;
            {
                AsOrdinaryUser user;
                errno = 0;
                removed = platform_remove_file(name.c_str(), flags);
                error = errno;
            }
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(removed, c.error == 0);
            if (c.error == 0) {
                EXPECT_EQ(said, "");
            } else {
                EXPECT_EQ(error, c.error);
                EXPECT_EQ(said, flags ? "" : not_saved_line(name, c.reason));
            }
        }
        struct stat info;
        const bool kept = lstat(target.c_str(), &info) == 0;
        EXPECT_EQ(kept, c.error != 0);
        if (kept && S_ISREG(info.st_mode)) {
            EXPECT_EQ(read_text_file(target), "old");
        }
        EXPECT_EQ(is_link(name), c.kind == kLink || c.kind == kDangling ||
                                     c.kind == kLinkIntoReadOnlyFolder || c.kind == kLoop);
        ASSERT_EQ(chmod(locked.c_str(), 0777), 0);
        for (const std::string &path : {name, dots + "/f", locked + "/f"})
            if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
}

// Run as root, the writer keeps the player's arrangement: a file with no
// write bit for anyone is refused as it is for the player (the system would
// let root write it), a replaced file keeps its owner and group, and a new
// file, a kept copy and a new folder take the owner and group of the folder
// they are made in, also at the far end of a link.
TEST(PlatformPlayerFile, RunAsRootTheWriterKeepsThePlayersLocksAndOwners) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the writer's rules for a run as root";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string home = dir.file("home"), dots = dir.file("dots");
    for (const std::string &folder : {home, dots}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    }
    const std::string name = home + "/f", player = "65534:65534";
    enum Kind { kFile, kLinked, kNew, kNewLinked };
    struct Case {
        const char *what;
        Kind kind;
        mode_t mode; // of the file there
        bool refused;
    } cases[] = {
        {"a read-only file", kFile, 0444, true},
        {"a file only its owner may read", kFile, 0400, true},
        {"a read-only file through a link", kLinked, 0444, true},
        {"the player's file", kFile, 0640, false},
        {"the player's file through a link", kLinked, 0600, false},
        {"a new file", kNew, 0, false},
        {"a new file through a link", kNewLinked, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = c.kind == kLinked || c.kind == kNewLinked ? dots + "/f" : name;
        if (target != name) {
            ASSERT_EQ(symlink("../dots/f", name.c_str()), 0);
        }
        if (c.kind == kFile || c.kind == kLinked) {
            write_text_file(target, "old");
            ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        }
        EXPECT_EQ(platform_may_replace(name.c_str()), !c.refused);
        testing::internal::CaptureStderr();
        const bool saved = platform_save_file(name.c_str(), "new", 3);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(saved, !c.refused);
        EXPECT_EQ(said, c.refused ? not_saved_line(name, "Permission denied") : "");
        EXPECT_EQ(read_text_file(target), c.refused ? "old" : "new");
        EXPECT_EQ(owner_of(target), player);
        if (c.kind == kFile || c.kind == kLinked) {
            EXPECT_EQ(mode_of(target), c.mode);
        }
        EXPECT_EQ(is_link(name), target != name);
        if (c.refused) {
            // The remover keeps the lock too.
            testing::internal::CaptureStderr();
            EXPECT_FALSE(platform_remove_file(name.c_str(), 0));
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      not_saved_line(name, "Permission denied"));
            EXPECT_EQ(read_text_file(target), "old");
        }
        for (const std::string &path : {name, dots + "/f"}) unlink(path.c_str());
    }
    // A kept copy and a new folder are the folder's owner's as well.
    char copy[512];
    ASSERT_TRUE(platform_keep_copy(name.c_str(), "old", 3, "damaged", copy, sizeof(copy)));
    EXPECT_EQ(owner_of(copy), player);
    ASSERT_TRUE(platform_make_folder((home + "/saves").c_str()));
    EXPECT_EQ(owner_of(home + "/saves"), player);
    EXPECT_TRUE(temporaries_in(home).empty());
}

} // namespace

// Replacing an installed package when the program is killed in the middle:
// a forked child installs the replacement and is killed right after one of
// its renames (the renames of this test program go through the counting
// stand-ins below, which can also refuse the one-step swap as a file system
// without it does); the next start's tidy-up of the mods folder then has to
// leave the installed version whole, old or new, and nothing but packages/
// and state.toml in the mods folder. A swap that fails for another reason
// keeps the old version, and a set-aside copy that cannot go back is kept.
#include "mods/mod_catalog.h"
#include "mods/mod_catalog_internal.h"

#include "support/child_process.h"
#include "support/file_tree.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Quarnel;
namespace fs = std::filesystem;

namespace {

int g_kill_after_rename; // the child kills itself after this many renames (0: never)
int g_renames;
int g_refuse_swap; // the errno a one-step swap fails with (0: it works)
// The errno a flush of a folder, or of a file, fails with (0: it works).
int g_refuse_folder_sync, g_refuse_file_sync;

// With g_logging set, every flush and rename in order: "sync <path>" and
// "rename <from> <to>", paths as the system names them.
bool g_logging;
std::vector<std::string> g_log;

int counted(long result) {
    if (result == 0 && g_kill_after_rename && ++g_renames == g_kill_after_rename)
        kill(getpid(), SIGKILL);
    return (int)result;
}

std::string full(const char *path) {
    std::error_code ignored;
    return fs::weakly_canonical(path, ignored).string();
}

int logged_rename(const char *from, const char *to, long result) {
    if (g_logging && result == 0) g_log.push_back("rename " + full(from) + " " + full(to));
    return counted(result);
}

} // namespace

extern "C" int fsync(int fd) {
    if (g_logging) {
        char path[4096];
        ssize_t length =
            readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1);
        g_log.push_back("sync " + std::string(path, length > 0 ? (size_t)length : 0));
    }
    struct stat info;
    const int refused = fstat(fd, &info) != 0   ? 0
                        : S_ISDIR(info.st_mode) ? g_refuse_folder_sync
                                                : g_refuse_file_sync;
    if (refused) {
        errno = refused;
        return -1;
    }
    return (int)syscall(SYS_fsync, fd);
}

// Every rename of this program (the library's, and std::filesystem's through
// the C library) lands here.
extern "C" int rename(const char *from, const char *to) noexcept {
    std::string before = g_logging ? full(from) : "";
    long result = syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0);
    return logged_rename(before.c_str(), to, result);
}

extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to,
                         unsigned int flags) noexcept {
    if ((flags & RENAME_EXCHANGE) && g_refuse_swap) {
        errno = g_refuse_swap;
        return -1;
    }
    std::string before = g_logging ? full(from) : "";
    long result = syscall(SYS_renameat2, from_dir, from, to_dir, to, flags);
    return logged_rename(before.c_str(), to, result);
}

namespace {

std::string manifest(const std::string &name) {
    return "format_version = 1\nid = \"test.pack\"\nversion = \"1.0.0\"\nname = \"" + name +
           "\"\n[[target]]\ngame_id = \"corvath\"\nrom_sha256 = \"" + std::string(64, 'a') +
           "\"\n[[feature]]\nid = \"look\"\nname = \"Look\"\ndefault_enabled = false\n";
}

const FileTree kOld = {
    {"manifest.toml", manifest("Old")}, {"art/a.bin", "old art"}, {"old-only.txt", "old"}};
const FileTree kNew = {
    {"manifest.toml", manifest("New")}, {"art/a.bin", "new art"}, {"new-only/b.txt", "new"}};

// Every path below `root`, relative to it.
std::set<std::string> everything(const fs::path &root) {
    std::set<std::string> names;
    for (const auto &item : fs::recursive_directory_iterator(root))
        names.insert(item.path().lexically_relative(root).generic_string());
    return names;
}

// What the mods folder holds with `files` installed and nothing else.
std::set<std::string> only_installed(const FileTree &files) {
    const std::string version = "packages/test.pack/1.0.0";
    std::set<std::string> names = {"state.toml", "packages", "packages/test.pack", version};
    for (const auto &[path, content] : files)
        for (fs::path at = path; !at.empty(); at = at.parent_path())
            names.insert(version + "/" + at.generic_string());
    return names;
}

// A mods folder with the old version installed and the choices file, and
// the new version's archive beside it.
struct Store {
    TempDir dir;
    fs::path mods = dir.file("mods");
    fs::path version = mods / "packages/test.pack/1.0.0";
    fs::path archive = dir.file("new.snesmod");

    Store() {
        write_file_tree(version, kOld);
        write_text_file((mods / "state.toml").string(), "# choices\n");
        write_file_tree(dir.file("new"), kNew);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(zip_store_tree(dir.file("new"), bytes, &error)) << error;
        write_text_file(archive.string(), std::string(bytes.begin(), bytes.end()));
    }

    bool replace(std::string &error) {
        Runtime runtime;
        runtime.mods_dir = mods;
        runtime.game_id = "corvath";
        runtime.rom_sha256 = std::string(64, 'a');
        std::string id, version_text;
        return install_archive(runtime, archive, id, version_text, error, true);
    }
};

} // namespace

TEST(ModReplaceKill, KilledAfterAnyRenameTheNextStartFindsOneWholeVersion) {
    struct Case {
        const char *what;
        int refuse_swap;
        int kill_after; // 0: runs to the end
        bool old_kept;
    };
    const Case cases[] = {
        {"swapped in one step, killed before the old copy is deleted", 0, 1, false},
        {"swapped in one step, not killed", 0, 0, false},
        {"no swap on this file system, killed between the two renames", EINVAL, 1, true},
        {"no swap on this file system, killed before the old copy is deleted", EINVAL, 2, false},
        {"no swap in this kernel, killed between the two renames", ENOSYS, 1, true},
        {"no swap on this file system, not killed", EINVAL, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store store;
        ChildOptions options;
        options.time_limit_seconds = 60;
        ChildRun run = run_child_function(options, [&] {
            g_refuse_swap = c.refuse_swap;
            g_kill_after_rename = c.kill_after;
            std::string error;
            if (store.replace(error)) return 0;
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        });
        if (c.kill_after) {
            ASSERT_EQ(run.signal, SIGKILL) << "the install ended before that rename: " << run.err;
        } else {
            ASSERT_EQ(run.exit_code, 0) << run.err;
        }
        snes_mod_runtime_remove_leftovers_c(store.mods.c_str());
        EXPECT_EQ(read_file_tree(store.version), c.old_kept ? kOld : kNew);
        EXPECT_EQ(everything(store.mods), only_installed(c.old_kept ? kOld : kNew));
    }
}

// A swap that fails for another reason than missing support is not tried
// one rename at a time: the install fails and the old version stays.
TEST(ModReplaceKill, FailedSwapKeepsTheInstalledVersion) {
    Store store;
    g_refuse_swap = EIO;
    std::string error;
    EXPECT_FALSE(store.replace(error));
    g_refuse_swap = 0;
    EXPECT_EQ(error, "cannot replace the installed package: Input/output error");
    EXPECT_EQ(read_file_tree(store.version), kOld);
    EXPECT_EQ(everything(store.mods), only_installed(kOld));
}

// Where folders cannot be flushed (the flush fails with EINVAL, ENOTSUP or
// EROFS) the install goes through on the flushed files; a file that
// cannot be flushed fails it and the old version stays.
TEST(ModReplaceKill, FoldersThatCannotBeFlushedDoNotStopAnInstall) {
    const struct {
        int folder_error, file_error;
        const char *error;
    } cases[] = {{EINVAL, 0, ""},
                 {ENOTSUP, 0, ""},
                 {EROFS, 0, ""},
                 {0, EIO, "cannot publish installed package: Input/output error"},
                 {EINVAL, EIO, "cannot publish installed package: Input/output error"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.folder_error << " " << c.file_error);
        Store store;
        g_refuse_folder_sync = c.folder_error;
        g_refuse_file_sync = c.file_error;
        std::string error;
        const bool replaced = store.replace(error);
        g_refuse_folder_sync = g_refuse_file_sync = 0;
        EXPECT_EQ(replaced, !c.error[0]);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(read_file_tree(store.version), c.error[0] ? kOld : kNew);
        EXPECT_EQ(everything(store.mods), only_installed(c.error[0] ? kOld : kNew));
    }
}

// A set-aside version whose place cannot be made (a file where its id
// folder belongs) stays where it is for a later start instead of being
// deleted with the other leftovers.
TEST(ModReplaceKill, SetAsideVersionThatCannotGoBackIsKept) {
    TempDir dir;
    const fs::path mods = dir.file("mods");
    write_file_tree(mods / ".replacing-17", kOld);
    fs::create_directories(mods / "packages");
    write_text_file((mods / "packages/test.pack").string(), "not a folder");
    write_file_tree(mods / ".staging-18", kNew);
    EXPECT_EQ(snes_mod_runtime_remove_leftovers_c(mods.c_str()), 1) << "only the staging folder";
    EXPECT_EQ(read_file_tree(mods / ".replacing-17"), kOld);
    EXPECT_FALSE(fs::exists(mods / ".staging-18"));
}

// The replacement reaches the disk before it is published: every staged
// file and folder is flushed before the first rename that moves the staged
// tree (or the installed version), and the folders whose entries the
// renames changed are flushed after the last one. Recorded through the
// flushes and renames of this program, for a swap in one step, for two
// renames, and for a first install.
TEST(ModReplaceKill, ReplacementIsOnTheDiskBeforeItIsPublished) {
    struct Case {
        const char *what;
        int refuse_swap;
        bool installed;
    } cases[] = {{"swapped in one step", 0, true},
                 {"no swap on this file system", EINVAL, true},
                 {"nothing installed yet", 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store store;
        if (!c.installed) fs::remove_all(store.mods / "packages");
        g_refuse_swap = c.refuse_swap;
        g_log.clear();
        g_logging = true;
        std::string error;
        bool replaced = store.replace(error);
        g_logging = false;
        g_refuse_swap = 0;
        ASSERT_TRUE(replaced) << error;
        EXPECT_EQ(read_file_tree(store.version), kNew);

        const std::string mods = full(store.mods.c_str());
        const std::string id_folder = full((store.mods / "packages/test.pack").c_str());
        size_t first_rename = g_log.size(), last_rename = 0;
        std::string staging;
        for (size_t i = 0; i < g_log.size(); i++) {
            if (g_log[i].rfind("rename ", 0) != 0) continue;
            first_rename = std::min(first_rename, i);
            last_rename = i;
            const size_t at = g_log[i].find("/.staging-");
            if (staging.empty() && at != std::string::npos)
                staging = g_log[i].substr(7, g_log[i].find(' ', at) - 7);
        }
        ASSERT_FALSE(staging.empty()) << testing::PrintToString(g_log);
        // Every staged entry: the staging folder, its folders and its files.
        std::set<std::string> staged = {staging};
        for (const auto &[path, content] : kNew)
            for (fs::path at = path; !at.empty(); at = at.parent_path())
                staged.insert(staging + "/" + at.generic_string());
        std::set<std::string> synced_before;
        for (size_t i = 0; i < first_rename; i++)
            if (g_log[i].rfind("sync ", 0) == 0) synced_before.insert(g_log[i].substr(5));
        for (const std::string &path : staged)
            EXPECT_TRUE(synced_before.count(path)) << path << testing::PrintToString(g_log);
        EXPECT_TRUE(synced_before.count(full((store.mods / "packages").c_str())))
            << "the id folder's entry" << testing::PrintToString(g_log);
        std::set<std::string> synced_after;
        for (size_t i = last_rename + 1; i < g_log.size(); i++)
            if (g_log[i].rfind("sync ", 0) == 0) synced_after.insert(g_log[i].substr(5));
        EXPECT_TRUE(synced_after.count(id_folder)) << testing::PrintToString(g_log);
        EXPECT_TRUE(synced_after.count(mods)) << testing::PrintToString(g_log);
    }
}

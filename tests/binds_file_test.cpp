// The promises the console binding files share, checked through each of the
// four modules that write them: a file that cannot be read (or may not be
// written) is left exactly as it is, and a write cut short leaves the old
// file whole instead of a cut one. The permission cases run as an
// unprivileged user, so they hold when the tests run as root too.
#include "launcher/binds/binds_file.h"
#include "launcher/binds/vxl_gb_binds.h"
#include "launcher/binds/vxl_genesis_binds.h"
#include "launcher/binds/vxl_n64_binds.h"
#include "launcher/binds/vxl_nes_binds.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>

namespace {

struct Module {
    const char *name;
    const char *file;
    // Loads the file and makes one change that writes it.
    std::function<void(const char *)> load_and_change;
};

const Module kModules[] = {
    {"N64", "input.cfg",
     [](const char *path) {
         vxl_n64_binds_init(path);
         vxl_n64_binds_set(path, 0, 0, 0, kVxlN64Key, 44);
     }},
    {"NES", "keybinds.ini",
     [](const char *path) {
         vxl_nes_binds_init(path);
         vxl_nes_binds_set(path, 0, 4, 44);
         vxl_nes_zapper_set(path, 0, 0);
     }},
    {"Genesis", "settings.ini",
     [](const char *path) {
         vxl_genesis_binds_init(path);
         vxl_genesis_binds_set_key(path, 0, 4, 44);
     }},
    {"Game Boy", "runtime_prefs.ini",
     [](const char *path) {
         vxl_gb_binds_init(path);
         vxl_gb_binds_set(path, 4, 44);
     }},
};

// The runtime's own settings, which no module may lose.
const std::string kBefore = "[runtime]\nvolume = 70\nkeyboard.a.0=key:5\nkb.A.0=key:5\n";

TEST(BindsFile, AFileThatCannotBeReadOrReplacedIsLeftAsItWas) {
    const struct {
        const char *name;
        mode_t file_mode, folder_mode;
        bool reports;
    } cases[] = {
        {"unreadable file", 0, 0777, true},
        {"write-only file", 0222, 0777, true},
        {"read-only file", 0444, 0777, false},
        {"writable file in a read-only folder", 0666, 0555, false},
    };
    for (const Module &module : kModules) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(module.name) + ", " + c.name);
            TempDir dir;
            std::string path = dir.file(module.file);
            write_text_file(path, kBefore);
            chmod(path.c_str(), c.file_mode);
            chmod(dir.path().c_str(), c.folder_mode);
            ChildOptions options;
            options.as_nobody = true;
            ChildRun run = run_child_function(options, [&] {
                module.load_and_change(path.c_str());
                return 0;
            });
            EXPECT_EQ(run.exit_code, 0) << run.err;
            chmod(dir.path().c_str(), 0700);
            chmod(path.c_str(), 0644);
            EXPECT_EQ(read_text_file(path), kBefore);
            EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{module.file});
            if (c.reports) {
                EXPECT_NE(run.err.find("[vxl] Cannot read " + path), std::string::npos) << run.err;
            }
        }
        // A folder in the file's place stays a folder.
        SCOPED_TRACE(std::string(module.name) + ", a folder");
        TempDir dir;
        std::string path = dir.file(module.file);
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        module.load_and_change(path.c_str());
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(folder_entries(path), std::set<std::string>{});
    }
}

// The disk "fills up" after a few bytes: every write of a new content fails
// part-way, and the file must still hold its old content (or, for a file
// that did not exist, not be there at all).
TEST(BindsFile, AWriteCutShortLeavesTheOldFileWhole) {
    for (const Module &module : kModules) {
        for (bool existed : {true, false}) {
            SCOPED_TRACE(std::string(module.name) + (existed ? ", existing file" : ", new file"));
            TempDir dir;
            std::string path = dir.file(module.file);
            if (existed) write_text_file(path, kBefore);
            ChildRun run = run_child_function(ChildOptions(), [&] {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit = {8, 8};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
                module.load_and_change(path.c_str());
                return 0;
            });
            EXPECT_EQ(run.exit_code, 0) << run.err;
            if (existed) {
                EXPECT_EQ(read_text_file(path), kBefore);
            } else {
                EXPECT_FALSE(file_exists(path));
            }
            EXPECT_EQ(folder_entries(dir.path()).size(), existed ? 1u : 0u);
        }
    }
}

TEST(BindsFile, ReadsWholeFilesAndTellsAMissingOneFromAnUnreadableOne) {
    TempDir dir;
    std::string text = "stale";
    int error = 0;
    EXPECT_EQ(binds_file_read(dir.file("none.ini").c_str(), &text, &error), kBindsFileMissing);
    EXPECT_EQ(text, "");
    EXPECT_EQ(binds_file_read(dir.path().c_str(), &text, &error), kBindsFileUnreadable);
    EXPECT_NE(error, 0);
    std::string big(10000, 'x');
    big += "\r\nend";
    write_text_file(dir.file("big.ini"), big);
    EXPECT_EQ(binds_file_read(dir.file("big.ini").c_str(), &text, nullptr), kBindsFileRead);
    EXPECT_EQ(text, big);

    const struct {
        std::string text;
        std::vector<std::string> lines;
    } splits[] = {
        {"", {}},
        {"a\r\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\r\n\r\n", {"a\rb", ""}},
    };
    for (const auto &c : splits) EXPECT_EQ(binds_file_split_lines(c.text), c.lines);
}

} // namespace

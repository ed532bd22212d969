// Folder URLs for the desktop's file manager: the spelling of the URL for
// local, network and drive paths (a table), and the checks before it on
// real temporary files and folders (a folder, a file, a missing path,
// invalid UTF-8, no path).
#include "launcher/ui/launcher_directory_url.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

namespace {

TEST(LauncherDirectoryUrl, PathsBecomeFileUrlsWithEveryOtherBytePercentEncoded) {
    const struct {
        const char *path, *url;
    } cases[] = {
        {"/home/a b", "file:///home/a%20b"},
        {"/data/\xC3\xA9", "file:///data/%C3%A9"},
        {"//nas/roms", "file://nas/roms"},
        {"\\\\nas\\roms", "file://nas/roms"},
        {"C:/Games/My Mods", "file:///C:/Games/My%20Mods"},
        {"C:\\Games\\My Mods", "file:///C:/Games/My%20Mods"},
        {"/a/./b/../c", "file:///a/c"},
        {"/x:y/~me_1-2.z", "file:///x%3Ay/~me_1-2.z"}, // a colon elsewhere is no drive
        {"/100%#?", "file:///100%25%23%3F"},
        {"", "file:///"},
    };
    for (const auto &c : cases) EXPECT_EQ(launcher_directory_path_url(c.path), c.url) << c.path;
}

TEST(LauncherDirectoryUrl, OnlyAnExistingFolderGivesAUrl) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("my mods").c_str(), 0755), 0);
    write_text_file(dir.file("file.bin"), "x");
    std::string url = "stale", error = "stale";
    ASSERT_TRUE(launcher_directory_url(dir.file("my mods").c_str(), url, error)) << error;
    EXPECT_EQ(url, launcher_directory_path_url(dir.file("my mods")));
    EXPECT_NE(url.find("/my%20mods"), std::string::npos) << url;
    EXPECT_EQ(error, "");

    const std::string file = dir.file("file.bin"), missing = dir.file("gone/deeper");
    const std::string invalid = dir.file("bad\xC3(");
    const struct {
        const char *path;
        std::string error;
    } failures[] = {
        {file.c_str(), "The selected folder does not exist."},
        {missing.c_str(), strerror(ENOENT)},
        {invalid.c_str(), "Invalid folder path: "}, // followed by what is wrong
        {"", "No folder selected."},
        {nullptr, "No folder selected."},
    };
    for (const auto &c : failures) {
        url = "stale";
        EXPECT_FALSE(launcher_directory_url(c.path, url, error)) << (c.path ? c.path : "null");
        EXPECT_EQ(url, "");
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        EXPECT_FALSE(c.error.back() == ' ' && error.size() == c.error.size()) << error;
    }
    // A relative folder is made absolute.
    ASSERT_TRUE(launcher_directory_url(".", url, error)) << error;
    EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
}

} // namespace

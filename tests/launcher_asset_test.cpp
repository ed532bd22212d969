// asset: Windows-style and absolute paths, and relative paths placed in the
// test program's own folder.
#include "launcher/ui/launcher_asset.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <unistd.h>

#include <string>

TEST(Asset, ResolvesAgainstTheExecutablesFolder) {
    char exe[PATH_MAX] = {};
    // readlink does not add a terminating null, so the zeroed buffer and the size minus one keep
    // the path terminated; folder then keeps everything up to and including the last slash.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string folder(exe);
    folder.erase(folder.rfind('/') + 1);
    ASSERT_EQ(folder, std::string(CORVATH_BINARY_DIR) + "/tests/");

    // Backslashes become slashes, drive-letter and rooted paths stay as given, and anything else,
    // including empty or null, is joined to the executable's folder.
    const struct {
        const char *path;
        std::string want;
    } cases[] = {
        {"C:\\games\\x.tga", "C:/games/x.tga"},
        {"d:/games/x.tga", "d:/games/x.tga"},
        {"/abs/x", "/abs/x"},
        {"\\\\server\\share\\x", "//server/share/x"},
        {"img/a.tga", folder + "img/a.tga"},
        {"assets\\img\\pad.tga", folder + "assets/img/pad.tga"},
        {"C:relative.tga", folder + "C:relative.tga"}, // no separator after the colon
        {"", folder},
        {nullptr, folder},
    };
    // The null case is printed as "(null)" because streaming a null char pointer is undefined.
    for (const auto &c : cases) EXPECT_EQ(asset(c.path), c.want) << (c.path ? c.path : "(null)");
}

// Launcher images: the colour key as a table over RGBA bytes, PNG and TGA
// files written by the test decoded back to the same pixels, and pictures
// that are not regular files named and left out.
#include "launcher/launcher_platform.h"
#include "support/host_files.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <vector>

namespace {

TEST(LauncherImage, ColourKeyClearsPixelsWithinTheTolerance) {
    // Key (100, 150, 200); then the same colour, 8 and 9 off in one channel,
    // and 8 off in all three.
    const std::vector<unsigned char> source = {
        100, 150, 200, 255, 100, 150, 200, 255, 108, 150, 200, 255,
        100, 141, 200, 255, 92,  158, 208, 255, 100, 150, 201, 255,
    };
    struct Case {
        int tolerance;
        unsigned char alpha[6];
    } cases[] = {
        {0, {0, 0, 255, 255, 255, 255}},
        {-5, {0, 0, 255, 255, 255, 255}},
        {8, {0, 0, 0, 255, 0, 0}},
        {9, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> pixels = source;
        launcher_image_apply_colorkey(pixels.data(), 3, 2, c.tolerance);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(pixels[i * 4 + 3], c.alpha[i])
                << "tolerance " << c.tolerance << " pixel " << i;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(pixels[i * 4 + k], source[i * 4 + k]);
        }
    }
}

TEST(LauncherImage, PngAndTgaDecodeToTheirPixelsAndBadFilesToNothing) {
    TempDir dir;
    const unsigned char rgba[2 * 2 * 4] = {1,  2,  3,  255, 40,  50,  60,  128,
                                           70, 80, 90, 0,   250, 251, 252, 255};
    ASSERT_TRUE(stbi_write_png(dir.file("a.png").c_str(), 2, 2, 4, rgba, 8));
    ASSERT_TRUE(stbi_write_tga(dir.file("a.tga").c_str(), 2, 2, 4, rgba));
    for (const char *name : {"a.png", "a.tga"}) {
        int width = -1, height = -1;
        unsigned char *pixels = launcher_image_load_rgba(dir.file(name).c_str(), &width, &height);
        ASSERT_NE(pixels, nullptr) << name;
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 16),
                  std::vector<unsigned char>(rgba, rgba + 16))
            << name;
        launcher_image_free(pixels);
    }
    // Sizes may be left out.
    unsigned char *pixels = launcher_image_load_rgba(dir.file("a.png").c_str(), nullptr, nullptr);
    EXPECT_NE(pixels, nullptr);
    launcher_image_free(pixels);

    write_text_file(dir.file("bad.png"), "not an image");
    for (const std::string &path : {dir.file("bad.png"), dir.file("missing.png"), std::string()}) {
        int width = 7, height = 7;
        EXPECT_EQ(launcher_image_load_rgba(path.c_str(), &width, &height), nullptr) << path;
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
    EXPECT_EQ(launcher_image_load_rgba(nullptr, nullptr, nullptr), nullptr);
    launcher_image_free(nullptr);
    // Without a decodable file the texture is all zeros (no GL call made).
    const LauncherTexture texture = launcher_texture_load_colorkey(dir.file("bad.png").c_str(), 4);
    EXPECT_EQ(texture.id, 0u);
    EXPECT_EQ(texture.width, 0);
    EXPECT_EQ(texture.height, 0);
}

// A picture under its name that is a FIFO or a folder is named with the
// reason and left out; nothing waits on the FIFO (the child has a time
// limit). A missing picture says nothing.
TEST(LauncherImage, APictureThatIsNotARegularFileIsNamedAndLeftOut) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("folder.png").c_str(), 0755), 0);
    ChildOptions options;
    options.time_limit_seconds = 20;
    const ChildRun run = run_child_function(options, [&dir] {
        for (const char *name : {"fifo.png", "folder.png", "missing.png"})
            if (launcher_image_load_rgba(dir.file(name).c_str(), nullptr, nullptr)) return 1;
        return 0;
    });
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "[launcher] " + dir.file("fifo.png") +
                           " cannot be read (not a regular file); the picture is left out\n"
                           "[launcher] " +
                           dir.file("folder.png") +
                           " cannot be read (Is a directory); the picture is left out\n");
}

} // namespace

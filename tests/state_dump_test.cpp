// The machine-state dump set on a real machine in-process: without a frame
// buffer no picture files and "fb_height": 0; battery RAM only for a
// cartridge that has it; a folder that cannot be written makes the result -1.
#include "host/state_dump.h"
#include "runtime/common_rtl.h"
#include "support/guest_machine.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs snes_state_dump on a live guest machine with a null frame buffer and checks which files it
// writes, their sizes and the start of the info file, once for a cartridge without battery RAM and
// once with 8 KiB. A second test points the dump at a missing folder and expects -1, with an error
// line for each file it could not open.
TEST(StateDump, WithoutPictureAndBatteryRamTable) {
    struct Case {
        uint32_t sram_kib;
        bool sram_file;
    } cases[] = {{0, false}, {8, true}};
    for (const Case &c : cases) {
        GuestMachine machine(lorom_image(c.sram_kib));
        TempDir dir;
        testing::internal::CaptureStderr();
        // A height of 224 is passed, but with a null buffer the info file still reports fb_height
        // 0 and no picture files are written.
        int result = snes_state_dump(dir.path().c_str(), "m", nullptr, 1024, 0, 224, 7);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << err;
        EXPECT_FALSE(file_exists(dir.file("m.fb.bgrx")));
        EXPECT_FALSE(file_exists(dir.file("m.fb.bmp")));
        EXPECT_FALSE(file_exists(dir.file("m.gsu.tsv")));
        // The battery RAM file appears only for the 8 KiB cartridge, and it holds 8192 bytes.
        EXPECT_EQ(file_exists(dir.file("m.sram.bin")), c.sram_file) << c.sram_kib;
        if (c.sram_file) {
            EXPECT_EQ(read_text_file(dir.file("m.sram.bin")).size(), 8192u);
        }
        EXPECT_EQ(read_text_file(dir.file("m.wram.bin")).size(), 131072u);
        EXPECT_EQ(read_text_file(dir.file("m.vram.bin")).size(), 65536u);
        std::string info = read_text_file(dir.file("m.info.json"));
        // rfind with position 0 returns 0 only if the info text begins with this prefix.
        EXPECT_EQ(info.rfind("{\"frame\": 7, \"fb_width\": 256, \"fb_height\": 0, "
                             "\"pixel_format\": \"BGRX8888\", \"source\": \"quarnel\", ",
                             0),
                  0u)
            << info;
        // sram_size is given in bytes: 8 KiB gives 8192, and no battery RAM gives 0.
        EXPECT_NE(info.find("\"sram_size\": " + std::to_string(c.sram_kib * 1024) + ","),
                  std::string::npos)
            << info;
    }
}

TEST(StateDump, UnwritableFolderReportsPartial) {
    GuestMachine machine(lorom_image(0));
    testing::internal::CaptureStderr();
    int result = snes_state_dump("/nonexistent-folder", "m", nullptr, 1024, 0, 0, 1);
    std::string err = testing::internal::GetCapturedStderr();
    // Both the wram and info failures are reported, so the dump keeps going after the first file
    // fails.
    EXPECT_EQ(result, -1);
    EXPECT_NE(err.find("state_dump: cannot open '/nonexistent-folder/m.wram.bin'"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("state_dump: cannot open '/nonexistent-folder/m.info.json'"),
              std::string::npos);
}

} // namespace

// The rewind filmstrip on a running cartridge: its configuration lines and
// switches, fewer than two snapshots never opening, steps clamped to the
// held snapshots, a commit that restores the chosen snapshot and drops the
// newer ones, and the strip's cells.
#include "presentation/overlays.h"
#include "runtime/common_rtl.h"
#include "runtime/crc32.h"
#include "runtime/state_snapshot.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const std::string kRom = std::string(CORVATH_BINARY_DIR) + "/testroms/state_resume.sfc";

uint32_t ram_crc(void) {
    return crc32_compute(g_ram, sizeof(g_ram));
}

class RewindFilmstrip : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("QUARNEL_REWIND");
        unsetenv("QUARNEL_REWIND_DEPTH");
        setenv("QUARNEL_REWIND_INTERVAL", "1", 1);
        snes_rewind_shutdown();
        snes_rewind_set_defaults(1, 0, 0);
        ASSERT_TRUE(headless_machine_start_file(kRom.c_str()));
        headless_machine_run_frames(5);
        testing::internal::CaptureStdout();
        snes_rewind_configure();
        configured_ = testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        snes_rewind_shutdown();
        headless_machine_stop();
        unsetenv("QUARNEL_REWIND_INTERVAL");
    }
    // One emulated frame, then a snapshot with a picture of one colour; the
    // work RAM's CRC at the snapshot is kept newest first.
    void frame_and_snapshot(uint32_t colour) {
        headless_machine_run_frames(1);
        std::vector<uint32_t> picture(256 * 224, colour);
        snes_rewind_note_framebuffer(picture.data(), 256, 224);
        testing::internal::CaptureStdout();
        snes_rewind_note_frame();
        testing::internal::GetCapturedStdout();
        crcs_.insert(crcs_.begin(), ram_crc());
    }
    std::string configured_;
    std::vector<uint32_t> crcs_;
};

TEST_F(RewindFilmstrip, ConfigurationLinesAndSwitches) {
    EXPECT_EQ(configured_, "[snes_rewind] 60 snapshots every 1 frames (1.0s of history)\n");
    const struct {
        const char *rewind, *depth, *interval, *line;
    } cases[] = {
        {nullptr, "1000", "0", "[snes_rewind] 240 snapshots every 1 frames (4.0s of history)\n"},
        {nullptr, "2", "99", "[snes_rewind] 4 snapshots every 60 frames (4.0s of history)\n"},
        {"false", nullptr, nullptr,
         "[snes_rewind] 60 snapshots every 6 frames (6.0s of history)\n"},
        {"0", nullptr, nullptr, ""},
    };
    for (const auto &c : cases) {
        snes_rewind_shutdown();
        const char *names[3] = {"QUARNEL_REWIND", "QUARNEL_REWIND_DEPTH",
                                "QUARNEL_REWIND_INTERVAL"};
        const char *values[3] = {c.rewind, c.depth, c.interval};
        for (int i = 0; i < 3; i++) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        testing::internal::CaptureStdout();
        snes_rewind_configure();
        snes_rewind_configure(); // a second configure changes nothing
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(snes_rewind_enabled(), c.line[0] != 0);
    }
    unsetenv("QUARNEL_REWIND");
    unsetenv("QUARNEL_REWIND_DEPTH");
}

TEST_F(RewindFilmstrip, OpensOnlyWithTwoSnapshotsAndStepsClamp) {
    EXPECT_EQ(snes_rewind_open(), 0);
    frame_and_snapshot(0xFF0000);
    EXPECT_EQ(snes_rewind_open(), 0) << "one snapshot";
    EXPECT_EQ(snes_rewind_step(-1), 0) << "closed: no effect";
    for (int i = 0; i < 3; i++) frame_and_snapshot(0x00FF00);
    ASSERT_EQ(snes_rewind_count(), 4);
    ASSERT_EQ(snes_rewind_open(), 1);
    const int steps[][2] = {{+1, 0}, {-1, 1}, {-1, 2}, {-1, 3}, {-1, 3}, {+1, 2}};
    for (const auto &s : steps) EXPECT_EQ(snes_rewind_step(s[0]), s[1]);
    snes_rewind_close();
    EXPECT_FALSE(snes_rewind_is_open());
    ASSERT_EQ(snes_rewind_open(), 1);
    EXPECT_EQ(snes_rewind_step(+1), 0) << "closing forgets the selection";
    snes_rewind_close();
}

TEST_F(RewindFilmstrip, CommitRestoresTheChosenSnapshotAndDropsNewerOnes) {
    for (int i = 0; i < 10; i++) frame_and_snapshot(0x000010u * (uint32_t)i);
    ASSERT_EQ(snes_rewind_count(), 10);
    ASSERT_NE(crcs_[0], crcs_[3]) << "the cartridge changes work RAM every frame";
    headless_machine_run_frames(2);
    ASSERT_EQ(snes_rewind_open(), 1);
    for (int i = 0; i < 3; i++) snes_rewind_step(-1);
    uint64_t generation = RtlStateGeneration();
    snes_rewind_commit();
    EXPECT_FALSE(snes_rewind_is_open());
    EXPECT_EQ(ram_crc(), crcs_[3]);
    EXPECT_EQ(snes_rewind_count(), 7);
    EXPECT_NE(RtlStateGeneration(), generation);
    // The restored snapshot is now the newest: one step older is the one
    // taken before it.
    ASSERT_EQ(snes_rewind_open(), 1);
    snes_rewind_step(-1);
    snes_rewind_commit();
    EXPECT_EQ(ram_crc(), crcs_[4]);
    EXPECT_EQ(snes_rewind_count(), 6);
}

TEST_F(RewindFilmstrip, StripShowsTheHeldSnapshotsNewestOnTheRight) {
    const uint32_t colours[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    for (uint32_t colour : colours) frame_and_snapshot(colour);
    const uint32_t *strip;
    int w, h;
    EXPECT_EQ(snes_rewind_overlay_image(&strip, &w, &h), 0);
    ASSERT_EQ(snes_rewind_open(), 1);
    ASSERT_EQ(snes_rewind_overlay_image(&strip, &w, &h), 1);
    ASSERT_EQ(w, 512);
    ASSERT_EQ(h, 176);
    // Cells k = 0..5 at x 12 + 78k show snapshots 5..0: 5 and 4 stay empty.
    auto cell = [&](int k) { return strip[(42 + 30) * 512 + 12 + 78 * k + 30]; };
    EXPECT_EQ(cell(0), 0xE0101014u);
    EXPECT_EQ(cell(1), 0xE0101014u);
    for (int k = 2; k < 6; k++) EXPECT_EQ(cell(k), 0xFF000000u | colours[k - 2]) << k;
    // The selected (newest) cell has the 2-pixel white frame.
    EXPECT_EQ(strip[41 * 512 + 12 + 78 * 5 + 10], 0xFFFFFFFFu);
    EXPECT_EQ(strip[42 * 512 + 12 + 78 * 5 + 10], 0xFFFFFFFFu);
    EXPECT_EQ(strip[41 * 512 + 12 + 78 * 4 + 10], 0xFF404048u);
    snes_rewind_close();
}

} // namespace

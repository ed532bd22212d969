// The rewind filmstrip on a running cartridge: its configuration lines (on
// standard error) and switches, fewer than two snapshots never opening,
// steps clamped to the held snapshots, a commit that restores the chosen
// snapshot and drops the newer ones, a wrapped ring, a refused restore, and
// the strip's cells, time label, scrub bar and whole picture.
#include "presentation/overlays.h"
#include "presentation/snes_overlay_draw.h"
#include "runtime/common_rtl.h"
#include "runtime/crc32.h"
#include "runtime/state_snapshot.h"
#include "support/golden_image.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Every fixture boots this cartridge. The commit and wrap tests also rely on it changing work RAM
// on every frame, which they assert before trusting a CRC match.
const std::string kRom = std::string(CORVATH_BINARY_DIR) + "/testroms/state_resume.sfc";

// Sets the switch, or removes it for a null value.
void set_switch(const char *name, const char *value) {
    // The last argument 1 makes setenv overwrite a value left by an earlier case, so each case
    // sees only its own switches.
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Takes the CRC-32 of the whole work RAM. Comparing it with the CRCs kept in crcs_ shows which
// snapshot a commit actually restored.
uint32_t ram_crc(void) {
    return crc32_compute(g_ram, sizeof(g_ram));
}

class RewindFilmstrip : public ::testing::Test {
  protected:
    // Every test starts from a freshly configured ring with the default depth and an interval of
    // 1, so each noted frame takes one snapshot. The configuration line printed on standard error
    // is kept in configured_ for the tests that check it.
    void SetUp() override {
        unsetenv("QUARNEL_REWIND");
        unsetenv("QUARNEL_REWIND_DEPTH");
        setenv("QUARNEL_REWIND_INTERVAL", "1", 1);
        // Shuts down any ring an earlier test left behind. This matters because a second configure
        // changes nothing, as ConfigurationLinesAndSwitches shows.
        snes_rewind_shutdown();
        snes_rewind_set_defaults(1, 0, 0);
        ASSERT_TRUE(headless_machine_start_file(kRom.c_str()));
        // These frames run before the ring is configured, and the tests expect the ring to start
        // empty: opening fails until frame_and_snapshot has added two snapshots.
        headless_machine_run_frames(5);
        testing::internal::CaptureStderr();
        snes_rewind_configure();
        configured_ = testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        // Shuts the ring down before the machine stops. It also unsets the interval, since SetUp
        // set it and reconfigure may have left it set.
        snes_rewind_shutdown();
        headless_machine_stop();
        unsetenv("QUARNEL_REWIND_INTERVAL");
    }
    // Reconfigures the ring with these switches (null: unset).
    void reconfigure(const char *depth, const char *interval) {
        // The stored CRCs are cleared together with the ring, so that crcs_[k] again matches the
        // snapshot k steps back from the newest.
        snes_rewind_shutdown();
        crcs_.clear();
        set_switch("QUARNEL_REWIND_DEPTH", depth);
        set_switch("QUARNEL_REWIND_INTERVAL", interval);
        testing::internal::CaptureStderr();
        snes_rewind_configure();
        configured_ = testing::internal::GetCapturedStderr();
        // Only the depth is unset here; the interval stays in the environment until TearDown.
        unsetenv("QUARNEL_REWIND_DEPTH");
    }
    // One emulated frame, then `ticks` noted frames (one snapshot when ticks
    // is the interval) with a picture of one colour crossed by white lines
    // every 32 rows; the work RAM's CRC at the snapshot is kept newest first.
    void frame_and_snapshot(uint32_t colour, int ticks = 1) {
        // The frame runs before the picture is noted and the ticks counted, so the snapshot (and
        // the CRC taken below) holds the state after that frame.
        headless_machine_run_frames(1);
        std::vector<uint32_t> picture(256 * 224, colour);
        for (int y = 0; y < 224; y += 32)
            for (int x = 0; x < 256; x++) picture[y * 256 + x] = 0xFFFFFF;
        snes_rewind_note_framebuffer(picture.data(), 256, 224);
        // Captures and discards the ring's standard-error output so it cannot leak into a later
        // capture.
        testing::internal::CaptureStderr();
        for (int i = 0; i < ticks; i++) snes_rewind_note_frame();
        testing::internal::GetCapturedStderr();
        // A CRC is added on every call, even when the ticks take no snapshot. The indices line up
        // with the ring only when ticks equals the interval.
        crcs_.insert(crcs_.begin(), ram_crc());
    }
    const uint32_t *open_strip(void) {
        const uint32_t *strip = nullptr;
        int w = 0, h = 0;
        // The checks use EXPECT, so a failed open still returns; callers therefore ASSERT that the
        // pointer is not null.
        EXPECT_EQ(snes_rewind_overlay_image(&strip, &w, &h), 1);
        EXPECT_EQ(w, 512);
        EXPECT_EQ(h, 176);
        return strip;
    }
    std::string configured_;
    std::vector<uint32_t> crcs_;
};

TEST_F(RewindFilmstrip, ConfigurationLinesAndSwitches) {
    // The default depth is 60 at an interval of 1, giving 60 × 1 / 60 = 1.0 s of history.
    EXPECT_EQ(configured_, "[snes_rewind] 60 snapshots every 1 frames (1.0s of history)\n");
    const struct {
        const char *rewind, *depth, *interval, *line;
    } cases[] = {
        {nullptr, "1000", "0", "[snes_rewind] 240 snapshots every 1 frames (4.0s of history)\n"},
        {nullptr, "2", "99", "[snes_rewind] 4 snapshots every 60 frames (4.0s of history)\n"},
        {"false", nullptr, nullptr,
         "[snes_rewind] 60 snapshots every 6 frames (6.0s of history)\n"},
        {"0", nullptr, nullptr, ""},
        // Values past the int range saturate before the clamping.
        {nullptr, "4294967297", "99999999999999999999",
         "[snes_rewind] 240 snapshots every 60 frames (240.0s of history)\n"},
        {nullptr, "-4294967297", "-99999999999999999999",
         "[snes_rewind] 4 snapshots every 1 frames (0.1s of history)\n"},
        {nullptr, "12abc", "7x", "[snes_rewind] 12 snapshots every 7 frames (1.4s of history)\n"},
    };
    for (const auto &c : cases) {
        // Each case starts from a shut-down ring, because a configure on a configured ring prints
        // nothing and changes nothing.
        snes_rewind_shutdown();
        set_switch("QUARNEL_REWIND", c.rewind);
        set_switch("QUARNEL_REWIND_DEPTH", c.depth);
        set_switch("QUARNEL_REWIND_INTERVAL", c.interval);
        testing::internal::CaptureStderr();
        snes_rewind_configure();
        snes_rewind_configure(); // a second configure changes nothing
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        // Rewind counts as enabled exactly when a configuration line was printed.
        EXPECT_EQ(snes_rewind_enabled(), c.line[0] != 0);
    }
    // The loop's last case leaves these switches set; TearDown unsets only the interval.
    unsetenv("QUARNEL_REWIND");
    unsetenv("QUARNEL_REWIND_DEPTH");
}

TEST_F(RewindFilmstrip, OpensOnlyWithTwoSnapshotsAndStepsClamp) {
    // Opening needs at least two held snapshots: none here, and one after the next line.
    EXPECT_EQ(snes_rewind_open(), 0);
    frame_and_snapshot(0xFF0000);
    EXPECT_EQ(snes_rewind_open(), 0) << "one snapshot";
    EXPECT_EQ(snes_rewind_step(-1), 0) << "closed: no effect";
    for (int i = 0; i < 3; i++) frame_and_snapshot(0x00FF00);
    ASSERT_EQ(snes_rewind_count(), 4);
    ASSERT_EQ(snes_rewind_open(), 1);
    // Each pair is a step and the selection it returns, counted back from the newest. +1 at the
    // newest stays at 0, three −1 steps reach 3 (the oldest of four), a fourth −1 stays at 3, and
    // +1 returns to 2.
    const int steps[][2] = {{+1, 0}, {-1, 1}, {-1, 2}, {-1, 3}, {-1, 3}, {+1, 2}};
    for (const auto &s : steps) EXPECT_EQ(snes_rewind_step(s[0]), s[1]);
    snes_rewind_close();
    EXPECT_FALSE(snes_rewind_is_open());
    ASSERT_EQ(snes_rewind_open(), 1);
    // Reopening after close starts again at the newest snapshot, so stepping forward returns 0.
    EXPECT_EQ(snes_rewind_step(+1), 0) << "closing forgets the selection";
    snes_rewind_close();
}

TEST_F(RewindFilmstrip, CommitRestoresTheChosenSnapshotAndDropsNewerOnes) {
    // Each call adds one snapshot (interval 1), so crcs_[k] is the RAM CRC of the snapshot k steps
    // back.
    for (int i = 0; i < 10; i++) frame_and_snapshot(0x000010u * (uint32_t)i);
    ASSERT_EQ(snes_rewind_count(), 10);
    ASSERT_NE(crcs_[0], crcs_[3]) << "the cartridge changes work RAM every frame";
    // Two more frames move the live RAM away from every snapshot, so a matching CRC below can only
    // come from the restore.
    headless_machine_run_frames(2);
    ASSERT_EQ(snes_rewind_open(), 1);
    for (int i = 0; i < 3; i++) snes_rewind_step(-1);
    uint64_t generation = RtlStateGeneration();
    snes_rewind_commit();
    EXPECT_FALSE(snes_rewind_is_open());
    // Selection 3 restores crcs_[3]. The three newer snapshots are dropped, leaving 10 − 3 = 7,
    // and the state generation moves on.
    EXPECT_EQ(ram_crc(), crcs_[3]);
    EXPECT_EQ(snes_rewind_count(), 7);
    EXPECT_NE(RtlStateGeneration(), generation);
    // The restored snapshot is now the newest: one step older is the one
    // taken before it.
    ASSERT_EQ(snes_rewind_open(), 1);
    snes_rewind_step(-1);
    snes_rewind_commit();
    // The next older snapshot still carries its original index 4 in crcs_, because a commit never
    // touches crcs_.
    EXPECT_EQ(ram_crc(), crcs_[4]);
    EXPECT_EQ(snes_rewind_count(), 6);
}

TEST_F(RewindFilmstrip, StripShowsTheHeldSnapshotsNewestOnTheRight) {
    const uint32_t colours[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    for (uint32_t colour : colours) frame_and_snapshot(colour);
    const uint32_t *strip;
    int w, h;
    // The strip has no image while it is closed.
    EXPECT_EQ(snes_rewind_overlay_image(&strip, &w, &h), 0);
    ASSERT_EQ(snes_rewind_open(), 1);
    ASSERT_EQ(snes_rewind_overlay_image(&strip, &w, &h), 1);
    ASSERT_EQ(w, 512);
    ASSERT_EQ(h, 176);
    // Cells k = 0..5 at x 12 + 78k show snapshots 5..0: 5 and 4 stay empty.
    auto cell = [&](int k) { return strip[(42 + 30) * 512 + 12 + 78 * k + 30]; };
    // With four snapshots the two leftmost cells are empty and show the strip background,
    // 0xE0101014, the same colour used for the expected label area later in this file.
    EXPECT_EQ(cell(0), 0xE0101014u);
    EXPECT_EQ(cell(1), 0xE0101014u);
    // Cells 2 to 5 hold colours[0] to colours[3]: the oldest is on the left, and each is drawn
    // fully opaque.
    for (int k = 2; k < 6; k++) EXPECT_EQ(cell(k), 0xFF000000u | colours[k - 2]) << k;
    // The selected (newest) cell has the 2-pixel white frame.
    EXPECT_EQ(strip[41 * 512 + 12 + 78 * 5 + 10], 0xFFFFFFFFu);
    EXPECT_EQ(strip[42 * 512 + 12 + 78 * 5 + 10], 0xFFFFFFFFu);
    // The same point on an unselected cell shows 0xFF404048 instead of white.
    EXPECT_EQ(strip[41 * 512 + 12 + 78 * 4 + 10], 0xFF404048u);
    snes_rewind_close();
}

TEST_F(RewindFilmstrip, TimeLabelReadsTheSelectedAge) {
    const struct {
        const char *interval;
        int selection;
        const char *label;
    } cases[] = {
        {"3", 19, "-1.0S"}, // 0.95 s rounds up
        {"6", 5, "-0.5S"},
        {"6", 0, "-0.0S"},
    };
    for (const auto &c : cases) {
        reconfigure(nullptr, c.interval);
        int interval = atoi(c.interval);
        // Takes selection + 1 snapshots, but at least two so that the strip can open. Passing the
        // interval as ticks makes each call take exactly one snapshot.
        for (int i = 0; i <= c.selection || i < 2; i++) frame_and_snapshot(0x203040, interval);
        ASSERT_EQ(snes_rewind_count(), c.selection < 1 ? 2 : c.selection + 1) << c.label;
        ASSERT_EQ(snes_rewind_open(), 1);
        for (int i = 0; i < c.selection; i++) snes_rewind_step(-1);
        const uint32_t *strip = open_strip();
        ASSERT_NE(strip, nullptr);
        // The label area (right of the title, above the scrub bar) drawn
        // afresh with the expected text right-aligned at x 500.
        std::vector<uint32_t> expected(512 * 176, 0xE0101014);
        int length = (int)strlen(c.label);
        // Each character takes 16 pixels, so "-1.0S" (5 characters) starts at x = 500 − 80 = 420
        // and row 10, drawn in 0xFFE2E5EB at scale 2.
        snes_ovl_draw_text(expected.data(), 512, 176, 500 - 16 * length, 10, c.label, 0xFFE2E5EB,
                           2);
        int differing = 0;
        // Compares rows 0 to 29 from x 200 to the right edge, pixel by pixel, against the freshly
        // drawn label.
        for (int y = 0; y < 30; y++)
            for (int x = 200; x < 512; x++)
                differing += strip[y * 512 + x] != expected[y * 512 + x];
        EXPECT_EQ(differing, 0) << c.label;
        snes_rewind_close();
    }
}

TEST_F(RewindFilmstrip, ScrubBarShrinksWithTheSelectionDownToItsFirstColumns) {
    for (int i = 0; i < 5; i++) frame_and_snapshot(0x102030);
    ASSERT_EQ(snes_rewind_open(), 1);
    // Bright from x 12 to 499 - selection * 488 / 4 (at least 13), dark after.
    const int ends[5] = {499, 377, 255, 133, 13};
    for (int sel = 0; sel < 5; sel++) {
        if (sel) snes_rewind_step(-1);
        const uint32_t *strip = open_strip();
        ASSERT_NE(strip, nullptr);
        for (int y = 30; y < 34; y++) {
            const uint32_t *row = strip + y * 512;
            EXPECT_EQ(row[12], 0xFFE0E0E0u) << sel;
            EXPECT_EQ(row[ends[sel]], 0xFFE0E0E0u) << sel;
            // At selection 0 the bright part reaches x 499, so no dark pixel follows it.
            if (ends[sel] < 499) {
                EXPECT_EQ(row[ends[sel] + 1], 0xFF303030u) << sel;
            }
            // Columns 11 and 500 lie just outside the bar and keep the background colour.
            EXPECT_EQ(row[11], 0xE0101014u);
            EXPECT_EQ(row[500], 0xE0101014u);
        }
    }
    snes_rewind_close();
}

TEST_F(RewindFilmstrip, WrappedRingKeepsItsDepthAndRestoresTheRightSnapshot) {
    reconfigure("4", "1");
    ASSERT_EQ(configured_, "[snes_rewind] 4 snapshots every 1 frames (0.1s of history)\n");
    // Twenty snapshots pass through a ring of depth 4, so only the four newest remain and
    // crcs_[0..3] describe them.
    for (int i = 0; i < 20; i++) frame_and_snapshot(0x000008u * (uint32_t)i);
    EXPECT_EQ(snes_rewind_count(), 4);
    ASSERT_NE(crcs_[2], crcs_[3]);
    ASSERT_EQ(snes_rewind_open(), 1);
    for (int i = 0; i < 5; i++) snes_rewind_step(-1);
    // Five steps clamp at selection 3. At an interval of 1 that is 3 / 60 s back.
    EXPECT_EQ(snes_rewind_selected_seconds(), 3.0f / 60.0f) << "clamped to the oldest held";
    snes_rewind_commit();
    // The oldest held snapshot is restored, and all three newer ones are dropped.
    EXPECT_EQ(ram_crc(), crcs_[3]);
    EXPECT_EQ(snes_rewind_count(), 1);
    // The ring fills again over the restored snapshot and wraps once more.
    for (int i = 0; i < 6; i++) frame_and_snapshot(0x800000);
    // Six new snapshots go in front of the restored one and the ring wraps again, so the restored
    // snapshot itself is pushed out.
    EXPECT_EQ(snes_rewind_count(), 4);
    ASSERT_EQ(snes_rewind_open(), 1);
    snes_rewind_step(-1);
    snes_rewind_step(-1);
    snes_rewind_commit();
    // crcs_ gained six entries at its front, so crcs_[2] is now the third newest of the 0x800000
    // frames.
    EXPECT_EQ(ram_crc(), crcs_[2]);
    EXPECT_EQ(snes_rewind_count(), 2);
}

TEST_F(RewindFilmstrip, NextSnapshotAFullIntervalAfterACommit) {
    reconfigure(nullptr, "3");
    for (int i = 0; i < 3; i++) frame_and_snapshot(0x404040, 3);
    // Two frames counted towards the next snapshot, then a commit.
    testing::internal::CaptureStderr();
    // Two of the three frames toward the next snapshot have been counted before the commit.
    snes_rewind_note_frame();
    snes_rewind_note_frame();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(snes_rewind_count(), 3);
    ASSERT_EQ(snes_rewind_open(), 1);
    snes_rewind_step(-1);
    snes_rewind_commit();
    ASSERT_EQ(snes_rewind_count(), 2);
    for (int frame = 1; frame <= 3; frame++) {
        snes_rewind_note_frame();
        // The snapshot comes only on the third frame after the commit, so the commit restarts the
        // interval count. Had the two earlier frames still counted, the first frame after the
        // commit would already have taken one.
        EXPECT_EQ(snes_rewind_count(), frame < 3 ? 2 : 3) << "frame " << frame;
    }
}

// A snapshot_accept hook that refuses every snapshot, so every restore attempted while it is
// registered fails.
bool refuse_snapshot(const void *, size_t, int, const RtlGameInfo *) {
    return false;
}

TEST_F(RewindFilmstrip, RefusedRestoreSaysSoAndKeepsTheRing) {
    RtlGameInfo refusing = kGameInfo;
    refusing.snapshot_accept = refuse_snapshot;
    headless_machine_register_game(&refusing);
    for (int i = 0; i < 4; i++) frame_and_snapshot(0x00FF00);
    ASSERT_EQ(snes_rewind_open(), 1);
    snes_rewind_step(-1);
    snes_rewind_step(-1);
    uint32_t before = ram_crc();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    snes_rewind_commit();
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    // A refused restore reports the selected index on standard error only; nothing with the prefix
    // goes to standard output.
    EXPECT_NE(err.find("[snes_rewind] snapshot 2 refused; staying put\n"), std::string::npos)
        << err;
    EXPECT_EQ(out.find("[snes_rewind]"), std::string::npos) << out;
    EXPECT_FALSE(snes_rewind_is_open());
    EXPECT_EQ(ram_crc(), before);
    EXPECT_EQ(snes_rewind_count(), 4);
    // After the refusal the strip is closed and both the ring and the RAM are unchanged. The
    // selection stays at 2, 2 / 60 s back, and the next open and commit use it without any
    // stepping.
    EXPECT_EQ(snes_rewind_selected_seconds(), 2.0f / 60.0f) << "the selection stays";
    // The ring is intact: with the game's own hooks back, the same snapshot
    // restores.
    headless_machine_register_game(&kGameInfo);
    ASSERT_EQ(snes_rewind_open(), 1);
    snes_rewind_commit();
    // Restoring selection 2 drops two newer snapshots, leaving 4 − 2 = 2.
    EXPECT_EQ(ram_crc(), crcs_[2]);
    EXPECT_EQ(snes_rewind_count(), 2);
}

TEST_F(RewindFilmstrip, StripPicture) {
    const uint32_t colours[5] = {0xC03030, 0xC08030, 0x30C030, 0x3080C0, 0x8030C0};
    for (uint32_t colour : colours) frame_and_snapshot(colour);
    ASSERT_EQ(snes_rewind_open(), 1);
    // Selects the snapshot two steps back (colours[2]), so the golden picture includes the
    // selection frame and a partly shortened scrub bar.
    snes_rewind_step(-1);
    snes_rewind_step(-1);
    const uint32_t *strip = open_strip();
    ASSERT_NE(strip, nullptr);
    std::string path = std::string(CORVATH_TEST_DATA_DIR) + "/golden/rewind_filmstrip_strip.png";
    // The image is compared with a stride of 512 pixels per row.
    EXPECT_TRUE(golden_image_matches(path, strip, 512, 176, 512));
    snes_rewind_close();
}

} // namespace

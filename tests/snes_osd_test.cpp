// The on-screen display: the status line's panel and the changed flag when
// it disappears, the frame-rate text, and the volume bar's level rows.
#include "presentation/overlays.h"

#include <gtest/gtest.h>

namespace {

int white_track_rows(const uint32_t *bar) {
    int rows = 0;
    for (int y = 4; y < 132; y++) rows += bar[y * 60 + 30] == 0xFFFFFFFF;
    return rows;
}

TEST(Osd, TurboPanelAndOneClearingPresentation) {
    snes_osd_set_fps_visible(0);
    snes_osd_set_turbo(0);
    snes_osd_present_done();
    const uint32_t *pixels;
    int w = -1, h = -1;
    EXPECT_EQ(snes_osd_image(&pixels, &w, &h), 0);
    EXPECT_EQ(w, 0);
    snes_osd_set_turbo(1);
    ASSERT_EQ(snes_osd_image(&pixels, &w, &h), 1);
    EXPECT_EQ(w, 16 * 5 + 8) << "TURBO";
    EXPECT_EQ(h, 24);
    EXPECT_EQ(pixels[0], 0xFF202020u);
    EXPECT_EQ(snes_osd_needs_present(), 1);
    snes_osd_set_turbo(0);
    EXPECT_EQ(snes_osd_image(&pixels, &w, &h), 0);
    EXPECT_EQ(snes_osd_needs_present(), 1) << "one presentation to remove it";
    snes_osd_present_done();
    EXPECT_EQ(snes_osd_needs_present(), 0);
}

TEST(Osd, FrameRateTextWithAndWithoutTurbo) {
    snes_osd_set_turbo(0);
    snes_osd_set_fps_visible(1);
    const uint32_t *pixels;
    int w, h;
    ASSERT_EQ(snes_osd_image(&pixels, &w, &h), 1);
    EXPECT_EQ(w, 16 * 5 + 8) << "0 FPS before any sample";
    snes_osd_set_turbo(1);
    ASSERT_EQ(snes_osd_image(&pixels, &w, &h), 1);
    EXPECT_EQ(w, 16 * 12 + 8) << "0 FPS  TURBO";
    snes_osd_note_frame();
    snes_osd_note_frame();
    EXPECT_GT(snes_osd_fps(), 0.0f);
    snes_osd_toggle_fps();
    EXPECT_EQ(snes_osd_fps_visible(), 0);
    snes_osd_set_turbo(0);
}

TEST(Osd, VolumeBarFillsTwoRowsPerStep) {
    const struct {
        int volume, rows;
    } cases[] = {{0, 0}, {100, 128}, {50, 64}, {1, 2}, {-5, 0}, {300, 128}};
    for (const auto &c : cases) {
        snes_osd_note_volume(c.volume);
        const uint32_t *bar;
        int w, h;
        ASSERT_EQ(snes_osd_volume_image(&bar, &w, &h), 1);
        EXPECT_EQ(w, 60);
        EXPECT_EQ(h, 160);
        EXPECT_EQ(white_track_rows(bar), c.rows) << c.volume;
        EXPECT_EQ(bar[0], 0xC0202020u);
    }
}

} // namespace

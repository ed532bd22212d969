// The overlay loops' building blocks in-process: the filmstrip's Left/Right repeat
// table, and the frozen presentation through a recording output backend
// (sizes, the OSD's placement and scale, black without a frozen picture,
// the browser's panel and the filmstrip along the bottom).
#include "host/desktop_host.h"
#include "host/overlay_loops.h"
#include "host/video_output.h"
#include "presentation/overlays.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

const uint32_t kLeft = kOverlayPadLeft, kRight = kOverlayPadRight;

TEST(OverlayRepeat, OnceAtOnceAfter350ThenEvery90AndBothHeldStops) {
    OverlayRepeat repeat = {};
    struct Step {
        uint32_t held, newly, ms;
        int step;
    } steps[] = {
        {kRight, kRight, 1000, 1},
        {kRight, 0, 1100, 0},
        {kRight, 0, 1349, 0},
        {kRight, 0, 1350, 1},
        {kRight, 0, 1439, 0},
        {kRight, 0, 1440, 1},
        {kRight, 0, 1530, 1},
        {kRight | kLeft, kLeft, 1600, -1}, // both: the press only
        {kRight | kLeft, 0, 2000, 0},
        {kLeft, 0, 2010, 0}, // one again: starts over
        {kLeft, 0, 2359, 0},
        {kLeft, 0, 2360, -1},
        {0, 0, 2450, 0},
        {0, 0, 3000, 0},
    };
    for (const Step &s : steps)
        EXPECT_EQ(overlay_repeat_tick(&repeat, s.held, s.newly, s.ms), s.step) << s.ms;
}

// An output backend that hands out a surface and keeps what was drawn.
std::vector<uint32_t> s_surface;
int s_surface_w, s_surface_h, s_ends;

void begin_draw(int width, int height, uint8_t **pixels, int *pitch) {
    s_surface_w = width;
    s_surface_h = height;
    s_surface.assign((size_t)width * height, 0xDEADBEEF);
    *pixels = (uint8_t *)s_surface.data();
    *pitch = width * 4;
}
void end_draw(void) {
    s_ends++;
}

class FrozenPresentation : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = g_renderer_funcs;
        g_renderer_funcs.BeginDraw = begin_draw;
        g_renderer_funcs.EndDraw = end_draw;
        s_ends = 0;
        snes_savestate_menu_close();
        snes_rewind_close();
        snes_osd_set_fps_visible(0);
        snes_osd_set_turbo(1); // a 88 x 24 panel, dark grey at its corner
    }
    void TearDown() override {
        g_renderer_funcs = saved_;
        snes_osd_set_turbo(0);
        g_frozen_w = g_frozen_h = 0;
    }
    void freeze(int width, int height, uint32_t colour) {
        g_frozen_w = width;
        g_frozen_h = height;
        uint32_t *frozen = (uint32_t *)g_frozen_frame;
        for (int i = 0; i < width * height; i++) frozen[i] = colour;
    }
    uint32_t at(int x, int y) const { return s_surface[(size_t)y * s_surface_w + x]; }
    RendererFuncs saved_;
};

TEST_F(FrozenPresentation, Frame256IsPresentedAt512WithTheOsdAtFullSize) {
    freeze(256, 224, 0xFF3060A0);
    PresentFrozenWithOverlay();
    EXPECT_EQ(s_ends, 1);
    ASSERT_EQ(s_surface_w, 512);
    ASSERT_EQ(s_surface_h, 448);
    EXPECT_EQ(at(3, 3), 0xFF3060A0u);
    EXPECT_EQ(at(4, 4), 0xFF202020u);           // the panel's corner at (4, 4)
    EXPECT_EQ(at(4 + 87, 4 + 23), 0xFF202020u); // ... 88 x 24
    EXPECT_EQ(at(4 + 88, 4), 0xFF3060A0u);
    EXPECT_EQ(at(4, 4 + 24), 0xFF3060A0u);
    EXPECT_EQ(at(511, 447), 0xFF3060A0u);
}

TEST_F(FrozenPresentation, Frame200WideIsPresentedAt400WithTheOsdAtHalfSize) {
    freeze(200, 224, 0xFF3060A0);
    PresentFrozenWithOverlay();
    ASSERT_EQ(s_surface_w, 400);
    ASSERT_EQ(s_surface_h, 448);
    EXPECT_EQ(at(1, 1), 0xFF3060A0u);
    EXPECT_EQ(at(2, 2), 0xFF202020u);
    EXPECT_EQ(at(2 + 43, 2 + 11), 0xFF202020u);
    EXPECT_EQ(at(2 + 44, 2), 0xFF3060A0u);
    EXPECT_EQ(at(2, 2 + 12), 0xFF3060A0u);
}

TEST_F(FrozenPresentation, NoFrozenPictureGivesBlackUnderTheBrowsersPanel) {
    g_frozen_w = g_frozen_h = 0;
    snes_osd_set_turbo(0);
    PresentFrozenWithOverlay();
    ASSERT_EQ(s_surface_w, 2 * quarnel_desktop_frame_width());
    for (uint32_t p : s_surface) ASSERT_EQ(p & 0xFFFFFF, 0u);

    snes_savestate_menu_poll_open(0);
    ASSERT_EQ(snes_savestate_menu_poll_open(kOverlaySelectR), 1);
    const uint32_t *panel;
    int w, h;
    ASSERT_EQ(snes_savestate_menu_overlay_image(&panel, &w, &h), 1);
    freeze(256, 224, 0xFF3060A0);
    PresentFrozenWithOverlay();
    ASSERT_EQ(s_surface_w, 512);
    for (int i = 0; i < 512 * 448; i += 97) ASSERT_EQ(s_surface[i], panel[i]) << i;
    snes_savestate_menu_close();
}

TEST_F(FrozenPresentation, ComposeOsdPlacesTheVolumeBarAtTheRightEdge) {
    snes_osd_set_turbo(0);
    snes_osd_note_volume(100);
    std::vector<uint32_t> picture(512 * 448, 0xFF000000);
    ComposeOsd((uint8_t *)picture.data(), 512 * 4, 512, 448, 1);
    // The 60 x 160 bar, its right edge 4 pixels in, centred: x 448..507,
    // y 144..303; its track (22, 4) full white at 100 %.
    EXPECT_EQ(picture[(size_t)(144 + 4) * 512 + 448 + 22], 0xFFFFFFFFu);
    EXPECT_EQ(picture[(size_t)(144 + 4) * 512 + 448 + 21] & 0xFF000000u, 0xFF000000u);
    EXPECT_EQ(picture[(size_t)143 * 512 + 470], 0xFF000000u);
    EXPECT_EQ(picture[(size_t)200 * 512 + 508], 0xFF000000u);
    std::vector<uint32_t> half(256 * 224, 0xFF000000);
    ComposeOsd((uint8_t *)half.data(), 256 * 4, 256, 224, 2);
    // Half size: 30 x 80 at x 224..253, y 72..151; track from (11, 2).
    EXPECT_EQ(half[(size_t)(72 + 2) * 256 + 224 + 11], 0xFFFFFFFFu);
    EXPECT_EQ(half[(size_t)71 * 256 + 235], 0xFF000000u);
}

} // namespace

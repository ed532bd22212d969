// The on-screen display on a steered clock: the status line's panel and the
// clearing presentation when it disappears, toasts (expiry, replacement,
// the tick's wrap-around, character mapping), the two-line panel's size and
// rows, the volume bar's level rows and its extension, the frame rate over
// evenly and unevenly spaced frames, and the panel drawn through an SDL
// software renderer.
#include "presentation/overlays.h"
#include "presentation/snes_overlay_draw.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint64_t kMs = 1000000; // nanoseconds
uint64_t s_now_ns = 1000 * 1000 * kMs;

uint64_t steered_clock(void) {
    return s_now_ns;
}

int white_track_rows(const uint32_t *bar) {
    int rows = 0;
    for (int y = 4; y < 132; y++) rows += bar[y * 60 + 30] == 0xFFFFFFFF;
    return rows;
}

// The panel as it should be: dark grey, each line's glyphs from the font
// table at double size ('?' for bytes outside 0x20-0x7E).
std::vector<uint32_t> expected_panel(int width, int height,
                                     const std::vector<std::pair<int, std::string>> &lines) {
    std::vector<uint32_t> panel(width * height, 0xFF202020);
    for (const auto &[y, text] : lines) {
        int x = 4;
        for (unsigned char c : text) {
            if (c < 0x20 || c > 0x7E) c = '?';
            snes_ovl_draw_glyph(panel.data(), width, height, x, y, kSnesOverlayFont[c - 0x20],
                                0xFFFFFFFF, 2);
            x += 16;
        }
    }
    return panel;
}

// The current panel, or an empty vector when none shows.
std::vector<uint32_t> current_panel(int *width, int *height) {
    const uint32_t *pixels;
    if (!snes_osd_image(&pixels, width, height)) return {};
    return std::vector<uint32_t>(pixels, pixels + *width * *height);
}

bool panel_shows(void) {
    return snes_osd_image(nullptr, nullptr, nullptr) != 0;
}

class Osd : public ::testing::Test {
  protected:
    void SetUp() override {
        snes_osd_set_clock(steered_clock);
        snes_osd_set_fps_visible(0);
        snes_osd_set_turbo(0);
        // Let any toast or bar of an earlier case run out; the steered time
        // only goes forward.
        s_now_ns += 3600 * 1000 * kMs;
        snes_osd_needs_present();
        snes_osd_volume_image(nullptr, nullptr, nullptr);
        snes_osd_present_done();
        ASSERT_EQ(snes_osd_needs_present(), 0);
    }
    void TearDown() override { snes_osd_set_clock(nullptr); }
};

TEST_F(Osd, TurboPanelAndOneClearingPresentation) {
    const uint32_t *pixels;
    int w = -1, h = -1;
    EXPECT_EQ(snes_osd_image(&pixels, &w, &h), 0);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, 0);
    snes_osd_set_turbo(1);
    EXPECT_EQ(snes_osd_turbo(), 1);
    ASSERT_EQ(snes_osd_image(&pixels, &w, &h), 1);
    EXPECT_EQ(w, 16 * 5 + 8) << "TURBO";
    EXPECT_EQ(h, 24);
    EXPECT_EQ(pixels[0], 0xFF202020u);
    EXPECT_EQ(snes_osd_needs_present(), 1);
    snes_osd_set_turbo(0);
    EXPECT_EQ(snes_osd_turbo(), 0);
    EXPECT_EQ(snes_osd_image(&pixels, &w, &h), 0);
    EXPECT_EQ(snes_osd_needs_present(), 1) << "one presentation to remove it";
    snes_osd_present_done();
    EXPECT_EQ(snes_osd_needs_present(), 0);
}

TEST_F(Osd, FrameRateTextWithAndWithoutTurbo) {
    snes_osd_set_fps_visible(1);
    int w, h;
    ASSERT_TRUE(panel_shows());
    current_panel(&w, &h);
    EXPECT_EQ(w, 16 * 5 + 8) << "0 FPS before any sample";
    snes_osd_set_turbo(1);
    current_panel(&w, &h);
    EXPECT_EQ(w, 16 * 12 + 8) << "0 FPS  TURBO";
    snes_osd_toggle_fps();
    EXPECT_EQ(snes_osd_fps_visible(), 0);
    current_panel(&w, &h);
    EXPECT_EQ(w, 16 * 5 + 8) << "TURBO";
}

TEST_F(Osd, VolumeBarFillsTwoRowsPerStep) {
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

// The timed cases, each starting from an empty display at s_now_ns.
void toast_lasts_two_seconds(void) {
    uint64_t start = s_now_ns;
    snes_osd_push("Hello", 0);
    s_now_ns = start + 1999 * kMs;
    int w, h;
    EXPECT_EQ(snes_osd_needs_present(), 1);
    EXPECT_EQ(current_panel(&w, &h), expected_panel(88, 24, {{4, "Hello"}}));
    snes_osd_present_done();
    s_now_ns = start + 2000 * kMs;
    EXPECT_FALSE(panel_shows());
    EXPECT_EQ(snes_osd_needs_present(), 1) << "one presentation to remove it";
    snes_osd_present_done();
    EXPECT_EQ(snes_osd_needs_present(), 0);
    snes_osd_push(nullptr, 500);
    snes_osd_push("", 500);
    EXPECT_FALSE(panel_shows()) << "null and empty texts are ignored";
}

void second_toast_restarts_time(void) {
    uint64_t start = s_now_ns;
    snes_osd_push("First", 5000);
    s_now_ns = start + 1500 * kMs;
    snes_osd_push("Second toast", -3);
    s_now_ns = start + 3499 * kMs;
    int w, h;
    EXPECT_EQ(current_panel(&w, &h), expected_panel(200, 24, {{4, "Second toast"}}));
    s_now_ns = start + 3500 * kMs;
    EXPECT_FALSE(panel_shows());
}

void status_and_toast_share_the_panel(void) {
    snes_osd_set_turbo(1);
    snes_osd_push_slot_saved(3);
    int w, h;
    EXPECT_EQ(current_panel(&w, &h), expected_panel(200, 42, {{4, "TURBO"}, {22, "Slot 3 saved"}}));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 42);
    snes_osd_set_turbo(0);
    EXPECT_EQ(current_panel(&w, &h), expected_panel(200, 24, {{4, "Slot 3 saved"}}));
    snes_osd_push_slot_loaded(-7);
    EXPECT_EQ(current_panel(&w, &h), expected_panel(232, 24, {{4, "Slot -7 loaded"}}));
    snes_osd_push_slot_empty(11);
    EXPECT_EQ(current_panel(&w, &h), expected_panel(216, 24, {{4, "Slot 11 empty"}}));
    snes_osd_push(std::string(100, 'x').c_str(), 0);
    current_panel(&w, &h);
    EXPECT_EQ(w, 16 * 63 + 8) << "cut to 63 characters";
}

void toast_across_the_tick_wrap(void) {
    // 500 ms before the 32-bit millisecond tick wraps.
    uint64_t start = ((uint64_t{1} << 32) - 500) * kMs;
    s_now_ns = start;
    snes_osd_push("Wrapped", 0);
    EXPECT_TRUE(panel_shows());
    s_now_ns = start + 499 * kMs;
    EXPECT_TRUE(panel_shows()) << "just before the wrap";
    s_now_ns = start + 1999 * kMs;
    EXPECT_TRUE(panel_shows());
    s_now_ns = start + 2000 * kMs;
    EXPECT_FALSE(panel_shows());
}

void same_volume_extends_the_bar(void) {
    uint64_t start = s_now_ns;
    snes_osd_note_volume(40);
    const uint32_t *bar;
    ASSERT_EQ(snes_osd_volume_image(&bar, nullptr, nullptr), 1);
    // Mark the image: a rebuild would paint over the mark.
    const_cast<uint32_t *>(bar)[0] = 0x12345678;
    s_now_ns = start + 1000 * kMs;
    snes_osd_note_volume(40);
    s_now_ns = start + 2499 * kMs;
    ASSERT_EQ(snes_osd_volume_image(&bar, nullptr, nullptr), 1);
    EXPECT_EQ(bar[0], 0x12345678u) << "the same volume does not rebuild the image";
    snes_osd_note_volume(41);
    ASSERT_EQ(snes_osd_volume_image(&bar, nullptr, nullptr), 1);
    EXPECT_EQ(bar[0], 0xC0202020u);
    s_now_ns = start + 3999 * kMs;
    EXPECT_EQ(snes_osd_needs_present(), 1);
    s_now_ns = start + 4000 * kMs;
    EXPECT_EQ(snes_osd_volume_image(&bar, nullptr, nullptr), 0);
    EXPECT_EQ(snes_osd_needs_present(), 1) << "one presentation to remove it";
}

void sixty_frames_a_second(void) {
    const uint64_t frame_ns = 1000000000 / 60;
    snes_osd_note_frame(); // the previous frame's time
    snes_osd_set_fps_visible(1);
    for (int i = 0; i < 32; i++) {
        s_now_ns += frame_ns;
        snes_osd_note_frame();
    }
    EXPECT_NEAR(snes_osd_fps(), 60.0f, 0.01f) << "32 samples";
    int w, h;
    EXPECT_EQ(current_panel(&w, &h), expected_panel(104, 24, {{4, "60 FPS"}}));
    for (int i = 0; i < 32; i++) {
        s_now_ns += frame_ns;
        snes_osd_note_frame();
    }
    EXPECT_NEAR(snes_osd_fps(), 60.0f, 0.01f) << "64 samples";
    s_now_ns += 2 * frame_ns;
    snes_osd_note_frame();
    EXPECT_NEAR(snes_osd_fps(), 64 * 60.0f / 65, 0.01f) << "one slow frame: 64 frames in 65/60 s";
}

void foreign_bytes_show_as_question_marks(void) {
    snes_osd_push("\xC3\x1F"
                  "a~\x7F",
                  0);
    int w, h;
    EXPECT_EQ(current_panel(&w, &h), expected_panel(88, 24, {{4, "??a~?"}}));
}

TEST_F(Osd, TimedCasesOnTheSteeredClock) {
    const struct {
        const char *name;
        void (*run)(void);
    } cases[] = {
        {"a toast of duration 0 lasts 2,000 ms", toast_lasts_two_seconds},
        {"a second toast replaces the first", second_toast_restarts_time},
        {"status line and toast", status_and_toast_share_the_panel},
        {"the tick wraps during a toast", toast_across_the_tick_wrap},
        {"the same volume again", same_volume_extends_the_bar},
        {"60 FPS", sixty_frames_a_second},
        {"bytes outside the font", foreign_bytes_show_as_question_marks},
    };
    for (const auto &c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// `pattern` (frame intervals in microseconds) repeated `times` times.
std::vector<uint64_t> repeated(std::vector<uint64_t> pattern, int times) {
    std::vector<uint64_t> all;
    for (int i = 0; i < times; i++) all.insert(all.end(), pattern.begin(), pattern.end());
    return all;
}

std::vector<uint64_t> operator+(std::vector<uint64_t> a, const std::vector<uint64_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The readout is the frames of the last 64 intervals over the time they
// took, whatever their spacing: frames that run back to back to catch up
// must not read as thousands of frames a second.
TEST_F(Osd, FrameRateIsFramesOverTheTimeTheyTook) {
    const uint64_t kSixtieth = 16667; // microseconds, near enough
    // 6 frames of a 60 Hz game in 5 frames of a 50 Hz display: the fifth
    // presentation runs two frames back to back.
    const std::vector<uint64_t> kFiftyHz = {20000, 20000, 20000, 20000, 19950, 50};
    const struct {
        const char *name;
        std::vector<uint64_t> intervals_us;
        double want;
    } cases[] = {
        {"steady 60, ring not yet full", repeated({kSixtieth}, 20), 60.0},
        {"steady 60", repeated({kSixtieth}, 200), 60.0},
        {"bursts of two, ring not yet full", repeated({33233, 100}, 15), 60.0},
        {"bursts of two", repeated({33233, 100}, 100), 60.0},
        {"50 Hz display, 60 frames in one second", repeated(kFiftyHz, 10), 60.0},
        // The last 64 intervals: ten whole patterns and the last four
        // intervals of the one before them (60 ms).
        {"50 Hz display, ring full", repeated(kFiftyHz, 30), 64 / 1.06},
        {"slow frames leave the ring", repeated({33333}, 64) + repeated({kSixtieth}, 64), 60.0},
        {"half the ring slow", repeated({33333}, 64) + repeated({kSixtieth}, 32),
         64 / (32 * 0.033333 + 32 * 0.016667)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        snes_osd_set_fps_visible(0);
        snes_osd_note_frame(); // the previous frame's time
        snes_osd_set_fps_visible(1);
        for (uint64_t us : c.intervals_us) {
            s_now_ns += us * 1000;
            snes_osd_note_frame();
        }
        EXPECT_NEAR(snes_osd_fps(), c.want, 0.02);
    }
}

// An ARGB8888 surface under a software renderer: no window or display.
struct SoftwareTarget {
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 96, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer *renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    ~SoftwareTarget() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    void clear() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderFlush(renderer);
    }
    uint32_t at(int x, int y) const {
        return ((const uint32_t *)((const uint8_t *)surface->pixels + y * surface->pitch))[x];
    }
    // Whether the surface holds the panel at (8, 8) and black elsewhere.
    ::testing::AssertionResult shows(const std::vector<uint32_t> &panel, int w, int h) const {
        for (int y = 0; y < surface->h; y++)
            for (int x = 0; x < surface->w; x++) {
                bool inside = x >= 8 && x < 8 + w && y >= 8 && y < 8 + h;
                uint32_t want = inside ? panel[(y - 8) * w + (x - 8)] : 0xFF000000;
                if (at(x, y) != want)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << std::hex << at(x, y)
                           << ", not " << want;
            }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Osd, SdlRendererDrawsThePanelAtEightEight) {
    SoftwareTarget first, second;
    ASSERT_TRUE(first.renderer) << SDL_GetError();
    ASSERT_TRUE(second.renderer) << SDL_GetError();
    int w, h;

    snes_osd_set_turbo(1);
    first.clear();
    snes_osd_draw_sdl(first.renderer);
    SDL_RenderFlush(first.renderer);
    std::vector<uint32_t> panel = current_panel(&w, &h);
    ASSERT_EQ(w, 88);
    EXPECT_TRUE(first.shows(panel, w, h)) << "TURBO";

    snes_osd_push_slot_saved(3);
    first.clear();
    snes_osd_draw_sdl(first.renderer);
    SDL_RenderFlush(first.renderer);
    panel = current_panel(&w, &h);
    ASSERT_EQ(h, 42);
    EXPECT_TRUE(first.shows(panel, w, h)) << "a panel of another size";

    second.clear();
    snes_osd_draw_sdl(second.renderer);
    SDL_RenderFlush(second.renderer);
    EXPECT_TRUE(second.shows(panel, w, h)) << "another renderer";

    snes_osd_set_turbo(0);
    s_now_ns += 2000 * kMs;
    EXPECT_EQ(snes_osd_needs_present(), 1);
    second.clear();
    snes_osd_draw_sdl(second.renderer);
    SDL_RenderFlush(second.renderer);
    EXPECT_TRUE(second.shows({}, 0, 0)) << "nothing to show";
    EXPECT_EQ(snes_osd_needs_present(), 0) << "the clearing presentation is consumed";
}

} // namespace

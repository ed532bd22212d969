// The widescreen side fills on hand-built line buffers (mirror, repeat,
// stretch, world mirror, elastic), the merge rule they share, the overlay
// row writer with its surface margins and colour conversion, and whole
// pictures of the widescreen test cartridge at 256, 384 and 800 columns.
#include "console/ppu.h"
#include "console/ppu_line.h"
#include "console/ppu_ws_config.h"
#include "console/ppu_ws_fill.h"
#include "runtime/common_rtl.h"
#include "support/cart_fixture.h"
#include "support/golden_image.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <initializer_list>

#include <string>
#include <vector>

namespace {

// Scratch words name their own column: column x holds kTag + x + 272, so
// the column a fill copied from can be read back; the line starts as the
// backdrop.
const uint16_t kTag = 0x1000;

class PpuWsFillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ppu = ppu_init();
        ASSERT_NE(ppu, nullptr);
        for (int i = 0; i < kPpuLineEntries; i++) {
            scratch[i] = (uint16_t)(kTag + i);
            line[i] = kPpuBackdropWord;
        }
    }
    void TearDown() override { ppu_free(ppu); }

    void extents(int e, int left, int right) {
        PpuSetExtraSpace(ppu, (uint16_t)e);
        PpuSetExtraSideSpace(ppu, left, right, 0);
    }

    // The scratch column shown at x, or kNone where nothing was merged.
    static const int kNone = -1000;
    int source(int x) const {
        uint16_t word = *ppu_line_at(line, x);
        return word == kPpuBackdropWord ? kNone : word - kTag - kPpuLineGuard;
    }

    struct Expect {
        int x, source;
    };
    void expect_sources(std::initializer_list<Expect> expects) const {
        for (const Expect &e : expects) EXPECT_EQ(source(e.x), e.source) << "column " << e.x;
    }

    Ppu *ppu = nullptr;
    uint16_t scratch[kPpuLineEntries];
    uint16_t line[kPpuLineEntries];
};

#define EXPECT_SOURCES(...) expect_sources({__VA_ARGS__})

TEST_F(PpuWsFillTest, MirrorPaddingSkipsTheEdgeColumn) {
    extents(64, 3, 2);
    PpuMergePaddedBackground(ppu, line, scratch, false, false);
    EXPECT_SOURCES({-4, kNone}, {-3, 3}, {-2, 2}, {-1, 1}, {0, 0}, {255, 255}, {256, 254},
                   {257, 253}, {258, kNone});
    // full: both sides take the whole extra per side.
    PpuMergePaddedBackground(ppu, line, scratch, false, true);
    EXPECT_SOURCES({-64, 64}, {-65, kNone}, {319, 191}, {320, kNone});
}

TEST_F(PpuWsFillTest, RepeatPaddingWrapsThePicture) {
    extents(64, 0, 2);
    PpuMergePaddedBackground(ppu, line, scratch, true, false);
    EXPECT_SOURCES({-1, kNone}, {0, 0}, {256, 0}, {257, 1}, {258, kNone});
    PpuMergePaddedBackground(ppu, line, scratch, true, true);
    EXPECT_SOURCES({-64, 192}, {-1, 255}, {319, 63});
}

TEST_F(PpuWsFillTest, PaddingAtTheWidestFrameStaysInsideTheBuffers) {
    extents(272, 272, 272);
    PpuMergePaddedBackground(ppu, line, scratch, false, false);
    EXPECT_SOURCES({-272, 272}, {527, -17});
    PpuMergePaddedBackground(ppu, line, scratch, true, true);
    EXPECT_SOURCES({-272, 272}); // already greater from the mirror
    memset(line, 0, sizeof(line));
    PpuMergePaddedBackground(ppu, line, scratch, true, true);
    EXPECT_EQ(line[0], kTag + kPpuLineGuard - 16) << "column -272 from -16";
    EXPECT_EQ(line[kPpuLineEntries - 1], kTag + kPpuLineGuard + 271);
}

TEST_F(PpuWsFillTest, StretchSpreadsTheAllocatedWidthEvenWithoutDrawnSides) {
    extents(64, 0, 0);
    PpuMergeStretchedBackground(ppu, line, scratch);
    // source = 256 (x + 64) / 384
    EXPECT_SOURCES({-65, kNone}, {-64, 0}, {-63, 0}, {-62, 1}, {0, 42}, {100, 109}, {318, 254},
                   {319, 255}, {320, kNone});
    extents(0, 0, 0);
    memset(line, 0, sizeof(line));
    PpuMergeStretchedBackground(ppu, line, scratch);
    for (int x = 0; x < 256; x++) ASSERT_EQ(source(x), x);
    EXPECT_EQ(*ppu_line_at(line, -1), 0);
    EXPECT_EQ(*ppu_line_at(line, 256), 0);
}

TEST_F(PpuWsFillTest, WorldMirrorReflectsAtTheWorldsEdges) {
    extents(64, 64, 64);
    PpuMergeWorldMirroredBackground(ppu, line, scratch, 100, 1000, 80);
    // a = 20: columns -64..19 show 103..20.
    EXPECT_SOURCES({-64, 103}, {18, 21}, {19, 20}, {20, 20}, {200, 200}, {319, 319});

    // b = 300 - 80 = 220: from 220 on the world's end is mirrored.
    memset(line, 0, sizeof(line));
    PpuMergeWorldMirroredBackground(ppu, line, scratch, 100, 300, 80);
    EXPECT_SOURCES({219, 219}, {220, 219}, {221, 218}, {319, 120});

    // A world narrower than the mirror: sources outside [a, b) are skipped.
    extents(64, 64, 64);
    memset(line, 0, sizeof(line));
    PpuMergeWorldMirroredBackground(ppu, line, scratch, 90, 100, 80); // a = 10, b = 20
    EXPECT_SOURCES({0, 19}, {9, 10}, {10, 10}, {19, 19}, {20, 19}, {29, 10});
    for (int x : {-64, -1, 30, 319}) EXPECT_EQ(*ppu_line_at(line, x), 0) << x;

    // Nothing outside the drawn span: left extent 0.
    extents(64, 0, 64);
    memset(line, 0, sizeof(line));
    PpuMergeWorldMirroredBackground(ppu, line, scratch, 100, 1000, 80);
    EXPECT_EQ(*ppu_line_at(line, -1), 0);
    EXPECT_SOURCES({0, 39}, {19, 20});
}

TEST_F(PpuWsFillTest, ElasticSegmentsSampleTheCentreOfEachColumn) {
    extents(64, 64, 64);
    const PpuElasticSegment wide = {0, 256, -64, 320};
    PpuMergeElasticBackground(ppu, line, scratch, &wide, 1);
    EXPECT_SOURCES({-65, kNone}, {-64, 0}, {-63, 1}, {-62, 1}, {-61, 2}, {319, 255}, {320, kNone});

    // Cut by the drawn span; a segment compressing the picture; columns no
    // segment covers keep what they hold; out-of-picture sources skipped.
    extents(64, 16, 64);
    memset(line, 0, sizeof(line));
    const PpuElasticSegment parts[3] = {
        {0, 256, -64, 0},     // only -16..-1 drawn
        {100, 200, 64, 104},  // 100 columns onto 40
        {250, 300, 300, 320}, // sources 256 and up skipped
    };
    PpuMergeElasticBackground(ppu, line, scratch, parts, 3);
    EXPECT_EQ(*ppu_line_at(line, -17), 0);
    EXPECT_SOURCES({-16, 194}, {-1, 254}, {64, 101}, {103, 198}, {300, 251}, {301, 253});
    EXPECT_EQ(*ppu_line_at(line, 0), 0);
    EXPECT_EQ(*ppu_line_at(line, 104), 0);
    EXPECT_EQ(*ppu_line_at(line, 302), 0) << "source 256 skipped";
}

// The fills step through the sources instead of dividing per column: every
// allocated width and a spread of segments (some far outside the picture, as
// a caller may hand them) against the division itself.
TEST_F(PpuWsFillTest, SamplingMatchesTheDivisionEverywhere) {
    for (int e = 0; e <= kPpuMaxExtraWidth; e++) {
        extents(e, 0, 0);
        for (uint16_t &word : line) word = kPpuBackdropWord;
        PpuMergeStretchedBackground(ppu, line, scratch);
        for (int x = -e; x < 256 + e; x++)
            ASSERT_EQ(source(x), std::min(256 * (x + e) / (256 + 2 * e), 255)) << e << ", " << x;
    }
    const PpuElasticSegment segments[] = {
        {0, 256, -64, 320},    {3, 250, -272, 528}, {0, 1, -272, 528},    {255, 256, 0, 1},
        {0, 256, 100, 101},    {17, 29, -5, 300},   {-300, 900, -50, 40}, {0, 256, -32768, 32767},
        {-32768, 32767, 0, 7}, {100, 101, 90, 91},  {0, 200, 255, 455},   {-20, 30, 5, 55},
        {200, 600, -300, 100}, {40, 60, -24, 60},   {196, 216, 196, 280},
    };
    extents(272, 272, 272);
    for (const PpuElasticSegment &g : segments) {
        for (uint16_t &word : line) word = kPpuBackdropWord;
        PpuMergeElasticBackground(ppu, line, scratch, &g, 1);
        for (int x = -272; x < 528; x++) {
            int want = kNone;
            if (x >= g.dst_start && x < g.dst_end) {
                int64_t s = g.src_start + (int64_t)(2 * (x - g.dst_start) + 1) *
                                              (g.src_end - g.src_start) /
                                              (2 * (g.dst_end - g.dst_start));
                if (s >= 0 && s <= 255) want = (int)s;
            }
            ASSERT_EQ(source(x), want) << g.src_start << ".." << g.src_end << " onto "
                                       << g.dst_start << ".." << g.dst_end << ", column " << x;
        }
    }
}

TEST_F(PpuWsFillTest, EveryFillKeepsGreaterEntries) {
    // Every source column of the fills below lies left of 320.
    extents(64, 64, 64);
    const uint16_t high = (uint16_t)(kTag + kPpuLineGuard + 320);
    for (uint16_t &word : line) word = high;
    const PpuElasticSegment wide = {0, 256, -64, 320};
    PpuMergePaddedBackground(ppu, line, scratch, false, true);
    PpuMergePaddedBackground(ppu, line, scratch, true, true);
    PpuMergeStretchedBackground(ppu, line, scratch);
    PpuMergeWorldMirroredBackground(ppu, line, scratch, 100, 1000, 80);
    PpuMergeElasticBackground(ppu, line, scratch, &wide, 1);
    for (uint16_t word : line) ASSERT_EQ(word, high);
}

// ---------------------------------------------------------------------------
// Overlay rows

class PpuOverlayRowTest : public PpuWsFillTest {
  protected:
    void SetUp() override {
        PpuWsFillTest::SetUp();
        // Brightness 15 table as the scanline driver builds it.
        for (int c = 0; c < 63; c++) {
            int c8 = std::min(c, 31) * 8 + std::min(c, 31) / 4;
            ppu->brightness_table[c] = (uint8_t)((c8 * 15 * 34953) >> 19);
        }
        ppu->cgram[0x12] = 0x7C1F; // magenta
        ppu->cgram[0x93] = 0x03E0; // green
        for (int x = -272; x < 528; x++) {
            *ppu_line_at(ppu->overlay_bg_line[1], x) = (uint16_t)(0x3100 | (x & 1 ? 0x12 : 0));
            *ppu_line_at(ppu->overlay_obj_line, x) = (uint16_t)0x6493;
        }
    }
    std::vector<uint32_t> surface(int width) {
        return std::vector<uint32_t>((size_t)width * kPpuOverlayRows, 0xDEADBEEF);
    }
};

TEST_F(PpuOverlayRowTest, NarrowSurfaceTakesTheConsoleColumnsOnly) {
    std::vector<uint32_t> pixels = surface(256);
    ASSERT_TRUE(PpuBindOverlaySurface(ppu, 1, pixels.data(), 1024));
    ASSERT_TRUE(PpuSetOverlayCapture(ppu, 1, -40, 10, 340, 5, 0));
    PpuWriteOverlayRenderLine(ppu, 1, 12); // row 11
    const uint32_t *row = &pixels[11 * 256];
    EXPECT_EQ(row[0], 0u) << "index 0 is transparent";
    EXPECT_EQ(row[1], 0xFFFF00FFu);
    EXPECT_EQ(row[255], 0xFFFF00FFu);
    for (int r : {10, 12})
        EXPECT_EQ(pixels[(size_t)r * 256 + 1], 0xDEADBEEFu) << "only the line's row, " << r;

    // Lines outside the capture (row 9, row 15) write nothing.
    for (int line : {10, 16}) PpuWriteOverlayRenderLine(ppu, 1, line);
    for (int r : {9, 15}) EXPECT_EQ(pixels[(size_t)r * 256 + 1], 0xDEADBEEFu) << r;
}

TEST_F(PpuOverlayRowTest, WideSurfaceHoldsTheSidesAndSpritesUseTheirOwnLine) {
    std::vector<uint32_t> pixels = surface(384); // margin 64
    ASSERT_TRUE(PpuBindOverlaySurface(ppu, 4, pixels.data(), 384 * 4));
    ASSERT_TRUE(PpuSetOverlayCapture(ppu, 4, -100, 0, 150, 240, 0)); // -100 .. 49
    ppu->regs.inidisp = 0x0F;
    PpuWriteOverlayRenderLine(ppu, 4, 240); // row 239, the last
    const uint32_t *row = &pixels[239 * 384];
    EXPECT_EQ(row[0], 0xFF00FF00u) << "column -64 at surface column 0";
    EXPECT_EQ(row[64 + 49], 0xFF00FF00u);
    EXPECT_EQ(row[64 + 50], 0xDEADBEEFu);
    PpuWriteOverlayRenderLine(ppu, 4, 241); // row 240 does not exist
    PpuWriteOverlayRenderLine(ppu, 4, 0);

    // Half brightness goes through the table.
    for (int c = 0; c < 63; c++) {
        int c8 = std::min(c, 31) * 8 + std::min(c, 31) / 4;
        ppu->brightness_table[c] = (uint8_t)((c8 * 7 * 34953) >> 19);
    }
    PpuWriteOverlayRenderLine(ppu, 4, 1);
    EXPECT_EQ(pixels[0], 0xFF007700u);
}

TEST_F(PpuOverlayRowTest, UnboundOrEmptyCapturesWriteNothing) {
    std::vector<uint32_t> pixels = surface(256);
    ASSERT_TRUE(PpuSetOverlayCapture(ppu, 1, 0, 0, 256, 240, 0));
    PpuWriteOverlayRenderLine(ppu, 1, 5); // no surface
    ASSERT_TRUE(PpuBindOverlaySurface(ppu, 1, pixels.data(), 1024));
    ppu->overlay_captures[1] = {};
    PpuWriteOverlayRenderLine(ppu, 1, 5); // no rectangle
    ppu->overlay_captures[1] = {300, 400, 0, 240, 0, 0, 0, 0};
    PpuWriteOverlayRenderLine(ppu, 1, 5); // right of what the surface holds
    PpuWriteOverlayRenderLine(ppu, 7, 5);
    PpuWriteOverlayRenderLine(ppu, -1, 5);
    for (uint32_t p : pixels) ASSERT_EQ(p, 0xDEADBEEFu);
}

// ---------------------------------------------------------------------------
// Whole pictures

// What the game's code would apply before each frame is drawn.
struct WideSettings {
    bool stretch;                   // the 800-column settings, else the 384 ones
    std::vector<uint32_t> *overlay; // BG2's overlay surface, 240 rows
};

void apply_wide_settings(void *context) {
    const WideSettings *w = (const WideSettings *)context;
    Ppu *ppu = g_ppu;
    int width = headless_machine_frame_width();
    if (w->stretch) {
        PpuSetWidescreenLayerStretchBand(ppu, 0, 0, 225);
        PpuSetWidescreenLayerRepeat(ppu, 0x02);
    } else {
        PpuSetWidescreenLayerMirror(ppu, 0x01);
        PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 0, 1, 0, 225, 40, 60, 196, 216);
    }
    // BG3: the HUD on lines 0-15 moved out to the sides, the grass kept in
    // columns 0-255 on lines 160-191 and widened from line 192 on.
    PpuSetWidescreenHudSplit(ppu, 16, 64, 192);
    PpuSetWsHudOamShiftRange(ppu, 0, 4);
    PpuSetWidescreenBg3Widen(ppu, 160);
    PpuSetWidescreenLayerClampBand(ppu, 2, 160, 192);
    if (w->overlay) {
        w->overlay->assign((size_t)width * kPpuOverlayRows, 0xDEADBEEF);
        PpuBindOverlaySurface(ppu, 1, w->overlay->data(), (uint32_t)width * 4);
        PpuSetOverlayCapture(ppu, 1, -64, 100, 200, 60, 0);
    }
}

class WidescreenPictureTest : public ::testing::Test {
  protected:
    void TearDown() override { headless_machine_stop(); }

    void run(int width, WideSettings *settings) {
        std::vector<uint8_t> image = read_testrom("widescreen");
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(headless_machine_start(image.data(), image.size()));
        ASSERT_TRUE(headless_machine_set_frame_width(width));
        if (settings) headless_machine_set_before_draw(apply_wide_settings, settings);
        headless_machine_run_frames(3);
    }

    static std::string golden(const char *name) {
        return std::string(CORVATH_TEST_DATA_DIR) + "/golden/" + name + ".png";
    }
    static ::testing::AssertionResult frame_matches(const char *name) {
        int width = headless_machine_frame_width();
        return golden_image_matches(golden(name), headless_machine_row(0), width, kHeadlessHeight,
                                    width);
    }
};

TEST_F(WidescreenPictureTest, EveryLayerRuleAt384Columns) {
    std::vector<uint32_t> overlay;
    WideSettings settings = {false, &overlay};
    run(384, &settings);
    EXPECT_TRUE(frame_matches("widescreen_384"));
    // The overlay surface holds BG2 alone, inside the capture rectangle:
    // columns -64..135 (surface columns 0..199), rows 100..159.
    EXPECT_TRUE(golden_image_matches(golden("widescreen_384_overlay"), overlay.data(), 384,
                                     kHeadlessHeight, 384));
    for (int row = 0; row < kPpuOverlayRows; row++) {
        for (int x = 0; x < 384; x++) {
            uint32_t p = overlay[(size_t)row * 384 + x];
            bool inside = row >= 100 && row < 160 && x < 200;
            if (row >= kHeadlessHeight) {
                ASSERT_EQ(p, 0xDEADBEEFu) << x << ", " << row << ": no line drawn there";
            } else if (!inside) {
                ASSERT_EQ(p, 0u) << x << ", " << row << ": cleared and not written";
            } else if (p) {
                ASSERT_EQ(p >> 24, 0xFFu) << x << ", " << row;
            }
        }
    }
}

TEST_F(WidescreenPictureTest, StretchAndRepeatAt800Columns) {
    WideSettings settings = {true, nullptr};
    run(800, &settings);
    EXPECT_TRUE(frame_matches("widescreen_800"));
}

TEST_F(WidescreenPictureTest, WithoutExtraColumnsTheSettingsChangeNothing) {
    run(256, nullptr);
    ASSERT_TRUE(frame_matches("widescreen_256"));
    std::vector<uint32_t> overlay;
    for (bool stretch : {false, true}) {
        WideSettings settings = {stretch, stretch ? nullptr : &overlay};
        run(256, &settings);
        EXPECT_TRUE(frame_matches("widescreen_256")) << (stretch ? "stretch" : "mirror, elastic");
    }
}

} // namespace

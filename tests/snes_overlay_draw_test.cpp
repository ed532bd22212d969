// The overlay drawing primitives: the font table against the reference font
// file, clipping at every edge with zero and negative sizes, text clipped at
// the surface and its character mapping, the blend rule for alpha 0, 128 and
// 255, nearest-neighbour scaling and the aspect-fit placement.
#include "presentation/snes_overlay_draw.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const uint32_t kBg = 0xFF000000, kInk = 0xFFFFFFFF;

struct Canvas {
    int w, h;
    std::vector<uint32_t> px;
    Canvas(int width, int height, uint32_t fill = kBg)
        : w(width), h(height), px(width * height, fill) {}
    uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
    int count(uint32_t colour) const {
        int n = 0;
        for (uint32_t p : px) n += p == colour;
        return n;
    }
};

TEST(OverlayDraw, FontMatchesTheReferenceFontFile) {
    std::istringstream lines(
        read_text_file(std::string(CORVATH_TEST_DATA_DIR) + "/hardware/font8x8_basic.txt"));
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        unsigned code = 0, b[8];
        if (sscanf(line.c_str(), "%x: %x %x %x %x %x %x %x %x", &code, &b[0], &b[1], &b[2], &b[3],
                   &b[4], &b[5], &b[6], &b[7]) != 9 ||
            code < 0x20 || code > 0x7E)
            continue;
        for (int k = 0; k < 8; k++)
            EXPECT_EQ(kSnesOverlayFont[code - 0x20][k], b[k]) << std::hex << code << " row " << k;
        checked++;
    }
    EXPECT_EQ(checked, 95);
}

TEST(OverlayDraw, FillRectClipsAtEveryEdge) {
    struct Case {
        int x, y, w, h, painted;
    } cases[] = {
        {2, 2, 3, 3, 9}, {-2, 0, 4, 1, 2},      {8, 0, 5, 1, 2},  {0, -3, 1, 5, 2},
        {0, 8, 1, 5, 2}, {-5, -5, 20, 20, 100}, {10, 0, 3, 3, 0}, {-4, 0, 4, 4, 0},
        {3, 3, 0, 5, 0}, {3, 3, 5, 0, 0},       {3, 3, -2, 4, 0}, {3, 3, 4, -2, 0},
    };
    for (const Case &c : cases) {
        Canvas canvas(10, 10);
        snes_ovl_fill_rect(canvas.px.data(), 10, 10, c.x, c.y, c.w, c.h, kInk);
        EXPECT_EQ(canvas.count(kInk), c.painted) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    Canvas canvas(10, 10);
    snes_ovl_fill_rect(canvas.px.data(), 10, 0, 0, 0, 10, 10, kInk); // no height: nothing
    EXPECT_EQ(canvas.count(kInk), 0);
}

TEST(OverlayDraw, TextMapsCharactersAndClipsAtTheSurface) {
    // Lower case draws upper case; brackets draw '?'.
    Canvas lower(24, 8), upper(24, 8);
    snes_ovl_draw_text(lower.px.data(), 24, 8, 0, 0, "[x]", kInk, 1);
    snes_ovl_draw_text(upper.px.data(), 24, 8, 0, 0, "?X?", kInk, 1);
    EXPECT_EQ(lower.px, upper.px);
    EXPECT_GT(lower.count(kInk), 0);

    // Scale 2: 'A' = 0C 1E 33 33 3F 33 33 00, bit 0 leftmost; each bit a
    // 2 x 2 block. Drawn 4 pixels past the right edge and 5 above the top.
    Canvas clipped(12, 12);
    snes_ovl_draw_text(clipped.px.data(), 12, 12, -4, -5, "A", kInk, 2);
    Canvas whole(16, 16);
    snes_ovl_draw_char(whole.px.data(), 16, 16, 0, 0, 'A', kInk, 2);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) {
            int sx = x + 4, sy = y + 5;
            uint32_t want = sx < 16 && sy < 16 ? whole.at(sx, sy) : kBg;
            EXPECT_EQ(clipped.at(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(whole.at(4, 0), kInk); // row 0 = 0x0C: columns 2 and 3
    EXPECT_EQ(whole.at(3, 0), kBg);
    // A space writes nothing; a null text draws nothing; text past the
    // surface leaves it alone.
    Canvas untouched(16, 16);
    snes_ovl_draw_char(untouched.px.data(), 16, 16, 0, 0, ' ', kInk, 2);
    snes_ovl_draw_text(untouched.px.data(), 16, 16, 0, 0, nullptr, kInk, 1);
    snes_ovl_draw_text(untouched.px.data(), 16, 16, 16, 0, "WWW", kInk, 1);
    EXPECT_EQ(untouched.count(kInk), 0);
}

TEST(OverlayDraw, BlitBlendsByAlpha) {
    struct Case {
        uint32_t panel, target, want;
    } cases[] = {
        {0x00FF00FF, 0xFF123456, 0xFF123456}, // alpha 0: skipped
        {0x80FFFFFF, 0xFF000000, 0xFF808080}, // 128: (255*128 + 0)/255 = 128
        {0x80000000, 0xFFFFFFFF, 0xFF7F7F7F}, // (0 + 255*127)/255 = 127
        {0xFF00FF00, 0x00ABCDEF, 0xFF00FF00}, // 255: copied, alpha included
        {0x7B00FF00, 0x00ABCDEF, 0xFF58E57B}, // each channel on its own
    };
    for (const Case &c : cases) {
        uint32_t target = c.target;
        snes_ovl_blit_panel_rect(&target, 4, 1, 1, &c.panel, 1, 1, 0, 0, 1, 1);
        EXPECT_EQ(target, c.want) << std::hex << c.panel << " over " << c.target;
    }
}

TEST(OverlayDraw, BlitScalesClipsAndRefusesEmptySizes) {
    // A 2 x 2 panel drawn 4 x 4 at (-2, 6) on an 8 x 8 target: the visible
    // part is columns 0-1, rows 6-7, taken from the panel's right column
    // and top row.
    const uint32_t panel[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    Canvas target(8, 8, 0xFF00FF00);
    snes_ovl_blit_panel_rect(target.px.data(), 32, 8, 8, panel, 2, 2, -2, 6, 4, 4);
    EXPECT_EQ(target.at(0, 6), 0xFF000002u);
    EXPECT_EQ(target.at(1, 7), 0xFF000002u);
    EXPECT_EQ(target.count(0xFF00FF00), 60);
    Canvas same(8, 8, 0xFF00FF00);
    for (int bad = 0; bad < 4; bad++) {
        int sizes[4] = {2, 2, 4, 4};
        sizes[bad] = bad % 2 ? -1 : 0;
        snes_ovl_blit_panel_rect(same.px.data(), 32, 8, 8, panel, sizes[0], sizes[1], 0, 0,
                                 sizes[2], sizes[3]);
    }
    EXPECT_EQ(same.count(0xFF00FF00), 64);
}

TEST(OverlayDraw, UpscaleDoublesEveryPixelAndAspectFitCentres) {
    std::vector<uint32_t> source(256 * 224);
    for (size_t i = 0; i < source.size(); i++) source[i] = 0xFF000000u | (uint32_t)i;
    Canvas big(512, 448, 0);
    snes_ovl_upscale_frame(big.px.data(), 512 * 4, 512, 448, source.data(), 256 * 4, 256, 224);
    for (int y = 0; y < 448; y += 37)
        for (int x = 0; x < 512; x += 29) ASSERT_EQ(big.at(x, y), source[(y / 2) * 256 + x / 2]);
    snes_ovl_upscale_frame(big.px.data(), 512 * 4, 512, 448, nullptr, 256 * 4, 256, 224);

    // A 512 x 176 strip into 512 x 448 lies 1:1 at top 136.
    std::vector<uint32_t> strip(512 * 176, 0xFFFFFFFF);
    Canvas frame(512, 448);
    snes_ovl_blit_panel(frame.px.data(), 512 * 4, 512, 448, strip.data(), 512, 176);
    EXPECT_EQ(frame.at(0, 135), kBg);
    EXPECT_EQ(frame.at(0, 136), kInk);
    EXPECT_EQ(frame.at(511, 311), kInk);
    EXPECT_EQ(frame.at(0, 312), kBg);
    EXPECT_EQ(frame.count(kInk), 512 * 176);
    // A 512 x 448 panel into 256 x 224 halves it without margins.
    std::vector<uint32_t> panel(512 * 448, kInk);
    Canvas small(256, 224);
    snes_ovl_blit_panel(small.px.data(), 256 * 4, 256, 224, panel.data(), 512, 448);
    EXPECT_EQ(small.count(kInk), 256 * 224);
}

TEST(OverlayDraw, ButtonBadgeHasARimAroundItsLabel) {
    Canvas canvas(19, 19, 0);
    snes_ovl_draw_button(canvas.px.data(), 19, 19, 0, 0, 'A', kInk);
    EXPECT_EQ(canvas.at(9, 0), kInk);         // the rim's top
    EXPECT_EQ(canvas.at(0, 0), 0u);           // outside the disc
    EXPECT_EQ(canvas.at(9, 1), 0xFF171B25u);  // inside, not under the glyph
    EXPECT_EQ(canvas.at(5 + 2, 5 + 0), kInk); // 'A' row 0 = 0x0C: column 2
}

} // namespace

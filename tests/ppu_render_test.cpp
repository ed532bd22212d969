// Tests of the scanline driver and the line renderer: golden pictures of
// whole frames (Mode 0 text, Mode 1 with sprites, colour math with a window,
// Mode 3 8bpp, Mode 7 identity and rotated, mosaic), the front-to-back
// order of every layer and priority per mode, sprite limits, wrap and
// rotation, brightness, forced blank, scrolling and the window segments.
#include "console/ppu.h"
#include "console/ppu_line.h"
#include "console/ppu_render.h"
#include "console/ppu_sprites.h"
#include "console/ppu_window.h"
#include "support/golden_image.h"
#include "support/ppu_scene.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <vector>

using namespace ppu_scene;

namespace {

// ---------------------------------------------------------------------------
// Fixture and helpers

class PpuRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ppu = ppu_init();
        ASSERT_NE(ppu, nullptr);
        ppu_reset(ppu);
        hide_sprites(ppu);
        reg(ppu, kInidisp, 0x0F);
    }
    void TearDown() override {
        g_snes_ppu_dbg_layer_mask = 0xFF;
        ppu_free(ppu);
    }

    void expect_golden(const char *name) {
        render(ppu, &frame);
        std::string path = std::string(CORVATH_TEST_DATA_DIR) + "/golden/" + name + ".png";
        EXPECT_TRUE(golden_image_matches(path, frame.pixels.data(), kWidth, kHeight, kWidth));
    }

    // The frame pixel a BGR555 colour gives at full brightness.
    static uint32_t rgb(uint16_t c) {
        auto expand = [](int v) { return (uint32_t)(v * 8 + v / 4); };
        return expand(c & 31) << 16 | expand((c >> 5) & 31) << 8 | expand((c >> 10) & 31);
    }

    Ppu *ppu = nullptr;
    Frame frame;
};

// 8 x 8 glyphs: '#' strokes; the tile builder adds a shadow one pixel down
// and right.
struct Glyph {
    char c;
    const char *rows[8];
};

const Glyph kGlyphs[] = {
    {'B',
     {"#####...", "##..##..", "##..##..", "#####...", "##..##..", "##..##..", "#####...",
      "........"}},
    {'G',
     {".####...", "##..##..", "##......", "##.###..", "##..##..", "##..##..", ".#####..",
      "........"}},
    {'1',
     {"..##....", ".###....", "..##....", "..##....", "..##....", "..##....", ".####...",
      "........"}},
    {'2',
     {".####...", "##..##..", "....##..", "...##...", "..##....", ".##.....", "######..",
      "........"}},
    {'3',
     {".####...", "##..##..", "....##..", "..###...", "....##..", "##..##..", ".####...",
      "........"}},
    {'4',
     {"...##...", "..###...", ".#.##...", "#..##...", "######..", "...##...", "...##...",
      "........"}},
};

// Glyph pixels: stroke `ink`, shadow `shade`, the rest 0.
void glyph_pixels(char c, int ink, int shade, uint8_t *pixels) {
    const Glyph *g = nullptr;
    for (const Glyph &candidate : kGlyphs)
        if (candidate.c == c) g = &candidate;
    ASSERT_NE(g, nullptr) << c;
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            bool stroke = g->rows[y][x] == '#';
            bool shadow = x > 0 && y > 0 && g->rows[y - 1][x - 1] == '#';
            pixels[y * 8 + x] = (uint8_t)(stroke ? ink : (shadow ? shade : 0));
        }
    }
}

// Writes the glyphs of `text` as tiles first_tile, first_tile + 1, ...
void glyph_tiles(Ppu *ppu, uint16_t char_base, int first_tile, int bpp, const char *text, int ink,
                 int shade) {
    for (int i = 0; text[i]; i++) {
        uint8_t pixels[64];
        glyph_pixels(text[i], ink, shade, pixels);
        tile(ppu, char_base, first_tile + i, bpp, pixels);
    }
}

// Palette ramp: `count` colours from index `first`, from (r0,g0,b0) towards
// (r1,g1,b1).
void ramp(Ppu *ppu, int first, int count, int r0, int g0, int b0, int r1, int g1, int b1) {
    for (int i = 0; i < count; i++) {
        int d = count > 1 ? count - 1 : 1;
        colour(ppu, first + i,
               bgr(r0 + (r1 - r0) * i / d, g0 + (g1 - g0) * i / d, b0 + (b1 - b0) * i / d));
    }
}

// A 4bpp tile with a pattern of all 15 colours (diagonal bands, a border).
void pattern_tile_4bpp(Ppu *ppu, uint16_t char_base, int tile_number, int phase) {
    uint8_t pixels[64];
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            pixels[y * 8 + x] = (uint8_t)((x == 0 || y == 0) ? 15 : 1 + (x + y + phase) % 14);
    tile(ppu, char_base, tile_number, 4, pixels);
}

// ---------------------------------------------------------------------------
// Golden pictures

TEST_F(PpuRenderTest, GoldenMode0FourLayersOfText) {
    // Each layer shows its name on its own rows and a block of solid tiles;
    // the blocks overlap so that the stacking shows. The priority bit is set
    // on the right half of the BG1 and BG3 blocks and on the left half of
    // the BG2 and BG4 blocks, so BG2's priority tiles come in front of BG1's
    // plain ones and BG4's in front of BG3's plain ones.
    reg(ppu, kBgmode, 0x00);
    for (int layer = 0; layer < 4; layer++)
        reg(ppu, (uint8_t)(kBg1sc + layer), (uint8_t)(layer * 4));
    reg(ppu, kBg12nba, 0x22);
    reg(ppu, kBg34nba, 0x22);
    glyph_tiles(ppu, 0x2000, 1, 2, "BG1234", 1, 2);
    solid_tile(ppu, 0x2000, 8, 2, 3);
    const uint16_t ink[4] = {bgr(31, 31, 31), bgr(31, 10, 8), bgr(8, 28, 8), bgr(8, 14, 31)};
    const uint16_t block[4] = {bgr(24, 24, 24), bgr(24, 4, 4), bgr(4, 20, 4), bgr(4, 8, 26)};
    for (int layer = 0; layer < 4; layer++) {
        colour(ppu, 32 * layer + 1, ink[layer]);
        colour(ppu, 32 * layer + 2, bgr(1, 1, 2));
        colour(ppu, 32 * layer + 3, block[layer]);
        colour(ppu, 32 * layer + 4 + 3, bgr(31, 31, 0)); // palette 1: a yellow block
    }
    colour(ppu, 0, bgr(2, 2, 6));
    for (int layer = 0; layer < 4; layer++) {
        uint16_t base = (uint16_t)(layer * 0x400);
        for (int i = 0; i < 3; i++) {
            int glyph = i < 2 ? i : 2 + layer; // 'B', 'G', then the digit
            map_entry(ppu, base, 2 + 6 * layer + i, 1 + 2 * layer, entry(1 + glyph, 0));
        }
        int left = 3 + 4 * layer, top = 10 + 3 * layer;
        for (int row = top; row < top + 9; row++) {
            for (int col = left; col < left + 12; col++) {
                bool high = (col >= left + 6) == (layer % 2 == 0);
                map_entry(ppu, base, col, row, entry(8, row == top ? 1 : 0, high ? kPriority : 0));
            }
        }
    }
    scroll(ppu, 1, 4, 2);   // BG2 off the tile grid
    scroll(ppu, 3, 508, 0); // BG4 scrolled left across the screen boundary
    reg(ppu, kTm, 0x0F);
    expect_golden("mode0_text");
}

// Mode 1 scene shared by the sprite and colour-math pictures: BG1 a field
// of patterned 4bpp tiles, BG2 text, BG3 a 2bpp text band.
void mode1_scene(Ppu *ppu) {
    reg(ppu, kBgmode, 0x01);
    reg(ppu, kBg1sc, 0x00);
    reg(ppu, kBg1sc + 1, 0x04);
    reg(ppu, kBg1sc + 2, 0x08);
    reg(ppu, kBg12nba, 0x22);
    reg(ppu, kBg34nba, 0x03);
    for (int t = 0; t < 4; t++) pattern_tile_4bpp(ppu, 0x2000, 1 + t, 3 * t);
    glyph_tiles(ppu, 0x2000, 8, 4, "BG1234", 14, 15);
    glyph_tiles(ppu, 0x3000, 1, 2, "BG1234", 1, 2);
    ramp(ppu, 1, 14, 4, 6, 12, 10, 22, 30); // BG1 palette 0
    ramp(ppu, 17, 14, 14, 4, 4, 30, 20, 8); // BG1 palette 1
    colour(ppu, 15, bgr(2, 2, 2));
    colour(ppu, 31, bgr(2, 2, 2));
    colour(ppu, 32 + 14, bgr(31, 31, 31)); // BG2 palette 2 ink and shadow
    colour(ppu, 32 + 15, bgr(0, 0, 6));
    colour(ppu, 4 * 4 + 1, bgr(31, 28, 0)); // BG3 palette 4
    colour(ppu, 4 * 4 + 2, bgr(6, 0, 0));
    colour(ppu, 0, bgr(0, 8, 8));
    for (int row = 0; row < 32; row++) {
        for (int col = 0; col < 32; col++) {
            int t = (col / 2 + row / 2) % 4;
            uint16_t value = entry(1 + t, (col / 8 + row / 8) & 1);
            if ((col / 4 + row / 4) % 3 == 0) value = 0; // holes show the backdrop
            if (row >= 20 && col >= 20) value |= kPriority;
            map_entry(ppu, 0x0000, col, row, value);
            int k = (col + 2 * row) % 7;
            map_entry(ppu, 0x0400, col, row,
                      k < 3 ? entry(8 + k, 2, row % 5 == 0 ? kPriority : 0) : 0);
            map_entry(ppu, 0x0800, col, row,
                      row == 1 && col > 1 && col < 30 ? entry(1 + col % 6, 4, kPriority) : 0);
        }
    }
    scroll(ppu, 0, 4, 0);
    scroll(ppu, 1, 0, 3);
}

// A 16 x 16 arrow pointing right and up, colours 1-3 and an outline 4.
void arrow_sprite_tiles(Ppu *ppu, uint16_t name_base, int first_tile) {
    uint8_t big[16][16] = {};
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            bool shaft = y >= 6 && y <= 9 && x < 10;
            bool head = x >= 8 && abs(y - 8) <= 15 - x;
            bool notch = y < 3 && x < 3;
            if (shaft || head) big[y][x] = (uint8_t)(1 + (x / 5) % 3);
            if (notch) big[y][x] = 4;
        }
    }
    for (int ty = 0; ty < 2; ty++) {
        for (int tx = 0; tx < 2; tx++) {
            uint8_t pixels[64];
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) pixels[y * 8 + x] = big[ty * 8 + y][tx * 8 + x];
            tile(ppu, name_base, first_tile + ty * 16 + tx, 4, pixels);
        }
    }
}

TEST_F(PpuRenderTest, GoldenMode1WithSprites) {
    mode1_scene(ppu);
    reg(ppu, kBgmode, 0x09); // BG3 priority tiles in front of everything
    reg(ppu, kObsel, 0x02);  // 8 / 16 sizes, names at $4000
    arrow_sprite_tiles(ppu, 0x4000, 0);
    solid_tile(ppu, 0x4000, 2, 4, 3);
    for (int pal = 0; pal < 8; pal++) {
        colour(ppu, 128 + pal * 16 + 1, bgr(31 - pal * 3, 4 * pal, 10));
        colour(ppu, 128 + pal * 16 + 2, bgr(31, 31 - pal * 2, 4));
        colour(ppu, 128 + pal * 16 + 3, bgr(8, 8 + pal * 3, 31));
        colour(ppu, 128 + pal * 16 + 4, bgr(0, 0, 0));
    }
    int n = 0;
    const uint16_t flips[4] = {0, kFlipX, kFlipY, kFlipX | kFlipY};
    for (int prio = 0; prio < 4; prio++)
        for (int f = 0; f < 4; f++)
            sprite(ppu, n++, 16 + f * 24 + prio * 4, 40 + prio * 28, 0,
                   sprite_attr(4 + prio, prio, flips[f]), true);
    sprite(ppu, n++, 500, 150, 0, sprite_attr(1, 3), true); // x - 512: right part at x 0-3
    sprite(ppu, n++, 250, 150, 0, sprite_attr(2, 3), true); // cut at the right edge
    for (int i = 0; i < 8; i++)                             // small sprites, palettes 0-7
        sprite(ppu, n++, 140 + i * 12, 180 + (i & 1) * 4, 2, sprite_attr(i, 2), false);
    sprite(ppu, n++, 136, 4, 0, sprite_attr(5, 3), true); // behind the BG3 priority band
    reg(ppu, kTm, 0x17);
    expect_golden("mode1_sprites");
}

TEST_F(PpuRenderTest, GoldenColourMathAddSubtractHalfAndWindow) {
    mode1_scene(ppu);
    // Sub screen: BG2 only, over a blue-green backdrop for the fixed colour.
    reg(ppu, kTm, 0x01);
    reg(ppu, kTs, 0x02);
    fixed_colour(ppu, 6, 0, 12);
    // Colour window 1 over columns 64-191; a BG1 window 2 over 200-239.
    reg(ppu, kWh0, 64);
    reg(ppu, kWh0 + 1, 191);
    reg(ppu, kWh0 + 2, 200);
    reg(ppu, kWh0 + 3, 239);
    reg(ppu, kWobjsel, 0x20); // colour window: window 1
    reg(ppu, kW12sel, 0x08);  // BG1: window 2
    reg(ppu, kTmw, 0x01);
    // Bands of 56 lines: add the sub screen, subtract it, half-add it, and
    // half-add the fixed colour with clip-to-black outside the window.
    struct Band {
        uint8_t cgwsel, cgadsub;
    };
    const Band bands[4] = {{0x12, 0x21}, {0x02, 0xA1}, {0x22, 0x61}, {0x50, 0x61}};
    PpuBeginDrawing(ppu, frame.pixels.data(), kPitchBytes, kPpuRenderNewRenderer);
    ppu_runLine(ppu, 0);
    for (int line = 1; line <= kHeight; line++) {
        const Band &b = bands[(line - 1) / 56];
        reg(ppu, kCgwsel, b.cgwsel);
        reg(ppu, kCgadsub, b.cgadsub);
        ppu_runLine(ppu, line);
    }
    std::string path = std::string(CORVATH_TEST_DATA_DIR) + "/golden/colour_math.png";
    EXPECT_TRUE(golden_image_matches(path, frame.pixels.data(), kWidth, kHeight, kWidth));
}

TEST_F(PpuRenderTest, GoldenMode3EightBitTiles) {
    // BG1: a 16 x 16 grid of solid 8bpp tiles, tile and colour index n at
    // column n % 16, row n / 16 (every bit plane in use); CGRAM holds a 2D
    // ramp, red across and green down. The entries carry palette 7, which
    // 8bpp ignores; the right half has the priority bit. BG2 text lies over
    // BG1's plain half only where the text has the priority bit.
    reg(ppu, kBgmode, 0x03);
    reg(ppu, kBg1sc, 0x00);
    reg(ppu, kBg1sc + 1, 0x04);
    reg(ppu, kBg12nba, 0x61); // BG1 tiles at $1000, BG2 at $6000
    for (int n = 0; n < 256; n++) {
        solid_tile(ppu, 0x1000, n, 8, n);
        colour(ppu, n, bgr((n % 16) * 2, (n / 16) * 2, 12));
    }
    colour(ppu, 0, bgr(0, 0, 0));
    for (int row = 0; row < 32; row++)
        for (int col = 0; col < 32; col++)
            map_entry(ppu, 0x0000, col, row,
                      entry((row % 16) * 16 + col % 16, 7, col >= 16 ? kPriority : 0));
    glyph_tiles(ppu, 0x6000, 1, 4, "BG1234", 15, 0); // ink: palette 7's colour 15 (127)
    for (int row = 0; row < 32; row++)
        for (int col = 0; col < 32; col++)
            map_entry(ppu, 0x0400, col, row,
                      row % 4 == 1 ? entry(1 + col % 6, 7, row % 8 == 1 ? kPriority : 0) : 0);
    reg(ppu, kTm, 0x03);
    expect_golden("mode3_8bpp");
}

// A Mode 7 plane of numbered-looking tiles: tile t has a border of colour
// 1, a diagonal of colour 2 and a body of colour 3 + t % 8.
void mode7_plane(Ppu *ppu) {
    for (int t = 0; t < 16; t++) {
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                int p = (x == 0 || y == 0) ? 1 : (x == y ? 2 : 3 + t % 8);
                if (t == 0) p = 0;
                uint16_t *w = &ppu->vram[t * 64 + y * 8 + x];
                *w = (uint16_t)((*w & 0x00FF) | p << 8);
            }
        }
    }
    for (int row = 0; row < 128; row++) {
        for (int col = 0; col < 128; col++) {
            int t = ((col / 4) + (row / 4) * 3) % 16;
            uint16_t *w = &ppu->vram[row * 128 + col];
            *w = (uint16_t)((*w & 0xFF00) | t);
        }
    }
    colour(ppu, 0, bgr(4, 0, 8));
    colour(ppu, 1, bgr(31, 31, 31));
    colour(ppu, 2, bgr(31, 0, 0));
    for (int i = 0; i < 8; i++) colour(ppu, 3 + i, bgr(4 + i * 3, 10 + i * 2, 28 - i * 3));
    reg(ppu, kBgmode, 0x07);
    reg(ppu, kTm, 0x11);
    reg(ppu, kObsel, 0x02);
    for (int t : {2, 3, 18, 19}) solid_tile(ppu, 0x4000, t, 4, 1);
    colour(ppu, 128 + 4 * 16 + 1, bgr(31, 31, 0));
    sprite(ppu, 0, 40, 100, 2, sprite_attr(4, 0), true);  // behind BG1
    sprite(ppu, 1, 200, 100, 2, sprite_attr(4, 1), true); // in front of BG1
}

TEST_F(PpuRenderTest, GoldenMode7Identity) {
    mode7_plane(ppu);
    mode7_matrix(ppu, 0x100, 0, 0, 0x100, 0, 0, 0, 0);
    expect_golden("mode7_identity");
}

TEST_F(PpuRenderTest, GoldenMode7RotatedOverTheTransparentOutside) {
    mode7_plane(ppu);
    // 30 degrees, zoomed out 1.5 times, around plane point (64, 64) shown at
    // the middle of the picture; outside the plane is transparent.
    double angle = 30.0 * M_PI / 180.0, scale = 1.5 * 256.0;
    int a = (int)lround(cos(angle) * scale), b = (int)lround(sin(angle) * scale);
    mode7_matrix(ppu, a, b, -b, a, 64, 64, 64 - 128, 64 - 112);
    reg(ppu, kM7sel, 0x80);
    expect_golden("mode7_rotated");
}

TEST_F(PpuRenderTest, GoldenMosaicOnOneLayer) {
    mode1_scene(ppu);
    reg(ppu, kMosaic, 0x31); // size 4 on BG1
    reg(ppu, kTm, 0x03);
    expect_golden("mosaic");
}

// ---------------------------------------------------------------------------
// Front-to-back order of every layer and priority

// One thing that can cover the probe pixel: a background layer's tile with
// or without the priority bit, or a sprite of a priority.
struct Item {
    const char *name;
    int layer; // 0-3 BG1-BG4, 4 objects
    int priority;
};

constexpr int kProbeX = 100;

class PriorityMatrixTest : public PpuRenderTest {
  protected:
    // VRAM for the mode: maps of BG1-BG4 at $0000/$0400/$0800/$0C00, tiles
    // at $2000 (BG1, BG2) and $3000 (BG3, BG4), sprites at $4000. Tile 1 is
    // solid colour 1 in the layer's bit depth; Mode 3's BG1 uses tiles 0x61
    // and 0x71 (8bpp colour = tile number) for its two priorities.
    void set_up_mode(int mode, uint8_t bgmode_extra = 0) {
        mode_ = mode;
        reg(ppu, kBgmode, (uint8_t)(mode | bgmode_extra));
        for (int layer = 0; layer < 4; layer++)
            reg(ppu, (uint8_t)(kBg1sc + layer), (uint8_t)(layer * 4));
        reg(ppu, kBg12nba, 0x22);
        reg(ppu, kBg34nba, 0x33);
        reg(ppu, kObsel, 0x02);
        const int bpp_by_mode[4][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0}};
        if (mode == 7) {
            for (int i = 0; i < 64; i++) ppu->vram[64 + i] = 0x4100; // tile 1: colour $41
        } else {
            for (int layer = 0; layer < 4; layer++) {
                int bpp = bpp_by_mode[mode][layer];
                if (bpp == 2 || bpp == 4) solid_tile(ppu, layer < 2 ? 0x2000 : 0x3000, 1, bpp, 1);
            }
            if (mode == 3) {
                solid_tile(ppu, 0x2000, 0x61, 8, 0x61);
                solid_tile(ppu, 0x2000, 0x71, 8, 0x71);
            }
        }
        solid_tile(ppu, 0x4000, 1, 4, 1);
        for (int i = 0; i < 256; i++) colour(ppu, i, (uint16_t)i); // index i shows colour i
    }

    // The CGRAM index an item shows.
    int index_of(const Item &item) const {
        if (item.layer == 4) return 128 + (4 + item.priority) * 16 + 1;
        if (mode_ == 7) return 0x41;
        if (mode_ == 3 && item.layer == 0) return item.priority ? 0x71 : 0x61;
        if (mode_ == 0) return 32 * item.layer + 4 * item.priority + 1;
        const int palettes[3][2] = {{0, 1}, {2, 3}, {6, 7}}; // BG1, BG2, BG3 of modes 1-3
        int shift = (mode_ == 1 && item.layer == 2) ? 2 : 4;
        return (palettes[item.layer][item.priority] << shift) + 1;
    }

    void place(const Item &item) {
        if (item.layer == 4) {
            sprite(ppu, 0, kProbeX - 4, 0, 1, sprite_attr(4 + item.priority, item.priority), false);
        } else if (mode_ == 7) {
            ppu->vram[kProbeX / 8] = (uint16_t)((ppu->vram[kProbeX / 8] & 0xFF00) | 1);
        } else {
            int tile_number = 1, palette = 0;
            if (mode_ == 3 && item.layer == 0) {
                tile_number = item.priority ? 0x71 : 0x61;
            } else {
                int index = index_of(item) - 1 - (mode_ == 0 ? 32 * item.layer : 0);
                palette = index >> ((mode_ == 0 || (mode_ == 1 && item.layer == 2)) ? 2 : 4);
            }
            map_entry(ppu, (uint16_t)(item.layer * 0x400), kProbeX / 8, 0,
                      entry(tile_number, palette, item.priority ? kPriority : 0));
        }
    }

    void clear_items() {
        hide_sprites(ppu);
        if (mode_ == 7) {
            ppu->vram[kProbeX / 8] &= 0xFF00;
            return;
        }
        for (int layer = 0; layer < 4; layer++)
            map_entry(ppu, (uint16_t)(layer * 0x400), kProbeX / 8, 0, 0);
    }

    // The colour at the probe on line 1 with both items placed and the
    // layers of `tm` enabled.
    uint32_t probe(const Item &a, const Item &b, uint8_t tm) {
        clear_items();
        place(a);
        place(b);
        reg(ppu, kTm, tm);
        render(ppu, &frame, 1);
        return frame.at(kProbeX, 0);
    }

    // Every pair of items from different sources: the earlier one in
    // `front_to_back` covers the later one, and the later one shows when the
    // earlier one's layer is switched off.
    void expect_order(const std::vector<Item> &front_to_back) {
        for (size_t i = 0; i < front_to_back.size(); i++) {
            for (size_t j = i + 1; j < front_to_back.size(); j++) {
                const Item &front = front_to_back[i], &back = front_to_back[j];
                if (front.layer == back.layer) continue;
                uint8_t both = (uint8_t)(1 << front.layer | 1 << back.layer);
                EXPECT_EQ(probe(front, back, both), rgb((uint16_t)index_of(front)))
                    << front.name << " should cover " << back.name;
                EXPECT_EQ(probe(front, back, (uint8_t)(1 << back.layer)),
                          rgb((uint16_t)index_of(back)))
                    << back.name << " alone";
            }
        }
    }

    int mode_ = 0;
};

const Item kObj3 = {"OBJ3", 4, 3}, kObj2 = {"OBJ2", 4, 2}, kObj1 = {"OBJ1", 4, 1},
           kObj0 = {"OBJ0", 4, 0};
const Item kBg1H = {"BG1 high", 0, 1}, kBg1L = {"BG1 low", 0, 0};
const Item kBg2H = {"BG2 high", 1, 1}, kBg2L = {"BG2 low", 1, 0};
const Item kBg3H = {"BG3 high", 2, 1}, kBg3L = {"BG3 low", 2, 0};
const Item kBg4H = {"BG4 high", 3, 1}, kBg4L = {"BG4 low", 3, 0};

TEST_F(PriorityMatrixTest, Mode0) {
    set_up_mode(0);
    expect_order(
        {kObj3, kBg1H, kBg2H, kObj2, kBg1L, kBg2L, kObj1, kBg3H, kBg4H, kObj0, kBg3L, kBg4L});
}

TEST_F(PriorityMatrixTest, Mode1) {
    set_up_mode(1);
    expect_order({kObj3, kBg1H, kBg2H, kObj2, kBg1L, kBg2L, kObj1, kBg3H, kObj0, kBg3L});
}

TEST_F(PriorityMatrixTest, Mode1WithBg3PriorityInFront) {
    set_up_mode(1, 0x08);
    expect_order({kBg3H, kObj3, kBg1H, kBg2H, kObj2, kBg1L, kBg2L, kObj1, kObj0, kBg3L});
}

// Modes 2 and 3 keep the depth words of this renderer (see ppu_compose.h).
TEST_F(PriorityMatrixTest, Mode2) {
    set_up_mode(2);
    expect_order({kObj3, kBg1H, kBg2H, kObj2, kBg1L, kBg2L, kObj1, kObj0});
}

TEST_F(PriorityMatrixTest, Mode3) {
    set_up_mode(3);
    expect_order({kObj3, kBg1H, kBg2H, kObj2, kBg1L, kBg2L, kObj1, kObj0});
}

TEST_F(PriorityMatrixTest, Mode7AndTheModesDrawnAsMode7) {
    for (int mode : {7, 5}) {
        SCOPED_TRACE(mode);
        set_up_mode(7);
        reg(ppu, kBgmode, (uint8_t)mode);
        reg16(ppu, kM7a, 0x100);
        reg16(ppu, kM7a + 3, 0x100);
        expect_order({kObj3, kObj2, kObj1, kBg1L, kObj0});
    }
}

// ---------------------------------------------------------------------------
// Sprites

class SpriteTest : public PpuRenderTest {
  protected:
    void SetUp() override {
        PpuRenderTest::SetUp();
        reg(ppu, kBgmode, 0x01);
        reg(ppu, kObsel, 0x02); // 8 / 16, names at $4000
        reg(ppu, kTm, 0x10);
        solid_tile(ppu, 0x4000, 1, 4, 1);
        for (int t : {16, 17}) solid_tile(ppu, 0x4000, t, 4, 1); // lower half of a 16 x 16
        solid_tile(ppu, 0x4000, 2, 4, 1);
        for (int pal = 0; pal < 8; pal++) colour(ppu, 128 + pal * 16 + 1, bgr(31, pal * 4, 0));
        colour(ppu, 0, 0);
    }
    uint32_t sprite_colour(int palette) const { return rgb(bgr(31, palette * 4, 0)); }
};

TEST_F(SpriteTest, ThirtyThreeSpritesOnALineKeepThirtyTwoUnlessLimitsAreLifted) {
    for (int i = 0; i < 33; i++) sprite(ppu, i, 7 * i, 0, 1, sprite_attr(i % 8, 2), false);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(7 * 31 + 3, 0), sprite_colour(31 % 8));
    EXPECT_EQ(frame.at(7 * 32 + 4, 0), 0u); // the 33rd sprite is dropped
    EXPECT_TRUE(ppu->range_over);
    EXPECT_FALSE(ppu->time_over);

    render(ppu, &frame, 1, kPpuRenderNewRenderer | kPpuRenderNoSpriteLimits);
    EXPECT_EQ(frame.at(7 * 32 + 4, 0), sprite_colour(32 % 8));
    EXPECT_FALSE(ppu->range_over);
}

TEST_F(SpriteTest, ThirtyFiveTilesOnALineKeepTheFirstThirtyFourDrawn) {
    // Drawn from the last sprite taken to the first: sprites 17 .. 1 use 33
    // tiles, sprite 0's left column is the 34th, its right column the 35th.
    sprite(ppu, 0, 0, 0, 1, sprite_attr(3, 2), true);
    for (int i = 1; i <= 16; i++) sprite(ppu, i, 16 + 14 * (i - 1), 0, 1, sprite_attr(1, 2), true);
    sprite(ppu, 17, 248, 0, 1, sprite_attr(2, 2), false);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(4, 0), sprite_colour(3));
    EXPECT_EQ(frame.at(12, 0), 0u);
    EXPECT_EQ(frame.at(250, 0), sprite_colour(2));
    EXPECT_TRUE(ppu->time_over);
    EXPECT_FALSE(ppu->range_over);

    render(ppu, &frame, 1, kPpuRenderNewRenderer | kPpuRenderNoSpriteLimits);
    EXPECT_EQ(frame.at(12, 0), sprite_colour(3));
    EXPECT_FALSE(ppu->time_over);
}

TEST_F(SpriteTest, NineBitXAbove255WrapsToTheLeftEdge) {
    // A 16-pixel sprite at x = 500 is at -12: its columns 12-15 show at 0-3.
    uint8_t pixels[64];
    for (int i = 0; i < 64; i++) pixels[i] = (uint8_t)(1 + i % 8);
    tile(ppu, 0x4000, 5, 4, pixels);
    for (int c = 1; c <= 8; c++) colour(ppu, 128 + c, bgr(c * 3, 31, 0));
    sprite(ppu, 0, 500, 0, 4, sprite_attr(0, 2), true); // tiles 4 (empty), 5, 20, 21
    render(ppu, &frame, 1);
    for (int x = 0; x < 4; x++) EXPECT_EQ(frame.at(x, 0), rgb(bgr((5 + x) * 3, 31, 0))) << x;
    EXPECT_EQ(frame.at(4, 0), 0u);
    EXPECT_EQ(frame.at(255, 0), 0u);
}

TEST_F(SpriteTest, FirstSpriteRotationPutsSpriteFiveInFront) {
    sprite(ppu, 4, 50, 0, 1, sprite_attr(4, 2), false);
    sprite(ppu, 5, 50, 0, 1, sprite_attr(5, 2), false);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(52, 0), sprite_colour(4));
    reg(ppu, kOamaddl, 10);
    reg(ppu, kOamaddh, 0x80);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(52, 0), sprite_colour(5)); // sprite 4 is now the last one visited
}

TEST_F(SpriteTest, SizesFlipsAndRowsFollowTheSizeTable) {
    // OBSEL size 3: small 16, large 32. A 32 x 32 sprite at (100, 10) made
    // of tiles $30 + row block x 16 + column block; only tile $63 (row block
    // 3, column block 3) has pixels, in its top row: sprite row 24, columns
    // 24-31. Flipped both ways, that row shows at row 7, columns 0-7.
    reg(ppu, kObsel, 0x62);
    uint8_t pixels[64] = {};
    for (int i = 0; i < 8; i++) pixels[i] = 1;
    tile(ppu, 0x4000, 0x63, 4, pixels);
    struct {
        uint16_t flips;
        int row, x;
    } cases[] = {{0, 10 + 24, 124}, {kFlipX | kFlipY, 10 + 7, 100}};
    for (const auto &c : cases) {
        sprite(ppu, 0, 100, 10, 0x30, sprite_attr(0, 2, c.flips), true);
        render(ppu, &frame, 43);
        EXPECT_EQ(frame.at(c.x, c.row), sprite_colour(0)) << c.flips;
        EXPECT_EQ(frame.at(c.x + 7, c.row), sprite_colour(0)) << c.flips;
        EXPECT_EQ(frame.at(c.x + 8, c.row), 0u) << c.flips;
        EXPECT_EQ(frame.at(c.x - 1, c.row), 0u) << c.flips;
        EXPECT_EQ(frame.at(c.x, c.row - 1), 0u) << c.flips;
        EXPECT_EQ(frame.at(c.x, c.row + 1), 0u) << c.flips;
    }
}

TEST_F(SpriteTest, ObjectWindowMasksSprites) {
    sprite(ppu, 0, 40, 0, 1, sprite_attr(4, 2), false);
    reg(ppu, kWh0, 42);
    reg(ppu, kWh0 + 1, 44);
    reg(ppu, kWobjsel, 0x02);
    reg(ppu, kTmw, 0x10);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(41, 0), sprite_colour(4));
    for (int x = 42; x <= 44; x++) EXPECT_EQ(frame.at(x, 0), 0u) << x;
    EXPECT_EQ(frame.at(45, 0), sprite_colour(4));
}

TEST_F(SpriteTest, ExtraObjectsComposeByOamSlotAndUseTheirOwnColour) {
    uint16_t red[4] = {0x801F, 0x801F, 0x001F, 0x801F}; // the third pixel is clear
    PpuExtraObject object = {};
    object.x = 10;
    object.top_line = 0;
    object.width = 4;
    object.height = 1;
    object.stride = 4;
    object.priority = 2;
    object.oam_slot = 1;
    object.sort_key = 7;
    object.pixels = red;
    PpuSetExtraObjects(ppu, &object, 1);
    sprite(ppu, 0, 4, 0, 1, sprite_attr(4, 2), false);  // slot 0: in front of the object
    sprite(ppu, 2, 12, 0, 1, sprite_attr(5, 2), false); // slot 2: behind it
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(10, 0), sprite_colour(4));
    EXPECT_EQ(frame.at(11, 0), sprite_colour(4));
    EXPECT_EQ(frame.at(12, 0), sprite_colour(5)); // the object's clear pixel
    EXPECT_EQ(frame.at(13, 0), rgb(0x1F));
    EXPECT_EQ(frame.at(14, 0), sprite_colour(5));
    PpuSetExtraObjects(ppu, nullptr, 5);
    EXPECT_EQ(ppu->extra_object_count, 0u);
}

// ---------------------------------------------------------------------------
// Brightness, forced blank, line 0, render flags

TEST_F(PpuRenderTest, BrightnessScalesIntensities) {
    reg(ppu, kTm, 0);
    colour(ppu, 0, bgr(31, 1, 0));
    const struct {
        uint8_t brightness;
        uint32_t pixel;
    } cases[] = {{15, 0xFF0800}, {7, 0x770300}, {0, 0x000000}};
    for (const auto &c : cases) {
        reg(ppu, kInidisp, c.brightness);
        render(ppu, &frame, 1);
        EXPECT_EQ(frame.at(0, 0), c.pixel) << int(c.brightness);
        EXPECT_EQ(frame.at(255, 0), c.pixel) << int(c.brightness);
    }
}

TEST_F(PpuRenderTest, ForcedBlankWritesABlackRowAndLeavesTheSpriteFlags) {
    reg(ppu, kBgmode, 0x01);
    reg(ppu, kTm, 0x10);
    colour(ppu, 0, bgr(31, 31, 31));
    for (int i = 0; i < 40; i++) sprite(ppu, i, 6 * i, 0, 1, sprite_attr(0, 0), false);
    PpuBeginDrawing(ppu, frame.pixels.data(), kPitchBytes, kPpuRenderNewRenderer);
    ppu_runLine(ppu, 0);
    ppu->time_over = true;
    reg(ppu, kInidisp, 0x8F);
    ppu_runLine(ppu, 1);
    for (int x = 0; x < kWidth; x++) ASSERT_EQ(frame.at(x, 0), 0u) << x;
    EXPECT_EQ(frame.at(0, 1), 0xDEADBEEFu); // line 1 drew row 0 only
    EXPECT_TRUE(ppu->time_over);
    EXPECT_FALSE(ppu->range_over); // no sprite evaluation in forced blank
    EXPECT_EQ(ppu->line_has_sprites, 0);
}

TEST_F(PpuRenderTest, LineZeroDrawsNothingAndOutOfRangeLinesAreIgnored) {
    PpuBeginDrawing(ppu, frame.pixels.data(), kPitchBytes, kPpuRenderNewRenderer);
    uint8_t field = ppu->interlace_field;
    ppu_runLine(ppu, 0);
    EXPECT_EQ(ppu->interlace_field, field ^ 1);
    ppu_runLine(ppu, -1);
    ppu_runLine(ppu, 300);
    for (uint32_t p : frame.pixels) ASSERT_EQ(p, 0xDEADBEEFu);
}

TEST_F(PpuRenderTest, PerPixelRendererDrawsTheMode1SceneAlike) {
    // Render flag bit 0 clear selects the per-pixel renderer: on a scene
    // both renderers draw, the same picture either way.
    mode1_scene(ppu);
    reg(ppu, kTm, 0x07);
    Frame fast;
    render(ppu, &fast, kHeight, kPpuRenderNewRenderer);
    render(ppu, &frame, kHeight, 0);
    EXPECT_EQ(frame.pixels, fast.pixels);
}

// ---------------------------------------------------------------------------
// Colour math

// Main screen: BG1 solid colour 1 (or the backdrop where TM lacks BG1); sub
// screen: BG2 solid colour 17 (or the backdrop). Each case holds for both
// renderers.
struct MathCase {
    const char *name;
    uint8_t tm, ts, cgwsel, cgadsub;
    uint16_t main, sub, fixed;
    uint32_t expected;
};

class ColourMathTest : public PpuRenderTest, public ::testing::WithParamInterface<MathCase> {};

TEST_P(ColourMathTest, Pixel) {
    const MathCase &c = GetParam();
    reg(ppu, kBgmode, 0x01);
    reg(ppu, kBg1sc, 0x00);
    reg(ppu, kBg1sc + 1, 0x04);
    reg(ppu, kBg12nba, 0x22);
    solid_tile(ppu, 0x2000, 1, 4, 1);
    map_entry(ppu, 0x0000, 0, 0, entry(1, 0));
    map_entry(ppu, 0x0400, 0, 0, entry(1, 1));
    colour(ppu, 0, bgr(2, 2, 2));
    colour(ppu, 1, c.main);
    colour(ppu, 17, c.sub);
    fixed_colour(ppu, c.fixed & 31, (c.fixed >> 5) & 31, c.fixed >> 10);
    reg(ppu, kTm, c.tm);
    reg(ppu, kTs, c.ts);
    reg(ppu, kCgwsel, c.cgwsel);
    reg(ppu, kCgadsub, c.cgadsub);
    for (uint32_t flags : {(uint32_t)kPpuRenderNewRenderer, 0u}) {
        render(ppu, &frame, 1, flags);
        EXPECT_EQ(frame.at(3, 0), c.expected) << "render flags " << flags;
    }
}

constexpr uint16_t kWhite = 0x7FFF;
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourMathTest,
    ::testing::Values(
        MathCase{"HalfAddOfTwo31Gives255", 1, 2, 0x02, 0x41, kWhite, kWhite, 0, 0xFFFFFF},
        MathCase{"AddSaturates", 1, 2, 0x02, 0x01, bgr(20, 20, 20), bgr(20, 1, 0), 0, 0xFFADA5},
        MathCase{"SubtractingALargerOperandGives0", 1, 2, 0x02, 0x81, bgr(4, 20, 4), bgr(8, 4, 30),
                 0, 0x008400},
        MathCase{"HalfSubtract", 1, 2, 0x02, 0xC1, bgr(20, 20, 20), bgr(4, 0, 20), 0, 0x425200},
        MathCase{"TransparentSubUsesTheFixedColourUnhalved", 1, 0, 0x02, 0x41, bgr(10, 0, 0),
                 bgr(31, 31, 31), bgr(8, 0, 0), 0x940000},
        MathCase{"FixedColourOperandIsHalved", 1, 2, 0x00, 0x41, bgr(10, 0, 0), bgr(31, 31, 31),
                 bgr(8, 0, 0), 0x4A0000},
        MathCase{"LayerWithoutItsBitIsUntouched", 1, 2, 0x02, 0x02, bgr(10, 0, 0), kWhite, 0,
                 0x520000},
        MathCase{"BackdropBit", 0, 2, 0x02, 0x20, 0, bgr(0, 8, 0), 0, 0x105210},
        MathCase{"ClipAlwaysBlacksMainBeforeTheMath", 1, 2, 0xC2, 0x01, kWhite, bgr(0, 8, 0), 0,
                 0x004200},
        MathCase{"PreventAlwaysTurnsMathOff", 1, 2, 0x32, 0x01, bgr(10, 0, 0), kWhite, 0, 0x520000},
        MathCase{"WithoutAWindowOutsideRulesApplyEverywhere", 1, 2, 0x12, 0x01, bgr(10, 0, 0),
                 kWhite, 0, 0x520000}),
    [](const ::testing::TestParamInfo<MathCase> &info) { return std::string(info.param.name); });

TEST_F(PpuRenderTest, Mode0Bg4TakesColourMathByBg2sBit) {
    reg(ppu, kBgmode, 0x00);
    reg(ppu, kBg1sc + 3, 0x0C);
    reg(ppu, kBg34nba, 0x30);
    solid_tile(ppu, 0x3000, 1, 2, 1);
    map_entry(ppu, 0x0C00, 0, 0, entry(1, 0));
    colour(ppu, 96 + 1, bgr(10, 0, 0));
    fixed_colour(ppu, 0, 10, 0);
    reg(ppu, kTm, 0x08);
    reg(ppu, kCgadsub, 0x08); // BG4's own bit: no effect
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), 0x520000u);
    reg(ppu, kCgadsub, 0x02); // BG2's bit adds the fixed colour to BG4
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), 0x525200u);
}

TEST_F(SpriteTest, OnlySpritesOfPalettes4To7TakePartInColourMath) {
    sprite(ppu, 0, 0, 0, 1, sprite_attr(3, 2), false);
    sprite(ppu, 1, 8, 0, 1, sprite_attr(4, 2), false);
    colour(ppu, 128 + 3 * 16 + 1, bgr(10, 0, 0));
    colour(ppu, 128 + 4 * 16 + 1, bgr(10, 0, 0));
    fixed_colour(ppu, 0, 10, 0);
    reg(ppu, kCgadsub, 0x10);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), 0x520000u);
    EXPECT_EQ(frame.at(8, 0), 0x525200u);
}

TEST_F(PpuRenderTest, SubScreenLayersAndTheDebugLayerMask) {
    reg(ppu, kBgmode, 0x01);
    reg(ppu, kBg12nba, 0x02);
    solid_tile(ppu, 0x2000, 1, 4, 1);
    map_entry(ppu, 0x0000, 0, 0, entry(1, 0));
    colour(ppu, 0, bgr(4, 0, 0));
    colour(ppu, 1, bgr(0, 8, 0));
    reg(ppu, kTs, 0x01); // BG1 on the sub screen only, added to the backdrop
    reg(ppu, kCgwsel, 0x02);
    reg(ppu, kCgadsub, 0x20);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), 0x214200u);
    g_snes_ppu_dbg_layer_mask = 0xFE;
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), 0x210000u);
    reg(ppu, kTm, 0x01);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), 0x210000u);
    g_snes_ppu_dbg_layer_mask = 0xFF;
    reg(ppu, kCgadsub, 0x00);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), 0x004200u);
}

// ---------------------------------------------------------------------------
// Background layers

// Mode 1 BG1 with tiles 1-15 solid in colours 1-15 and CGRAM index i showing
// colour i.
class BackgroundTest : public PpuRenderTest {
  protected:
    void SetUp() override {
        PpuRenderTest::SetUp();
        reg(ppu, kBgmode, 0x01);
        reg(ppu, kBg12nba, 0x02);
        for (int t = 1; t < 16; t++) solid_tile(ppu, 0x2000, t, 4, t);
        for (int i = 0; i < 256; i++) colour(ppu, i, (uint16_t)i);
        reg(ppu, kTm, 0x01);
    }
    // Column c of the map shows CGRAM index 16 x (c / 15) + 1 + c % 15.
    void columns_map(uint16_t map_base, int columns) {
        for (int c = 0; c < columns; c++)
            for (int row = 0; row < 32; row++)
                map_entry(ppu, map_base, c, row, entry(1 + c % 15, c / 15));
    }
    uint32_t column_colour(int c) const { return rgb((uint16_t)(16 * (c / 15) + 1 + c % 15)); }
};

TEST_F(BackgroundTest, HorizontalScroll504OnA64WideMapWrapsToItsLeftScreen) {
    reg(ppu, kBg1sc, 0x01); // 64 x 32
    columns_map(0x0000, 64);
    scroll(ppu, 0, 504, 0);
    render(ppu, &frame, 1);
    for (int x = 0; x < 8; x++) EXPECT_EQ(frame.at(x, 0), column_colour(63)) << x;
    EXPECT_EQ(frame.at(8, 0), column_colour(0));
    EXPECT_EQ(frame.at(16, 0), column_colour(1));
    EXPECT_EQ(frame.at(255, 0), column_colour(30));
}

TEST_F(BackgroundTest, VerticalScrollReachesTheLowerScreen) {
    reg(ppu, kBg1sc, 0x02);                // 32 x 64: the lower screen 1,024 words on
    vram_word(ppu, 31 * 32, entry(3, 0));  // map row 31
    vram_word(ppu, 1024 + 0, entry(4, 0)); // map row 32: the lower screen's first row
    scroll(ppu, 0, 0, 248 - 1);            // line 1 shows layer row 248: map row 31
    render(ppu, &frame, 9);
    EXPECT_EQ(frame.at(0, 0), rgb(3));
    EXPECT_EQ(frame.at(0, 7), rgb(3));
    EXPECT_EQ(frame.at(0, 8), rgb(4));
}

TEST_F(BackgroundTest, SixteenPixelTilesPickSubTilesAndFlipAsAWhole) {
    reg(ppu, kBgmode, 0x11); // BG1 16 x 16
    for (int t : {2, 3, 18, 19}) solid_tile(ppu, 0x2000, t, 4, t % 16 + 1);
    const struct {
        uint16_t flags;
        int top_left, top_right, bottom_left;
    } cases[] = {{0, 3, 4, 3}, {kFlipX, 4, 3, 4}, {kFlipY, 3, 4, 3}};
    // Sub-tiles: 2 -> colour 3, 3 -> 4, 18 -> 3, 19 -> 4 (t % 16 + 1).
    for (const auto &c : cases) {
        map_entry(ppu, 0x0000, 0, 0, entry(2, 0, c.flags));
        render(ppu, &frame, 16);
        EXPECT_EQ(frame.at(0, 0), rgb((uint16_t)c.top_left)) << c.flags;
        EXPECT_EQ(frame.at(8, 0), rgb((uint16_t)c.top_right)) << c.flags;
        EXPECT_EQ(frame.at(0, 8), rgb((uint16_t)c.bottom_left)) << c.flags;
    }
    // One map column spans 16 pixels; the next entry starts at x = 16.
    map_entry(ppu, 0x0000, 1, 0, entry(5, 0));
    solid_tile(ppu, 0x2000, 5, 4, 9);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(15, 0), rgb(4));
    EXPECT_EQ(frame.at(16, 0), rgb(9));
}

TEST_F(BackgroundTest, PixelsFlipWithinATile) {
    // Colour = column + 1, except tile row 0, all colour 9.
    uint8_t pixels[64];
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) pixels[y * 8 + x] = (uint8_t)(y == 0 ? 9 : 1 + x);
    tile(ppu, 0x2000, 1, 4, pixels);
    const struct {
        uint16_t flags;
        int first, last; // colours of x 0 and 7 on line 1 (tile row 1, or 6)
    } cases[] = {{0, 1, 8}, {kFlipX, 8, 1}, {kFlipY, 1, 8}, {kFlipX | kFlipY, 8, 1}};
    for (const auto &c : cases) {
        map_entry(ppu, 0x0000, 0, 0, entry(1, 0, c.flags));
        render(ppu, &frame, 8);
        EXPECT_EQ(frame.at(0, 0), rgb((uint16_t)c.first)) << c.flags;
        EXPECT_EQ(frame.at(7, 0), rgb((uint16_t)c.last)) << c.flags;
        // Line 7 shows tile row 7, or row 0 when flipped vertically.
        EXPECT_EQ(frame.at(0, 6), rgb((uint16_t)((c.flags & kFlipY) ? 9 : c.first))) << c.flags;
    }
}

TEST_F(BackgroundTest, ColourZeroIsTransparentAndPlainTilesStayBehindSprites) {
    uint8_t pixels[64] = {};
    pixels[8 + 1] = 5; // tile row 1 (line 1), column 1
    tile(ppu, 0x2000, 1, 4, pixels);
    map_entry(ppu, 0x0000, 0, 0, entry(1, 0));
    colour(ppu, 0, bgr(0, 0, 9));
    reg(ppu, kObsel, 0x02);
    solid_tile(ppu, 0x4000, 1, 4, 1);
    sprite(ppu, 0, 0, 0, 1, sprite_attr(4, 2), false);
    reg(ppu, kTm, 0x11);
    render(ppu, &frame, 1, kPpuRenderNewRenderer);
    uint32_t obj = rgb(128 + 64 + 1);
    EXPECT_EQ(frame.at(0, 0), obj); // copied in first, the sprite keeps its place
    EXPECT_EQ(frame.at(1, 0), obj);
    reg(ppu, kTm, 0x01);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), rgb(bgr(0, 0, 9))); // colour 0: the backdrop
    EXPECT_EQ(frame.at(1, 0), rgb(5));
}

TEST_F(BackgroundTest, MosaicRepeatsTheFirstColumnOfEachBlockAndRoundsLinesDown) {
    uint8_t pixels[64];
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) pixels[y * 8 + x] = (uint8_t)(1 + x);
    tile(ppu, 0x2000, 1, 4, pixels);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) pixels[y * 8 + x] = (uint8_t)(1 + y);
    tile(ppu, 0x2000, 2, 4, pixels);
    map_entry(ppu, 0x0000, 0, 0, entry(1, 0));
    map_entry(ppu, 0x0000, 1, 0, entry(2, 0));
    reg(ppu, kMosaic, 0x31); // size 4, BG1
    render(ppu, &frame, 8);
    for (int x = 0; x < 4; x++) EXPECT_EQ(frame.at(x, 0), rgb(1)) << x;
    for (int x = 4; x < 8; x++) EXPECT_EQ(frame.at(x, 0), rgb(5)) << x;
    for (int line = 1; line <= 7; line++) // line y shows tile row y rounded down to 4
        EXPECT_EQ(frame.at(8, line - 1), rgb((uint16_t)(1 + (line / 4) * 4))) << line;
    reg(ppu, kMosaic, 0x30); // size set, BG1 not a member
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(3, 0), rgb(4));
}

TEST_F(BackgroundTest, WindowsMaskALayerOnTheScreenThatAsksForIt) {
    columns_map(0x0000, 32);
    reg(ppu, kWh0, 10);
    reg(ppu, kWh0 + 1, 20);
    reg(ppu, kW12sel, 0x02); // BG1: window 1
    colour(ppu, 0, bgr(0, 0, 31));
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(15, 0), column_colour(1)); // TMW clear: no masking
    reg(ppu, kTmw, 0x01);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(9, 0), column_colour(1));
    EXPECT_EQ(frame.at(10, 0), rgb(bgr(0, 0, 31)));
    EXPECT_EQ(frame.at(20, 0), rgb(bgr(0, 0, 31)));
    EXPECT_EQ(frame.at(21, 0), column_colour(2));
}

// Mode 2: BG1 takes column offsets from BG3's tilemap (BG3 map at $0800).
class OffsetPerTileTest : public BackgroundTest {
  protected:
    void SetUp() override {
        BackgroundTest::SetUp();
        reg(ppu, kBgmode, 0x02);
        reg(ppu, kBg1sc + 2, 0x08);
        columns_map(0x0000, 32);
        for (int c = 0; c < 32; c++) map_entry(ppu, 0x0000, c, 1, entry(15, 7)); // map row 1
    }
};

TEST_F(OffsetPerTileTest, Bg3EntriesWithTheLayerBitMoveItsColumns) {
    // Offsets of screen column group 1 (x 8-15) come from BG3 column 0: the
    // horizontal one from row 31, the vertical one from row 0.
    map_entry(ppu, 0x0800, 0, 31, 0x2000 | 40); // BG1 bit: horizontal scroll 40
    map_entry(ppu, 0x0800, 1, 0, 0x2000 | 7);   // group 2: vertical scroll 8
    map_entry(ppu, 0x0800, 2, 31, 0x4000 | 80); // BG2's bit only: BG1 ignores it
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), column_colour(0));
    EXPECT_EQ(frame.at(8, 0), column_colour(6));  // (8 + 40) / 8
    EXPECT_EQ(frame.at(16, 0), rgb(16 * 7 + 15)); // map row 1
    EXPECT_EQ(frame.at(24, 0), column_colour(3));
}

TEST_F(OffsetPerTileTest, SixteenPixelBg3TilesGiveOffsetsPerSixteenColumns) {
    reg(ppu, kBgmode, 0x42);
    map_entry(ppu, 0x0800, 0, 31, 0x2000 | 40);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(8, 0), column_colour(6));
    EXPECT_EQ(frame.at(16, 0), column_colour(7)); // still BG3 column 0
    EXPECT_EQ(frame.at(24, 0), column_colour(3));
}

TEST_F(OffsetPerTileTest, Mode2CaptureFillsThePlanesOfTheMainScreen) {
    ppu->mode2_capture = 1; // capture BG1
    map_entry(ppu, 0x0000, 2, 0, 0);
    render(ppu, &frame, 9);
    const uint8_t *pixels = ppu->mode2_capture_area[0][0];
    const uint8_t *palettes = ppu->mode2_capture_area[1][0];
    EXPECT_EQ(pixels[0], 1);               // palette 0, colour 1
    EXPECT_EQ(pixels[16], 0);              // column 2 is empty
    EXPECT_EQ(pixels[8 * 20], 16 * 1 + 6); // column 20: palette 1, colour 6
    EXPECT_EQ(palettes[8 * 20], 16);
    EXPECT_EQ(ppu->mode2_capture_area[0][8][8 * 20], 16 * 7 + 15); // line 9: map row 1
}

// ---------------------------------------------------------------------------
// Mode 7

class Mode7Test : public PpuRenderTest {
  protected:
    void SetUp() override {
        PpuRenderTest::SetUp();
        // Tile 0: colour 3; tile 1: colour = pixel column + 1; every map
        // entry is tile 1.
        for (int i = 0; i < 64; i++) {
            ppu->vram[i] = (uint16_t)(3 << 8);
            ppu->vram[64 + i] = (uint16_t)((1 + i % 8) << 8);
        }
        for (int i = 0; i < 128 * 128; i++) ppu->vram[i] = (uint16_t)((ppu->vram[i] & 0xFF00) | 1);
        for (int i = 0; i < 16; i++) colour(ppu, i, bgr(i, 31 - i, 0));
        reg(ppu, kBgmode, 0x07);
        reg(ppu, kTm, 0x01);
        mode7_matrix(ppu, 0x100, 0, 0, 0x100, 0, 0, 0, 0);
    }
    uint32_t c(int index) const { return rgb(bgr(index, 31 - index, 0)); }
};

TEST_F(Mode7Test, ScreenOverModesOutsideThePlane) {
    mode7_matrix(ppu, 0x100, 0, 0, 0x100, 0, 0, -8, 0); // x 0-7 lie left of the plane
    const struct {
        uint8_t m7sel;
        int colour_at_0;
    } cases[] = {{0x00, 1}, {0x80, 0}, {0xC0, 3}};
    for (const auto &k : cases) {
        reg(ppu, kM7sel, k.m7sel);
        render(ppu, &frame, 1);
        EXPECT_EQ(frame.at(0, 0), c(k.colour_at_0)) << int(k.m7sel);
        EXPECT_EQ(frame.at(8, 0), c(1)) << int(k.m7sel); // plane x 0
        EXPECT_EQ(frame.at(9, 0), c(2)) << int(k.m7sel);
    }
}

TEST_F(Mode7Test, NegativePlaneCoordinatesRoundDown) {
    // Scale 2 (A = $80): screen x 1 lies at plane x -4 + 0.5 = -3.5, which is
    // pixel column 4 of the wrapped tile (-4 & 7), not 5.
    mode7_matrix(ppu, 0x80, 0, 0, 0x100, 0, 0, -8, 0);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), c(5));
    EXPECT_EQ(frame.at(1, 0), c(5));
    EXPECT_EQ(frame.at(2, 0), c(6));
    EXPECT_EQ(frame.at(8, 0), c(1)); // plane x 0
}

TEST_F(Mode7Test, FlipsMirrorTheScreen) {
    for (int i = 0; i < 128; i++) ppu->vram[i * 128 + 31] &= 0xFF00; // tile 0 at plane x 248-255
    reg(ppu, kM7sel, 0x01);
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), c(3));   // plane x 255: tile 0
    EXPECT_EQ(frame.at(8, 0), c(8));   // plane x 247: column 7 of tile 1
    EXPECT_EQ(frame.at(255, 0), c(1)); // plane x 0
    reg(ppu, kM7sel, 0x02);            // vertical flip: line 1 shows plane row 254
    for (int col = 0; col < 128; col++) ppu->vram[31 * 128 + col] &= 0xFF00;
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), c(3));
}

TEST_F(Mode7Test, CentreAndScrollMoveThePlane) {
    mode7_matrix(ppu, 0x100, 0, 0, 0x100, 128, 112, 3, 0); // identity: the centre cancels
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), c(4));
    mode7_matrix(ppu, 0x200, 0, 0, 0x100, 128, 0, 0, 0); // twice as wide around x 128
    render(ppu, &frame, 1);
    // X = 2 (x - 128) + 128: screen x 64 shows plane x 0, x 65 plane x 2.
    EXPECT_EQ(frame.at(64, 0), c(1));
    EXPECT_EQ(frame.at(65, 0), c(3));
}

TEST_F(Mode7Test, MosaicRepeatsBlocksAndSpritesSitAroundBg1) {
    reg(ppu, kMosaic, 0x11); // size 2 on BG1
    render(ppu, &frame, 1);
    EXPECT_EQ(frame.at(0, 0), c(1));
    EXPECT_EQ(frame.at(1, 0), c(1));
    EXPECT_EQ(frame.at(2, 0), c(3));
    EXPECT_EQ(frame.at(3, 0), c(3));
}

// ---------------------------------------------------------------------------
// Window segments

struct WindowCase {
    const char *name;
    uint8_t w12sel, wbglog;
    uint8_t wh[4];
    std::vector<int> bounds;
    uint8_t mask;
};

class WindowSegmentsTest : public PpuRenderTest,
                           public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowSegmentsTest, Bg1) {
    const WindowCase &c = GetParam();
    reg(ppu, kW12sel, c.w12sel);
    reg(ppu, kWbglog, c.wbglog);
    for (int i = 0; i < 4; i++) reg(ppu, (uint8_t)(kWh0 + i), c.wh[i]);
    PpuWindowSegments s;
    PpuWindows_CalcWithExtra(&s, ppu, 0, 1, 0, 0);
    std::vector<int> bounds(s.bounds, s.bounds + s.count + 1);
    EXPECT_EQ(bounds, c.bounds);
    EXPECT_EQ(s.mask, c.mask);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSegmentsTest,
    ::testing::Values(
        WindowCase{"NoWindow", 0x00, 0, {10, 20, 15, 30}, {0, 256}, 0},
        WindowCase{"Window1", 0x02, 0, {10, 20, 15, 30}, {0, 10, 21, 256}, 0b010},
        WindowCase{"Window1Inverted", 0x03, 0, {10, 20, 15, 30}, {0, 10, 21, 256}, 0b101},
        WindowCase{"EmptyWindow", 0x02, 0, {30, 20, 0, 0}, {0, 256}, 0},
        WindowCase{"EmptyInvertedWindowCoversAll", 0x03, 0, {30, 20, 0, 0}, {0, 256}, 1},
        WindowCase{"Or", 0x0A, 0, {10, 20, 15, 30}, {0, 10, 15, 21, 31, 256}, 0b01110},
        WindowCase{"And", 0x0A, 1, {10, 20, 15, 30}, {0, 10, 15, 21, 31, 256}, 0b00100},
        WindowCase{"Xor", 0x0A, 2, {10, 20, 15, 30}, {0, 10, 15, 21, 31, 256}, 0b01010},
        WindowCase{"Xnor", 0x0A, 3, {10, 20, 15, 30}, {0, 10, 15, 21, 31, 256}, 0b10101},
        WindowCase{"Window2Only", 0x08, 1, {10, 20, 15, 30}, {0, 15, 31, 256}, 0b010},
        WindowCase{"FullWidthWindow", 0x02, 0, {0, 255, 0, 0}, {0, 256}, 1},
        WindowCase{"OtherLayersNibble", 0x20, 0, {10, 20, 15, 30}, {0, 256}, 0}),
    [](const ::testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.name); });

TEST_F(PpuRenderTest, ObjectAndColourWindowsUseWobjselAndWobjlog) {
    reg(ppu, kWh0, 10);
    reg(ppu, kWh0 + 1, 20);
    reg(ppu, kWh0 + 2, 15);
    reg(ppu, kWh0 + 3, 30);
    reg(ppu, kWobjsel, 0xA2); // objects: window 1; colour: windows 1 and 2
    reg(ppu, kWobjlog, 0x04); // objects OR, colour AND
    PpuWindowSegments s;
    PpuWindows_CalcWithExtra(&s, ppu, 4, 1, 0, 0);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.mask, 0b010);
    PpuWindows_CalcWithExtra(&s, ppu, 5, 1, 0, 0);
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(s.mask, 0b00100);
}

TEST_F(PpuRenderTest, WidenedWindowsReachTheFrameEdgesAndExpand) {
    ppu->extra_per_side = ppu->extra_left = ppu->extra_right = 64;
    reg(ppu, kW12sel, 0x02);
    reg(ppu, kWh0, 0);
    reg(ppu, kWh0 + 1, 255);
    PpuWindowSegments s;
    PpuWindows_CalcWithExtra(&s, ppu, 0, 1, 64, 64);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.bounds[0], -64);
    EXPECT_EQ(s.bounds[1], 320);
    EXPECT_EQ(s.mask, 1);

    reg(ppu, kWh0, 10);
    reg(ppu, kWh0 + 1, 20);
    ppu->window_expansion_mask = 0x01;
    ppu->window_expansion_mode = 1;
    PpuWindows_CalcWithExtra(&s, ppu, 0, 1, 64, 64);
    ASSERT_EQ(s.count, 3);
    EXPECT_EQ(s.bounds[1], -54);
    EXPECT_EQ(s.bounds[2], 85);
    EXPECT_EQ(s.mask, 0b010);

    // BG3 stays inside the console's columns until its widen line.
    PpuWindows_Clear(&s, ppu, 2, 1);
    EXPECT_EQ(s.bounds[0], 0);
    EXPECT_EQ(s.bounds[1], 256);
}

TEST_F(PpuRenderTest, SplitAndMarginGapShiftTheSideSegments) {
    PpuWindowSegments s = {{-64, 320}, 1, 1};
    int16_t offsets[kPpuMaxWindowBounds] = {};
    PpuApplyMarginGap(ppu, 0, &s, offsets); // no extra columns: nothing changes
    EXPECT_EQ(s.count, 1);

    ppu->extra_left = ppu->extra_right = 64;
    ppu->margin_gap_left[0] = 8;
    ppu->margin_gap_right[0] = 8;
    PpuApplyMarginGap(ppu, 0, &s, offsets);
    ASSERT_EQ(s.count, 3);
    EXPECT_EQ(s.bounds[1], 0);
    EXPECT_EQ(s.bounds[2], 256);
    EXPECT_EQ(s.mask, 0b111);
    EXPECT_EQ(offsets[0], -8);
    EXPECT_EQ(offsets[1], 0);
    EXPECT_EQ(offsets[2], 8);

    // A split keeps the mask bits of the later segments with their segments.
    PpuWindowSegments t = {{0, 10, 20, 256}, 3, 0b100};
    int16_t o[kPpuMaxWindowBounds] = {1, 2, 3};
    PpuWindowsSplit(&t, o, 5);
    std::vector<int> bounds(t.bounds, t.bounds + t.count + 1);
    EXPECT_EQ(bounds, (std::vector<int>{0, 5, 10, 20, 256}));
    EXPECT_EQ(t.mask, 0b1000);
    EXPECT_EQ(o[1], 1);
    EXPECT_EQ(o[3], 3);
    PpuWindowsSplit(&t, o, 10); // on a boundary: nothing
    EXPECT_EQ(t.count, 4);
}

// ---------------------------------------------------------------------------
// Extra columns on the sides

TEST_F(PpuRenderTest, ExtraColumnsKeepTheConsoleColumnsAndStayInsideTheBuffers) {
    mode1_scene(ppu);
    reg(ppu, kObsel, 0xA2); // 32 / 64
    arrow_sprite_tiles(ppu, 0x4000, 0);
    for (int n = 0; n < 8; n++)
        sprite(ppu, n, 20 + 28 * n, 30 + 20 * n, 0, sprite_attr(4 + n % 4, n % 4), n % 2);
    reg(ppu, kTm, 0x17);
    render(ppu, &frame);

    const int e = kPpuMaxExtraWidth, width = 256 + 2 * e;
    std::vector<uint32_t> wide((size_t)width * kHeight, 0xDEADBEEF);
    ppu->extra_per_side = ppu->extra_left = ppu->extra_right = (uint16_t)e;
    PpuBeginDrawing(ppu, wide.data(), (uint32_t)width * 4, kPpuRenderNewRenderer);
    ppu_runLine(ppu, 0);
    for (int line = 1; line <= kHeight; line++) ppu_runLine(ppu, line);
    for (int row = 0; row < kHeight; row++)
        for (int x = 0; x < kWidth; x++)
            ASSERT_EQ(wide[(size_t)row * width + e + x], frame.at(x, row)) << x << ", " << row;
    for (uint32_t p : wide) ASSERT_NE(p, 0xDEADBEEFu);

    // Sprites at the far right edge, HUD moves, an anchor band and margin
    // gaps: every write stays inside the line buffers and the row.
    for (int n = 10; n < kPpuSpriteCount; n++) // blank, and clear of the lines looked at
        sprite(ppu, n, 0, 200, 0x20, 0, false);
    sprite(ppu, 8, 511, 100, 0, sprite_attr(4, 3), true); // 9-bit x 511 stays right
    ppu->hud_lines = 0x80 | 16;
    ppu->hud_sprite_threshold = 16;
    ppu->hud_split_left_end = 64;
    ppu->hud_split_right_start = 192;
    ppu->oam_shift1_count = 128;
    ppu->bg3_widen_line = 1;
    ppu->anchor_bands[0][0] = {40, 120, 64, 192};
    ppu->margin_gap_left[1] = ppu->margin_gap_right[1] = 16;
    sprite(ppu, 9, 255, 4, 0, sprite_attr(5, 3), true); // a HUD sprite moved right by E
    colour(ppu, 128 + 4 * 16 + 2, bgr(31, 0, 31));
    colour(ppu, 128 + 5 * 16 + 1, bgr(0, 31, 31));
    ppu_runLine(ppu, 0);
    for (int line = 1; line <= kHeight; line++) ppu_runLine(ppu, line);
    // The arrow's shaft: sprite 8 at screen x 511, sprite 9 at 255 + E, the
    // last column of the row.
    EXPECT_EQ(wide[(size_t)(100 + 8) * width + e + 511 + 8], rgb(bgr(31, 0, 31)));
    EXPECT_EQ(wide[(size_t)(4 + 8) * width + width - 1], rgb(bgr(0, 31, 31)));
    // The object line ends at screen x 527; what follows it in the record is
    // untouched.
    EXPECT_EQ(ppu->extra_objects, nullptr);
    EXPECT_EQ(ppu->extra_object_count, 0u);
}

} // namespace

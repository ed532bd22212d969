// Tests of the Mode 7 HD line renderer: the plane geometry from the
// registers, the clear and copy paths with every condition that selects
// them, the sampled plane (wrap, transparent and character-0 outsides,
// flips, exact texels at scale 2, sprites, the colour window with colour
// math, extra objects' colours), the fast and far paths agreeing, and golden
// surfaces of the mode7 test cartridge at scales 2 and 4 and on a widened
// picture.
#include "console/ppu.h"
#include "console/ppu_mode7_hd.h"
#include "console/ppu_render.h"
#include "console/ppu_sprites.h"
#include "console/ppu_ws_config.h"
#include "runtime/common_rtl.h"
#include "support/cart_fixture.h"
#include "support/golden_image.h"
#include "support/ppu_scene.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

using namespace ppu_scene;

namespace {

const uint32_t kSentinel = 0xDEADBEEF;
// Columns past the surface's width inside each row, left alone by the
// renderer.
const int kPadPixels = 4;

// The plane: characters 1 and 2 alternate like a chessboard over the whole
// map; character c's pixel (column px, row py) has colour base(c) + py x 8 +
// px with base 1, 65 and 129 for characters 1, 2 and 0, so every pixel of a
// character tells where it lies. Colour k is red k & 31, green k >> 5, blue
// 9 (colour 0, the backdrop, is blue 9 alone).
int character_base(int character) {
    return character == 0 ? 129 : character == 1 ? 1 : 65;
}

uint16_t palette_colour(int k) {
    return bgr(k & 31, k >> 5, 9);
}

uint32_t intensity8(int c) {
    return (uint32_t)(c * 8 + c / 4);
}

uint32_t screen(uint16_t c) {
    return intensity8(c & 31) << 16 | intensity8((c >> 5) & 31) << 8 | intensity8((c >> 10) & 31);
}

// The colour index of plane pixel (u, v) with the plane repeating.
int plane_index(int u, int v) {
    u &= 1023;
    v &= 1023;
    int character = 1 + (((u >> 3) + (v >> 3)) & 1);
    return character_base(character) + (v & 7) * 8 + (u & 7);
}

uint32_t plane_pixel(int u, int v) {
    return screen(palette_colour(plane_index(u, v)));
}

void build_plane(Ppu *ppu) {
    for (int character = 0; character < 3; character++)
        for (int i = 0; i < 64; i++)
            ppu->vram[character * 64 + i] = (uint16_t)((ppu->vram[character * 64 + i] & 0xFF) |
                                                       (character_base(character) + i) << 8);
    for (int row = 0; row < 128; row++)
        for (int col = 0; col < 128; col++) {
            uint16_t *w = &ppu->vram[row * 128 + col];
            *w = (uint16_t)((*w & 0xFF00) | (1 + ((row + col) & 1)));
        }
    for (int k = 0; k < 256; k++) colour(ppu, k, palette_colour(k));
}

class PpuMode7HdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ppu = ppu_init();
        ASSERT_NE(ppu, nullptr);
        ppu_reset(ppu);
        hide_sprites(ppu);
        build_plane(ppu);
        reg(ppu, kInidisp, 0x0F);
        reg(ppu, kBgmode, 0x07);
        reg(ppu, kTm, 0x11);
        mode7_matrix(ppu, 0x100, 0, 0,
                     0x100); // identity: picture pixel (x, row) is texel (x, row + 1)
    }
    void TearDown() override {
        g_snes_ppu_dbg_layer_mask = 0xFF;
        ppu_free(ppu);
    }

    // A surface of `width` x `height` picture pixels at `scale`, with a pad
    // after every row and `scale` spare rows below, all holding the sentinel.
    void bind(int width, int scale, int height = kHeight) {
        s = scale;
        w = width;
        pitch = width * scale + kPadPixels;
        surface.assign((size_t)pitch * scale * (height + 1), kSentinel);
        ASSERT_TRUE(PpuBindMode7HdSurface(ppu, surface.data(), surface.size() * 4,
                                          (uint64_t)pitch * 4, (uint32_t)width, (uint32_t)height,
                                          (uint32_t)scale));
    }
    // Renders a whole field into a frame `frame_width` wide.
    void draw(int frame_width = kWidth) {
        frame = Frame(frame_width);
        PpuSetExtraSpace(ppu, (uint16_t)((frame_width - kWidth) / 2));
        render(ppu, &frame);
    }
    void restart() {
        TearDown();
        SetUp();
    }
    uint32_t hd(int column, int row) const { return surface[(size_t)row * pitch + column]; }

    // Surface rows of picture rows first..last - 1 hold the frame's pixels,
    // each repeated s x s times.
    ::testing::AssertionResult copies_frame(int first = 0, int last = kHeight) const {
        for (int row = first * s; row < last * s; row++)
            for (int col = 0; col < w * s; col++)
                if (hd(col, row) != frame.at(col / s, row / s))
                    return ::testing::AssertionFailure()
                           << "surface (" << col << ", " << row << ") = " << std::hex
                           << hd(col, row) << ", frame has " << frame.at(col / s, row / s);
        return ::testing::AssertionSuccess();
    }
    // Nothing outside the surface's s x W columns and s x H rows changed.
    ::testing::AssertionResult outside_untouched(int height = kHeight) const {
        for (int row = 0; row < s * (height + 1); row++)
            for (int col = 0; col < pitch; col++)
                if ((row >= s * height || col >= w * s) && hd(col, row) != kSentinel)
                    return ::testing::AssertionFailure()
                           << "(" << col << ", " << row << ") was written";
        return ::testing::AssertionSuccess();
    }

    Ppu *ppu = nullptr;
    Frame frame;
    std::vector<uint32_t> surface;
    int s = 1, w = kWidth, pitch = kWidth;
};

// ---------------------------------------------------------------------------
// Geometry

TEST(PpuMode7HdGeometryTest, StartAndStepsFromTheRegisters) {
    struct Case {
        const char *what;
        int a, b, c, d, cx, cy, h, v, m7sel, line;
        PpuMode7HdGeometry expected;
    };
    const Case cases[] = {
        {"identity", 0x100, 0, 0, 0x100, 0, 0, 0, 0, 0, 1, {0, 1, 1, 0, 0, 1}},
        // h = 0 - 128, v = 0 - 112, y = 1: u = 128 + (222 x -128 + 128 x
        // -111) / 256, v = 112 + (-128 x -128 + 222 x -111) / 256.
        {"the mode7 cartridge",
         0xDE,
         0x80,
         -0x80,
         0xDE,
         128,
         112,
         0,
         0,
         0,
         1,
         {-38.5, 79.7421875, 0.8671875, -0.5, 0.5, 0.8671875}},
        // Centre $1FFF is -1; offset $0FFF - (-1) = 4096 keeps its low 10
        // bits (0); offset $1000 (-4096) - (-1) = -4095 keeps them with the
        // higher bits set (-1023).
        {"13-bit signs, 10-bit offsets",
         0x100,
         0,
         0,
         0x100,
         0x1FFF,
         0x1FFF,
         0x0FFF,
         0x1000,
         0,
         10,
         {-1, -1 - 1023 + 10, 1, 0, 0, 1}},
        // y = 255 - 10; u starts at column 255 and runs backwards.
        {"both flips", 0x100, 0, 0, 0x100, 0, 0, 0, 0, 3, 10, {255, 245, -1, 0, 0, -1}},
        // y = 255 - 10 = 245: u = 64 x 245 / 256; the shear runs up the plane.
        {"vertical flip with a shear",
         0x100,
         0x40,
         0,
         0x100,
         0,
         0,
         0,
         0,
         2,
         10,
         {61.25, 245, 1, 0, -0.25, -1}},
        // y = 20: u = (512 x 3 + 64 x 20) / 256, v = (-64 x 3 + 128 x 20) / 256.
        {"scaled and sheared",
         0x200,
         0x40,
         -0x40,
         0x80,
         0,
         0,
         3,
         0,
         0,
         20,
         {11, 9.25, 2, -0.25, 0.25, 0.5}},
    };
    Ppu *ppu = ppu_init();
    ASSERT_NE(ppu, nullptr);
    for (const Case &c : cases) {
        ppu_reset(ppu);
        mode7_matrix(ppu, c.a, c.b, c.c, c.d, c.cx, c.cy, c.h, c.v);
        reg(ppu, kM7sel, (uint8_t)c.m7sel);
        PpuMode7HdGeometry g = ppu_mode7_hd_geometry(ppu, c.line);
        EXPECT_DOUBLE_EQ(g.u_start, c.expected.u_start) << c.what;
        EXPECT_DOUBLE_EQ(g.v_start, c.expected.v_start) << c.what;
        EXPECT_DOUBLE_EQ(g.du, c.expected.du) << c.what;
        EXPECT_DOUBLE_EQ(g.dv, c.expected.dv) << c.what;
        EXPECT_DOUBLE_EQ(g.bu, c.expected.bu) << c.what;
        EXPECT_DOUBLE_EQ(g.bv, c.expected.bv) << c.what;
    }
    ppu_free(ppu);
}

// ---------------------------------------------------------------------------
// Clear and copy paths

TEST_F(PpuMode7HdTest, ScaleOneCopiesTheFrameUnchanged) {
    mode7_matrix(ppu, 0x200, 0x30, -0x30, 0x100); // a line the plane path would draw differently
    bind(kWidth, 1);
    draw();
    EXPECT_TRUE(copies_frame());
    EXPECT_TRUE(outside_untouched());
}

TEST_F(PpuMode7HdTest, LinesThatCannotBeSampledAreCopied) {
    struct Case {
        const char *what;
        void (*apply)(Ppu *ppu);
    };
    const Case cases[] = {
        {"mode 1", [](Ppu *p) { reg(p, kBgmode, 0x01); }},
        {"forced blank", [](Ppu *p) { reg(p, kInidisp, 0x8F); }},
        {"EXTBG", [](Ppu *p) { reg(p, kSetini, 0x40); }},
        {"pseudo-hires", [](Ppu *p) { reg(p, kSetini, 0x08); }},
        {"interlace", [](Ppu *p) { reg(p, kSetini, 0x01); }},
        {"direct colour", [](Ppu *p) { reg(p, kCgwsel, 0x01); }},
        {"BG1 mosaic of size 2", [](Ppu *p) { reg(p, kMosaic, 0x11); }},
        {"line enhancer",
         [](Ppu *p) {
             PpuSetWidescreenLineEnhancer(
                 p, [](Ppu *, int, int, uintptr_t) {}, 0);
         }},
        {"HUD always visible", [](Ppu *p) { PpuSetWidescreenHudAlwaysVisible(p, true); }},
    };
    for (const Case &c : cases) {
        restart();
        mode7_matrix(ppu, 0x200, 0, 0, 0x100); // two texels per picture pixel
        c.apply(ppu);
        bind(kWidth, 2);
        draw();
        EXPECT_TRUE(copies_frame()) << c.what;
        EXPECT_TRUE(outside_untouched()) << c.what;
    }

    restart();
    mode7_matrix(ppu, 0x200, 0, 0, 0x100);
    bind(kWidth, 2);
    draw();
    EXPECT_FALSE(copies_frame()) << "without a condition the plane is sampled";
    // Sample j of picture column x lies at u = 2x + j: the odd texels the
    // picture skips.
    EXPECT_EQ(hd(2 * 10 + 1, 2 * 5), plane_pixel(21, 6));
    EXPECT_EQ(frame.at(10, 5), plane_pixel(20, 6));
}

TEST_F(PpuMode7HdTest, AnOverlayCaptureCopiesOnlyTheLinesItHolds) {
    mode7_matrix(ppu, 0x200, 0, 0, 0x100);
    std::vector<uint32_t> overlay((size_t)kWidth * kPpuOverlayRows);
    ASSERT_TRUE(PpuBindOverlaySurface(ppu, 2, overlay.data(), kWidth * 4));
    ASSERT_TRUE(PpuSetOverlayCapture(ppu, 2, 0, 50, 16, 10, 0)); // rows 50-59
    bind(kWidth, 2);
    draw();
    EXPECT_TRUE(copies_frame(50, 60));
    EXPECT_FALSE(copies_frame(49, 50));
    EXPECT_FALSE(copies_frame(60, 61));
}

TEST_F(PpuMode7HdTest, SurfacesThatDoNotFitTheFrameAreCleared) {
    struct Case {
        const char *what;
        int surface_width, frame_width, frame_pitch; // pitch 0: no frame target
    };
    const Case cases[] = {
        {"wider than the frame", 384, 256, 1024},
        {"narrower than the widened frame", 256, 384, 1536},
        {"no frame target", 256, 256, 0},
        {"frame pitch below 4 W", 256, 256, 1020},
    };
    for (const Case &c : cases) {
        restart();
        bind(c.surface_width, 2);
        std::vector<uint32_t> pixels((size_t)c.frame_width * kHeight);
        PpuSetExtraSpace(ppu, (uint16_t)((c.frame_width - kWidth) / 2));
        PpuBeginDrawing(ppu, c.frame_pitch ? pixels.data() : nullptr, (uint32_t)c.frame_pitch,
                        kPpuRenderNewRenderer);
        for (int line = 0; line <= kHeight; line++) ppu_runLine(ppu, line);
        for (int row = 0; row < 2 * kHeight; row++)
            for (int col = 0; col < 2 * c.surface_width; col++)
                ASSERT_EQ(hd(col, row), 0u) << c.what << " (" << col << ", " << row << ")";
        EXPECT_TRUE(outside_untouched()) << c.what;
    }
}

TEST_F(PpuMode7HdTest, LinesBelowTheSurfaceHeightAreNotDrawn) {
    bind(kWidth, 2, 223);
    draw();
    EXPECT_TRUE(copies_frame(0, 223)) << "identity at scale 2";
    EXPECT_TRUE(outside_untouched(223)) << "line 224 writes nothing";
}

// ---------------------------------------------------------------------------
// The sampled plane

TEST_F(PpuMode7HdTest, IdentityGivesExactTexelsAtEveryScale) {
    for (int scale : {2, 3, 4}) {
        bind(kWidth, scale);
        draw();
        EXPECT_TRUE(copies_frame()) << "each texel covers " << scale << " x " << scale << " pixels";
        EXPECT_TRUE(outside_untouched()) << scale;
        for (int row : {0, 57, 223})
            for (int x : {0, 9, 255}) {
                EXPECT_EQ(hd(scale * x + scale - 1, scale * row + scale - 1),
                          plane_pixel(x, row + 1))
                    << x << ", " << row;
                EXPECT_EQ(frame.at(x, row), plane_pixel(x, row + 1));
            }
    }
}

// The samples of a sub-pixel lie j / s and i / s after the picture pixel's
// own position, flipped or not: at scale 2 the second sample of a flipped
// column reaches into the next texel back.
TEST_F(PpuMode7HdTest, FlipsSampleFromTheFlippedPosition) {
    for (uint8_t m7sel : {0x01, 0x02, 0x03}) {
        restart();
        reg(ppu, kM7sel, m7sel);
        bind(kWidth, 2);
        draw();
        bool flip_x = m7sel & 1, flip_y = m7sel & 2;
        for (int row : {0, 100, 223})
            for (int x : {0, 77, 255})
                for (int i = 0; i < 2; i++)
                    for (int j = 0; j < 2; j++) {
                        int line = row + 1;
                        int u = flip_x ? 255 - x - j : x;       // floor(255 - x - j / 2)
                        int v = flip_y ? 255 - line - i : line; // floor(255 - line - i / 2)
                        EXPECT_EQ(hd(2 * x + j, 2 * row + i), plane_pixel(u, v))
                            << "M7SEL " << (int)m7sel << " at " << x << ", " << row << " sample "
                            << j << ", " << i;
                    }
    }
}

// A yellow 8 x 8 sprite of priority `priority` at (x, y): sprite
// characters at word $4000, above the plane's words.
void yellow_sprite(Ppu *ppu, int n, int x, int y, int priority) {
    reg(ppu, kObsel, 0x02);
    solid_tile(ppu, 0x4000, 1, 4, 5);
    colour(ppu, 128 + 5, bgr(31, 31, 0));
    sprite(ppu, n, x, y, 1, sprite_attr(0, priority), false);
}

TEST_F(PpuMode7HdTest, OutsideThePlaneShowsBackdropAndSpritesOrCharacterZero) {
    yellow_sprite(ppu, 0, 0, 100, 2); // lines 101-108, columns 0-7
    mode7_matrix(ppu, 0x100, 0, 0, 0x100, 0, 0, -8,
                 0); // u = x - 8: columns 0-7 lie left of the plane
    for (uint8_t m7sel : {0x00, 0x80, 0xC0}) {
        reg(ppu, kM7sel, m7sel);
        bind(kWidth, 2);
        draw();
        for (int row : {3, 103, 120}) {
            for (int x : {0, 5, 8, 100}) {
                int line = row + 1;
                uint32_t expected = plane_pixel(x - 8, line);
                if (x < 8 && row == 103)
                    expected = screen(bgr(31, 31, 0));
                else if (x < 8 && m7sel == 0xC0)
                    expected = screen(palette_colour(129 + (line & 7) * 8 + x));
                else if (x < 8 && m7sel == 0x80)
                    expected = screen(palette_colour(0));
                for (int i = 0; i < 2; i++)
                    for (int j = 0; j < 2; j++)
                        EXPECT_EQ(hd(2 * x + j, 2 * row + i), expected)
                            << "M7SEL " << std::hex << (int)m7sel << std::dec << " at " << x << ", "
                            << row;
            }
        }
    }
}

TEST_F(PpuMode7HdTest, SpritesGoBehindOrInFrontOfThePlaneByPriority) {
    yellow_sprite(ppu, 0, 40, 100, 0); // behind BG1
    yellow_sprite(ppu, 1, 200, 100, 2);
    uint32_t yellow = screen(bgr(31, 31, 0));
    bind(kWidth, 2);
    draw();
    for (int i = 0; i < 2; i++) {
        int row = 2 * 103 + i; // picture row 103, line 104
        EXPECT_EQ(hd(2 * 43, row), plane_pixel(43, 104)) << "the plane is in front";
        EXPECT_EQ(hd(2 * 203 + 1, row), yellow) << "the sprite is in front";
    }
    reg(ppu, kTm, 0x10);
    draw();
    EXPECT_EQ(hd(2 * 44, 2 * 103), yellow) << "without BG1 the low sprite shows";
    EXPECT_EQ(hd(2 * 60, 2 * 103), screen(palette_colour(0))) << "and the backdrop around it";
}

TEST_F(PpuMode7HdTest, ColourWindowWithSubtractAndHalf) {
    // Window 1 over columns 100-150 is the colour window; colour math is
    // prevented outside it: inside, BG1 pixels become (colour - fixed) / 2.
    reg(ppu, kWh0, 100);
    reg(ppu, kWh0 + 1, 150);
    reg(ppu, kWobjsel, 0x20);
    reg(ppu, kCgwsel, 0x10);
    reg(ppu, kCgadsub, 0xC1);
    fixed_colour(ppu, 2, 1, 4);
    bind(kWidth, 2);
    draw();
    for (int x : {99, 100, 125, 150, 151})
        for (int row : {0, 77}) {
            int line = row + 1;
            uint16_t c = palette_colour(plane_index(x, line));
            uint32_t expected = screen(c);
            if (x >= 100 && x <= 150) {
                auto half_sub = [](int a, int b) { return intensity8(a > b ? (a - b) / 2 : 0); };
                expected = half_sub(c & 31, 2) << 16 | half_sub((c >> 5) & 31, 1) << 8 |
                           half_sub((c >> 10) & 31, 4);
            }
            for (int j = 0; j < 2; j++)
                EXPECT_EQ(hd(2 * x + j, 2 * row + 1), expected) << x << ", " << row;
        }
    EXPECT_TRUE(copies_frame()) << "identity: the picture applies the same rules";
}

TEST_F(PpuMode7HdTest, ASubScreenSpriteAddsToThePlane) {
    yellow_sprite(ppu, 0, 40, 100, 0);
    colour(ppu, 128 + 5, bgr(6, 20, 3));
    reg(ppu, kTm, 0x01);     // BG1 on the main screen
    reg(ppu, kTs, 0x10);     // the sprite on the sub screen only
    reg(ppu, kCgwsel, 0x02); // the sub screen is the operand
    reg(ppu, kCgadsub, 0x01);
    bind(kWidth, 2);
    draw();
    auto add = [](int a, int b) { return intensity8(a + b > 31 ? 31 : a + b); };
    for (int x : {39, 40, 47, 48}) {
        int row = 103;
        uint16_t c = palette_colour(plane_index(x, row + 1));
        uint32_t expected = screen(c); // the sub backdrop adds the fixed colour 0
        if (x >= 40 && x < 48)
            expected = add(c & 31, 6) << 16 | add((c >> 5) & 31, 20) << 8 | add((c >> 10) & 31, 3);
        EXPECT_EQ(hd(2 * x + 1, 2 * row), expected) << x;
    }
    EXPECT_TRUE(copies_frame());
}

TEST_F(PpuMode7HdTest, ExtraObjectsKeepTheirOwnColours) {
    static const uint16_t pixels[4] = {0x8000 | 0x001F, 0x8000 | 0x03E0, 0, 0x8000 | 0x7C00};
    // Priority 3 with colour math, on line index 60 from x 30.
    PpuExtraObject object = {.x = 30,
                             .top_line = 60,
                             .width = 4,
                             .height = 1,
                             .stride = 4,
                             .priority = 3,
                             .color_math = 1,
                             .oam_slot = 0,
                             .spare = {},
                             .sort_key = 1,
                             .pixels = pixels};
    PpuSetExtraObjects(ppu, &object, 1);
    bind(kWidth, 2);
    draw();
    int row = 60; // line index 60
    EXPECT_EQ(hd(2 * 30, 2 * row), screen(0x001F));
    EXPECT_EQ(hd(2 * 31 + 1, 2 * row + 1), screen(0x03E0));
    EXPECT_EQ(hd(2 * 32, 2 * row), plane_pixel(32, row + 1)) << "a clear pixel shows the plane";
    EXPECT_EQ(hd(2 * 33, 2 * row), screen(0x7C00));
    EXPECT_TRUE(copies_frame());
}

// A line whose corners leave the 32-bit range takes the far path, which
// reduces the coordinates modulo 1,024: with the plane repeating it matches
// the same line moved back into range sample for sample.
TEST_F(PpuMode7HdTest, FastAndFarPathsAgree) {
    bind(kWidth, 4);
    draw(); // binds the frame target and the line state
    PpuMode7HdGeometry near = {3.125, -7.5, 0.75, -0.375, 0.25, 0.625};
    PpuMode7HdGeometry far = near;
    far.u_start += 4294967296.0 * 1024; // 2^42
    far.v_start -= 8589934592.0;        // 2^33
    ppu_mode7_hd_draw_plane(ppu, 40, near);
    std::vector<uint32_t> expected(surface.begin() + (size_t)pitch * 4 * 39,
                                   surface.begin() + (size_t)pitch * 4 * 40);
    for (int i = 0; i < 4; i++)
        for (int col = 0; col < 4 * kWidth; col++) {
            int x = col / 4, j = col % 4;
            double u = near.u_start + near.du * (x + j / 4.0) + near.bu * (i / 4.0);
            double v = near.v_start + near.dv * (x + j / 4.0) + near.bv * (i / 4.0);
            ASSERT_EQ(expected[(size_t)i * pitch + col], plane_pixel((int)floor(u), (int)floor(v)))
                << col << ", " << i;
        }
    ppu_mode7_hd_draw_plane(ppu, 40, far);
    for (size_t k = 0; k < expected.size(); k++)
        ASSERT_EQ(surface[(size_t)pitch * 4 * 39 + k], expected[k]) << k;

    // The reduced coordinates lie on the plane: M7SEL's outside rule
    // leaves them alone, while the near line's negative v is outside.
    reg(ppu, kM7sel, 0x80);
    ppu_mode7_hd_draw_plane(ppu, 40, far);
    for (size_t k = 0; k < expected.size(); k++)
        ASSERT_EQ(surface[(size_t)pitch * 4 * 39 + k], expected[k]) << k;
    ppu_mode7_hd_draw_plane(ppu, 40, near);
    EXPECT_EQ(hd(4 * 100, 4 * 39), screen(palette_colour(0)));
}

// ---------------------------------------------------------------------------
// Golden surfaces of the mode7 cartridge

struct HdBinding {
    std::vector<uint32_t> *surface;
    int scale;
};

void bind_cartridge_surface(void *context) {
    const HdBinding *b = (const HdBinding *)context;
    int width = headless_machine_frame_width();
    b->surface->assign((size_t)width * b->scale * kHeight * b->scale, kSentinel);
    PpuBindMode7HdSurface(g_ppu, b->surface->data(), b->surface->size() * 4,
                          (uint64_t)width * b->scale * 4, (uint32_t)width, kHeight,
                          (uint32_t)b->scale);
}

class PpuMode7HdGoldenTest : public ::testing::Test {
  protected:
    void TearDown() override { headless_machine_stop(); }

    ::testing::AssertionResult run(const char *golden, int frame_width, int scale) {
        std::vector<uint8_t> image = read_testrom("mode7");
        if (image.empty() || !headless_machine_start(image.data(), image.size()))
            return ::testing::AssertionFailure() << "the mode7 cartridge did not start";
        headless_machine_set_frame_width(frame_width);
        std::vector<uint32_t> surface;
        HdBinding binding = {&surface, scale};
        headless_machine_set_before_draw(bind_cartridge_surface, &binding);
        headless_machine_run_frames(6);
        int width = frame_width * scale;
        std::string path = std::string(CORVATH_TEST_DATA_DIR) + "/golden/" + golden + ".png";
        ::testing::AssertionResult result =
            golden_image_matches(path, surface.data(), width, kHeight * scale, width);
        // The first sample of each picture pixel lies where the picture's own
        // pixel samples the plane; they differ only where the console's
        // truncated products move a texel edge by a pixel.
        int differ = 0;
        for (int row = 0; row < kHeight; row++)
            for (int x = 0; x < frame_width; x++)
                differ += surface[(size_t)row * scale * width + x * scale] !=
                          headless_machine_row(row)[x];
        if (result && differ * 20 > kHeight * frame_width)
            result = ::testing::AssertionFailure() << differ << " picture pixels differ";
        // The repeating plane covers every column, the sides of a widened
        // picture as well.
        for (size_t k = 0; result && k < surface.size(); k++)
            if (surface[k] == 0 || surface[k] == kSentinel)
                result = ::testing::AssertionFailure()
                         << "surface pixel " << k % width << ", " << k / width << " not drawn";
        PpuBindMode7HdSurface(g_ppu, nullptr, 0, 0, 0, 0, 0);
        return result;
    }
};

TEST_F(PpuMode7HdGoldenTest, RotatedPlaneAtScaleTwo) {
    EXPECT_TRUE(run("mode7_hd_x2", kWidth, 2));
}

TEST_F(PpuMode7HdGoldenTest, RotatedPlaneAtScaleFour) {
    EXPECT_TRUE(run("mode7_hd_x4", kWidth, 4));
}

TEST_F(PpuMode7HdGoldenTest, TheWidenedPictureContinuesThePlaneIntoTheSides) {
    EXPECT_TRUE(run("mode7_hd_384_x2", 384, 2));
}

} // namespace

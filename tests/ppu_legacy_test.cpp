// Tests of the per-pixel line renderer: a differential run against the line
// renderer over seeded random PPU states on everything both draw alike, a
// table of hand-computed pixels for what only this renderer draws (BG3
// priority, the extended background, direct colour, offset-per-tile of
// modes 4 and 6, hires and interlace of mode 5, mosaic), and a test
// cartridge that switches from interlaced mode 5 to mode 4 with
// offset-per-tile, run on the whole machine against golden pictures.
#include "console/ppu.h"
#include "console/ppu_legacy.h"
#include "console/ppu_render.h"
#include "support/cart_fixture.h"
#include "support/golden_image.h"
#include "support/ppu_scene.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace ppu_scene;

namespace {

uint32_t screen_rgb(uint16_t bgr555) {
    auto expand = [](uint32_t c) { return c * 8 + c / 4; };
    return expand(bgr555 & 31) << 16 | expand((bgr555 >> 5) & 31) << 8 |
           expand((bgr555 >> 10) & 31);
}

struct PpuRecord {
    PpuRecord() {
        ppu = ppu_init();
        ppu_reset(ppu);
    }
    ~PpuRecord() { ppu_free(ppu); }
    Ppu *ppu;
};

// ---------------------------------------------------------------------------
// Differential run against the line renderer

// Tilemap word address of tile (column, row) of a layer with screen layout
// `bgsc`.
int map_address(uint8_t bgsc, int column, int row) {
    int address = ((bgsc & 0xFC) << 8) + (row & 31) * 32 + (column & 31);
    if ((column & 32) && (bgsc & 1)) address += 1024;
    if ((row & 32) && (bgsc & 2)) address += (bgsc & 1) ? 2048 : 1024;
    return address & 0x7FFF;
}

// The six kinds of state the two renderers draw alike.
enum class Kind { Mode0, Mode1, Mode1Bg3Priority, Mode7, Mode2, Mode3, Count };

// A random state of the kind: every video memory and every register the
// renderers read, except mosaic, direct colour, the extended background,
// interlace and hires. Sprites only where both order them alike (modes 0,
// 1 and 7); in mode 0 CGADSUB bits 1 and 3 equal (the line renderer gives
// BG4 BG2's bit). Mode 2's offset-per-tile is kept to what both read alike:
// horizontal entries, BG3's fine horizontal scroll 0 and its vertical
// scroll off the tile grid.
void random_state(Ppu *ppu, uint32_t seed, Kind kind) {
    std::mt19937 rng(seed);
    auto bits = [&](int n) { return (int)(rng() & ((1u << n) - 1)); };
    ppu_reset(ppu);
    for (uint16_t &w : ppu->vram) w = (uint16_t)rng();
    for (uint16_t &c : ppu->cgram) c = (uint16_t)bits(15);
    for (uint16_t &w : ppu->oam) w = (uint16_t)rng();
    for (uint8_t &b : ppu->high_oam) b = (uint8_t)rng();
    PpuRegisterFile *r = &ppu->regs;
    static const uint8_t kModes[] = {0, 1, 0x09, 7, 2, 3};
    r->bgmode = (uint8_t)(kModes[(int)kind] | bits(4) << 4);
    r->inidisp = (uint8_t)(bits(4) == 0 ? 0x80 : bits(4));
    r->obsel = (uint8_t)bits(8);
    for (int layer = 0; layer < 4; layer++) {
        r->bgsc[layer] = (uint8_t)bits(8);
        r->hscroll[layer] = (uint16_t)bits(10);
        r->vscroll[layer] = (uint16_t)bits(10);
    }
    r->bg12nba = (uint8_t)bits(8);
    r->bg34nba = (uint8_t)bits(8);
    r->m7sel = (uint8_t)(bits(8) & 0xC3);
    for (int i = 0; i < 4; i++) r->m7matrix[i] = (int16_t)rng();
    for (int i = 4; i < 8; i++) r->m7matrix[i] = (int16_t)bits(13);
    r->fixed_color = (uint16_t)bits(15);
    r->w12sel = (uint8_t)bits(8);
    r->w34sel = (uint8_t)bits(8);
    r->wobjsel = (uint8_t)bits(8);
    for (uint8_t &w : r->window) w = (uint8_t)bits(8);
    r->wbglog = (uint8_t)bits(8);
    r->wobjlog = (uint8_t)bits(4);
    r->tm = (uint8_t)bits(5);
    r->ts = (uint8_t)bits(5);
    r->tmw = (uint8_t)bits(5);
    r->tsw = (uint8_t)bits(5);
    r->cgwsel = (uint8_t)(bits(8) & 0xFE);
    r->cgadsub = (uint8_t)bits(8);
    if (kind == Kind::Mode0) r->cgadsub = (uint8_t)((r->cgadsub & ~8) | (r->cgadsub & 2) << 2);
    if (kind == Kind::Mode2 || kind == Kind::Mode3) {
        r->tm &= 0x0F;
        r->ts &= 0x0F;
    }
    if (kind == Kind::Mode2) {
        r->hscroll[2] &= 0x3F8;
        if ((r->vscroll[2] & 7) == 0) r->vscroll[2] |= (uint16_t)(1 + bits(2));
        int shift = (r->bgmode & 0x40) ? 4 : 3;
        int vertical_row = ((r->vscroll[2] + 8) & 0x3FF) >> shift;
        for (int column = 0; column < 64; column++)
            ppu->vram[map_address(r->bgsc[2], column, vertical_row)] &= 0x9FFF;
    }
}

// Line `line` of the current state drawn by one renderer, 256 pixels, into
// a frame filled with 0xDEADBEEF first. The frame is made once for the
// program: a fresh one for each of the thousands of lines costs more than
// the drawing under the address sanitizer.
std::vector<uint32_t> draw_line(Ppu *ppu, int line, uint32_t flags) {
    static std::vector<uint32_t> rows((size_t)kWidth * kHeight);
    std::fill(rows.begin(), rows.end(), 0xDEADBEEF);
    PpuBeginDrawing(ppu, rows.data(), kPitchBytes, flags);
    ppu_runLine(ppu, line);
    return std::vector<uint32_t>(rows.begin() + (line - 1) * kWidth, rows.begin() + line * kWidth);
}

// CORVATH_LEGACY_SEED=n replays one state.
TEST(PpuLegacyDifferential, ThousandRandomStatesMatchTheLineRendererRowForRow) {
    PpuRecord record;
    Ppu *ppu = record.ppu;
    uint32_t first = 0, count = 1000;
    if (const char *replay = getenv("CORVATH_LEGACY_SEED")) {
        first = (uint32_t)strtoul(replay, nullptr, 10);
        count = 1;
    }
    int mismatches = 0;
    for (uint32_t seed = first; seed < first + count && mismatches < 5; seed++) {
        Kind kind = (Kind)(seed % (uint32_t)Kind::Count);
        random_state(ppu, seed, kind);
        ppu_runLine(ppu, 0);
        std::mt19937 lines(seed ^ 0x9E3779B9u);
        for (int i = 0; i < 6; i++) {
            int line = 1 + (int)(lines() % kHeight);
            std::vector<uint32_t> fast = draw_line(ppu, line, kPpuRenderNewRenderer);
            std::vector<uint32_t> legacy = draw_line(ppu, line, 0);
            int x = 0;
            while (x < kWidth && fast[x] == legacy[x]) x++;
            if (x == kWidth) continue;
            ADD_FAILURE() << "seed " << seed << " (replay with CORVATH_LEGACY_SEED=" << seed
                          << "), BGMODE $" << std::hex << (int)ppu->regs.bgmode << std::dec
                          << ", line " << line << ", x " << x << ": line renderer " << std::hex
                          << fast[x] << ", per-pixel " << legacy[x];
            mismatches++;
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// What only this renderer draws, against hand-computed pixels

struct PixelCheck {
    int frame; // 0 or 1: the first or second frame drawn
    int line, x;
    uint16_t colour; // BGR555 at full brightness
};

struct LegacyCase {
    const char *name;
    std::function<void(Ppu *)> setup;
    std::vector<PixelCheck> checks;
};

// An 8 x 8 tile whose pixel at (row, column) is f(row, column).
void tile_of(Ppu *ppu, uint16_t char_base, int number, int bpp,
             const std::function<int(int, int)> &f) {
    uint8_t pixels[64];
    for (int i = 0; i < 64; i++) pixels[i] = (uint8_t)f(i / 8, i % 8);
    tile(ppu, char_base, number, bpp, pixels);
}

// Mode 7 straight into VRAM: the map's low bytes and the tiles' high bytes.
void m7_map(Ppu *ppu, int column, int row, int number) {
    uint16_t &w = ppu->vram[row * 128 + column];
    w = (uint16_t)((w & 0xFF00) | number);
}

void m7_tile(Ppu *ppu, int number, const std::function<int(int, int)> &f) {
    for (int i = 0; i < 64; i++) {
        uint16_t &w = ppu->vram[number * 64 + i];
        w = (uint16_t)((w & 0x00FF) | f(i / 8, i % 8) << 8);
    }
}

// Mode 7 with the identity matrix: screen (x, line) shows plane (x, line).
void m7_identity(Ppu *ppu) {
    reg(ppu, kBgmode, 0x07);
    reg16(ppu, kM7a, 0x0100);
    reg16(ppu, kM7a + 3, 0x0100);
}

// Sprite tile 0 of the names at $2000 solid in colour 1.
void solid_sprite_tile(Ppu *ppu) {
    reg(ppu, kObsel, 0x01);
    solid_tile(ppu, 0x2000, 0, 4, 1);
}

const uint16_t kBackdrop = bgr(1, 1, 3);
const uint16_t kRed = bgr(31, 0, 0), kGreen = bgr(0, 31, 0), kBlue = bgr(0, 0, 31);
const uint16_t kGrey = bgr(12, 12, 12), kYellow = bgr(31, 31, 0);

// Colours 1-9 of CGRAM, all different.
uint16_t ramp_colour(int i) {
    return bgr(3 * i, 31 - 3 * i, (7 * i) & 31);
}
void ramp_colours(Ppu *ppu) {
    for (int i = 1; i <= 16; i++) colour(ppu, i, ramp_colour(i));
}

// Mosaic size 4 on BG1 from the mosaic start line 1. The BG1 pixel at (row,
// column) of its tile is row + 1, plus 8 from column 2 on; so lines 1-4 and
// x 0-3 all show colour 2, line 5 colour 6.
int mosaic_pixel(int row, int column) {
    return row + 1 + (column >= 2 ? 8 : 0);
}
void mosaic_on_bg1(Ppu *ppu) {
    ramp_colours(ppu);
    reg(ppu, kMosaic, 0x31);
    reg(ppu, kTm, 0x01);
}
void mosaic_tiled_scene(Ppu *ppu, uint8_t mode, int bpp) {
    reg(ppu, kBgmode, mode);
    reg(ppu, kBg12nba, 0x01);
    tile_of(ppu, 0x1000, 1, bpp, mosaic_pixel);
    tile_of(ppu, 0x1000, 2, bpp, mosaic_pixel);
    map_entry(ppu, 0x0000, 0, 0, entry(1, 0));
    mosaic_on_bg1(ppu);
}
const std::vector<PixelCheck> kMosaicChecks = {
    {0, 1, 0, ramp_colour(2)}, {0, 1, 3, ramp_colour(2)}, {0, 4, 3, ramp_colour(2)},
    {0, 5, 0, ramp_colour(6)}, {0, 5, 3, ramp_colour(6)},
};

// Mode 5: BG1 tile 2 (left half of the 16-pixel column) has colour 1 in
// even and 2 in odd pixels of row 1, colour 5 in row 2 and 6 in row 3; tile
// 3 (right half) 3 in even and 4 in odd pixels. The main screen shows the
// odd pixels, the sub screen the even ones.
void mode5_scene(Ppu *ppu) {
    reg(ppu, kBgmode, 0x05);
    reg(ppu, kBg12nba, 0x01);
    tile_of(ppu, 0x1000, 2, 4, [](int row, int column) {
        return row == 1 ? 1 + (column & 1) : (row == 2 ? 5 : (row == 3 ? 6 : 7));
    });
    tile_of(ppu, 0x1000, 3, 4, [](int, int column) { return 3 + (column & 1); });
    map_entry(ppu, 0x0000, 0, 0, entry(2, 0));
    colour(ppu, 0, kBackdrop);
    colour(ppu, 1, bgr(2, 0, 0));
    colour(ppu, 2, bgr(0, 4, 0));
    colour(ppu, 3, bgr(0, 0, 8));
    colour(ppu, 4, bgr(16, 0, 0));
    colour(ppu, 5, kGreen);
    colour(ppu, 6, kBlue);
    colour(ppu, 7, kGrey);
    reg(ppu, kTm, 0x01);
}

// Solid 4bpp tiles 1-9 (tile n in colour n) at $1000 for BG1, map at 0 and
// BG3's offset entries at $0400; colours 1-9 from the ramp.
void offset_scene(Ppu *ppu, uint8_t mode) {
    reg(ppu, kBgmode, mode);
    reg(ppu, kBg12nba, 0x01);
    reg(ppu, kBg1sc + 2, 0x04);
    ramp_colours(ppu);
    colour(ppu, 0, kBackdrop);
    reg(ppu, kTm, 0x01);
}

const std::vector<LegacyCase> kLegacyCases = {
    {"Mode1Bg3PriorityTileInFrontOfSprites",
     [](Ppu *ppu) {
         // BG3 column 0 a priority tile, column 1 a plain one; a priority-3
         // sprite over each.
         reg(ppu, kBgmode, 0x09);
         reg(ppu, kBg1sc + 2, 0x08);
         reg(ppu, kBg34nba, 0x01);
         solid_tile(ppu, 0x1000, 1, 2, 1);
         map_entry(ppu, 0x0800, 0, 0, entry(1, 0, kPriority));
         map_entry(ppu, 0x0800, 1, 0, entry(1, 0));
         solid_sprite_tile(ppu);
         sprite(ppu, 0, 0, 0, 0, sprite_attr(4, 3), false);
         sprite(ppu, 1, 8, 0, 0, sprite_attr(4, 3), false);
         colour(ppu, 1, kRed);
         colour(ppu, 128 + 4 * 16 + 1, kGreen);
         reg(ppu, kTm, 0x14);
     },
     {{0, 1, 3, kRed}, {0, 1, 11, kGreen}}},
    {"Mode7ExtendedBackgroundBetweenPriority2And1Sprites",
     [](Ppu *ppu) {
         // Plane tile 1: pixel $85 (bit 7 set, colour 5) in columns 0-7;
         // tile 2: pixel $06 (colour 6) in columns 8-15. Sprites of
         // priority 2 and 0 on lines 1-8, of priority 1 on lines 9-16.
         m7_identity(ppu);
         reg(ppu, kSetini, 0x40);
         m7_tile(ppu, 1, [](int, int) { return 0x85; });
         m7_tile(ppu, 2, [](int, int) { return 0x06; });
         for (int row = 0; row < 2; row++) {
             m7_map(ppu, 0, row, 1);
             m7_map(ppu, 1, row, 2);
         }
         solid_sprite_tile(ppu);
         sprite(ppu, 0, 0, 0, 0, sprite_attr(4, 2), false);
         sprite(ppu, 1, 8, 0, 0, sprite_attr(5, 0), false);
         sprite(ppu, 2, 0, 8, 0, sprite_attr(6, 1), false);
         colour(ppu, 5, kRed);
         colour(ppu, 6, kBlue);
         colour(ppu, 0x85, kYellow); // what BG1 would show
         colour(ppu, 128 + 4 * 16 + 1, kGreen);
         colour(ppu, 128 + 5 * 16 + 1, kGrey);
         colour(ppu, 128 + 6 * 16 + 1, kBackdrop);
         reg(ppu, kTm, 0x12);
     },
     {{0, 1, 2, kGreen}, {0, 9, 2, kRed}, {0, 1, 10, kGrey}, {0, 9, 10, kBlue}}},
    {"Mode3DirectColourIgnoresCgram",
     [](Ppu *ppu) {
         // Pixel $9D = blue 2, green 3, red 5; palette 5 adds red bit 1
         // and blue bit 2: red 22, green 12, blue 20.
         reg(ppu, kBgmode, 0x03);
         reg(ppu, kBg12nba, 0x01);
         solid_tile(ppu, 0x1000, 1, 8, 0x9D);
         map_entry(ppu, 0x0000, 0, 0, entry(1, 5));
         colour(ppu, 0x9D, kYellow);
         colour(ppu, 0x9D + 5 * 16, kYellow);
         reg(ppu, kCgwsel, 0x01);
         reg(ppu, kTm, 0x01);
     },
     {{0, 1, 0, bgr(22, 12, 20)}}},
    {"Mode7DirectColourIgnoresCgram",
     [](Ppu *ppu) {
         m7_identity(ppu);
         m7_tile(ppu, 1, [](int, int) { return 0x9D; });
         m7_map(ppu, 0, 0, 1);
         colour(ppu, 0x9D, kYellow);
         reg(ppu, kCgwsel, 0x01);
         reg(ppu, kTm, 0x01);
     },
     {{0, 1, 0, bgr(20, 12, 16)}}},
    {"Mode4OffsetPerTileHorizontalAndVertical",
     [](Ppu *ppu) {
         // BG1 (8bpp) map: tile (column AND 3) + 4 x (row AND 1). BG3
         // entries: column 0 horizontal +16, column 1 vertical +8 (bit
         // 15), column 2 with BG2's bit only.
         offset_scene(ppu, 0x04);
         for (int t = 0; t < 8; t++) solid_tile(ppu, 0x1000, t, 8, t + 1);
         for (int row = 0; row < 2; row++)
             for (int column = 0; column < 8; column++)
                 map_entry(ppu, 0x0000, column, row, entry((column & 3) + 4 * row, 0));
         map_entry(ppu, 0x0400, 0, 0, 0x2000 | 16);
         map_entry(ppu, 0x0400, 1, 0, 0x8000 | 0x2000 | 8);
         map_entry(ppu, 0x0400, 2, 0, 0x4000 | 16);
     },
     {{0, 1, 4, ramp_colour(1)},    // the first column keeps the layer's scroll
      {0, 1, 8, ramp_colour(4)},    // column 1 shows column 3
      {0, 1, 16, ramp_colour(7)},   // column 2 shows row 1
      {0, 1, 24, ramp_colour(4)}}}, // not BG1's entry
    {"Mode5MainOddSubEvenPixelsOf16PixelTiles",
     [](Ppu *ppu) {
         // Main + sub: x 0 adds colours 2 and 1, x 4 (right half of the
         // column) colours 4 and 3; x 8 is the next 16-pixel column.
         mode5_scene(ppu);
         reg(ppu, kTs, 0x01);
         reg(ppu, kCgwsel, 0x02);
         reg(ppu, kCgadsub, 0x01);
     },
     {{0, 1, 0, bgr(2, 4, 0)}, {0, 1, 4, bgr(16, 0, 8)}, {0, 1, 8, kBackdrop}}},
    {"Mode5InterlaceShowsRow2Then3",
     [](Ppu *ppu) {
         // The first field is field 1: line 1 shows picture line 2, the
         // next field picture line 3.
         mode5_scene(ppu);
         reg(ppu, kSetini, 0x01);
     },
     {{0, 1, 0, kGreen}, {1, 1, 0, kBlue}}},
    {"Mode6OffsetPerTileOnAHiresLine",
     [](Ppu *ppu) {
         // BG1 map row 0: 16-pixel column c in colour c + 1; row 1 in
         // colour 9. x 4 (picture x 9) lies in offset column 1, x 8
         // (picture x 17) in column 2.
         offset_scene(ppu, 0x06);
         for (int t = 0; t < 10; t++) solid_tile(ppu, 0x1000, t, 4, t / 2 + 1);
         for (int column = 0; column < 4; column++) {
             map_entry(ppu, 0x0000, column, 0, entry(2 * column, 0));
             map_entry(ppu, 0x0000, column, 1, entry(16, 0));
         }
         solid_tile(ppu, 0x1000, 16, 4, 9);
         solid_tile(ppu, 0x1000, 17, 4, 9);
         map_entry(ppu, 0x0400, 0, 0, 0x2000 | 32);
         map_entry(ppu, 0x0400, 1, 1, 0x2000 | 8);
     },
     {{0, 1, 0, ramp_colour(1)}, {0, 1, 4, ramp_colour(3)}, {0, 1, 8, ramp_colour(9)}}},
    {"Mode1MosaicFromStartLine1", [](Ppu *ppu) { mosaic_tiled_scene(ppu, 0x01, 4); },
     kMosaicChecks},
    {"Mode3MosaicFromStartLine1", [](Ppu *ppu) { mosaic_tiled_scene(ppu, 0x03, 8); },
     kMosaicChecks},
    {"Mode5MosaicFromStartLine1", [](Ppu *ppu) { mosaic_tiled_scene(ppu, 0x05, 4); },
     kMosaicChecks},
    {"Mode7MosaicFromStartLine1",
     [](Ppu *ppu) {
         m7_identity(ppu);
         m7_tile(ppu, 1, mosaic_pixel);
         m7_map(ppu, 0, 0, 1);
         mosaic_on_bg1(ppu);
     },
     kMosaicChecks},
};

class LegacyPixelTest : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyPixelTest, MatchesHandComputedPixels) {
    const LegacyCase &c = GetParam();
    PpuRecord record;
    Ppu *ppu = record.ppu;
    hide_sprites(ppu);
    reg(ppu, kInidisp, 0x0F);
    c.setup(ppu);
    for (int f = 0; f < 2; f++) {
        Frame frame;
        render(ppu, &frame, 16, 0);
        for (const PixelCheck &check : c.checks) {
            if (check.frame != f) continue;
            EXPECT_EQ(frame.at(check.x, check.line - 1), screen_rgb(check.colour))
                << "frame " << f << ", line " << check.line << ", x " << check.x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacyPixelTest, ::testing::ValuesIn(kLegacyCases),
                         [](const ::testing::TestParamInfo<LegacyCase> &info) {
                             return std::string(info.param.name);
                         });

// With side extras the row holds 256 + 2E pixels: the renderer writes screen
// x from -left extra to 256 + right extra - 1 at column E + x and nothing
// else; an anchor band moves BG1's columns left of x0 left by the left
// extra and those from x1 on right by the right extra, leaving the columns
// between empty.
TEST(PpuLegacyWidescreen, WritesItsExtentsAndMovesAnchoredColumns) {
    PpuRecord record;
    Ppu *ppu = record.ppu;
    hide_sprites(ppu);
    reg(ppu, kInidisp, 0x0F);
    reg(ppu, kBgmode, 0x01);
    reg(ppu, kBg12nba, 0x01);
    for (int t = 1; t <= 8; t++) solid_tile(ppu, 0x1000, t, 4, t);
    for (int column = 0; column < 32; column++)
        map_entry(ppu, 0x0000, column, 0, entry(1 + column % 8, 0));
    ramp_colours(ppu);
    colour(ppu, 0, kBackdrop);
    reg(ppu, kTm, 0x01);
    const int e = 16, left = 8, right = 16, width = 256 + 2 * e;
    ppu->extra_per_side = e;
    ppu->extra_left = left;
    ppu->extra_right = right;
    ppu->anchor_bands[0][0] = {1, 10, 64, 192};
    std::vector<uint32_t> rows((size_t)width * 2, 0xDEADBEEF);
    PpuBeginDrawing(ppu, rows.data(), width * 4, 0);
    ppu_runLine(ppu, 0);
    ppu_runLine(ppu, 1);
    auto at = [&](int x) { return rows[e + x]; };
    // BG1's colour at layer column c: tile 1 + (c / 8) % 8.
    auto bg1 = [](int c) { return screen_rgb(ramp_colour(1 + (c / 8) % 8)); };
    for (int column = 0; column < e - left; column++) EXPECT_EQ(rows[column], 0xDEADBEEFu);
    for (int column = width; column < 2 * width; column++) ASSERT_EQ(rows[column], 0xDEADBEEFu);
    EXPECT_EQ(at(-left), bg1(0));
    EXPECT_EQ(at(0), bg1(8));
    EXPECT_EQ(at(60), screen_rgb(kBackdrop));
    EXPECT_EQ(at(100), bg1(100));
    EXPECT_EQ(at(200), screen_rgb(kBackdrop));
    EXPECT_EQ(at(210), bg1(194));
    EXPECT_EQ(at(256 + right - 1), bg1(255));
}

// ---------------------------------------------------------------------------
// A test cartridge on the whole machine

class LegacyCartridgeTest : public ::testing::Test {
  protected:
    void TearDown() override { headless_machine_stop(); }

    static ::testing::AssertionResult matches_golden(const char *name) {
        std::string path = std::string(CORVATH_TEST_DATA_DIR) + "/golden/" + name + ".png";
        return golden_image_matches(path, headless_machine_row(0), kHeadlessWidth, kHeadlessHeight,
                                    kHeadlessPitchBytes / 4);
    }
};

// Interlaced mode 5 until the eighth NMI (its two fields alternate frame by
// frame), then mode 4 with offset-per-tile.
TEST_F(LegacyCartridgeTest, InterlacedMode5ThenMode4WithOffsetPerTile) {
    std::vector<uint8_t> image = read_testrom("legacy_modes");
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(headless_machine_start(image.data(), image.size()));
    headless_machine_set_render_flags(0);
    headless_machine_run_frames(5);
    EXPECT_TRUE(matches_golden("legacy_mode5_field_a"));
    headless_machine_run_frame(0);
    EXPECT_TRUE(matches_golden("legacy_mode5_field_b"));
    headless_machine_run_frames(6);
    EXPECT_TRUE(matches_golden("legacy_mode4_offsets"));
}

} // namespace

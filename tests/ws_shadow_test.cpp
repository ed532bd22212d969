// The world-tile shadow: learning from VRAM writes through the PPU's port,
// lookups inside and outside the view with their counters, the periodic
// fold, forced, prefilled and west-viewport tiles with the respect window,
// the setters' limits, retain mode's forgetting strips, east-echo rejection
// and row moves, a failed allocation, and the world_scroll cartridge drawn at
// 384 columns with and without the shadow.
#include "console/ppu.h"
#include "console/ppu_ws_config.h"
#include "console/snes.h"
#include "console/ws_shadow.h"
#include "runtime/common_rtl.h"
#include "support/cart_fixture.h"
#include "support/golden_image.h"
#include "support/ppu_scene.h"
#include "tools/headless_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

using namespace ppu_scene;

const uint16_t kBg1Map = 0x6000, kBg2Map = 0x6800;

// Every setting back to its start value, every tile forgotten.
void reset_shadow() {
    for (int layer = 0; layer < kWsShadowLayers; layer++) {
        WsShadowSetBlankTile(layer, 0x10000);
        WsShadowSetRetainHistory(layer, 0);
        WsShadowSetCaptureCols(layer, 0);
        WsShadowSetWestKeep(layer, 0);
        WsShadowSetEastKeep(layer, 0);
        WsShadowSetRejectEastEcho(layer, 0);
        WsShadowSetRespectGameWrites(layer, 0);
    }
    WsShadowReset();
}

WsShadowMarginStats stats_of(int layer) {
    WsShadowMarginStats s;
    WsShadowGetMarginStats(layer, &s);
    return s;
}

// Tilemap word address of (column, row) in a 32 x 32 or 64 x 32 map.
uint16_t map_address(uint16_t base, int column, int row) {
    return (uint16_t)(base + (row & 31) * 32 + (column & 31) + ((column & 32) ? 1024 : 0));
}

class WsShadowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ppu = ppu_init();
        ASSERT_NE(ppu, nullptr);
        ppu_reset(ppu);
        reset_shadow();
        saved_frame_counter = snes_frame_counter;
        reg(ppu, kBgmode, 0x01);
        reg(ppu, kBg1sc, kBg1Map >> 8);              // 32 x 32
        reg(ppu, kBg1sc + 1, (kBg2Map >> 8) | 0x01); // 64 x 32
    }
    void TearDown() override {
        reset_shadow();
        snes_frame_counter = saved_frame_counter;
        ppu_free(ppu);
    }

    // What game code does each frame: the camera, then the capture.
    void frame(int layer, int32_t x, int32_t y) {
        WsShadowSetWorld(layer, x, y);
        WsShadowFrame(ppu);
    }

    uint16_t lookup(int layer, int column, int row) {
        uint16_t entry = 0xDEAD;
        return WsShadowLookupWorldTile(layer, column, row, &entry) ? entry : 0xDEAD;
    }

    Ppu *ppu = nullptr;
    uint32_t saved_frame_counter = 0;
};

// ---------------------------------------------------------------------------
// Learning from VRAM writes

TEST_F(WsShadowTest, VramWritesLandOnTheWorldTileTheirScreenAndRowMean) {
    struct Case {
        const char *name;
        int layer;
        bool big;
        int32_t from_x, x, y; // the world moved from from_x to x
        int column, row;      // in the 32 x 32 or 64 x 32 tilemap
        int world_column, world_row;
    } cases[] = {
        // Page 2 (even) under the view; the second screen holds odd pages.
        {"second screen, world moved left: one page west", 1, false, 600, 512, 0, 32 + 5, 3, 32 + 5,
         3},
        {"second screen, world moved right: one page east", 1, false, 400, 512, 0, 32 + 5, 3,
         96 + 5, 3},
        {"first screen, same parity as the page", 1, false, 600, 512, 0, 5, 3, 64 + 5, 3},
        {"odd page, first screen, moved right", 1, false, 700, 768, 0, 7, 0, 128 + 7, 0},
        {"32-column map: the page under the view", 0, false, 600, 512, 0, 5, 3, 64 + 5, 3},
        // Rows 40-71 lie from world y tile 40 on: map row 3 is row 67.
        {"congruent world row", 0, false, 0, 0, 320, 9, 3, 9, 67},
        {"map row at the first world row", 0, false, 0, 0, 320, 9, 8, 9, 40},
        // 16-pixel tiles: pages of 512 pixels.
        {"16-pixel tiles", 1, true, 0, 1024, 0, 32 + 2, 1, 96 + 2, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        reset_shadow();
        reg(ppu, kBgmode, k.big ? 0x31 : 0x01);
        frame(k.layer, k.from_x, k.y);
        frame(k.layer, k.x, k.y);
        uint16_t base = k.layer ? kBg2Map : kBg1Map;
        vram_word(ppu, map_address(base, k.column, k.row), 0x1234);
        EXPECT_EQ(lookup(k.layer, k.world_column, k.world_row), 0x1234);
        uint16_t entry = 0;
        EXPECT_EQ(WsShadowDebugCell(k.layer, k.world_column, k.world_row, &entry), 1);
    }
}

TEST_F(WsShadowTest, VramWritesOutsideTheTilemapOrWhileInactiveTeachNothing) {
    frame(0, 0, 0);
    // BG1's map is 32 x 32: a word 1,024 on is not in it.
    vram_word(ppu, kBg1Map + 1024 + 40, 0x4444);
    vram_word(ppu, kBg1Map - 1, 0x4444);
    for (int column = 0; column < 64; column++)
        for (int row = 0; row < 32; row++) ASSERT_NE(lookup(0, column, row), 0x4444);
    // Armed but not yet activated by a frame: nothing learned.
    WsShadowReset();
    WsShadowSetWorld(0, 0, 0);
    vram_word(ppu, kBg1Map + 40, 0x5555);
    EXPECT_EQ(lookup(0, 8, 1), 0xDEAD);
    // Active in one frame, inactive in the next without WsShadowSetWorld.
    WsShadowFrame(ppu);
    WsShadowFrame(ppu);
    EXPECT_FALSE(WsShadowLayerActive(0));
    vram_word(ppu, kBg1Map + 41, 0x5555);
    EXPECT_NE(lookup(0, 9, 1), 0x5555);
}

// ---------------------------------------------------------------------------
// Lookups

TEST_F(WsShadowTest, TilesOutsideTheViewComeFromTheWorldMap) {
    vram_word(ppu, map_address(kBg1Map, 3, 2), 0x0777); // the VRAM entry of a tile
    frame(0, 800, 16);                                  // columns 100-131 and rows 2-30 captured
    WsShadowForceTile(0, 99, 3, 0x0123);
    WsShadowForceTile(0, 132, 3, 0x0456);
    WsShadowForceTile(0, 132, 2, 0x0567);
    WsShadowForceTile(0, 131, 3, 0x0345); // inside the captured window
    const uint16_t vram = 0x0999;
    struct Case {
        const char *name;
        int x, y;
        uint16_t answer;
    } cases[] = {
        {"inside the view", 8, 16 + 8, vram},
        {"last tile inside the view", 248, 16 + 8, vram},
        {"a tile reaching past column 255", 250, 16 + 8, 0x0345},
        {"right of the view", 256, 16 + 8, 0x0456},
        {"row from the layer's pixel row", 256, 16 + 7, 0x0567},
        {"left of the view", -8, 16 + 8, 0x0123},
        {"partly left of the view", -3, 16 + 8, 0x0123},
        {"unknown tile: the VRAM entry", -16, 16 + 8, vram},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(WsShadowTile(0, k.x, k.y, 0, kBg1Map, vram), k.answer) << k.name;
    }
    // The capture stored the visible window from tilemap column 100 & 31 = 4
    // and row 2 on: tilemap (3, 2) is world tile (131, 2).
    EXPECT_EQ(lookup(0, 131, 2), 0x0777);

    WsShadowMarginStats before = stats_of(0);
    WsShadowTile(0, -8, 24, 0, 0, vram);  // left hit
    WsShadowTile(0, -16, 24, 0, 0, vram); // left miss, fall-back
    WsShadowTile(0, 300, 24, 0, 0, vram); // right miss, fall-back
    WsShadowSetBlankTile(0, 0x0042);
    EXPECT_EQ(WsShadowTile(0, 300, 24, 0, 0, vram), 0x0042);
    WsShadowSetBlankTile(0, 0xFFFF);
    EXPECT_EQ(WsShadowTile(0, 300, 24, 0, 0, vram), 0xFFFF);
    WsShadowSetBlankTile(0, 0x10000);
    EXPECT_EQ(WsShadowTile(0, 300, 24, 0, 0, vram), vram) << "0x10000 removes the blank tile";
    WsShadowMarginStats after = stats_of(0);
    EXPECT_EQ(after.left_hits - before.left_hits, 1u);
    EXPECT_EQ(after.left_misses - before.left_misses, 1u);
    EXPECT_EQ(after.left_fallbacks - before.left_fallbacks, 1u);
    EXPECT_EQ(after.right_misses - before.right_misses, 4u);
    EXPECT_EQ(after.right_blank - before.right_blank, 2u);
    EXPECT_EQ(after.right_fallbacks - before.right_fallbacks, 2u);
    EXPECT_EQ(after.right_hits, before.right_hits);
}

TEST_F(WsShadowTest, SixteenPixelTilesAndRetainModeRows) {
    reg(ppu, kBgmode, 0x11); // BG1 16 x 16
    frame(0, 1600, 0);       // world tile column 100
    WsShadowForceTile(0, 99, 0, 0x0111);
    WsShadowForceTile(0, 115, 0, 0x0222);
    EXPECT_EQ(WsShadowTile(0, 240, 0, 0, 0, 0x0999), 0x0999) << "wholly inside";
    EXPECT_EQ(WsShadowTile(0, 248, 0, 0, 0, 0x0999), 0x0222) << "the right half of tile 115";
    EXPECT_EQ(WsShadowTile(0, -16, 15, 0, 0, 0x0999), 0x0111);

    // Retain mode: rows are screen rows, the fine vertical scroll added.
    reg(ppu, kBgmode, 0x01);
    WsShadowSetRetainHistory(0, 1);
    WsShadowSetWorld(0, 800, 4000);
    WsShadowSetScroll(0, 800, 13); // fine scroll 5
    WsShadowFrame(ppu);
    WsShadowForceWestViewportTile(0, 99, 0, 0x0333);
    WsShadowForceWestViewportTile(0, 99, 1, 0x0444);
    EXPECT_EQ(WsShadowPresentWorldY(0), 13);
    EXPECT_EQ(WsShadowTile(0, -8, 13 + 2, 0, 0, 0), 0x0333) << "line 2 + fine 5: row 0";
    EXPECT_EQ(WsShadowTile(0, -8, 13 + 3, 0, 0, 0), 0x0444) << "line 3 + fine 5: row 1";
}

TEST_F(WsShadowTest, PeriodicFoldContinuesTheVisibleRowsPattern) {
    // BG2 (64 x 32). Scroll 83: the view starts at tilemap column m = 10.
    // Row 5 repeats every 8 columns from m to m + 31, row 6 every 4, row 7
    // never; outside m..m+31 every row holds 0x03FF.
    const int hscroll = 83, m = 10;
    for (int column = 0; column < 64; column++) {
        int u = (column - m) & 63;
        bool visible = u < 32;
        vram_word(ppu, map_address(kBg2Map, column, 5), visible ? 0x0100 + (u & 7) : 0x03FF);
        vram_word(ppu, map_address(kBg2Map, column, 6), visible ? 0x0180 + (u & 3) : 0x03FF);
        vram_word(ppu, map_address(kBg2Map, column, 7), visible ? 0x0300 + u : 0x03FF);
    }
    WsShadowSetPeriodicFold(1);
    frame(1, 0, 0);
    ASSERT_TRUE(WsShadowLayerActive(1));
    auto tile = [&](int x, int row) {
        int column = ((x + hscroll) >> 3) & 63;
        uint16_t address = map_address(kBg2Map, column, row);
        return WsShadowTile(1, x, 40 + row * 8, hscroll, address, ppu->vram[address]);
    };
    // x = 317: layer column 400, tile column 50 = m + 40.
    EXPECT_EQ(tile(317, 5), 0x0100) << "40 columns right: start column + 0";
    EXPECT_EQ(tile(317 + 8, 5), 0x0101);
    EXPECT_EQ(tile(-11, 5), 0x0107) << "the column left of m: m + 7";
    EXPECT_EQ(tile(317 + 8, 6), 0x0181) << "the smallest period, 4";
    EXPECT_EQ(tile(317, 7), 0x03FF) << "no period: the VRAM entry";
    WsShadowSetBlankTile(1, 0x0042);
    EXPECT_EQ(tile(317, 7), 0x0042) << "no period: the blank tile";
    // A tile within the 32 columns from m (u = 31) keeps its VRAM entry.
    WsShadowInvalidateTile(1, 31, 10);
    EXPECT_EQ(WsShadowTile(1, 252, 80, 80, map_address(kBg2Map, 41, 5), 0x0ABC), 0x0ABC);
    // Known world tiles win over the fold: x 317 is world tile column 39,
    // line 80 row 10.
    WsShadowForceTile(1, 39, 10, 0x0555);
    EXPECT_EQ(tile(317, 5), 0x0555);
}

// ---------------------------------------------------------------------------
// Tiles supplied by game code

TEST_F(WsShadowTest, ForceRespectsRecentGameWrites) {
    struct Case {
        int respect, frames_later;
        bool stored;
    } cases[] = {
        {10, 3, false}, {10, 10, false},   {10, 11, true},
        {0, 0, true},   {300, 250, false}, {300, 251, true}, // clamped to 250
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "respect " << k.respect << ", " << k.frames_later << " frames later");
        reset_shadow();
        WsShadowSetRespectGameWrites(0, k.respect);
        snes_frame_counter = 1000;
        frame(0, 0, 0);
        vram_word(ppu, map_address(kBg1Map, 4, 4), 0x0111); // the game writes (4, 4)
        snes_frame_counter += k.frames_later;
        WsShadowForceTile(0, 4, 4, 0x0222);
        EXPECT_EQ(lookup(0, 4, 4), k.stored ? 0x0222 : 0x0111);
    }
    // A write on a frame whose low byte is 0 leaves no history.
    reset_shadow();
    WsShadowSetRespectGameWrites(0, 10);
    snes_frame_counter = 0x300;
    frame(0, 0, 0);
    vram_word(ppu, map_address(kBg1Map, 4, 4), 0x0111);
    WsShadowForceTile(0, 4, 4, 0x0222);
    EXPECT_EQ(lookup(0, 4, 4), 0x0222);
}

TEST_F(WsShadowTest, PrefillOnlyFillsUnknownOrPrefilledTiles) {
    WsShadowPrefillTile(0, 200, 5, 0x0101);
    EXPECT_EQ(lookup(0, 200, 5), 0xDEAD) << "neither armed nor active";
    WsShadowSetWorld(0, 0, 0); // armed
    WsShadowMarginStats before = stats_of(0);
    WsShadowPrefillTile(0, 200, 5, 0x0101);
    uint16_t entry = 0;
    EXPECT_EQ(WsShadowDebugCell(0, 200, 5, &entry), 2);
    EXPECT_EQ(entry, 0x0101);
    WsShadowPrefillTile(0, 200, 5, 0x0101); // the same entry again
    WsShadowPrefillTile(0, 200, 5, 0x0102); // overwrites a prefilled tile
    EXPECT_EQ(lookup(0, 200, 5), 0x0102);
    WsShadowForceTile(0, 201, 5, 0x0103);   // known, not prefilled
    WsShadowPrefillTile(0, 201, 5, 0x0104); // kept
    EXPECT_EQ(WsShadowDebugCell(0, 201, 5, &entry), 1);
    EXPECT_EQ(entry, 0x0103);
    WsShadowMarginStats after = stats_of(0);
    EXPECT_EQ(after.prefills - before.prefills, 1u);
    EXPECT_EQ(after.prefill_overwrites - before.prefill_overwrites, 1u);
    // Retain mode takes neither prefills nor forced tiles.
    WsShadowSetRetainHistory(0, 1);
    WsShadowPrefillTile(0, 202, 5, 0x0105);
    WsShadowForceTile(0, 203, 5, 0x0106);
    EXPECT_EQ(lookup(0, 202, 5), 0xDEAD);
    EXPECT_EQ(lookup(0, 203, 5), 0xDEAD);
    // Invalidate forgets; the debug view then says unknown.
    WsShadowInvalidateTile(0, 200, 5);
    EXPECT_EQ(WsShadowDebugCell(0, 200, 5, &entry), 0);
}

TEST_F(WsShadowTest, WestViewportTilesOnlyWestOfTheWindowInScreenRows) {
    WsShadowSetRetainHistory(0, 1);
    frame(0, 800, 0); // window from column 100
    WsShadowForceWestViewportTile(0, 99, 28, 0x0101);
    WsShadowForceWestViewportTile(0, 100, 0, 0x0102); // in the window
    WsShadowForceWestViewportTile(0, 99, 29, 0x0103); // below the screen rows
    EXPECT_EQ(lookup(0, 99, 28), 0x0101);
    EXPECT_EQ(lookup(0, 100, 0), 0) << "the captured (empty) window";
    EXPECT_EQ(lookup(0, 99, 29), 0xDEAD);
    WsShadowPrefillWestViewportTile(0, 99, 28, 0x0104); // known: kept
    WsShadowPrefillWestViewportTile(0, 98, 28, 0x0105);
    uint16_t entry = 0;
    EXPECT_EQ(WsShadowDebugCell(0, 99, 28, &entry), 1);
    EXPECT_EQ(entry, 0x0101);
    EXPECT_EQ(WsShadowDebugCell(0, 98, 28, &entry), 1) << "stored as known, not prefilled";
    EXPECT_EQ(entry, 0x0105);
    // 16-pixel tiles: 16 screen rows.
    reg(ppu, kBgmode, 0x11);
    frame(0, 1600, 0);
    WsShadowForceWestViewportTile(0, 99, 15, 0x0106);
    WsShadowForceWestViewportTile(0, 99, 16, 0x0107);
    EXPECT_EQ(lookup(0, 99, 15), 0x0106);
    EXPECT_EQ(lookup(0, 99, 16), 0xDEAD);
    // Outside retain mode they do nothing.
    WsShadowSetRetainHistory(0, 0);
    WsShadowForceWestViewportTile(0, 97, 3, 0x0108);
    EXPECT_EQ(lookup(0, 97, 3), 0xDEAD);
}

TEST_F(WsShadowTest, OutOfRangeLayersAndTilesAreIgnored) {
    frame(0, 0, 0);
    for (int layer : {-1, 2, 7}) {
        WsShadowSetWorld(layer, 5, 6);
        WsShadowSetPeriodicFold(layer);
        WsShadowForceTile(layer, 1, 1, 0x0101);
        EXPECT_EQ(WsShadowLayerActive(layer), 0);
        EXPECT_EQ(WsShadowWorldX(layer), 0);
        EXPECT_EQ(WsShadowWorldY(layer), 0);
        EXPECT_EQ(WsShadowScrollX(layer), 0);
        EXPECT_EQ(WsShadowPresentWorldY(layer), 0);
        EXPECT_EQ(WsShadowTile(layer, -8, 0, 0, 0, 0x0777), 0x0777);
        uint16_t entry = 0;
        EXPECT_FALSE(WsShadowLookupWorldTile(layer, 1, 1, &entry));
        WsShadowMarginStats s;
        WsShadowGetMarginStats(layer, &s);
        EXPECT_EQ(s.left_hits + s.right_misses + s.prefills, 0u);
    }
    struct Tile {
        int column, row;
    } outside[] = {{-1, 0}, {0, -1}, {4096, 0}, {0, 512}, {-2147483647 - 1, 5}};
    for (Tile t : outside) {
        WsShadowForceTile(0, t.column, t.row, 0x0101);
        WsShadowPrefillTile(0, t.column, t.row, 0x0101);
        WsShadowInvalidateTile(0, t.column, t.row);
        EXPECT_EQ(lookup(0, t.column, t.row), 0xDEAD) << t.column << ", " << t.row;
    }
    WsShadowForceTile(0, 4095, 511, 0x0102);
    EXPECT_EQ(lookup(0, 4095, 511), 0x0102) << "the last tile of the map";
    // A camera far off the map: lookups miss, the capture stores nothing.
    frame(0, 2147483000, -2147483000);
    EXPECT_EQ(WsShadowTile(0, 300, 0, 0, 0, 0x0777), 0x0777);
    EXPECT_EQ(WsShadowTile(0, -8, 0, 0, 0, 0x0777), 0x0777);
    vram_word(ppu, kBg1Map, 0x0103);
    EXPECT_EQ(lookup(0, 0, 0), 0) << "captured by the first frame, not rewritten";
}

TEST_F(WsShadowTest, ResetForgetsTilesButKeepsSettings) {
    WsShadowSetBlankTile(0, 0x0042);
    frame(0, 0, 0);
    WsShadowForceTile(0, 40, 3, 0x0101);
    WsShadowReset();
    EXPECT_FALSE(WsShadowLayerActive(0));
    EXPECT_EQ(lookup(0, 40, 3), 0xDEAD);
    frame(0, 0, 0);
    EXPECT_EQ(WsShadowTile(0, 300, 0, 0, 0, 0x0777), 0x0042) << "the blank tile stays";
}

// ---------------------------------------------------------------------------
// Retain mode

// Known bits of world columns [first, last] on row `row`, as a string of
// '1' and '.'.
std::string known_columns(int first, int last, int row) {
    std::string s;
    uint16_t entry;
    for (int c = first; c <= last; c++) s += WsShadowLookupWorldTile(0, c, row, &entry) ? '1' : '.';
    return s;
}

TEST_F(WsShadowTest, RetainModeForgetsTheStripsBeyondWhatItKeeps) {
    reg(ppu, kBg1sc, (kBg1Map >> 8) | 0x01); // 64 x 32: writes reach the next page east
    struct Case {
        int32_t west_keep, east_keep;
        int west_first, west_last, east_first, east_last;
    } cases[] = {
        {40, 0, 52, 67, 132, 139}, // 40 is kept as 32
        {-5, 0, 72, 87, 132, 139}, // -5 is kept as 0, which keeps 12
        {0, 3, 72, 87, 135, 142},
        {12, 20, 72, 87, 152, 159},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "west " << k.west_keep << ", east " << k.east_keep);
        reset_shadow();
        WsShadowSetRetainHistory(0, 1);
        WsShadowSetWestKeep(0, k.west_keep);
        WsShadowSetEastKeep(0, k.east_keep);
        frame(0, 792, 0);
        frame(0, 800, 0); // window 100-131, moving east
        for (int c = 40; c < 100; c++) {
            WsShadowForceWestViewportTile(0, c, 0, 0x0101);
            WsShadowForceWestViewportTile(0, c, 28, 0x0101);
        }
        // Page 3 is under the view; the first screen holds page 4 ahead.
        for (int c = 0; c < 32; c++) vram_word(ppu, map_address(kBg1Map, c, 0), 0x0102);
        for (int c = 0; c < 32; c++) vram_word(ppu, map_address(kBg1Map, c, 28), 0x0102);
        frame(0, 800, 0);
        for (int row : {0, 28}) {
            std::string west = known_columns(40, 99, row);
            std::string east = known_columns(132, 159, row);
            for (int c = 40; c < 100; c++)
                EXPECT_EQ(west[c - 40], c >= k.west_first && c <= k.west_last ? '.' : '1')
                    << "column " << c << ", row " << row;
            for (int c = 132; c < 160; c++)
                EXPECT_EQ(east[c - 132], c >= k.east_first && c <= k.east_last ? '.' : '1')
                    << "column " << c << ", row " << row;
        }
    }
}

TEST_F(WsShadowTest, RejectEastEchoForgetsAColumnRepeatingTheView) {
    // 16-pixel tiles: the view is 16 columns, the window 24 (capture
    // columns). World x 800 is tile 50 and tilemap column 18: window column
    // 20 reads tilemap column 6, column 4 reads 22; 21 and 5 read 7 and 23.
    // Every tilemap column differs from the others but 6, a copy of 22.
    reg(ppu, kBgmode, 0x11);
    for (int row = 0; row < 16; row++)
        for (int c = 0; c < 32; c++)
            vram_word(ppu, map_address(kBg1Map, c, row),
                      (uint16_t)(0x0400 + (c == 6 ? 22 : c) * 16 + row));
    WsShadowSetRetainHistory(0, 1);
    WsShadowSetCaptureCols(0, 24);
    WsShadowSetWorld(0, 800, 0);
    WsShadowSetScroll(0, 18 * 16, 0);
    WsShadowFrame(ppu);
    EXPECT_EQ(known_columns(50, 73, 3), std::string(24, '1'));
    EXPECT_EQ(lookup(0, 70, 3), 0x0400 + 22 * 16 + 3);
    WsShadowSetRejectEastEcho(0, 1);
    WsShadowSetWorld(0, 800, 0);
    WsShadowSetScroll(0, 18 * 16, 0);
    WsShadowFrame(ppu);
    EXPECT_EQ(known_columns(50, 73, 3), std::string(20, '1') + "." + std::string(3, '1'));
    EXPECT_EQ(lookup(0, 71, 3), 0x0400 + 7 * 16 + 3);
    EXPECT_EQ(lookup(0, 54, 3), 0x0400 + 22 * 16 + 3) << "the view's own column stays";
}

// Retain frames at world x 800 (window from column 100) with scroll y `sy`.
class WsShadowRetainRows : public WsShadowTest {
  protected:
    void SetUp() override {
        WsShadowTest::SetUp();
        // A floor in tilemap row 20, one tile in row 29 under window
        // column 2 (tilemap column 100 + 2 = 6 mod 32).
        for (int c = 0; c < 32; c++) vram_word(ppu, map_address(kBg1Map, c, 20), 0x0101);
        vram_word(ppu, map_address(kBg1Map, 6, 29), 0x0777);
        WsShadowSetRetainHistory(0, 1);
    }
    void retain_frame(int32_t sy) {
        WsShadowSetWorld(0, 800, sy);
        WsShadowFrame(ppu);
    }
};

TEST_F(WsShadowRetainRows, KeptColumnsMoveUpWithTheFloor) {
    retain_frame(0); // the floor in screen row 20
    WsShadowForceWestViewportTile(0, 95, 19, 0x0219);
    WsShadowForceWestViewportTile(0, 95, 20, 0x0220);
    WsShadowForceWestViewportTile(0, 95, 21, 0x0221);
    WsShadowForceWestViewportTile(0, 71, 19, 0x0299);
    retain_frame(8); // the floor rises to screen row 19: the deck says +1
    EXPECT_EQ(lookup(0, 95, 18), 0x0219);
    EXPECT_EQ(lookup(0, 95, 19), 0x0220);
    EXPECT_EQ(lookup(0, 95, 20), 0x0221);
    EXPECT_EQ(lookup(0, 95, 21), 0xDEAD) << "row 22 was unknown";
    // The open bottom row: column 95 is 5 west of the window, the window's
    // column 4 there is blank, so the nearest known entry above is taken.
    EXPECT_EQ(lookup(0, 95, 28), 0x0221);
    // Column 97 (3 west) takes the window's column 2 of row 28.
    EXPECT_EQ(lookup(0, 97, 28), 0x0777);
    EXPECT_EQ(lookup(0, 99, 28), 0xDEAD) << "nothing to take";
    EXPECT_EQ(lookup(0, 87, 19), 0xDEAD) << "16 west of what is kept: forgotten";
    EXPECT_EQ(lookup(0, 71, 19), 0x0299) << "further west: neither moved nor forgotten";
    EXPECT_EQ(lookup(0, 71, 18), 0xDEAD);
}

// A kept column full of known rows moves whole: every row takes its
// neighbour's entry, and the row left open forgets its old entry (now in the
// neighbouring row) and takes the window's cell at the column's distance
// from the window, or, where that is blank, the nearest known entry further
// along. +1: the floor rises from screen row 20 to 19 (scroll y 0 to 8), the
// open row is 28; -1: the floor sinks (scroll y 8 to 0), the open row is 0.
// Column 97 (3 west) faces window column 2, which holds $0777 in row 28 at
// scroll 8 (tilemap row 29) and $0666 in row 0 at scroll 0 (tilemap row 0);
// column 99 (1 west) faces window column 0, blank in both.
TEST_F(WsShadowRetainRows, ARowMoveLeavesTheOpenRowToTheWindow) {
    vram_word(ppu, map_address(kBg1Map, 6, 0), 0x0666);
    struct Case {
        int32_t from_sy, to_sy;
        int apply, column;
        uint16_t open_entry;
    };
    const Case kCases[] = {
        {0, 8, +1, 97, 0x0777},
        {8, 0, -1, 97, 0x0666},
        {0, 8, +1, 99, 0x0300 + 28}, // blank window cell: row 27, formerly row 28
        {8, 0, -1, 99, 0x0300 + 0},  // blank window cell: row 1, formerly row 0
    };
    const int kRows = 29;
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "apply " << c.apply << " column " << c.column);
        reset_shadow();
        WsShadowSetRetainHistory(0, 1);
        retain_frame(c.from_sy);
        for (int r = 0; r < kRows; r++)
            WsShadowForceWestViewportTile(0, c.column, r, (uint16_t)(0x0300 + r));
        retain_frame(c.to_sy);
        int open = c.apply > 0 ? kRows - 1 : 0;
        for (int r = 0; r < kRows; r++) {
            SCOPED_TRACE(r);
            EXPECT_EQ(lookup(0, c.column, r),
                      r == open ? c.open_entry : (uint16_t)(0x0300 + r + c.apply));
        }
    }
}

TEST_F(WsShadowRetainRows, AStaleWindowIsOnlyComparedNeverMissing) {
    retain_frame(0);
    WsShadowForceWestViewportTile(0, 95, 20, 0x0220);
    // A frame without the layer: the window kept is now two frames old.
    WsShadowFrame(ppu);
    retain_frame(8);
    EXPECT_EQ(lookup(0, 95, 19), 0x0220) << "the deck still moves the rows";
    // Retain mode switched off for a frame: everything starts afresh.
    WsShadowSetRetainHistory(0, 0);
    retain_frame(8);
    WsShadowSetRetainHistory(0, 1);
    retain_frame(0);
    EXPECT_EQ(lookup(0, 95, 19), 0xDEAD);
    EXPECT_EQ(lookup(0, 95, 20), 0xDEAD);
}

TEST_F(WsShadowRetainRows, YlogPrintsTheSignals) {
    // The switch is read once per process: the child process sets it first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QUARNEL_WS_YLOG", "1", 1);
            retain_frame(0);
            retain_frame(8);
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[ws_ylog\\] est=1 mass=1 reveal=1 deck_d=1 world_dty=1 apply=1 ldeck=19 best=64 "
        "id=0 wy=8 sy=8 wrap=0");
}

// ---------------------------------------------------------------------------
// Allocation

int s_allocations, s_frees, s_fail_at;

void *counting_alloc(size_t bytes) {
    if (++s_allocations == s_fail_at) return nullptr;
    return calloc(1, bytes);
}

void counting_free(void *p) {
    s_frees++;
    free(p);
}

// In a child process of its own, where no layer has been allocated yet.
void failed_allocation_then_success() {
    WsShadowSetAllocator(counting_alloc, counting_free);
    Ppu *ppu = ppu_init();
    ppu_reset(ppu);
    s_fail_at = 3;
    WsShadowSetWestKeep(1, 5);
    WsShadowSetWorld(1, 100, 0);
    WsShadowFrame(ppu);
    bool ok = s_allocations == 3 && s_frees == 2 && !WsShadowLayerActive(1) &&
              WsShadowWorldX(1) == 0 && WsShadowTile(1, -8, 0, 0, 0, 0x0777) == 0x0777;
    WsShadowForceTile(1, 1, 1, 0x0101);
    uint16_t entry;
    ok = ok && !WsShadowLookupWorldTile(1, 1, 1, &entry);
    // The next try allocates the four parts, and nothing allocates after.
    s_fail_at = 0;
    WsShadowSetWorld(1, 100, 0);
    WsShadowFrame(ppu);
    WsShadowReset();
    WsShadowSetWorld(1, 200, 0);
    WsShadowFrame(ppu);
    ok = ok && s_allocations == 7 && s_frees == 2 && WsShadowLayerActive(1);
    ppu_free(ppu);
    exit(ok ? 0 : 1);
}

TEST(WsShadowAllocationTest, AFailedAllocationLeavesTheLayerUnallocatedAndInactive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(failed_allocation_then_success(), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Whole pictures

// world_scroll's world tile (column, row), as its source defines it.
uint16_t world_entry(int column, int row) {
    return (uint16_t)((1 + ((column + row) & 7)) | (((column >> 3) & 7) << 10));
}

// As generated game code would: while the cartridge scrolls, the camera and
// the scroll every frame (the camera is the scroll), unknown tiles blank.
void arm_world_scroll(void *) {
    if (g_ram[0x12] == 1) {
        int camera = g_ram[0x10] | g_ram[0x11] << 8;
        WsShadowSetWorld(0, camera, 0);
        WsShadowSetScroll(0, camera, 0);
        WsShadowSetBlankTile(0, 0);
    }
    WsShadowFrame(g_ppu);
}

class WorldScrollPictureTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_shadow(); }
    void TearDown() override {
        headless_machine_stop();
        reset_shadow();
    }

    void run(bool shadow) {
        std::vector<uint8_t> image = read_testrom("world_scroll");
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(headless_machine_start(image.data(), image.size()));
        ASSERT_TRUE(headless_machine_set_frame_width(384));
        if (shadow) headless_machine_set_before_draw(arm_world_scroll, nullptr);
        headless_machine_run_frames(40);
        ASSERT_EQ(g_ram[0x10] | g_ram[0x11] << 8, 0) << "the camera reached the west end";
    }

    // The picture the cartridge's world gives at camera 0: screen tile
    // column k (-8..39) shows world column column_of(k), or nothing for -1.
    template <typename ColumnOf>
    std::vector<uint32_t> expected(ColumnOf column_of) {
        Ppu *p = ppu_init();
        ppu_reset(p);
        memcpy(p->vram, g_ppu->vram, 0x1000 * sizeof(uint16_t)); // the characters
        memcpy(p->cgram, g_ppu->cgram, sizeof(p->cgram));
        reg(p, kBgmode, 0x01);
        reg(p, kBg1sc, 0x71); // 64 x 32 at $7000
        reg(p, kTm, 0x01);
        reg(p, kInidisp, 0x0F);
        for (int k = -8; k < 40; k++) {
            int column = column_of(k);
            for (int row = 0; row < 32; row++)
                map_entry(p, 0x7000, k & 63, row, column < 0 ? 0 : world_entry(column, row));
        }
        PpuSetExtraSpace(p, 64);
        Frame frame(384);
        render(p, &frame);
        ppu_free(p);
        return frame.pixels;
    }

    static ::testing::AssertionResult frame_matches(const char *name) {
        std::string path = std::string(CORVATH_TEST_DATA_DIR) + "/golden/" + name + ".png";
        return golden_image_matches(path, headless_machine_row(0), 384, kHeadlessHeight, 384);
    }
    static ::testing::AssertionResult frame_equals(const std::vector<uint32_t> &pixels) {
        for (int row = 0; row < kHeadlessHeight; row++)
            for (int x = 0; x < 384; x++)
                if (headless_machine_row(row)[x] != pixels[(size_t)row * 384 + x])
                    return ::testing::AssertionFailure()
                           << "first difference at column " << x - 64 << ", row " << row;
        return ::testing::AssertionSuccess();
    }
};

TEST_F(WorldScrollPictureTest, SideColumnsShowTheWorldTheShadowLearned) {
    run(true);
    EXPECT_TRUE(frame_matches("world_scroll_384_shadow"));
    // Right of the view world columns 32-39, seen before the scroll; left of
    // it the world's west end: the blank tile.
    EXPECT_TRUE(frame_equals(expected([](int k) { return k; })));
    WsShadowMarginStats s = stats_of(0);
    EXPECT_GT(s.right_hits, 0u);
    EXPECT_GT(s.left_blank, 0u);
}

TEST_F(WorldScrollPictureTest, WithoutTheShadowTheSidesShowTheWrappedTilemap) {
    run(false);
    EXPECT_TRUE(frame_matches("world_scroll_384_wrapped"));
    EXPECT_TRUE(frame_equals(expected([](int k) { return k & 31; })));
}

} // namespace

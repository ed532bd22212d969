// The world-tile shadow: a world-sized tile map for BG1 and BG2 (shadow
// layers 0 and 1), learned from what the game writes and shows, from which
// a widened picture draws the tiles outside the 256-pixel view.
//
// The shadow learns in three ways: every VRAM word the game writes into the
// layer's tilemap (WsShadowOnVramWrite, called by the PPU's VRAM port), a
// per-frame copy of the visible tilemap window into the world map
// (WsShadowFrame), and tiles that game code forces or prefills. Game code
// tells the shadow where the camera is (WsShadowSetWorld, every frame, before
// WsShadowFrame) and how the layer is scrolled (WsShadowSetScroll). A layer
// is active, answers lookups and learns from VRAM writes only in frames in
// which the game called WsShadowSetWorld or WsShadowSetPeriodicFold before
// WsShadowFrame.
//
// The world map is 4,096 columns x 512 rows of tilemap entries with a known
// bit, a prefilled bit and a write-history byte per tile (about 8.5 MiB a
// layer), allocated on a layer's first WsShadowSetWorld and never freed;
// nothing allocates after that. Tile coordinates outside the map and layers
// other than 0 and 1 are ignored by every operation (queries answer 0). The
// shadow is not part of save states. Emulation thread only.
//
// Retain mode keeps a horizontal strip of history instead: its rows are the
// screen's tile rows, columns west of the view are kept for a while and moved
// up or down with the screen's content by the vertical estimator
// (ws_shadow_estimator.h). QUARNEL_WS_YLOG=1 prints the estimator's signals
// on standard error ("[ws_ylog] ...", up to 200 frames).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Ppu;

enum {
    kWsShadowLayers = 2,
    kWsShadowColumns = 4096,
    kWsShadowRows = 512,
};

// Per-layer counters of what lookups outside the view answered. "Left" is a
// tile left of picture column 0, "right" one from column 256 on.
struct WsShadowMarginStats {
    uint64_t left_hits, left_misses;
    uint64_t right_hits, right_misses;
    uint64_t prefills, prefill_overwrites;
    uint64_t left_periodic, right_periodic;
    uint64_t left_blank, right_blank;
    uint64_t left_fallbacks, right_fallbacks; // the VRAM entry was drawn
};

// --- Settings game code calls -------------------------------------------------

// The camera: world pixel position of picture column 0 and line 0. Allocates
// the layer's map on first use (a failed allocation leaves the layer
// unallocated and zeroed); arms the layer for this frame; also sets the
// scroll to (x, y).
void WsShadowSetWorld(int layer, int32_t x, int32_t y);
// The layer's scroll as the game keeps it (the scroll registers' values).
void WsShadowSetScroll(int layer, int32_t x, int32_t y);
// Arms the layer and continues missing tiles from the repeating pattern of
// the visible tilemap row.
void WsShadowSetPeriodicFold(int layer);
// The entry to answer for unknown tiles; 0x10000 or more: none (the VRAM
// entry is drawn).
void WsShadowSetBlankTile(int layer, uint32_t entry);
void WsShadowSetRetainHistory(int layer, int on);
// Fewest tile columns captured per frame (at most 32 are).
void WsShadowSetCaptureCols(int layer, int32_t columns);
// Retain mode: tile columns kept west and east of the window, 0-32 (west 0
// keeps 12).
void WsShadowSetWestKeep(int layer, int32_t columns);
void WsShadowSetEastKeep(int layer, int32_t columns);
// Retain mode: a captured column beyond the view that repeats one of the
// view's columns is forgotten instead of stored.
void WsShadowSetRejectEastEcho(int layer, int on);
// Frames (0-250) during which a tile the game wrote may not be forced.
void WsShadowSetRespectGameWrites(int layer, int32_t frames);
// Forgets every tile and the per-frame state of both layers; the
// allocations and the settings stay.
void WsShadowReset(void);

// --- Tiles game code supplies ----------------------------------------------------

// Outside retain mode, for an active or armed layer: an unknown tile takes
// the entry (known, prefilled); a prefilled one with another entry is
// overwritten; a tile the game showed or wrote is kept.
void WsShadowPrefillTile(int layer, int column, int row, uint16_t entry);
// Outside retain mode, for an active or armed layer: stores the entry unless
// the game wrote the tile within the last respect-game-writes frames.
void WsShadowForceTile(int layer, int column, int row, uint16_t entry);
// Retain mode: stores the entry for a tile west of the window in the screen's
// rows (29, or 16 with 16-pixel tiles); the prefill form only when unknown.
void WsShadowForceWestViewportTile(int layer, int column, int row, uint16_t entry);
void WsShadowPrefillWestViewportTile(int layer, int column, int row, uint16_t entry);
void WsShadowInvalidateTile(int layer, int column, int row);
// Kept for generated code; they do nothing.
void WsShadowExtendEdges(int layer);
void WsShadowExtendSolidEdges(int layer);
void WsShadowContinueSeam(int layer);

// --- Queries -------------------------------------------------------------------

// True and the entry when the tile is known.
bool WsShadowLookupWorldTile(int layer, int column, int row, uint16_t *entry);
// 0 unknown, else the entry and 1 (seen or forced) or 2 (prefilled).
int WsShadowDebugCell(int layer, int column, int row, uint16_t *entry);
// The layer's counters (all zero for a layer other than 0 and 1).
void WsShadowGetMarginStats(int layer, WsShadowMarginStats *out);
// Whether the layer answers tile lookups this frame.
int WsShadowLayerActive(int layer);
int32_t WsShadowWorldX(int layer);
int32_t WsShadowWorldY(int layer);
int32_t WsShadowScrollX(int layer);
int32_t WsShadowScrollY(int layer);
// The world Y the renderer adds to a picture row: the scroll in retain mode,
// else the world Y.
int32_t WsShadowPresentWorldY(int layer);

// --- Calls of the PPU ----------------------------------------------------------

// The tilemap entry to draw for one tile: x is the picture column of the
// tile's first pixel, y the layer's pixel row (line plus vertical scroll),
// hscroll the layer's horizontal scroll, vram_address the tilemap word the
// entry came from. Tiles wholly inside columns 0-255 keep their entry: those
// starting in columns 0-240 (inside whatever the tile size) are answered
// here without a call, since the renderer asks for every tile of a line.
uint16_t WsShadowTileOutside(int layer, int x, int y, int hscroll, uint16_t vram_address,
                             uint16_t entry);
inline uint16_t WsShadowTile(int layer, int x, int y, int hscroll, uint16_t vram_address,
                             uint16_t entry) {
    if (x >= 0 && x <= 256 - 16) return entry;
    return WsShadowTileOutside(layer, x, y, hscroll, vram_address, entry);
}
// Learns one VRAM word the game wrote (word address, the whole new word).
void WsShadowOnVramWrite(uint16_t vram_word_address, uint16_t value);
// Once per frame before the picture is drawn: activates the layers armed
// this frame, takes each one's tilemap base, map width and tile size from
// the PPU's registers and copies the visible window into the world map.
void WsShadowFrame(const Ppu *ppu);

// --- Test seam -------------------------------------------------------------------

// Where the world maps come from: alloc must return zeroed memory or null.
// Null for both restores calloc and free.
typedef void *(*WsShadowAllocFn)(size_t bytes);
typedef void (*WsShadowFreeFn)(void *memory);
void WsShadowSetAllocator(WsShadowAllocFn alloc, WsShadowFreeFn release);

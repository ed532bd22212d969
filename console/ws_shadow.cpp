// The world-tile shadow. See ws_shadow.h.
//
// Every index into a layer's map, bitmaps and history comes from
// tile_index(), which checks the column and row as 64-bit values before it
// forms the index, so no arithmetic on a coordinate can wrap or go negative
// before the check.
#include "console/ws_shadow.h"

#include "console/ppu.h"
#include "console/snes.h"
#include "console/ws_shadow_estimator.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The world map has 4096 x 512 = 2,097,152 tiles, so each known or prefilled bitmap takes 262,144
// bytes and the history takes one byte per tile.
enum : uint32_t {
    kTiles = (uint32_t)kWsShadowColumns * kWsShadowRows,
    kBitmapBytes = kTiles / 8,
};

// The forget rows (33, or 20) reach past the window rows (29, or 16), so forget_strips also clears
// rows that capture never writes.
enum {
    kRetainRows = 29,      // window rows with 8-pixel tiles
    kRetainRowsBig = 16,   // with 16-pixel tiles
    kForgetRows = 33,      // rows 0..32 forgotten west and east of the window
    kForgetRowsBig = 20,   // rows 0..19 with 16-pixel tiles
    kDefaultWestKeep = 12, // west keep 0 keeps this many
    kWestForgetColumns = 16,
    kEastForgetColumns = 8,
    kMaxKeep = 32,
    kMaxRespectFrames = 250,
    kYlogFrames = 200,
    kYlogAlwaysLines = 16,
};

// One cache entry per tilemap row (32), cleared at the start of every frame in which the layer
// uses the periodic fold.
struct PeriodCache {
    bool valid;
    int start;    // start column the period was found for
    int row_base; // VRAM word address of the row's first screen
    int period;   // 0: the row does not repeat
};

struct WsShadowLayer {
    // armed is set by WsShadowSetWorld or WsShadowSetPeriodicFold; WsShadowFrame copies it into
    // active and clears it, so a layer stays active only while it is re-armed every frame.
    uint8_t armed, active, wide_map, periodic_fold, world_moved;
    // The sign of the last change of world_x (-1 west, 1 east); it stays 0 until the camera first
    // moves, and is kept while x stays the same.
    int32_t world_direction;
    uint8_t tile_shift; // 3 or 4; 0 before the first frame (treated as 3)
    int32_t world_x, world_y, scroll_x, scroll_y;
    uint16_t tilemap_base;
    uint16_t *map;
    uint8_t *known, *prefilled, *history;
    uint32_t blank_tile; // entry + 1, 0 none
    uint8_t retain;
    // respect_writes is 0-250 frames; west_keep and east_keep are 0-32 columns, clamped by their
    // setters; capture_columns is stored unclamped.
    int32_t capture_columns, west_keep, east_keep, respect_writes;
    uint8_t reject_east_echo;
    // Retain-mode estimator state.
    bool has_previous;
    uint64_t previous_serial; // WsShadowFrame call that kept the previous window
    WsShadowWindow previous;
    int32_t previous_world_y_tile;
    bool has_previous_fine;
    int previous_fine;
    uint16_t last_tilemap_base;
    bool retain_was_on;
    // Periodic fold state.
    const uint16_t *vram;
    PeriodCache period[32];
};

// Zero-initialized statics: no map, not armed, tile_shift 0, every setting off.
WsShadowLayer s_layers[kWsShadowLayers];
WsShadowMarginStats s_marginStats[kWsShadowLayers];
// Lets WsShadowOnVramWrite return at once when no layer both is active and has a map.
bool s_any_active;       // some layer learns from VRAM writes
// retain_frame compares this with previous_serial to tell whether the previous window came from
// the immediately preceding frame.
uint64_t s_frame_serial; // WsShadowFrame calls
WsShadowAllocFn s_alloc;
WsShadowFreeFn s_free;
// s_ylog_runs counts ylog calls (printed or not) up to kYlogFrames; s_ylog_lines counts the lines
// actually printed.
int s_ylog_runs, s_ylog_lines;

// Null for any layer other than 0 and 1; every public entry point relies on this to ignore them.
WsShadowLayer *layer_at(int layer) {
    return layer >= 0 && layer < kWsShadowLayers ? &s_layers[layer] : nullptr;
}

int shift_of(const WsShadowLayer *L) {
    return L->tile_shift ? L->tile_shift : 3;
}

// The index of world tile (column, row), or false outside the map.
bool tile_index(int64_t column, int64_t row, uint32_t *index) {
    // The bounds are checked on the 64-bit values, so the index is at most 511 * 4096 + 4095 =
    // 2,097,151. For example, column 4096 or row -1 is rejected here rather than wrapping.
    if (column < 0 || column >= kWsShadowColumns || row < 0 || row >= kWsShadowRows) return false;
    *index = (uint32_t)row * kWsShadowColumns + (uint32_t)column;
    return true;
}

// Bit i is bit (i & 7) of byte i >> 3, least significant first. For example, i = 10 is bit 2 of
// byte 1.
bool bit_get(const uint8_t *bits, uint32_t i) {
    return (bits[i >> 3] >> (i & 7)) & 1;
}

void bit_put(uint8_t *bits, uint32_t i, bool on) {
    uint8_t mask = (uint8_t)(1u << (i & 7));
    bits[i >> 3] = on ? (uint8_t)(bits[i >> 3] | mask) : (uint8_t)(bits[i >> 3] & ~mask);
}

// Stores a seen, written or forced entry: known, not prefilled.
void store_known(WsShadowLayer *L, uint32_t i, uint16_t entry) {
    L->map[i] = entry;
    bit_put(L->known, i, true);
    bit_put(L->prefilled, i, false);
}

// Only the known bit is cleared; the stale entry and prefilled bit stay, and every reader checks
// known first.
void forget_tile(WsShadowLayer *L, int64_t column, int64_t row) {
    uint32_t i;
    if (tile_index(column, row, &i)) bit_put(L->known, i, false);
}

// Does nothing for an unallocated layer. Map entries are left in place because clearing known
// already hides them.
void clear_tiles(WsShadowLayer *L) {
    if (!L->map) return;
    memset(L->known, 0, kBitmapBytes);
    memset(L->prefilled, 0, kBitmapBytes);
    memset(L->history, 0, kTiles);
}

// calloc satisfies the zeroed-memory contract that the custom allocator must also keep.
void *default_alloc(size_t bytes) {
    return calloc(1, bytes);
}

// Each buffer is requested only if the one before succeeded. On any failure the ones already
// obtained are released and the whole layer is zeroed, settings included.
bool allocate(WsShadowLayer *L) {
    WsShadowAllocFn alloc = s_alloc ? s_alloc : default_alloc;
    WsShadowFreeFn release = s_free ? s_free : free;
    L->map = (uint16_t *)alloc((size_t)kTiles * sizeof(uint16_t));
    L->known = L->map ? (uint8_t *)alloc(kBitmapBytes) : nullptr;
    L->prefilled = L->known ? (uint8_t *)alloc(kBitmapBytes) : nullptr;
    L->history = L->prefilled ? (uint8_t *)alloc(kTiles) : nullptr;
    if (L->history) return true;
    void *parts[] = {L->map, L->known, L->prefilled};
    for (void *part : parts)
        if (part) release(part);
    *L = {};
    return false;
}

// Recomputed after every change of active or map, so the VRAM write hook's early exit stays
// correct.
void update_any_active(void) {
    s_any_active = false;
    for (const WsShadowLayer &L : s_layers) s_any_active |= L.active && L.map;
}

bool armed_or_active(const WsShadowLayer *L) {
    return L->map && (L->active || L->armed);
}

// The rows a retain-mode window covers: 29 with 8-pixel tiles, 16 with 16-pixel tiles.
int view_rows(const WsShadowLayer *L) {
    return shift_of(L) == 4 ? kRetainRowsBig : kRetainRows;
}

} // namespace

// ---------------------------------------------------------------------------
// Settings

void WsShadowSetAllocator(WsShadowAllocFn alloc, WsShadowFreeFn release) {
    // Only later allocations use the new pair; maps already allocated are never freed, so no
    // mismatch between allocator and release arises.
    s_alloc = alloc;
    s_free = release;
}

void WsShadowSetWorld(int layer, int32_t x, int32_t y) {
    WsShadowLayer *L = layer_at(layer);
    if (!L) return;
    // When allocation fails the layer is not armed, so it stays inactive next frame.
    if (!L->map && !allocate(L)) {
        update_any_active();
        return;
    }
    L->armed = 1;
    L->world_moved = 1;
    // The direction changes only when x differs, so a stationary camera keeps the last direction
    // (used by WsShadowOnVramWrite to pick the page ahead).
    if (x != L->world_x) L->world_direction = x < L->world_x ? -1 : 1;
    L->world_x = L->scroll_x = x;
    L->world_y = L->scroll_y = y;
}

void WsShadowSetScroll(int layer, int32_t x, int32_t y) {
    if (WsShadowLayer *L = layer_at(layer)) {
        L->scroll_x = x;
        L->scroll_y = y;
    }
}

// Arms without allocating a map, so the layer can be active with only the periodic fold and blank
// tile to answer from.
void WsShadowSetPeriodicFold(int layer) {
    if (WsShadowLayer *L = layer_at(layer)) L->armed = L->periodic_fold = 1;
}

void WsShadowSetBlankTile(int layer, uint32_t entry) {
    // Stored plus one so that 0 can mean none: entry 0 is stored as 1, and 0x10000 or more
    // disables it.
    if (WsShadowLayer *L = layer_at(layer)) L->blank_tile = entry < 0x10000 ? entry + 1 : 0;
}

void WsShadowSetRetainHistory(int layer, int on) {
    if (WsShadowLayer *L = layer_at(layer)) L->retain = on != 0;
}

void WsShadowSetCaptureCols(int layer, int32_t columns) {
    if (WsShadowLayer *L = layer_at(layer)) L->capture_columns = columns;
}

void WsShadowSetWestKeep(int layer, int32_t columns) {
    if (WsShadowLayer *L = layer_at(layer))
        L->west_keep = std::clamp<int32_t>(columns, 0, kMaxKeep);
}

void WsShadowSetEastKeep(int layer, int32_t columns) {
    if (WsShadowLayer *L = layer_at(layer))
        L->east_keep = std::clamp<int32_t>(columns, 0, kMaxKeep);
}

void WsShadowSetRejectEastEcho(int layer, int on) {
    if (WsShadowLayer *L = layer_at(layer)) L->reject_east_echo = on != 0;
}

void WsShadowSetRespectGameWrites(int layer, int32_t frames) {
    if (WsShadowLayer *L = layer_at(layer))
        L->respect_writes = std::clamp<int32_t>(frames, 0, kMaxRespectFrames);
}

// Pointers, settings, camera and scroll values, margin counters and the frame serial are all left
// as they are.
void WsShadowReset(void) {
    for (WsShadowLayer &L : s_layers) {
        clear_tiles(&L);
        L.armed = L.active = L.wide_map = L.periodic_fold = L.world_moved = 0;
        L.has_previous = L.has_previous_fine = L.retain_was_on = false;
        L.previous_serial = 0;
        L.previous_world_y_tile = 0;
        L.last_tilemap_base = 0;
        L.vram = nullptr;
        memset(L.period, 0, sizeof(L.period));
    }
    update_any_active();
}

// ---------------------------------------------------------------------------
// Tiles supplied by game code

void WsShadowPrefillTile(int layer, int column, int row, uint16_t entry) {
    WsShadowLayer *L = layer_at(layer);
    uint32_t i;
    if (!L || L->retain || !armed_or_active(L) || !tile_index(column, row, &i)) return;
    // An unknown tile takes the entry and is marked both known and prefilled.
    if (!bit_get(L->known, i)) {
        s_marginStats[layer].prefills++;
        L->map[i] = entry;
        bit_put(L->known, i, true);
        bit_put(L->prefilled, i, true);
    } else if (bit_get(L->prefilled, i) && L->map[i] != entry) {
        s_marginStats[layer].prefill_overwrites++;
        L->map[i] = entry;
    }
}

void WsShadowForceTile(int layer, int column, int row, uint16_t entry) {
    WsShadowLayer *L = layer_at(layer);
    uint32_t i;
    if (!L || L->retain || !armed_or_active(L) || !tile_index(column, row, &i)) return;
    // The history byte is the frame counter's low byte from WsShadowOnVramWrite, or 0 for never
    // written. The age is taken mod 256. For example, written at 250 with the counter now at 4
    // gives 10, which blocks the force when respect_writes is 10 or more.
    uint8_t written = L->history[i];
    if (L->respect_writes > 0 && written != 0 &&
        (uint8_t)(snes_frame_counter - written) <= L->respect_writes)
        return;
    store_known(L, i, entry);
}

// Retain mode only. The row must be a screen row below view_rows, and the column must lie west of
// the window's first column. For example, world_x 1000 with 8-pixel tiles accepts columns up to
// 124.
static void west_viewport_tile(int layer, int column, int row, uint16_t entry, bool only_unknown) {
    WsShadowLayer *L = layer_at(layer);
    uint32_t i;
    if (!L || !L->retain || !L->map || row >= view_rows(L)) return;
    if ((int64_t)column >= (int64_t)(L->world_x >> shift_of(L))) return;
    if (!tile_index(column, row, &i) || (only_unknown && bit_get(L->known, i))) return;
    store_known(L, i, entry);
}

void WsShadowForceWestViewportTile(int layer, int column, int row, uint16_t entry) {
    west_viewport_tile(layer, column, row, entry, false);
}

void WsShadowPrefillWestViewportTile(int layer, int column, int row, uint16_t entry) {
    west_viewport_tile(layer, column, row, entry, true);
}

void WsShadowInvalidateTile(int layer, int column, int row) {
    WsShadowLayer *L = layer_at(layer);
    if (L && L->map) forget_tile(L, column, row);
}

// Accepts the call and does nothing.
void WsShadowExtendEdges(int layer) {
    (void)layer;
}

void WsShadowExtendSolidEdges(int layer) {
    (void)layer;
}

void WsShadowContinueSeam(int layer) {
    (void)layer;
}

// ---------------------------------------------------------------------------
// Queries

bool WsShadowLookupWorldTile(int layer, int column, int row, uint16_t *entry) {
    const WsShadowLayer *L = layer_at(layer);
    uint32_t i;
    // Any failed check leaves *entry untouched and answers false.
    if (!L || !L->map || !tile_index(column, row, &i) || !bit_get(L->known, i)) return false;
    *entry = L->map[i];
    return true;
}

int WsShadowDebugCell(int layer, int column, int row, uint16_t *entry) {
    const WsShadowLayer *L = layer_at(layer);
    uint32_t i;
    if (!L || !L->map || !tile_index(column, row, &i) || !bit_get(L->known, i)) return 0;
    *entry = L->map[i];
    return bit_get(L->prefilled, i) ? 2 : 1;
}

void WsShadowGetMarginStats(int layer, WsShadowMarginStats *out) {
    *out = layer_at(layer) ? s_marginStats[layer] : WsShadowMarginStats{};
}

// Active plus something to answer from: a map or the periodic fold.
int WsShadowLayerActive(int layer) {
    const WsShadowLayer *L = layer_at(layer);
    return L && L->active && (L->periodic_fold || L->map);
}

int32_t WsShadowWorldX(int layer) {
    const WsShadowLayer *L = layer_at(layer);
    return L ? L->world_x : 0;
}

int32_t WsShadowWorldY(int layer) {
    const WsShadowLayer *L = layer_at(layer);
    return L ? L->world_y : 0;
}

int32_t WsShadowScrollX(int layer) {
    const WsShadowLayer *L = layer_at(layer);
    return L ? L->scroll_x : 0;
}

int32_t WsShadowScrollY(int layer) {
    const WsShadowLayer *L = layer_at(layer);
    return L ? L->scroll_y : 0;
}

int32_t WsShadowPresentWorldY(int layer) {
    const WsShadowLayer *L = layer_at(layer);
    if (!L) return 0;
    // Retain mode's map rows are screen rows, so the renderer offsets by the scroll rather than
    // the world position.
    return L->retain ? L->scroll_y : L->world_y;
}

// ---------------------------------------------------------------------------
// Lookups

// Entry at column c (taken mod 64 across a wide map's two screens, mod 32
// otherwise) of the tilemap row starting at row_base.
static uint16_t row_entry(const WsShadowLayer *L, int row_base, int c) {
    // The column is reduced to 0-63. Bit 5 selects the second screen only for a wide map, which
    // lies 1024 words after the first; the address is masked to VRAM size.
    int address = row_base + (c & 31);
    if (L->wide_map && (c & 32)) address += 1024;
    return L->vram[address & (kPpuVramWords - 1)];
}

// The smallest period of 4, 8 or 16 of the row from column m on, cached per
// tilemap row and start column; 0 when none.
static int row_period(WsShadowLayer *L, int map_row, int row_base, int m) {
    PeriodCache *cache = &L->period[map_row];
    if (cache->valid && cache->start == m && cache->row_base == row_base) return cache->period;
    int found = 0;
    // Periods are tried shortest first, each over a 32-column span from m. For t = 4, columns
    // m..m+27 are compared with m+4..m+31.
    for (int t : {4, 8, 16}) {
        bool repeats = true;
        for (int j = m; j <= m + 31 - t && repeats; j++)
            repeats = row_entry(L, row_base, j) == row_entry(L, row_base, j + t);
        if (repeats) {
            found = t;
            break;
        }
    }
    *cache = {true, m, row_base, found};
    return found;
}

uint16_t WsShadowTileOutside(int layer, int x, int y, int hscroll, uint16_t vram_address,
                             uint16_t entry) {
    WsShadowLayer *L = layer_at(layer);
    if (!L || !L->active || !(L->periodic_fold || L->map)) return entry;
    int shift = shift_of(L), size = 1 << shift;
    // Only tiles that cross or lie past either edge go on. For example, a 16-pixel tile at x = 241
    // reaches 257 and is looked up.
    if (x >= 0 && x + size <= 256) return entry;
    WsShadowMarginStats *stats = &s_marginStats[layer];
    bool left = x < 0;
    if (L->map) {
        int64_t row = (((int64_t)y - L->scroll_y) & 1023) +
                      (L->retain ? (L->scroll_y & (size - 1)) : (int64_t)L->world_y);
        int64_t column = (int64_t)x + L->world_x;
        uint32_t i;
        // Negative pixel coordinates are rejected before the shift, so a tile only partly west of
        // world column 0 is not rounded into the map.
        if (column >= 0 && row >= 0 && tile_index(column >> shift, row >> shift, &i) &&
            bit_get(L->known, i)) {
            (left ? stats->left_hits : stats->right_hits)++;
            return L->map[i];
        }
    }
    (left ? stats->left_misses : stats->right_misses)++;
    if (L->periodic_fold && L->vram) {
        // The offset is taken within two screens (2048 words). For a wide map, the mask drops bit
        // 10 so that row_base is the row's start on the first screen; otherwise bit 10 is kept.
        uint16_t offset = (uint16_t)(vram_address - L->tilemap_base);
        if (offset < 2048) {
            // A wide map's second screen holds columns 32-63 of the same row.
            int map_row = (offset >> 5) & 31;
            int row_base = L->tilemap_base + (offset & (L->wide_map ? 0x3E0 : 0x7E0));
            int m = (hscroll >> shift) & 63;
            int period = row_period(L, map_row, row_base, m);
            if (period) {
                // u is the tile column counted from the first visible column m, mod 64. u < 32
                // falls within the row's own 32 columns, which keep the VRAM entry. A tile just
                // left of the view gives u = 63; with period 8 it draws column m + 7.
                int u = ((((int64_t)x + hscroll) >> shift) - m) & 63;
                if (u < 32) {
                    (left ? stats->left_fallbacks : stats->right_fallbacks)++;
                    return entry;
                }
                (left ? stats->left_periodic : stats->right_periodic)++;
                return row_entry(L, row_base, m + u % period);
            }
        }
    }
    // Reached after a map miss with no usable period: the blank tile if one is set, else the VRAM
    // entry.
    if (L->blank_tile) {
        (left ? stats->left_blank : stats->right_blank)++;
        return (uint16_t)(L->blank_tile - 1);
    }
    (left ? stats->left_fallbacks : stats->right_fallbacks)++;
    return entry;
}

// ---------------------------------------------------------------------------
// Learning from VRAM writes

void WsShadowOnVramWrite(uint16_t vram_word_address, uint16_t value) {
    if (!s_any_active) return;
    for (WsShadowLayer &L : s_layers) {
        if (!L.active || !L.map) continue;
        uint16_t offset = (uint16_t)(vram_word_address - L.tilemap_base);
        // Only words inside the layer's tilemap count: one screen of 1024 words, or two for a wide
        // map.
        if (offset >= (L.wide_map ? 2048 : 1024)) continue;
        int shift = shift_of(&L);
        int column = offset & 31, map_row = (offset >> 5) & 31;
        // Pages are 32 tiles wide. For example, world_x 5000 with 8-pixel tiles is page 19.
        int64_t page = L.world_x >> (shift + 5);
        // A write to the screen whose parity differs from the camera's page belongs to the
        // neighbouring page, taken in the direction of the last camera move (east while the
        // direction is 0).
        if (L.wide_map && (int64_t)((offset >> 10) & 1) != (page & 1))
            page += L.world_direction < 0 ? -1 : 1; // the page ahead (east until moved)
        int64_t w = L.world_y >> shift;
        // Picks the world row in w..w+31 that is congruent to map_row mod 32. For example, w = 40
        // and map_row 5 give 40 + 29 = 69.
        int64_t world_row = w + ((map_row - w) & 31);
        uint32_t i;
        if (!tile_index(page * 32 + column, world_row, &i)) continue;
        store_known(&L, i, value);
        // History is recorded only while respecting writes is on, so it stays 0 otherwise and
        // never blocks WsShadowForceTile.
        if (L.respect_writes > 0) L.history[i] = (uint8_t)snes_frame_counter;
    }
}

// ---------------------------------------------------------------------------
// Per-frame capture

// The visible tilemap window as the layer's scroll shows it.
static void read_window(const WsShadowLayer *L, const uint16_t *vram, WsShadowWindow *w) {
    int shift = shift_of(L), size = 1 << shift;
    int columns = ((L->world_x & (size - 1)) ? 1 : 0) + 256 / size;
    // capture_columns raises the count, but both it and the result are capped at 32.
    w->columns = std::min(std::max(columns, (int)std::min(L->capture_columns, 32)), 32);
    w->rows = view_rows(L);
    // The window's world position comes from the camera, while the VRAM position it reads from
    // comes from the scroll.
    w->column = L->world_x >> shift;
    w->row = L->world_y >> shift;
    int first_row = L->scroll_y >> shift, first_column = L->scroll_x >> shift;
    // Rows wrap within one screen's 32 rows. Columns wrap at 64 only for a wide map, whose columns
    // 32-63 lie on the second screen 1024 words later.
    int column_mask = L->wide_map ? 63 : 31;
    for (int r = 0; r < w->rows; r++) {
        int row_base = L->tilemap_base + ((first_row + r) & 31) * 32;
        for (int c = 0; c < w->columns; c++) {
            int column = (first_column + c) & column_mask;
            int address = row_base + (column & 31) + ((column & 32) ? 1024 : 0);
            w->entry[r][c] = vram[address & (kPpuVramWords - 1)];
        }
    }
    WsShadowWindowMarkFilled(w);
}

static void store_window(WsShadowLayer *L, const WsShadowWindow *w) {
    for (int r = 0; r < w->rows; r++) {
        for (int c = 0; c < w->columns; c++) {
            uint32_t i;
            // Window tiles that fall outside the world map are skipped, not clipped into it.
            if (tile_index((int64_t)w->column + c, (int64_t)w->row + r, &i))
                store_known(L, i, w->entry[r][c]);
        }
    }
}

static int32_t west_keep_of(const WsShadowLayer *L) {
    return L->west_keep ? L->west_keep : kDefaultWestKeep;
}

static bool same_window_column(const WsShadowWindow *w, int a, int b) {
    for (int r = 0; r < w->rows; r++)
        if (w->entry[r][a] != w->entry[r][b] || w->filled[r][a] != w->filled[r][b]) return false;
    return true;
}

// Retain mode: window column c at world column start + c, screen rows; an
// echo of the view beyond it is forgotten when asked.
static void store_retained(WsShadowLayer *L, const WsShadowWindow *w) {
    int view_columns = 256 >> shift_of(L);
    for (int c = 0; c < w->columns; c++) {
        bool echo = false;
        // The window has at most 32 columns and the view has 32 with 8-pixel tiles, so only
        // 16-pixel tiles can have columns beyond the view to test here.
        if (L->reject_east_echo && c >= view_columns)
            for (int k = 0; k < view_columns && k < w->columns && !echo; k++)
                echo = same_window_column(w, c, k);
        for (int r = 0; r < w->rows; r++) {
            uint32_t i;
            // Row r is the screen row itself, not a world row.
            if (!tile_index((int64_t)w->column + c, r, &i)) continue;
            if (echo)
                bit_put(L->known, i, false);
            else
                store_known(L, i, w->entry[r][c]);
        }
    }
}

// Retain mode: the strips beyond what is kept west and east are forgotten.
static void forget_strips(WsShadowLayer *L, const WsShadowWindow *w) {
    int rows = shift_of(L) == 4 ? kForgetRowsBig : kForgetRows;
    // Clears world columns [west - 16, west) and [east, east + 8). For example, with the window at
    // column 100, keep 12, 32 columns and east keep 0, columns 72-87 and 132-139 are cleared.
    int64_t west = (int64_t)w->column - west_keep_of(L);
    int64_t east = (int64_t)w->column + w->columns + L->east_keep;
    for (int r = 0; r < rows; r++) {
        for (int64_t c = west - kWestForgetColumns; c < west; c++) forget_tile(L, c, r);
        for (int64_t c = east; c < east + kEastForgetColumns; c++) forget_tile(L, c, r);
    }
}

// Moves the kept columns west of the window so that row r takes the former
// row r + apply (known bit included), then fills the row left open, which
// is unknown after the move: its old entry now sits in the neighbouring row.
static void apply_rows(WsShadowLayer *L, const WsShadowWindow *w, int apply) {
    int rows = w->rows, open = apply > 0 ? rows - 1 : 0;
    int keep = west_keep_of(L);
    for (int j = 1; j <= keep; j++) {
        int64_t column = (int64_t)w->column - j;
        uint32_t probe;
        // probe is the column's index in row 0; row r of the same column is r * 4096 + probe,
        // which stays in the map since rows are below 33.
        if (!tile_index(column, 0, &probe)) continue;
        for (int n = 0; n < rows - 1; n++) {
            // With apply = 1, rows are copied top-down: row 0 takes row 1, and so on, with row
            // rows-1 left open. With apply = -1 they are copied bottom-up and row 0 is left open.
            // The order reads each source before it is overwritten.
            int to = apply > 0 ? n : rows - 1 - n, from = to + apply;
            uint32_t a = (uint32_t)to * kWsShadowColumns + probe,
                     b = (uint32_t)from * kWsShadowColumns + probe;
            L->map[a] = L->map[b];
            bit_put(L->known, a, bit_get(L->known, b));
        }
        uint32_t cell = (uint32_t)open * kWsShadowColumns + probe;
        bit_put(L->known, cell, false);
        // The j-th column west of the window takes window column j - 1 in the open row, clamped to
        // the window's last column, when that cell was filled.
        int source = std::min(j - 1, w->columns - 1);
        if (w->filled[open][source]) {
            store_known(L, cell, w->entry[open][source]);
            continue;
        }
        // Otherwise the code walks away from the open row to the nearest known tile. It copies
        // that entry unless it is blank, and stops at the first known tile either way.
        for (int r = open - apply; r >= 0 && r < rows; r -= apply) {
            uint32_t i = (uint32_t)r * kWsShadowColumns + probe;
            if (!bit_get(L->known, i)) continue;
            if (!WsShadowEntryBlank(L->map[i])) store_known(L, cell, L->map[i]);
            break;
        }
    }
}

static bool ylog_on(void) {
    static int on = -1;
    if (on < 0) {
        const char *text = getenv("QUARNEL_WS_YLOG");
        // Read once and cached; only the exact value "1" enables the log.
        on = text && strcmp(text, "1") == 0;
    }
    return on;
}

static void ylog(int layer, const WsShadowLayer *L, const WsShadowEstimate *e, int d, int dty,
                 bool wrapped) {
    if (!ylog_on() || s_ylog_runs >= kYlogFrames) return;
    s_ylog_runs++;
    bool signal =
        e->est || e->mass || e->reveal || e->apply || d || wrapped ||
        (e->deck_previous >= 0 && e->deck_current >= 0 && e->deck_previous != e->deck_current);
    // The first 16 lines always print; after that a line prints only when something changed.
    if (s_ylog_lines >= kYlogAlwaysLines && !signal) return;
    s_ylog_lines++;
    int deck_d =
        e->deck_previous >= 0 && e->deck_current >= 0 ? e->deck_previous - e->deck_current : 0;
    fprintf(stderr,
            "[ws_ylog] est=%d mass=%d reveal=%d deck_d=%d world_dty=%d apply=%d ldeck=%d best=%d "
            "id=%d wy=%u sy=%u wrap=%d\n",
            e->est, e->mass, e->reveal, deck_d, dty, e->apply, e->deck_current, e->best, layer,
            (unsigned)L->world_y, (unsigned)L->scroll_y, wrapped ? 1 : 0);
}

// Retain mode's frame: estimate, move the kept rows, store, forget.
static void retain_frame(int layer, WsShadowLayer *L, const WsShadowWindow *w) {
    int size = 1 << shift_of(L);
    int fine = L->scroll_y & (size - 1);
    // The fine scroll crossed a tile edge between frames. For example, with 8-pixel tiles, going
    // from 6 to 1 or from 1 to 7 counts as a wrap.
    bool wrapped = L->has_previous_fine && ((L->previous_fine >= size - 3 && fine <= 2) ||
                                            (L->previous_fine <= 2 && fine >= size - 3));
    if (L->has_previous) {
        // The previous window decides whether there is anything to compare;
        // when it is stale or far away only its content is used (D = 0).
        int64_t d = (int64_t)w->row - L->previous.row;
        bool usable =
            L->previous_serial + 1 == s_frame_serial && d >= -kWsMaxRowShift && d <= kWsMaxRowShift;
        if (!usable) d = 0;
        WsShadowEstimate e;
        WsShadowEstimateRows(&L->previous, w, (int)d, wrapped, usable, L->reject_east_echo, &e);
        ylog(layer, L, &e, (int)d, (int)((int64_t)w->row - L->previous_world_y_tile), wrapped);
        // Rows are moved before the new window is stored, so the fresh capture overrides moved
        // entries where they overlap.
        if (e.apply) apply_rows(L, w, e.apply);
    }
    store_retained(L, w);
    forget_strips(L, w);
    L->previous = *w;
    L->has_previous = true;
    L->previous_serial = s_frame_serial;
    L->previous_fine = fine;
    L->has_previous_fine = true;
    L->previous_world_y_tile = w->row;
}

void WsShadowFrame(const Ppu *ppu) {
    // Incremented before any layer runs, so previous_serial + 1 matches exactly on consecutive
    // calls.
    s_frame_serial++;
    for (int layer = 0; layer < kWsShadowLayers; layer++) {
        WsShadowLayer *L = &s_layers[layer];
        L->active = L->armed;
        L->armed = 0;
        if (!L->active) continue;
        uint8_t bgsc = ppu->regs.bgsc[layer];
        L->wide_map = bgsc & 1;
        // The tilemap base is bgsc bits 2-7 times 1024 words, and bit 0 makes the map wide. For
        // example, 0x21 gives base 0x2000, wide.
        L->tilemap_base = (uint16_t)((bgsc >> 2) * 1024);
        // Bit 4 + layer of BGMODE selects 16-pixel tiles.
        L->tile_shift = (ppu->regs.bgmode & (0x10 << layer)) ? 4 : 3;
        if (L->periodic_fold) {
            L->vram = ppu->vram;
            // VRAM may change between frames, so the period cache is rebuilt.
            memset(L->period, 0, sizeof(L->period));
        }
        // Without a map, only the periodic fold serves this layer.
        if (!L->map) continue;
        // Retain history is dropped when the tilemap moves or retain mode has just been turned on,
        // since the old rows no longer match the screen.
        if (L->retain && (L->tilemap_base != L->last_tilemap_base || !L->retain_was_on)) {
            clear_tiles(L);
            L->has_previous = L->has_previous_fine = false;
        }
        L->last_tilemap_base = L->tilemap_base;
        L->retain_was_on = L->retain;
        WsShadowWindow window;
        read_window(L, ppu->vram, &window);
        if (L->retain)
            retain_frame(layer, L, &window);
        else
            store_window(L, &window);
    }
    // Layers that were not re-armed have just gone inactive, so the VRAM hook's gate is
    // recomputed.
    update_any_active();
}

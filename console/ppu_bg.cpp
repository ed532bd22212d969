// Background layer renderers: tilemap and tile addressing, the runs of a
// layer line (window segments, anchor bands, margin gap, HUD shift,
// viewport), the plain, mosaic, 16 x 16, offset-per-tile and 8bpp members
// and the fill-policy members. See ppu_bg.h.
//
// A line is walked tile by tile: each 8-pixel group of the layer fetches its
// tilemap entry and its row of bit planes once, turns the planes into eight
// packed pixels with one table lookup per plane byte, and then writes the
// group's columns.
#include "console/ppu_bg.h"

#include "console/ppu.h"
#include "console/ppu_line.h"
#include "console/ppu_window.h"
#include "console/ppu_ws_fill.h"
#include "console/ws_shadow.h"

#include <algorithm>
#include <string.h>

namespace {

// What a member takes part in besides the windows.
enum : unsigned {
    // Each bit switches on one step for a member. In plan_runs, MarginGap applies
    // PpuApplyMarginGap, Anchor allows anchor bands, Viewport allows clip_to_viewport and HudShift
    // allows the BG3 HUD shift. Shadow is read by init_source, which lets BG1 and BG2 ask the
    // world-tile shadow for each tile.
    kUseMarginGap = 1u << 0,
    kUseAnchor = 1u << 1,
    kUseViewport = 1u << 2,
    kUseShadow = 1u << 3,
    kUseHudShift = 1u << 4,
};

// add_run silently drops any run past this count, so a line split into more pieces loses its
// rightmost ones.
enum { kMaxRuns = 48 };

// Screen columns [x0, x1) drawn from source column x + offset (before the
// layer's scroll).
struct BgRun {
    // The source column of screen column x is x + offset + hscroll. For example, anchor_runs gives
    // its left run offset = left, so screen column -left reads source column 0.
    int x0, x1, offset;
};

// plan_runs fills this, and the walkers read it in order. count never exceeds kMaxRuns.
struct BgRuns {
    int count;
    BgRun run[kMaxRuns];
};

// Where one layer's tiles come from on one line.
struct BgSource {
    const uint16_t *vram;
    int layer;
    uint8_t bgsc;
    // Word address of the tilemap, taken from BGnSC bits 2-7. For example, bgsc 0x58 gives 0x5800.
    int map_base;
    int char_base;
    int bpp;
    int tile_shift;    // 3: 8 x 8 tiles, 4: 16 x 16
    int palette_shift; // 2 or 4; 0: the palette bits are not used
    int hscroll, vscroll;
    // Base words for tiles with and without the priority bit. put_pixels only overwrites words
    // below the base, so a larger base takes the pixel.
    uint16_t depth_hi, depth_lo;
    bool shadow;
    bool shadow_outside_only; // 16 x 16 tiles ask only outside columns 0-255
};

enum : uint16_t {
    kEntryPriority = 0x2000,
    kEntryFlipX = 0x4000,
    kEntryFlipY = 0x8000,
};

} // namespace

// ---------------------------------------------------------------------------
// Addressing

static int character_base(const Ppu *ppu, int layer) {
    // BG1/BG2 share bg12nba and BG3/BG4 share bg34nba. An even layer takes the low nibble and an
    // odd layer the high one, in 0x1000-word steps. For example, layer 1 with 0x53 gives 5 << 12 =
    // 0x5000.
    uint8_t nba = layer < 2 ? ppu->regs.bg12nba : ppu->regs.bg34nba;
    return ((nba >> (4 * (layer & 1))) & 15) << 12;
}

static void init_source(BgSource *s, const Ppu *ppu, int layer, int bpp, int tile_shift,
                        uint16_t depth_hi, uint16_t depth_lo, unsigned use) {
    s->vram = ppu->vram;
    s->layer = layer;
    s->bgsc = ppu->regs.bgsc[layer];
    s->map_base = (s->bgsc & 0xFC) << 8;
    s->char_base = character_base(ppu, layer);
    s->bpp = bpp;
    s->tile_shift = tile_shift;
    // 2bpp palettes lie 4 colours apart and 4bpp palettes 16 apart. 8bpp tiles ignore the palette
    // bits.
    s->palette_shift = bpp == 2 ? 2 : (bpp == 4 ? 4 : 0);
    s->hscroll = ppu->regs.hscroll[layer];
    s->vscroll = ppu->regs.vscroll[layer];
    s->depth_hi = depth_hi;
    s->depth_lo = depth_lo;
    // Only BG1 and BG2 can use the shadow, and only when the member asks for it and
    // WsShadowLayerActive agrees.
    s->shadow = (use & kUseShadow) && layer < 2 && WsShadowLayerActive(layer);
    s->shadow_outside_only = tile_shift == 4;
}

// Tilemap word address of the tile holding layer pixel (tx, ty): 32 x 32
// screens, the right one selected by the tile column's bit 5 (BGnSC bit 0),
// the lower one by the tile row's bit 5 (BGnSC bit 1).
static int screen_map_address(int map_base, uint8_t bgsc, int column, int row) {
    // For example, column 40, row 3 with bgsc 1 gives map_base + 96 + 8 + 1024. With bgsc 3, row
    // 40 adds 2048 to skip both upper screens. If a size bit is clear, bit 5 is ignored and the
    // map wraps onto the same screen. The final mask keeps the address inside the 32K-word VRAM.
    int addr = map_base + (row & 31) * 32 + (column & 31);
    if ((column & 32) && (bgsc & 1)) addr += 1024;
    if ((row & 32) && (bgsc & 2)) addr += (bgsc & 1) ? 2048 : 1024;
    return addr & 0x7FFF;
}

static int map_address(const BgSource *s, int tx, int ty) {
    // tile_shift turns pixels into tile units: >> 3 for 8 x 8 tiles, >> 4 for 16 x 16.
    return screen_map_address(s->map_base, s->bgsc, tx >> s->tile_shift, ty >> s->tile_shift);
}

// The eight packed pixels of the 8-pixel group holding (tx, ty), flipped as
// the entry says; byte i is the group's column i.
template <int BPP, int SHIFT>
static uint64_t tile_row_pixels(const BgSource *s, uint16_t entry, int tx, int ty) {
    constexpr int kSizeMask = (1 << SHIFT) - 1;
    int row = ty & kSizeMask;
    // The flip mirrors the row over the whole tile size. For a 16 x 16 tile it therefore also
    // swaps the upper and lower 8 x 8 characters.
    if (entry & kEntryFlipY) row = kSizeMask - row;
    int tile = entry & 0x3FF;
    if constexpr (SHIFT == 4) {
        int column = tx & kSizeMask;
        if (entry & kEntryFlipX) column = kSizeMask - column;
        // A 16 x 16 tile is four characters: +1 to the right and +16 below, wrapped to 10 bits.
        // For example, tile 0x3FF at row 8, column 8 gives (0x3FF + 17) & 0x3FF = 0x10.
        tile = (tile + (row >> 3) * 16 + (column >> 3)) & 0x3FF;
    }
    // A character takes BPP * 4 words: 8 rows, each word holding two planes. row & 7 picks the
    // row, and further plane pairs sit 8 words apart.
    int word = s->char_base + tile * BPP * 4 + (row & 7);
    const uint16_t *v = s->vram;
    // Each word supplies two bits of every pixel. The later pairs are shifted left by 2, 4 and 6
    // to become each pixel byte's higher bits.
    uint64_t pixels = ppu_planes_of_word(v[word & 0x7FFF]);
    if constexpr (BPP >= 4) pixels |= ppu_planes_of_word(v[(word + 8) & 0x7FFF]) << 2;
    if constexpr (BPP == 8) {
        pixels |= ppu_planes_of_word(v[(word + 16) & 0x7FFF]) << 4;
        pixels |= ppu_planes_of_word(v[(word + 24) & 0x7FFF]) << 6;
    }
    // For 16 x 16 tiles the mirrored column has already chosen the character. This flip only
    // reverses the eight pixels within it.
    return (entry & kEntryFlipX) ? ppu_flip_pixels(pixels) : pixels;
}

// Runtime dispatch for callers that do not know the format at compile time. Any bpp other than 2
// or 4 reads as 8bpp.
static uint64_t row_pixels(const BgSource *s, uint16_t entry, int tx, int ty) {
    bool big = s->tile_shift == 4;
    switch (s->bpp) {
    case 2:
        return big ? tile_row_pixels<2, 4>(s, entry, tx, ty)
                   : tile_row_pixels<2, 3>(s, entry, tx, ty);
    case 4:
        return big ? tile_row_pixels<4, 4>(s, entry, tx, ty)
                   : tile_row_pixels<4, 3>(s, entry, tx, ty);
    default:
        return big ? tile_row_pixels<8, 4>(s, entry, tx, ty)
                   : tile_row_pixels<8, 3>(s, entry, tx, ty);
    }
}

// Depth word plus palette offset of a tile.
static uint16_t entry_base(const BgSource *s, uint16_t entry) {
    // Palette bits 10-12 are scaled by palette_shift. For example, palette 3 adds 48 for 4bpp and
    // 12 for 2bpp, and the drawn word is then base + p.
    uint16_t base = (entry & kEntryPriority) ? s->depth_hi : s->depth_lo;
    if (s->palette_shift) base = (uint16_t)(base + (((entry >> 10) & 7) << s->palette_shift));
    return base;
}

// The world-tile shadow's entry for a tile; 16 x 16 tiles outside the
// console's columns also take their pixel row and column from the world.
static inline uint16_t shadow_entry(const BgSource *s, int x_first, int tx, int ty, int addr,
                                    uint16_t entry, int *data_tx, int *data_ty) {
    // 16 x 16 groups starting inside columns 0-255 keep their VRAM entry and coordinates
    // untouched.
    if (s->shadow_outside_only && x_first >= 0 && x_first <= 255) return entry;
    entry = WsShadowTile(s->layer, x_first, ty, s->hscroll, (uint16_t)addr, entry);
    if (s->shadow_outside_only) {
        // The data column keeps tx's fine bits under the world group. The row is ty relative to
        // the shadow's scroll, wrapped to 1024, plus the present world y.
        int wx = x_first + WsShadowWorldX(s->layer);
        *data_tx = (wx & ~7) | (tx & 7);
        *data_ty = ((ty - WsShadowScrollY(s->layer)) & 1023) + WsShadowPresentWorldY(s->layer);
    }
    return entry;
}

// Entry and packed pixels for the group holding source column tx.
static uint64_t fetch_group(const BgSource *s, int x, int tx, int ty, uint16_t *entry_out) {
    // This is the generic fetch that the mosaic walk uses. It passes shadow_entry x minus the fine
    // part of tx.
    int addr = map_address(s, tx, ty);
    uint16_t entry = s->vram[addr];
    int data_tx = tx, data_ty = ty;
    if (s->shadow) entry = shadow_entry(s, x - (tx & 7), tx, ty, addr, entry, &data_tx, &data_ty);
    *entry_out = entry;
    return row_pixels(s, entry, data_tx, data_ty);
}

// ---------------------------------------------------------------------------
// Walking a line

// Calls sink(x, n, entry, pixels) for each 8-pixel group of the runs, pixels
// starting with column x; fetch(x, tx, &entry) gives the packed pixels of
// the group holding source column tx.
template <typename Fetch, typename Sink>
static void walk_groups(const BgSource *s, const BgRuns *runs, Fetch &&fetch, Sink &&sink) {
    // Each step covers the columns up to the end of the current 8-pixel source group or of the
    // run. For example, hscroll 3 at x0 0 gives tx 3, fine 3, n 5; the next step starts at x 5
    // with tx 8 and n 8.
    for (int r = 0; r < runs->count; r++) {
        const BgRun *run = &runs->run[r];
        int x = run->x0;
        while (x < run->x1) {
            int tx = x + s->hscroll + run->offset;
            int fine = tx & 7;
            int n = std::min(8 - fine, run->x1 - x);
            uint16_t entry;
            uint64_t pixels = fetch(x, tx, &entry);
            // Shifting out the fine bytes puts source column tx in byte 0, which matches screen
            // column x.
            sink(x, n, entry, pixels >> (8 * fine));
            x += n;
        }
    }
}

// The walk for a tile format known at compile time, with the line's tilemap
// row found once; with SHADOW every tile asks the world-tile shadow.
template <int BPP, int SHIFT, bool SHADOW, typename Sink>
static void walk_runs_of(const BgSource *s, const BgRuns *runs, int ty, Sink &&sink) {
    // The row part, including the lower-screen step, is found once per line. fetch only adds the
    // column and the right-screen step, which gives the same address screen_map_address would
    // give.
    int row_base = screen_map_address(s->map_base, s->bgsc, 0, ty >> SHIFT);
    int right_screen = (s->bgsc & 1) ? 1024 : 0;
    auto fetch = [&](int x, int tx, uint16_t *entry) {
        int column = tx >> SHIFT;
        int addr = (row_base + (column & 31) + ((column & 32) ? right_screen : 0)) & 0x7FFF;
        *entry = s->vram[addr];
        int data_tx = tx, data_ty = ty;
        if constexpr (SHADOW)
            *entry = shadow_entry(s, x - (tx & 7), tx, ty, addr, *entry, &data_tx, &data_ty);
        return tile_row_pixels<BPP, SHIFT>(s, *entry, data_tx, data_ty);
    };
    walk_groups(s, runs, fetch, sink);
}

// Picks one of the six instantiations once per line, so the per-tile loop has no format switch.
template <bool SHADOW, typename Sink>
static void walk_runs_as(const BgSource *s, const BgRuns *runs, int ty, Sink &&sink) {
    bool big = s->tile_shift == 4;
    switch (s->bpp) {
    case 2:
        if (big)
            walk_runs_of<2, 4, SHADOW>(s, runs, ty, sink);
        else
            walk_runs_of<2, 3, SHADOW>(s, runs, ty, sink);
        break;
    case 4:
        if (big)
            walk_runs_of<4, 4, SHADOW>(s, runs, ty, sink);
        else
            walk_runs_of<4, 3, SHADOW>(s, runs, ty, sink);
        break;
    default:
        if (big)
            walk_runs_of<8, 4, SHADOW>(s, runs, ty, sink);
        else
            walk_runs_of<8, 3, SHADOW>(s, runs, ty, sink);
        break;
    }
}

template <typename Sink>
static void walk_runs(const BgSource *s, const BgRuns *runs, int ty, Sink &&sink) {
    // Hoists the shadow test out of the per-tile loop.
    if (s->shadow)
        walk_runs_as<true>(s, runs, ty, sink);
    else
        walk_runs_as<false>(s, runs, ty, sink);
}

// Mosaic: each block of `size` columns aligned in screen x shows one pixel,
// that of the block's first column inside the run (or of the block's aligned
// start when `from_run_start` is false). Calls sink(x, n, entry, pixel).
template <typename Sink>
static void walk_runs_mosaic(const BgSource *s, const BgRuns *runs, int ty, int size,
                             bool from_run_start, Sink &&sink) {
    for (int r = 0; r < runs->count; r++) {
        const BgRun *run = &runs->run[r];
        int x = run->x0;
        while (x < run->x1) {
            // For example, with size 4 and a run starting at 2, the first block covers columns
            // 2-3. It samples column 2 when from_run_start is set, or column 0 otherwise. Later
            // blocks start on multiples of 4, so both modes agree there.
            int block = ppu_floor_to(x, size);
            int end = std::min(block + size, run->x1);
            int tx = (from_run_start ? x : block) + s->hscroll + run->offset;
            uint16_t entry;
            uint64_t pixels = fetch_group(s, x, tx, ty, &entry);
            // Keeps only the byte of source column tx, which gives one pixel for the whole block.
            sink(x, end - x, entry, (unsigned)(pixels >> (8 * (tx & 7))) & 0xFF);
            x = end;
        }
    }
}

// Writes base + p for every non-zero pixel p where the word already there is
// below base.
static void put_pixels(uint16_t *dst, int x, int n, uint64_t pixels, uint16_t base) {
    // A zero word means all eight pixels are transparent.
    if (!pixels) return;
    uint16_t *d = ppu_line_at(dst, x);
    if (n == 8) {
        ppu_put_group(d, pixels, base, base);
        return;
    }
    for (int i = 0; i < n; i++, pixels >>= 8) {
        unsigned p = pixels & 0xFF;
        // The test is strict, so a word equal to base stays. Of two draws with the same base, the
        // first one keeps the column.
        if (p && d[i] < base) d[i] = (uint16_t)(base + p);
    }
}

static void put_block(uint16_t *dst, int x, int n, unsigned pixel, uint16_t base) {
    // A zero pixel leaves the whole block transparent.
    if (!pixel) return;
    uint16_t *d = ppu_line_at(dst, x);
    for (int i = 0; i < n; i++)
        if (d[i] < base) d[i] = (uint16_t)(base + pixel);
}

// ---------------------------------------------------------------------------
// Runs of a layer line

static void add_run(BgRuns *runs, int x0, int x1, int offset) {
    // Clamping changes only the bounds. offset is tied to screen x, so the source columns stay
    // put.
    x0 = std::max(x0, (int)kPpuLineFirstX);
    x1 = std::min(x1, (int)kPpuLineEndX);
    if (x0 >= x1 || runs->count == kMaxRuns) return;
    runs->run[runs->count++] = {x0, x1, offset};
}

// An anchor band: the columns left of x0 move to the left edge, those from
// x1 on to the right edge, x0..x1 stays; the columns vacated stay empty.
static void anchor_runs(const Ppu *ppu, int layer, int slot, BgRuns *runs) {
    // For example, with left = right = 32 and a band from 64 to 192, source 0-63 is drawn at
    // -32..31 and 64-191 stays in place. Source 192-255 goes to 224..287, which leaves 32-63 and
    // 192-223 empty.
    const PpuAnchorBand *band = &ppu->anchor_bands[slot][layer];
    // When the HUD is always visible and extra is non-zero, both sides use the full extra width.
    // Otherwise each side uses its own extra.
    bool full = ppu_hud_always_visible(ppu) && ppu_extra(ppu) != 0;
    int left = full ? ppu_extra(ppu) : ppu_extra_left(ppu);
    int right = full ? ppu_extra(ppu) : ppu_extra_right(ppu);
    add_run(runs, -left, band->x0 - left, left);
    add_run(runs, band->x0, band->x1, 0);
    add_run(runs, band->x1 + right, 256 + right, -right);
}

static bool hud_shift_applies(const Ppu *ppu, const uint16_t *dst, int line, int layer,
                              bool single_span) {
    // Only the main or sub line qualifies. Scratch lines from draw_with_policy and the null dst of
    // captures never get the shift.
    bool screen_line = dst == ppu->main_line || dst == ppu->sub_line;
    return layer == 2 && screen_line && ppu_extra(ppu) > 0 && ppu_line_in_hud(ppu, line) &&
           (ppu_hud_always_visible(ppu) || single_span);
}

// BG3 on HUD lines: the columns left of the HUD split move E further left,
// those from its right start E further right; the window segments go with
// the columns they cover.
static void hud_shift_runs(const Ppu *ppu, const PpuWindowSegments *segments,
                           const int16_t *offsets, BgRuns *runs) {
    // Each piece is cut against every shown segment, with the segment bounds moved by the piece's
    // offset. For example, with e 32 and left_end 100, the left piece [-32, 68) meets segment [0,
    // 256) as [-32, 68). Margin-gap offsets are added on top.
    int e = ppu_extra(ppu);
    int left_end = ppu->hud_split_left_end, right_start = ppu->hud_split_right_start;
    const BgRun pieces[3] = {
        {-e, left_end - e, e}, {left_end, right_start, 0}, {right_start + e, 256 + e, -e}};
    for (const BgRun &piece : pieces) {
        for (int i = 0; i < segments->count; i++) {
            // A set mask bit hides that segment.
            if ((segments->mask >> i) & 1) continue;
            int x0 = std::max(piece.x0, segments->bounds[i] - piece.offset);
            int x1 = std::min(piece.x1, segments->bounds[i + 1] - piece.offset);
            add_run(runs, x0, x1, piece.offset + offsets[i]);
        }
    }
}

// While a line enhancer is bound, a layer draws only inside its viewport.
static void clip_to_viewport(const Ppu *ppu, int layer, BgRuns *runs) {
    int inset_left = ppu->viewport_inset_left[layer],
        inset_right = ppu->viewport_inset_right[layer];
    int v0, v1;
    // Insets define the viewport. Without insets, BG1 and BG3 are held to 0-255, while BG2 and BG4
    // stay unclipped.
    if (inset_left || inset_right) {
        v0 = inset_left;
        v1 = 256 - inset_right;
    } else if (layer == 0 || layer == 2) {
        v0 = 0;
        v1 = 256;
    } else {
        return;
    }
    int kept = 0;
    // Compacts the runs in place and keeps their order. Runs left empty are removed.
    for (int r = 0; r < runs->count; r++) {
        BgRun run = runs->run[r];
        run.x0 = std::max(run.x0, v0);
        run.x1 = std::min(run.x1, v1);
        if (run.x0 < run.x1) runs->run[kept++] = run;
    }
    runs->count = kept;
}

static void plan_runs(const Ppu *ppu, const uint16_t *dst, int line, int screen, int layer,
                      unsigned use, BgRuns *runs) {
    int el = ppu_extra_left(ppu), er = ppu_extra_right(ppu);
    PpuWindowSegments segments;
    // Offsets stay zero unless PpuApplyMarginGap fills them.
    int16_t offsets[kPpuMaxWindowBounds] = {};
    PpuWindows_ForLayer(&segments, ppu, layer, line, screen);
    runs->count = 0;
    bool single_span = segments.count == 1 && !(segments.mask & 1);
    // An anchor band needs the member's Anchor bit, side extras, one shown segment and a slot from
    // ppu_anchor_slot. It then replaces both the margin gap and the HUD shift.
    int slot =
        (use & kUseAnchor) && (el || er) && single_span ? ppu_anchor_slot(ppu, layer, line) : -1;
    if (slot >= 0) {
        anchor_runs(ppu, layer, slot, runs);
    } else {
        if (use & kUseMarginGap) PpuApplyMarginGap(ppu, layer, &segments, offsets);
        if ((use & kUseHudShift) && hud_shift_applies(ppu, dst, line, layer, single_span)) {
            hud_shift_runs(ppu, &segments, offsets, runs);
        } else {
            for (int i = 0; i < segments.count; i++)
                if (!((segments.mask >> i) & 1))
                    add_run(runs, segments.bounds[i], segments.bounds[i + 1], offsets[i]);
        }
    }
    // Viewport clipping comes last, after the anchor, gap or shift runs are built.
    if ((use & kUseViewport) && ppu->line_enhancer) clip_to_viewport(ppu, layer, runs);
}

// ---------------------------------------------------------------------------
// Members

struct MemberForm {
    int bpp;
    int tile_shift;
    bool mosaic;
    // When false, mosaic blocks sample their aligned start even if the run begins partway into the
    // block.
    bool mosaic_from_run_start;
    unsigned use;
};

static void draw_member(Ppu *ppu, uint16_t *dst, int line, int screen, int layer, uint16_t depth_hi,
                        uint16_t depth_lo, const MemberForm &form) {
    if (!ppu_layer_enabled(ppu, layer, screen)) return;
    BgSource s;
    init_source(&s, ppu, layer, form.bpp, form.tile_shift, depth_hi, depth_lo, form.use);
    BgRuns runs;
    plan_runs(ppu, dst, line, screen, layer, form.use, &runs);
    if (form.mosaic) {
        // The mosaic table picks the row, so every line of a vertical block repeats one source
        // row. The line index is wrapped to 0-255.
        int ty = ppu->mosaic_table[line & 255] + s.vscroll;
        walk_runs_mosaic(&s, &runs, ty, ppu_mosaic_size(ppu), form.mosaic_from_run_start,
                         [&](int x, int n, uint16_t entry, unsigned pixel) {
                             put_block(dst, x, n, pixel, entry_base(&s, entry));
                         });
    } else {
        walk_runs(&s, &runs, line + s.vscroll, [&](int x, int n, uint16_t entry, uint64_t pixels) {
            put_pixels(dst, x, n, pixels, entry_base(&s, entry));
        });
    }
}

void PpuDrawBackground_4bpp(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                            uint16_t depth_hi, uint16_t depth_lo) {
    // The 4bpp member uses every extra except the HUD shift.
    const MemberForm form = {4, 3, false, true,
                             kUseMarginGap | kUseAnchor | kUseViewport | kUseShadow};
    draw_member(ppu, dst, line, screen, layer, depth_hi, depth_lo, form);
}

void PpuDrawBackground_2bpp(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                            uint16_t depth_hi, uint16_t depth_lo) {
    // The 2bpp member only takes the margin gap and the HUD shift. This is the only member that
    // can shift BG3 on HUD lines.
    const MemberForm form = {2, 3, false, true, kUseMarginGap | kUseHudShift};
    draw_member(ppu, dst, line, screen, layer, depth_hi, depth_lo, form);
}

void PpuDrawBackground_4bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                                   uint16_t depth_hi, uint16_t depth_lo) {
    // The 4bpp mosaic member keeps the viewport and the shadow but skips the margin gap and the
    // anchors.
    const MemberForm form = {4, 3, true, true, kUseViewport | kUseShadow};
    draw_member(ppu, dst, line, screen, layer, depth_hi, depth_lo, form);
}

void PpuDrawBackground_2bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                                   uint16_t depth_hi, uint16_t depth_lo) {
    // The 2bpp mosaic member draws only the window segments.
    const MemberForm form = {2, 3, true, true, 0};
    draw_member(ppu, dst, line, screen, layer, depth_hi, depth_lo, form);
}

// Any bpp other than 2 draws as 4bpp. Besides the windows, the only extra used is the shadow,
// which for 16 x 16 tiles applies outside columns 0-255.
void PpuDrawBackgroundBig(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                          uint16_t depth_hi, uint16_t depth_lo, int bpp, bool mosaic) {
    // With mosaic the blocks follow the mosaic table, aligned in screen x.
    const MemberForm form = {bpp == 2 ? 2 : 4, 4, mosaic, false, kUseShadow};
    draw_member(ppu, dst, line, screen, layer, depth_hi, depth_lo, form);
}

void ppu_draw_background_8bpp(Ppu *ppu, uint16_t *dst, int line, int screen, uint16_t depth_hi,
                              uint16_t depth_lo) {
    // 8bpp always draws BG1, with the tile size taken from bgmode bit 4. No extras apply.
    const MemberForm form = {8, (ppu->regs.bgmode & 0x10) ? 4 : 3, false, true, 0};
    draw_member(ppu, dst, line, screen, 0, depth_hi, depth_lo, form);
}

// ---------------------------------------------------------------------------
// Mode 2 capture planes

struct CaptureRows {
    uint8_t *pixels;  // palette x 16 + pixel where the layer has a pixel
    uint8_t *palette; // palette x 16 at every column of BG1's spans
};

static CaptureRows capture_rows(Ppu *ppu, int line, int screen, int layer) {
    CaptureRows rows = {nullptr, nullptr};
    int capture = ppu->mode2_capture;
    if (screen != 0 || line < 1 || line > kPpuCaptureRows || capture == 0) return rows;
    if (layer == capture - 1) rows.pixels = ppu->mode2_capture_area[0][line - 1];
    if (layer == 0) rows.palette = ppu->mode2_capture_area[1][line - 1];
    // Both rows are zeroed first, so columns without a pixel read 0.
    for (uint8_t *row : {rows.pixels, rows.palette})
        if (row)
            for (int x = 0; x < kPpuCaptureColumns; x++) row[x] = 0;
    return rows;
}

static void capture_group(const CaptureRows &rows, int x, int n, uint16_t entry, uint64_t pixels) {
    // The palette is always scaled by 16, which is the 4bpp layout. Columns outside the capture
    // width are skipped.
    uint8_t palette = (uint8_t)(((entry >> 10) & 7) << 4);
    for (int i = 0; i < n; i++, pixels >>= 8) {
        int cx = x + i;
        if (cx < 0 || cx >= kPpuCaptureColumns) continue;
        unsigned p = pixels & 0xFF;
        if (rows.pixels && p) rows.pixels[cx] = (uint8_t)(palette + p);
        // The palette row is written at every column of the runs, including transparent pixels.
        if (rows.palette) rows.palette[cx] = palette;
    }
}

void PpuCaptureBackground_4bpp(Ppu *ppu, int line, int screen, int layer) {
    if (!ppu_layer_enabled(ppu, layer, screen)) return;
    CaptureRows rows = capture_rows(ppu, line, screen, layer);
    if (!rows.pixels && !rows.palette) return;
    BgSource s;
    init_source(&s, ppu, layer, 4, 3, 0, 0, 0);
    BgRuns runs;
    // With no use bits and a null dst, the runs are just the window segments. The depth bases are
    // 0 because nothing is drawn.
    plan_runs(ppu, nullptr, line, screen, layer, 0, &runs);
    walk_runs(&s, &runs, line + s.vscroll, [&](int x, int n, uint16_t entry, uint64_t pixels) {
        capture_group(rows, x, n, entry, pixels);
    });
}

// ---------------------------------------------------------------------------
// Offset-per-tile (Mode 2)

namespace {

// BG3's tilemap as the source of the column offsets.
struct OffsetTable {
    const uint16_t *vram;
    int map_base;
    uint8_t bgsc;
    int tile_shift;
    int mask;
    int hscroll;
    // Tilemap rows that hold the horizontal and vertical offsets. For example, vscroll 1 with 8 x
    // 8 tiles gives h_row 0 and v_row 1.
    int h_row, v_row;
    // An entry applies to BG1 if bit 13 is set and to BG2 if bit 14 is set.
    uint16_t apply_bit;
};

} // namespace

static OffsetTable offset_table(const Ppu *ppu, int layer) {
    OffsetTable t;
    t.vram = ppu->vram;
    t.bgsc = ppu->regs.bgsc[2];
    t.map_base = (t.bgsc & 0xFC) << 8;
    bool big = (ppu->regs.bgmode & 0x40) != 0;
    t.tile_shift = big ? 4 : 3;
    // 1023 covers 64 tiles of 16 pixels and 511 covers 64 tiles of 8.
    t.mask = big ? 1023 : 511;
    t.hscroll = ppu->regs.hscroll[2];
    int vscroll = ppu->regs.vscroll[2];
    t.h_row = ((vscroll - 1) & t.mask) >> t.tile_shift;
    t.v_row = ((vscroll + 7) & t.mask) >> t.tile_shift;
    t.apply_bit = layer == 0 ? 0x2000 : 0x4000;
    return t;
}

// The scrolls of the layer's group that starts at screen column `group`.
static void offset_scrolls(const OffsetTable *t, int group, int *hscroll, int *vscroll) {
    // The column is read with BG3's own hscroll, one pixel left of the group's start.
    int column = ((group + t->hscroll - 1) & t->mask) >> t->tile_shift;
    uint16_t h = t->vram[screen_map_address(t->map_base, t->bgsc, column, t->h_row)];
    uint16_t v = t->vram[screen_map_address(t->map_base, t->bgsc, column, t->v_row)];
    // The entry replaces everything above the fine three bits of the horizontal scroll. The
    // layer's fine scroll is kept.
    if (h & t->apply_bit) *hscroll = (h & 0xFFF8) | (*hscroll & 7);
    // A vertical entry replaces the whole vertical scroll with its value plus one.
    if (v & t->apply_bit) *vscroll = v + 1;
}

void PpuDrawBackground_4bpp_opt(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                                uint16_t depth_hi, uint16_t depth_lo) {
    if (!ppu_layer_enabled(ppu, layer, screen)) return;
    // Tile size comes from the layer's own bgmode bit: 0x10 for BG1 and 0x20 for BG2.
    int tile_shift = (ppu->regs.bgmode & (0x10 << layer)) ? 4 : 3;
    BgSource s;
    init_source(&s, ppu, layer, 4, tile_shift, depth_hi, depth_lo, 0);
    BgRuns runs;
    plan_runs(ppu, dst, line, screen, layer, kUseAnchor | kUseViewport, &runs);
    CaptureRows rows = capture_rows(ppu, line, screen, layer);
    OffsetTable table = offset_table(ppu, layer);
    // Columns before the first group boundary always use the layer's own scrolls. For example,
    // hscroll 5 gives first_group_end 3, so columns 0-2 are unaffected.
    int first_group_end = 8 - (s.hscroll & 7);
    for (int r = 0; r < runs.count; r++) {
        const BgRun *run = &runs.run[r];
        int x = run->x0;
        while (x < run->x1) {
            int sx = x + run->offset;
            int hscroll = s.hscroll, vscroll = s.vscroll;
            if (sx >= first_group_end)
                offset_scrolls(&table, sx - ((sx + s.hscroll) & 7), &hscroll, &vscroll);
            int tx = sx + hscroll;
            int ty = line + vscroll;
            int fine = tx & 7;
            // n comes from the possibly replaced scroll, so groups realign to the new fine offset.
            int n = std::min(8 - fine, run->x1 - x);
            uint16_t entry = s.vram[map_address(&s, tx, ty)];
            uint64_t pixels = row_pixels(&s, entry, tx, ty) >> (8 * fine);
            put_pixels(dst, x, n, pixels, entry_base(&s, entry));
            // The captured pixels are the same shifted group that was drawn.
            if (rows.pixels || rows.palette) capture_group(rows, x, n, entry, pixels);
            x += n;
        }
    }
}

// ---------------------------------------------------------------------------
// Fill policy (modes 0 and 1)

namespace {
enum class Fill { Direct, Stretch, Padded, WorldMirror, Elastic };

struct FillChoice {
    Fill fill;
    int slot;
    bool repeat, full;
};
} // namespace

static FillChoice choose_fill(const Ppu *ppu, int layer, int line, int bpp) {
    int el = ppu_extra_left(ppu), er = ppu_extra_right(ppu);
    uint8_t bit = (uint8_t)(1u << layer);
    bool sides = el != 0 || er != 0;
    // A zero ws_layer_mask makes every layer eligible.
    bool eligible = ppu->ws_layer_mask == 0 || (ppu->ws_layer_mask & bit);
    // Any clamp, mirror or repeat mask bit for the layer rules out the elastic and world-mirror
    // fills.
    bool pad = ((ppu->clamp_mask | ppu->mirror_mask | ppu->repeat_mask) & bit) != 0;
    bool in_clamp = ppu_band_holds(ppu->clamp_band_low[layer], ppu->clamp_band_high[layer], line);
    bool in_repeat =
        ppu_band_holds(ppu->repeat_band_low[layer], ppu->repeat_band_high[layer], line);
    bool in_stretch =
        ppu_band_holds(ppu->stretch_band_low[layer], ppu->stretch_band_high[layer], line);
    bool plain = !((ppu->mirror_mask | ppu->repeat_mask) & bit) && !in_repeat && !in_stretch;
    // 2bpp BG3 is held back while bg3_widen_line is 0 or still below this line.
    bool held_back =
        bpp == 2 && layer == 2 && (ppu->bg3_widen_line == 0 || ppu->bg3_widen_line > line);

    // repeat is set inside a repeat band or by the repeat mask. full is set only inside a repeat
    // band.
    FillChoice c = {Fill::Direct, -1, in_repeat || (ppu->repeat_mask & bit) != 0, in_repeat};
    if (eligible && !pad && !in_clamp && !in_repeat && sides && !in_stretch && !held_back) {
        // Elastic bands are searched first, in slot order, and the first band holding the line
        // wins. World-mirror slots are only tried when none does.
        for (int slot = 0; slot < 6; slot++) {
            const PpuElasticBand *band = &ppu->elastic_bands[slot][layer];
            if (band->count != 0 && ppu_band_holds(band->low, band->high, line)) {
                c.fill = Fill::Elastic;
                c.slot = slot;
                return c;
            }
        }
        for (int slot = 0; slot < 2; slot++) {
            const PpuWorldMirrorBand *band = &ppu->world_mirror_bands[slot][layer];
            // A world-mirror band also needs a non-empty world range.
            if (ppu_band_holds(band->low, band->high, line) &&
                band->world_start < band->world_end) {
                c.fill = Fill::WorldMirror;
                c.slot = slot;
                return c;
            }
        }
    }
    // A layer marked only by the clamp mask or a clamp band stays plain and draws Direct.
    if (plain)
        c.fill = Fill::Direct;
    else
        c.fill = in_stretch ? Fill::Stretch : Fill::Padded;
    return c;
}

static void draw_direct(Ppu *ppu, uint16_t *dst, int line, int screen, int layer, uint16_t depth_hi,
                        uint16_t depth_lo, int bpp, bool mosaic) {
    // The 16 x 16 size bit is checked before mosaic, so big tiles always take
    // PpuDrawBackgroundBig.
    if (ppu->regs.bgmode & (0x10 << layer))
        PpuDrawBackgroundBig(ppu, dst, line, screen, layer, depth_hi, depth_lo, bpp, mosaic);
    else if (mosaic && bpp == 4)
        PpuDrawBackground_4bpp_mosaic(ppu, dst, line, screen, layer, depth_hi, depth_lo);
    else if (mosaic)
        PpuDrawBackground_2bpp_mosaic(ppu, dst, line, screen, layer, depth_hi, depth_lo);
    else if (bpp == 4)
        PpuDrawBackground_4bpp(ppu, dst, line, screen, layer, depth_hi, depth_lo);
    else
        PpuDrawBackground_2bpp(ppu, dst, line, screen, layer, depth_hi, depth_lo);
}

static void draw_with_policy(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                             uint16_t depth_hi, uint16_t depth_lo, int bpp, bool mosaic) {
    if (!ppu_layer_enabled(ppu, layer, screen)) return;
    FillChoice c = choose_fill(ppu, layer, line, bpp);
    if (c.fill == Fill::Direct) {
        draw_direct(ppu, dst, line, screen, layer, depth_hi, depth_lo, bpp, mosaic);
        return;
    }
    // The layer is drawn into a scratch line that is prefilled with the backdrop word over -e to
    // 256+e. The chosen merge then combines it into dst.
    uint16_t scratch[kPpuLineEntries];
    int e = ppu_extra(ppu);
    ppu_fill_line(scratch, -e, 256 + e, kPpuBackdropWord);
    // The scratch line is neither the main nor the sub line, so hud_shift_applies refuses the BG3
    // shift here.
    draw_direct(ppu, scratch, line, screen, layer, depth_hi, depth_lo, bpp, mosaic);
    switch (c.fill) {
    case Fill::Elastic: {
        const PpuElasticBand *band = &ppu->elastic_bands[c.slot][layer];
        PpuMergeElasticBackground(ppu, dst, scratch, band->segments, band->count);
        break;
    }
    case Fill::WorldMirror: {
        const PpuWorldMirrorBand *band = &ppu->world_mirror_bands[c.slot][layer];
        PpuMergeWorldMirroredBackground(ppu, dst, scratch, band->world_start, band->world_end,
                                        ppu->regs.hscroll[layer]);
        break;
    }
    case Fill::Stretch: PpuMergeStretchedBackground(ppu, dst, scratch); break;
    // The default case covers only Padded, since Direct returned earlier.
    default: PpuMergePaddedBackground(ppu, dst, scratch, c.repeat, c.full); break;
    }
}

// Thin wrappers that fix bpp for draw_with_policy.
void PpuDrawBackground_4bpp_policy(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                                   uint16_t depth_hi, uint16_t depth_lo, bool mosaic) {
    draw_with_policy(ppu, dst, line, screen, layer, depth_hi, depth_lo, 4, mosaic);
}

void PpuDrawBackground_2bpp_policy(Ppu *ppu, uint16_t *dst, int line, int screen, int layer,
                                   uint16_t depth_hi, uint16_t depth_lo, bool mosaic) {
    draw_with_policy(ppu, dst, line, screen, layer, depth_hi, depth_lo, 2, mosaic);
}

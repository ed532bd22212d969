// The scanline driver: field start, colour tables, sprites and extra
// objects, the fast renderer's line and its colour stage, and the widescreen
// output cases. See ppu_render.h.
#include "console/ppu_render.h"

#include "console/ppu.h"
#include "console/ppu_colour_math.h"
#include "console/ppu_compose.h"
#include "console/ppu_legacy.h"
#include "console/ppu_line.h"
#include "console/ppu_mode7_hd.h"
#include "console/ppu_sprites.h"
#include "console/ppu_window.h"
#include "console/ppu_wlog.h"
#include "console/ppu_ws_fill.h"

#include <string.h>

enum { kPpuLastLine = 239 };

// ---------------------------------------------------------------------------
// Field start and colour tables

static void build_mosaic_table(Ppu *ppu) {
    // Rebuilt only when the mosaic size changes: each entry rounds x down to the first column of
    // its block, so with size 4 column 6 maps to 4 and with size 1 each column maps to itself.
    int size = ppu_mosaic_size(ppu);
    if (size == ppu->mosaic_size_cache) return;
    for (int x = 0; x < 256; x++) ppu->mosaic_table[x] = (uint8_t)(x - x % size);
    ppu->mosaic_size_cache = (uint8_t)size;
}

static void start_field(Ppu *ppu) {
    build_mosaic_table(ppu);
    ppu->interlace_field ^= 1;
    ppu->mosaic_start_line = 1;
    ppu->time_over = false;
    ppu->range_over = false;
}

// Table A maps a 5-bit intensity (and sums up to 62, saturated) to 8 bits at
// the current brightness; table B is A of the halved sum.
static void build_brightness_tables(Ppu *ppu) {
    int brightness = ppu->regs.inidisp & 15;
    if (brightness == ppu->brightness_cache) return;
    uint8_t *a = ppu->brightness_table;
    for (int c = 0; c < 32; c++) {
        // c * 8 + c / 4 widens 5 bits to 8 (31 gives 255), and 34953 / 2^19 is close to 1/15, so
        // each entry is about c8 * brightness / 15: 31 at brightness 15 gives 255 and brightness 0
        // gives 0.
        int c8 = c * 8 + c / 4;
        a[c] = (uint8_t)((c8 * brightness * 34953) >> 19);
    }
    // Sums above 31 saturate; entry k of table B is A of k / 2, so a sum of 40 reads a[20].
    for (int c = 32; c < 63; c++) a[c] = a[31];
    for (int k = 0; k < 64; k++) ppu->half_table[k] = a[k / 2];
    ppu->brightness_cache = (uint8_t)brightness;
}

// ---------------------------------------------------------------------------
// Sprites and extra objects

static void clear_object_lines(Ppu *ppu) {
    // Every column, side areas included, starts as backdrop so sprites change only their own
    // pixels; the depth line starts at all ones so the first extra-object key at a column wins
    // there.
    int e = ppu_extra(ppu);
    ppu_fill_line(ppu->obj_line, -e, 256 + e, kPpuBackdropWord);
    if (!ppu->extra_objects) return;
    ppu_fill_line(ppu->extra_color_line, -e, 256 + e, 0);
    for (int x = -e; x < 256 + e; x++) ppu->extra_depth_line[x + kPpuLineGuard] = ~(uint64_t)0;
}

static void draw_objects(Ppu *ppu, int line) {
    bool any = ppu_sprites_draw_line(ppu, line);
    if (ppu->extra_objects) {
        int el = ppu_extra_left(ppu), er = ppu_extra_right(ppu);
        // Extra objects go onto the same object line after the sprites, using row line - 1 and the
        // span of the drawn extents.
        any |= PpuComposeExtraObjects(ppu->extra_objects, ppu->extra_object_count, line - 1, -el,
                                      256 + el + er, ppu_first_sprite(ppu), ppu->extra_color_line,
                                      ppu->obj_line, ppu->extra_depth_line);
    }
    // PpuDrawSprites skips the object merge when neither step wrote a pixel.
    ppu->line_has_sprites = any;
}

// ---------------------------------------------------------------------------
// Colour stage

static uint32_t *frame_row(const Ppu *ppu, int line) {
    if (!ppu->render_target) return nullptr;
    return (uint32_t *)((uint8_t *)ppu->render_target + (size_t)(line - 1) * ppu->render_pitch);
}

// The plain pixels of the CGRAM colours at the brightness of table A, kept
// between lines: a line checks the CGRAM and table A it was built from
// against the PPU's (two short compares, whoever changed them) and packs
// again only the colours that differ, so that a plain pixel is one look-up.
// Each entry is exactly what ppu_plain_pixel gives for that colour.
struct PackedPalette {
    bool valid;
    uint8_t brightness[sizeof(Ppu::brightness_table)];
    uint16_t cgram[kPpuCgramWords];
    uint32_t pixel[kPpuCgramWords];
};
static PackedPalette s_palette;

static const uint32_t *packed_palette(const Ppu *ppu) {
    PackedPalette &p = s_palette;
    const uint8_t *a = ppu->brightness_table;
    // A change of table A makes every packed colour stale; otherwise only CGRAM words that differ
    // from the snapshot are packed again.
    bool all = !p.valid || memcmp(p.brightness, a, sizeof(p.brightness)) != 0;
    if (!all && memcmp(p.cgram, ppu->cgram, sizeof(p.cgram)) == 0) return p.pixel;
    for (int k = 0; k < kPpuCgramWords; k++) {
        uint16_t c = ppu->cgram[k];
        if (!all && c == p.cgram[k]) continue;
        p.cgram[k] = c;
        p.pixel[k] = ppu_pack_pixel(a, c & 31, (c >> 5) & 31, (c >> 10) & 31);
    }
    // The snapshot of table A is stored after packing, so the next compare matches what the pixels
    // were built from.
    memcpy(p.brightness, a, sizeof(p.brightness));
    p.valid = true;
    return p.pixel;
}

// Pixels without colour math: the main colour through table A.
template <bool kExtra>
static void plain_span(const Ppu *ppu, uint32_t *out, int x0, int x1) {
    const uint16_t *main = ppu_line_at(ppu->main_line, x0);
    if constexpr (!kExtra) {
        const uint32_t *pixel = packed_palette(ppu);
        // The low byte of a line word is the CGRAM index, so each pixel is one look-up.
        for (int i = 0; i < x1 - x0; i++) out[i] = pixel[main[i] & 0xFF];
    } else {
        for (int i = 0; i < x1 - x0; i++) out[i] = ppu_plain_pixel<kExtra>(ppu, main[i], x0 + i);
    }
}

template <bool kExtra>
static void math_span(const Ppu *ppu, uint32_t *out, int x0, int x1, const PpuMathRules &m) {
    const uint16_t *main = ppu_line_at(ppu->main_line, x0);
    const uint16_t *sub = ppu_line_at(ppu->sub_line, x0);
    for (int i = 0; i < x1 - x0; i++)
        out[i] = ppu_math_pixel<kExtra>(ppu, m, main[i], sub[i], x0 + i);
}

// One span of the colour window, written to out[0 .. x1 - x0 - 1].
static void colour_span(const Ppu *ppu, uint32_t *out, int x0, int x1, bool inside, bool sub_on) {
    // The rules depend on whether the span is inside the colour window. When they enable math for
    // no layer, a clipped span is black and an unclipped one plain; otherwise each pixel goes
    // through colour math.
    PpuMathRules m = ppu_math_rules(ppu, inside, sub_on);
    bool extra = ppu->extra_objects != nullptr;
    if (m.layers == 0 && m.clip)
        memset(out, 0, (size_t)(x1 - x0) * sizeof(*out));
    else if (m.layers == 0 && extra)
        plain_span<true>(ppu, out, x0, x1);
    else if (m.layers == 0)
        plain_span<false>(ppu, out, x0, x1);
    else if (extra)
        math_span<true>(ppu, out, x0, x1, m);
    else
        math_span<false>(ppu, out, x0, x1, m);
}

// ---------------------------------------------------------------------------
// Output row and its widescreen cases

static bool any_layer_anchor_band(const Ppu *ppu, int line, int *layer_out) {
    // Reports, through layer_out, the first of layers 0 to 3 with an anchor slot on the line; that
    // layer is the one kept when the sides are blacked out.
    for (int layer = 0; layer < 4; layer++) {
        if (ppu_anchor_slot(ppu, layer, line) >= 0) {
            *layer_out = layer;
            return true;
        }
    }
    return false;
}

static bool any_layer_repeat_or_stretch_band(const Ppu *ppu, int line) {
    for (int layer = 0; layer < 4; layer++) {
        if (ppu_band_holds(ppu->repeat_band_low[layer], ppu->repeat_band_high[layer], line) ||
            ppu_band_holds(ppu->stretch_band_low[layer], ppu->stretch_band_high[layer], line))
            return true;
    }
    return false;
}

// In a full-width row, columns outside the drawn extents are black unless a
// HUD rule keeps the pixel there.
static void black_out_undrawn_sides(const Ppu *ppu, uint32_t *row, int line, int anchored_layer) {
    int e = ppu_extra(ppu), el = ppu_extra_left(ppu), er = ppu_extra_right(ppu);
    bool always = ppu_hud_always_visible(ppu);
    bool hud_line = ppu_line_in_hud(ppu, line);
    bool hud_sprite_line = ppu_hud_sprite_line(ppu, line);
    // Only the side columns beyond the drawn extents are examined: with e = 64 and el = 32,
    // columns -64 to -33 on the left.
    for (int x = -e; x < 256 + e; x++) {
        if (x >= -el && x < 256 + er) continue;
        // A pixel there survives only when the HUD is always visible and its layer, bits 8-11 of
        // the main word, is the anchored layer, layer 2 on a HUD line, or a sprite layer on a HUD
        // sprite line.
        int layer = (*ppu_line_at(ppu->main_line, x) >> 8) & 15;
        bool kept =
            always && (layer == anchored_layer || (layer == 2 && hud_line) ||
                       (hud_sprite_line && (layer == kPpuLayerObj || layer == kPpuLayerObjNoMath)));
        if (!kept) row[x + e] = 0;
    }
}

static void output_line(const Ppu *ppu, int line, bool sub_on) {
    uint32_t *row = frame_row(ppu, line);
    if (!row) return;
    int e = ppu_extra(ppu), el = ppu_extra_left(ppu), er = ppu_extra_right(ppu);
    bool hud_line = ppu_line_in_hud(ppu, line);
    int anchored_layer = -1;
    bool full = false;
    int window_left = el, window_right = er;
    // With the HUD always visible, HUD lines, HUD sprite lines and anchor bands widen the colour
    // window from the drawn extents to the full e on both sides.
    if (e > 0 && ppu_hud_always_visible(ppu) &&
        (hud_line || ppu_hud_sprite_line(ppu, line) ||
         any_layer_anchor_band(ppu, line, &anchored_layer))) {
        full = true;
        window_left = window_right = e;
    }
    PpuWindowSegments spans;
    PpuWindows_CalcWithExtra(&spans, ppu, kPpuLayerColourWindow, line, window_left, window_right);
    // A line whose window is a single span is also forced to full width when it is a HUD line or
    // some layer has a repeat or stretch band there.
    if (!full && e > 0 && spans.count == 1 &&
        (hud_line || any_layer_repeat_or_stretch_band(ppu, line))) {
        full = true;
        spans.bounds[0] = (int16_t)-e;
        spans.bounds[1] = (int16_t)(256 + e);
    }
    // Spans are written back to back from the column of the first bound: a first bound of -32 with
    // e = 64 starts at column 32.
    uint32_t *out = row + (spans.bounds[0] + e);
    for (int i = 0; i < spans.count; i++) {
        int x0 = spans.bounds[i], x1 = spans.bounds[i + 1];
        colour_span(ppu, out, x0, x1, (spans.mask >> i) & 1, sub_on);
        out += x1 - x0;
    }
    // A full-width row that is wider than the drawn extents gets its sides blacked out again,
    // except the pixels a HUD rule keeps.
    if (full && (el != e || er != e)) black_out_undrawn_sides(ppu, row, line, anchored_layer);
}

// ---------------------------------------------------------------------------
// The fast renderer's line

static void clear_overlay_rows(const Ppu *ppu, int line) {
    for (int slot = 0; slot < kPpuOverlaySlots; slot++) {
        if (!ppu->overlay_pixels[slot] || !ppu->overlay_pitch[slot]) continue;
        uint8_t *row =
            (uint8_t *)ppu->overlay_pixels[slot] + (size_t)(line - 1) * ppu->overlay_pitch[slot];
        memset(row, 0, ppu->overlay_pitch[slot]);
    }
}

static void write_black_row(const Ppu *ppu, int line) {
    uint32_t *row = frame_row(ppu, line);
    if (row) memset(row, 0, (size_t)(256 + 2 * ppu_extra(ppu)) * sizeof(uint32_t));
}

static void run_line_enhancer(Ppu *ppu, int line, int screen) {
    // The enhancer runs only when a side area exists on at least one side; screen 0 is the main
    // screen and 1 the sub screen.
    if (ppu->line_enhancer && (ppu_extra_left(ppu) || ppu_extra_right(ppu)))
        ppu->line_enhancer(ppu, line, screen, ppu->line_enhancer_context);
}

void ppu_render_line_fast(Ppu *ppu, int line) {
    // Overlay rows are cleared before the forced-blank check, so forced-blank lines clear them
    // too.
    clear_overlay_rows(ppu, line);
    if (ppu->regs.inidisp & 0x80) {
        write_black_row(ppu, line);
        return;
    }
    int e = ppu_extra(ppu);
    ppu_fill_line(ppu->main_line, -e, 256 + e, kPpuBackdropWord);
    PpuDrawBackgrounds(ppu, line, 0);
    run_line_enhancer(ppu, line, 0);
    bool sub_on = ppu_sub_screen_needed(ppu);
    if (sub_on) {
        // The sub line is reset to backdrop even when TS enables no layer, so colour math then
        // meets the backdrop.
        ppu_fill_line(ppu->sub_line, -e, 256 + e, kPpuBackdropWord);
        if (ppu->regs.ts) {
            PpuDrawBackgrounds(ppu, line, 1);
            run_line_enhancer(ppu, line, 1);
        }
    }
    output_line(ppu, line, sub_on);
    PpuWriteOverlayRenderLine(ppu, 4, line);
}

void ppu_runLine(Ppu *ppu, int line) {
    if (line < 0 || line > kPpuLastLine) return;
    ppu_wlog_stamp_line(line);
    ppu_sprites_track_history(ppu, line);
    if (line == 0) {
        start_field(ppu);
        return;
    }
    build_brightness_tables(ppu);
    clear_object_lines(ppu);
    // Under forced blank no sprites are evaluated and the object merge is skipped.
    if (ppu->regs.inidisp & 0x80)
        ppu->line_has_sprites = 0;
    else
        draw_objects(ppu, line);
    if (ppu->render_flags & kPpuRenderNewRenderer)
        ppu_render_line_fast(ppu, line);
    else
        ppu_draw_whole_line_legacy(ppu, line);
    // The high-definition mode 7 line is drawn after the regular line, and only when its pixel
    // buffer is set.
    if (ppu->mode7_hd.pixels) PpuDrawMode7HdLine(ppu, line);
}

// The scanline driver: field start, colour tables, sprites and extra
// objects, the fast renderer's line and its colour stage, and the widescreen
// output cases. See ppu_render.h.
#include "console/ppu_render.h"

#include "console/ppu.h"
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
        int c8 = c * 8 + c / 4;
        a[c] = (uint8_t)((c8 * brightness * 34953) >> 19);
    }
    for (int c = 32; c < 63; c++) a[c] = a[31];
    for (int k = 0; k < 64; k++) ppu->half_table[k] = a[k / 2];
    ppu->brightness_cache = (uint8_t)brightness;
}

// ---------------------------------------------------------------------------
// Sprites and extra objects

static void clear_object_lines(Ppu *ppu) {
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
        any |= PpuComposeExtraObjects(ppu->extra_objects, ppu->extra_object_count, line - 1, -el,
                                      256 + el + er, ppu_first_sprite(ppu), ppu->extra_color_line,
                                      ppu->obj_line, ppu->extra_depth_line);
    }
    ppu->line_has_sprites = any;
}

// ---------------------------------------------------------------------------
// Colour stage

static uint32_t *frame_row(const Ppu *ppu, int line) {
    if (!ppu->render_target) return nullptr;
    return (uint32_t *)((uint8_t *)ppu->render_target + (size_t)(line - 1) * ppu->render_pitch);
}

// CGWSEL's region codes: 0 never, 1 outside the window, 2 inside, 3 always.
static bool region_applies(int code, bool inside) {
    switch (code) {
    case 0: return false;
    case 1: return !inside;
    case 2: return inside;
    default: return true;
    }
}

// The colour of a line-buffer word: CGRAM, or an extra object's own colour.
template <bool kExtra>
static uint16_t word_colour(const Ppu *ppu, uint16_t word, int x) {
    if constexpr (kExtra) {
        int layer = (word >> 8) & 15;
        uint16_t extra = ppu->extra_color_line[x + kPpuLineGuard];
        if ((layer == kPpuLayerObj || layer == kPpuLayerObjNoMath) && (extra & 0x8000))
            return extra;
    }
    return ppu->cgram[word & 0xFF];
}

static uint32_t pack_pixel(const uint8_t *table, int r, int g, int b) {
    return (uint32_t)table[r] << 16 | (uint32_t)table[g] << 8 | table[b];
}

// Pixels without colour math: the main colour through table A.
template <bool kExtra>
static void plain_span(const Ppu *ppu, uint32_t *out, int x0, int x1) {
    const uint8_t *a = ppu->brightness_table;
    const uint16_t *main = ppu_line_at(ppu->main_line, x0);
    for (int i = 0; i < x1 - x0; i++) {
        uint16_t c = word_colour<kExtra>(ppu, main[i], x0 + i);
        out[i] = pack_pixel(a, c & 31, (c >> 5) & 31, (c >> 10) & 31);
    }
}

struct MathSpan {
    unsigned layers; // CGADSUB bits 0-5: the layers that take part
    bool clip;       // main colour replaced by black
    bool subtract;
    bool sub_operand; // CGWSEL bit 1: the sub screen, else the fixed colour
    uint16_t fixed;
    const uint8_t *table; // A, or B when halving
};

template <bool kExtra>
static void math_span(const Ppu *ppu, uint32_t *out, int x0, int x1, const MathSpan &m) {
    const uint8_t *a = ppu->brightness_table;
    const uint16_t *main = ppu_line_at(ppu->main_line, x0);
    const uint16_t *sub = ppu_line_at(ppu->sub_line, x0);
    for (int i = 0; i < x1 - x0; i++) {
        uint16_t word = main[i];
        uint16_t c = m.clip ? 0 : word_colour<kExtra>(ppu, word, x0 + i);
        int r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
        if (!((m.layers >> ((word >> 8) & 15)) & 1)) {
            out[i] = pack_pixel(a, r, g, b);
            continue;
        }
        uint16_t operand = m.fixed;
        const uint8_t *table = m.table;
        if (m.sub_operand) {
            uint16_t sub_word = sub[i];
            if (sub_word & 0xFF)
                operand = word_colour<kExtra>(ppu, sub_word, x0 + i);
            else
                table = a; // the fixed colour stands in for the backdrop, not halved
        }
        int or_ = operand & 31, og = (operand >> 5) & 31, ob = (operand >> 10) & 31;
        if (m.subtract) {
            r = r > or_ ? r - or_ : 0;
            g = g > og ? g - og : 0;
            b = b > ob ? b - ob : 0;
        } else {
            r += or_;
            g += og;
            b += ob;
        }
        out[i] = pack_pixel(table, r, g, b);
    }
}

// One span of the colour window, written to out[0 .. x1 - x0 - 1].
static void colour_span(const Ppu *ppu, uint32_t *out, int x0, int x1, bool inside, bool sub_on) {
    uint8_t cgwsel = ppu->regs.cgwsel, cgadsub = ppu->regs.cgadsub;
    bool half = (cgadsub & 0x40) != 0;
    MathSpan m;
    m.clip = region_applies(cgwsel >> 6, inside);
    m.layers = region_applies((cgwsel >> 4) & 3, inside) ? 0 : (cgadsub & 0x3F);
    m.fixed = ppu->regs.fixed_color;
    if (m.fixed == 0 && !half && !sub_on) m.layers = 0; // adding or subtracting 0 changes nothing
    m.subtract = (cgadsub & 0x80) != 0;
    m.sub_operand = (cgwsel & 2) != 0;
    m.table = half ? ppu->half_table : ppu->brightness_table;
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
    for (int x = -e; x < 256 + e; x++) {
        if (x >= -el && x < 256 + er) continue;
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
    if (e > 0 && ppu_hud_always_visible(ppu) &&
        (hud_line || ppu_hud_sprite_line(ppu, line) ||
         any_layer_anchor_band(ppu, line, &anchored_layer))) {
        full = true;
        window_left = window_right = e;
    }
    PpuWindowSegments spans;
    PpuWindows_CalcWithExtra(&spans, ppu, kPpuLayerColourWindow, line, window_left, window_right);
    if (!full && e > 0 && spans.count == 1 &&
        (hud_line || any_layer_repeat_or_stretch_band(ppu, line))) {
        full = true;
        spans.bounds[0] = (int16_t)-e;
        spans.bounds[1] = (int16_t)(256 + e);
    }
    uint32_t *out = row + (spans.bounds[0] + e);
    for (int i = 0; i < spans.count; i++) {
        int x0 = spans.bounds[i], x1 = spans.bounds[i + 1];
        colour_span(ppu, out, x0, x1, (spans.mask >> i) & 1, sub_on);
        out += x1 - x0;
    }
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
    if (ppu->line_enhancer && (ppu_extra_left(ppu) || ppu_extra_right(ppu)))
        ppu->line_enhancer(ppu, line, screen, ppu->line_enhancer_context);
}

// The sub screen takes part only when colour math may use it.
static bool sub_screen_needed(const Ppu *ppu) {
    uint8_t cgwsel = ppu->regs.cgwsel;
    return (cgwsel & 0x30) != 0x30 && (cgwsel & 2) && (ppu->regs.cgadsub & 0x3F);
}

void ppu_render_line_fast(Ppu *ppu, int line) {
    clear_overlay_rows(ppu, line);
    if (ppu->regs.inidisp & 0x80) {
        write_black_row(ppu, line);
        return;
    }
    int e = ppu_extra(ppu);
    ppu_fill_line(ppu->main_line, -e, 256 + e, kPpuBackdropWord);
    PpuDrawBackgrounds(ppu, line, 0);
    run_line_enhancer(ppu, line, 0);
    bool sub_on = sub_screen_needed(ppu);
    if (sub_on) {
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
    if (ppu->regs.inidisp & 0x80)
        ppu->line_has_sprites = 0;
    else
        draw_objects(ppu, line);
    if (ppu->render_flags & kPpuRenderNewRenderer)
        ppu_render_line_fast(ppu, line);
    else
        ppu_draw_whole_line_legacy(ppu, line);
    if (ppu->mode7_hd.pixels) PpuDrawMode7HdLine(ppu, line);
}

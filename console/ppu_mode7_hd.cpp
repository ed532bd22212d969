// The Mode 7 HD line renderer: the clear, copy and Mode 7 paths of a
// surface line. See ppu_mode7_hd.h.
#include "console/ppu_mode7_hd.h"

#include "console/ppu.h"
#include "console/ppu_colour_math.h"
#include "console/ppu_line.h"
#include "console/ppu_mode7.h"
#include "console/ppu_window.h"

#include <math.h>
#include <string.h>

#include <algorithm>

// Bits of a column's flags.
enum : uint8_t {
    kFlagBg1Main = 1u << 0,
    kFlagBg1Sub = 1u << 1,
    kFlagObjMain = 1u << 2,
    kFlagObjSub = 1u << 3,
    kFlagColourWindow = 1u << 4,
};

constexpr int kMaxScale = 4;
constexpr int kPlaneSize = 1024;
constexpr double kPlaneSizeF = kPlaneSize;

static uint32_t *surface_row(const Ppu *ppu, int row) {
    return (uint32_t *)((uint8_t *)ppu->mode7_hd.pixels + (size_t)row * ppu->mode7_hd.pitch);
}

static size_t surface_row_bytes(const Ppu *ppu) {
    return (size_t)ppu->mode7_hd.scale * ppu->mode7_hd.width * sizeof(uint32_t);
}

static void clear_surface_line(const Ppu *ppu, int line) {
    int s = (int)ppu->mode7_hd.scale;
    for (int i = 0; i < s; i++)
        memset(surface_row(ppu, s * (line - 1) + i), 0, surface_row_bytes(ppu));
}

// Frame row line - 1, each pixel repeated s x s times.
static void copy_frame_line(const Ppu *ppu, int line) {
    int s = (int)ppu->mode7_hd.scale, w = (int)ppu->mode7_hd.width;
    const uint32_t *frame = (const uint32_t *)((const uint8_t *)ppu->render_target +
                                               (size_t)(line - 1) * ppu->render_pitch);
    uint32_t *first = surface_row(ppu, s * (line - 1));
    if (s == 1) {
        memcpy(first, frame, (size_t)w * sizeof(uint32_t));
        return;
    }
    for (int x = 0; x < w; x++)
        for (int j = 0; j < s; j++) first[s * x + j] = frame[x];
    for (int i = 1; i < s; i++)
        memcpy(surface_row(ppu, s * (line - 1) + i), first, surface_row_bytes(ppu));
}

static bool surface_fits_frame(const Ppu *ppu) {
    uint32_t w = ppu->mode7_hd.width;
    return ppu->render_target && w == 256u + 2u * (uint32_t)ppu_extra(ppu) &&
           ppu->render_pitch >= 4 * w;
}

static bool overlay_capture_holds(const Ppu *ppu, int line) {
    for (int slot = 0; slot < kPpuOverlaySlots; slot++) {
        const PpuOverlayCapture *rect = &ppu->overlay_captures[slot];
        if (ppu->overlay_pixels[slot] && ppu->overlay_pitch[slot] && rect->x0 < rect->x1 &&
            rect->y0 <= line - 1 && line - 1 < rect->y1)
            return true;
    }
    return false;
}

// Lines the plane is not sampled on: everything that changes how the
// picture's pixels are made beyond what the Mode 7 path models.
static bool line_is_copied(const Ppu *ppu, int line) {
    const PpuRegisterFile &r = ppu->regs;
    bool bg1_mosaic = (r.mosaic & 1) && ppu_mosaic_size(ppu) != 1;
    return ppu->mode7_hd.scale == 1 || (r.bgmode & 7) != 7 || (r.inidisp & 0x80) ||
           (r.setini & 0x49) || (r.cgwsel & 1) || bg1_mosaic || ppu->line_enhancer ||
           ppu_hud_always_visible(ppu) || overlay_capture_holds(ppu, line);
}

// ---------------------------------------------------------------------------
// Column flags

static void set_segment_flags(uint8_t *flags, const PpuWindowSegments &segments, bool masked,
                              uint8_t bit) {
    for (int i = 0; i < segments.count; i++) {
        if ((((segments.mask >> i) & 1) != 0) != masked) continue;
        int x0 = std::max((int)segments.bounds[i], (int)kPpuLineFirstX);
        int x1 = std::min((int)segments.bounds[i + 1], (int)kPpuLineEndX);
        for (int x = x0; x < x1; x++) flags[x + kPpuLineGuard] |= bit;
    }
}

// Where a layer shows on a screen: its window's unmasked segments.
static void set_layer_flags(const Ppu *ppu, uint8_t *flags, int layer, int screen, int line,
                            uint8_t bit) {
    if (!ppu_layer_enabled(ppu, layer, screen)) return;
    PpuWindowSegments segments;
    if (ppu_layer_windowed(ppu, layer, screen))
        PpuWindows_CalcWithExtra(&segments, ppu, layer, line, ppu_extra_left(ppu),
                                 ppu_extra_right(ppu));
    else
        PpuWindows_Clear(&segments, ppu, layer, line);
    set_segment_flags(flags, segments, false, bit);
}

static void build_column_flags(const Ppu *ppu, int line, uint8_t *flags) {
    memset(flags, 0, kPpuLineEntries);
    set_layer_flags(ppu, flags, 0, 0, line, kFlagBg1Main);
    set_layer_flags(ppu, flags, kPpuLayerObj, 0, line, kFlagObjMain);
    set_layer_flags(ppu, flags, 0, 1, line, kFlagBg1Sub);
    set_layer_flags(ppu, flags, kPpuLayerObj, 1, line, kFlagObjSub);
    PpuWindowSegments colour;
    PpuWindows_CalcWithExtra(&colour, ppu, kPpuLayerColourWindow, line, ppu_extra_left(ppu),
                             ppu_extra_right(ppu));
    set_segment_flags(flags, colour, true, kFlagColourWindow);
}

// ---------------------------------------------------------------------------
// Plane sampling

PpuMode7HdGeometry ppu_mode7_hd_geometry(const Ppu *ppu, int line) {
    const int16_t *m = ppu->regs.m7matrix;
    double a = m[kPpuM7A], b = m[kPpuM7B], c = m[kPpuM7C], d = m[kPpuM7D];
    int32_t cx = ppu_m7_signed13(m[kPpuM7X]), cy = ppu_m7_signed13(m[kPpuM7Y]);
    int32_t h = ppu_m7_clip10(ppu_m7_signed13(m[kPpuM7Hofs]) - cx);
    int32_t v = ppu_m7_clip10(ppu_m7_signed13(m[kPpuM7Vofs]) - cy);
    uint8_t m7sel = ppu->regs.m7sel;
    int32_t y = (m7sel & 2) ? 255 - line : line;
    PpuMode7HdGeometry g;
    g.u_start = cx + (a * h + b * (v + y)) / 256.0;
    g.v_start = cy + (c * h + d * (v + y)) / 256.0;
    g.du = a / 256.0;
    g.dv = c / 256.0;
    g.bu = b / 256.0;
    g.bv = d / 256.0;
    if (m7sel & 1) {
        g.u_start += 255 * g.du;
        g.v_start += 255 * g.dv;
        g.du = -g.du;
        g.dv = -g.dv;
    }
    if (m7sel & 2) {
        g.bu = -g.bu;
        g.bv = -g.bv;
    }
    return g;
}

// Plane coordinates that floor to a 32-bit integer, with a margin for the
// rounding between a corner and its neighbours.
static bool fits_fast_path(double value) {
    return value > -2147483648.0 + kPlaneSizeF && value < 2147483647.0 - kPlaneSizeF;
}

static int32_t floor_to_int(double value) {
    int32_t t = (int32_t)value;
    return t - ((double)t > value);
}

// The slow path's coordinate: floor of a value in the 32-bit range; a value
// beyond it is first reduced modulo 1,024.
static int32_t floor_far(double value) {
    if (fits_fast_path(value)) return floor_to_int(value);
    double reduced = value - kPlaneSizeF * floor(value / kPlaneSizeF);
    return floor_to_int(reduced) & (kPlaneSize - 1);
}

// BG1's line-buffer word for the plane pixel (tu, tv): $5000 + its colour,
// or the backdrop word when there is no texel or its colour is 0.
static inline uint16_t plane_texel(const uint16_t *vram, int32_t tu, int32_t tv, uint8_t m7sel) {
    unsigned character;
    if (((uint32_t)tu | (uint32_t)tv) >= (uint32_t)kPlaneSize && (m7sel & 0x80)) {
        if (!(m7sel & 0x40)) return kPpuBackdropWord;
        character = 0;
    } else {
        character = vram[((tv >> 3) & 127) * 128 + ((tu >> 3) & 127)] & 0xFF;
    }
    unsigned colour = vram[character * 64 + (tv & 7) * 8 + (tu & 7)] >> 8;
    return colour ? (uint16_t)(0x5000 + colour) : (uint16_t)kPpuBackdropWord;
}

// ---------------------------------------------------------------------------
// Composition and colour

// The line-buffer word a screen shows: the sprite when objects show there
// and it is in front of BG1, else BG1 where it shows, else the backdrop.
static inline uint16_t compose(uint16_t bg1, uint16_t obj, uint8_t flags, uint8_t bg1_bit,
                               uint8_t obj_bit) {
    uint16_t below = (flags & bg1_bit) ? bg1 : (uint16_t)kPpuBackdropWord;
    return ((flags & obj_bit) && obj > below) ? obj : below;
}

// What one sub-row needs besides the geometry.
struct SubRowJob {
    const uint8_t *flags;  // column flags, indexed like a line buffer
    PpuMathRules rules[2]; // outside and inside the colour window
    int first_x, end_x;
    double y; // sub-row offset i / s
    uint32_t *out;
};

// Pixels of BG1 colours under one column's flags and sprite entry: a column
// key change starts a new stamp, so entries of earlier columns fall away.
struct PixelCache {
    uint32_t stamp[256];
    uint32_t pixel[256];
    uint32_t now;
};

// The samples of one sub-row, composed and coloured. A sample on the same
// texel as the previous one (in a column with the same key) repeats its
// pixel without fetching or composing again.
template <bool kSlow, bool kExtra>
static void draw_sub_row(const Ppu *ppu, const PpuMode7HdGeometry &g, const SubRowJob &job,
                         PixelCache *cache) {
    int s = (int)ppu->mode7_hd.scale;
    double u0 = g.u_start + g.bu * job.y, v0 = g.v_start + g.bv * job.y;
    double step[kMaxScale];
    for (int j = 0; j < s; j++) step[j] = (double)j / s;
    uint8_t m7sel = ppu->regs.m7sel;
    uint32_t *out = job.out;
    uint64_t column_key = ~(uint64_t)0;
    int32_t last_u = INT32_MIN, last_v = INT32_MIN;
    uint32_t pixel = 0;
    for (int x = job.first_x; x < job.end_x; x++) {
        uint8_t f = job.flags[x + kPpuLineGuard];
        uint16_t obj = *ppu_line_at(ppu->obj_line, x);
        uint64_t key = (uint64_t)f | (uint64_t)obj << 8;
        if constexpr (kExtra) key |= (uint64_t)ppu->extra_color_line[x + kPpuLineGuard] << 24;
        if (key != column_key) {
            column_key = key;
            cache->now++;
            last_u = INT32_MIN; // the pixel of the same texel may differ here
        }
        const PpuMathRules &m = job.rules[(f & kFlagColourWindow) != 0];
        for (int j = 0; j < s; j++) {
            double column = x + step[j];
            double u = u0 + g.du * column, v = v0 + g.dv * column;
            int32_t tu = kSlow ? floor_far(u) : floor_to_int(u);
            int32_t tv = kSlow ? floor_far(v) : floor_to_int(v);
            if (tu != last_u || tv != last_v) {
                last_u = tu;
                last_v = tv;
                uint16_t bg1 = plane_texel(ppu->vram, tu, tv, m7sel);
                unsigned slot = bg1 & 0xFF; // 0 for the backdrop word
                if (cache->stamp[slot] != cache->now) {
                    cache->stamp[slot] = cache->now;
                    uint16_t main = compose(bg1, obj, f, kFlagBg1Main, kFlagObjMain);
                    uint16_t sub = compose(bg1, obj, f, kFlagBg1Sub, kFlagObjSub);
                    cache->pixel[slot] = ppu_math_pixel<kExtra>(ppu, m, main, sub, x);
                }
                pixel = cache->pixel[slot];
            }
            *out++ = pixel;
        }
    }
}

void ppu_mode7_hd_draw_plane(Ppu *ppu, int line, const PpuMode7HdGeometry &g) {
    int s = (int)ppu->mode7_hd.scale;
    int e = ppu_extra(ppu);
    uint8_t flags[kPpuLineEntries];
    build_column_flags(ppu, line, flags);
    bool sub_on = ppu_sub_screen_needed(ppu);
    SubRowJob job = {flags,
                     {ppu_math_rules(ppu, false, sub_on), ppu_math_rules(ppu, true, sub_on)},
                     -ppu_extra_left(ppu),
                     256 + ppu_extra_right(ppu),
                     0,
                     nullptr};
    double last_column = job.end_x - 1 + (double)(s - 1) / s, last_row = (double)(s - 1) / s;
    bool fast = true;
    for (double column : {(double)job.first_x, last_column}) {
        for (double row : {0.0, last_row}) {
            fast &= fits_fast_path(g.u_start + g.du * column + g.bu * row);
            fast &= fits_fast_path(g.v_start + g.dv * column + g.bv * row);
        }
    }
    PixelCache cache;
    memset(cache.stamp, 0, sizeof(cache.stamp));
    cache.now = 0;
    bool extra = ppu->extra_objects != nullptr;
    for (int i = 0; i < s; i++) {
        uint32_t *row = surface_row(ppu, s * (line - 1) + i);
        memset(row, 0, surface_row_bytes(ppu));
        job.y = (double)i / s;
        job.out = row + s * (job.first_x + e);
        if (fast && !extra)
            draw_sub_row<false, false>(ppu, g, job, &cache);
        else if (fast)
            draw_sub_row<false, true>(ppu, g, job, &cache);
        else if (!extra)
            draw_sub_row<true, false>(ppu, g, job, &cache);
        else
            draw_sub_row<true, true>(ppu, g, job, &cache);
    }
}

void PpuDrawMode7HdLine(Ppu *ppu, int line) {
    if (!ppu->mode7_hd.pixels || line <= 0 || (uint32_t)line > ppu->mode7_hd.height) return;
    if (!surface_fits_frame(ppu)) {
        clear_surface_line(ppu, line);
        return;
    }
    if (line_is_copied(ppu, line)) {
        copy_frame_line(ppu, line);
        return;
    }
    ppu_mode7_hd_draw_plane(ppu, line, ppu_mode7_hd_geometry(ppu, line));
}

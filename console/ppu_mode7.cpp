// Mode 7 BG1 line drawing. See ppu_mode7.h.
#include "console/ppu_mode7.h"

#include "console/ppu.h"
#include "console/ppu_line.h"
#include "console/ppu_window.h"

#include <algorithm>

namespace {

// The line's plane position at screen x = 0 and the per-pixel steps.
struct Mode7Line {
    int32_t start_x, start_y; // plane position in 1/256 pixels for s' = 0
    int32_t a, c;
    bool flip_x;
};

} // namespace

// Builds the line's start point as the console does: the centre is scaled to 1/256 pixels, and
// each matrix product is truncated to a multiple of 64 before the terms are summed. As a result,
// the order of rounding matches ppu_resolve_pixel's use of the same helpers.
static Mode7Line mode7_line(const Ppu *ppu, int line) {
    const int16_t *m = ppu->regs.m7matrix;
    int32_t a = m[kPpuM7A], b = m[kPpuM7B], c = m[kPpuM7C], d = m[kPpuM7D];
    int32_t cx = ppu_m7_signed13(m[kPpuM7X]), cy = ppu_m7_signed13(m[kPpuM7Y]);
    int32_t h = ppu_m7_clip10(ppu_m7_signed13(m[kPpuM7Hofs]) - cx);
    int32_t v = ppu_m7_clip10(ppu_m7_signed13(m[kPpuM7Vofs]) - cy);
    // With BG1 mosaic on, the line is replaced by the mosaic table's entry; the mask keeps the
    // index within 256 entries. M7SEL bit 1 then mirrors the line vertically.
    int32_t y = (ppu->regs.mosaic & 1) ? ppu->mosaic_table[line & 255] : line;
    if (ppu->regs.m7sel & 2) y = 255 - y;
    Mode7Line l;
    l.start_x =
        ppu_m7_truncate64(y * b) + cx * 256 + ppu_m7_truncate64(h * a) + ppu_m7_truncate64(v * b);
    l.start_y =
        cy * 256 + ppu_m7_truncate64(h * c) + ppu_m7_truncate64(v * d) + ppu_m7_truncate64(y * d);
    l.a = a;
    l.c = c;
    l.flip_x = (ppu->regs.m7sel & 1) != 0;
    return l;
}

// The plane pixel at (X, Y) in 1/256 pixels; 0 is transparent.
static unsigned mode7_pixel(const Ppu *ppu, int32_t x, int32_t y, uint8_t m7sel) {
    unsigned tile;
    // Coordinates are in 1/256 pixels, so 0x3FFFF is the last position on the 1,024-pixel plane. A
    // negative coordinate becomes a large unsigned value and also counts as outside. M7SEL bit 6
    // chooses between tile 0 and a transparent pixel there.
    if ((m7sel & 0x80) && ((uint32_t)x > 0x3FFFF || (uint32_t)y > 0x3FFFF)) {
        if (!(m7sel & 0x40)) return 0;
        tile = 0;
    } else {
        // Tilemap bytes are the low bytes of the first 128 x 128 words. Shifting by 11 divides by
        // 256 x 8, so x = 0x1A00 (pixel 26) gives tile column 3, and the masks wrap the plane.
        tile = ppu->vram[((y >> 11) & 127) * 128 + ((x >> 11) & 127)] & 0xFF;
    }
    // Character pixels are the high bytes, 64 per tile, indexed by the pixel's row and column
    // within the tile.
    return ppu->vram[tile * 64 + ((y >> 8) & 7) * 8 + ((x >> 8) & 7)] >> 8;
}

static void draw_span(const Ppu *ppu, const Mode7Line *l, uint16_t *dst, int x0, int x1,
                      int mosaic) {
    // The matrix column is 255 - x when flipped, and the steps are negated. The start is taken at
    // x0, so a span that begins mid-line lands at the right plane position.
    int32_t s = l->flip_x ? 255 - x0 : x0;
    int32_t step_x = l->flip_x ? -l->a : l->a;
    int32_t step_y = l->flip_x ? -l->c : l->c;
    int32_t x = l->start_x + l->a * s;
    int32_t y = l->start_y + l->c * s;
    uint8_t m7sel = ppu->regs.m7sel;
    unsigned pixel = 0;
    for (int sx = x0; sx < x1; sx++, x += step_x, y += step_y) {
        // A pixel is fetched at the span's first column and at each mosaic block start, and is
        // held in between. For example, with size 4 and a span from 5, fetches happen at 5, 8 and
        // 12; ppu_floor_to keeps negative x such as -4 on block starts.
        if (mosaic <= 1 || sx == x0 || ppu_floor_to(sx, mosaic) == sx)
            pixel = mode7_pixel(ppu, x, y, m7sel);
        // A transparent pixel leaves the buffer entry as it was.
        if (pixel) *ppu_line_at(dst, sx) = (uint16_t)(0x5000 + pixel);
    }
}

void ppu_draw_mode7(Ppu *ppu, uint16_t *dst, int line, int screen) {
    if (!ppu_layer_enabled(ppu, 0, screen)) return;
    PpuWindowSegments segments;
    PpuWindows_ForLayer(&segments, ppu, 0, line, screen);
    Mode7Line l = mode7_line(ppu, line);
    int mosaic = (ppu->regs.mosaic & 1) ? ppu_mosaic_size(ppu) : 1;
    for (int i = 0; i < segments.count; i++) {
        // Set mask bits mark the segments where the window hides BG1; each remaining segment is
        // clipped to the buffer's x range.
        if ((segments.mask >> i) & 1) continue;
        int x0 = std::max((int)segments.bounds[i], (int)kPpuLineFirstX);
        int x1 = std::min((int)segments.bounds[i + 1], (int)kPpuLineEndX);
        if (x0 < x1) draw_span(ppu, &l, dst, x0, x1, mosaic);
    }
}

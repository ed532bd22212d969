// Per-line layer composition. See ppu_compose.h.
#include "console/ppu_compose.h"

#include "console/ppu.h"
#include "console/ppu_bg.h"
#include "console/ppu_line.h"
#include "console/ppu_mode7.h"
#include "console/ppu_sprites.h"
#include "console/ppu_ws_fill.h"

// Mode 0's depth words per layer; draw_mode0 adds 32 * n to each, so the layer's pixels use its
// own block of 32 CGRAM entries: BG3 becomes 0x3200 + 64 = 0x3240 and 0x1240.
static const uint16_t kMode0Hi[4] = {0xC000, 0xB100, 0x3200, 0x3100};
static const uint16_t kMode0Lo[4] = {0x8000, 0x7100, 0x1200, 0x1100};

namespace {

enum class LayerDraw { Policy2bpp, Policy4bpp, Mode7 };

// One layer's draw request: the member to call, the first depth word for tiles with the priority
// bit, the second for the others, and whether mosaic applies.
struct LayerJob {
    LayerDraw draw;
    int layer;
    uint16_t depth_hi, depth_lo;
    bool mosaic;
};

} // namespace

static void draw_job(Ppu *ppu, uint16_t *dst, int line, int screen, const LayerJob &job) {
    switch (job.draw) {
    case LayerDraw::Policy2bpp:
        PpuDrawBackground_2bpp_policy(ppu, dst, line, screen, job.layer, job.depth_hi, job.depth_lo,
                                      job.mosaic);
        break;
    case LayerDraw::Policy4bpp:
        PpuDrawBackground_4bpp_policy(ppu, dst, line, screen, job.layer, job.depth_hi, job.depth_lo,
                                      job.mosaic);
        break;
    case LayerDraw::Mode7: ppu_draw_mode7(ppu, dst, line, screen); break;
    }
}

// An overlay surface bound for the layer whose capture rectangle holds the
// line.
static bool overlay_captures_line(const Ppu *ppu, int layer, int line) {
    const PpuOverlayCapture *rect = &ppu->overlay_captures[layer];
    return ppu->overlay_pixels[layer] && ppu->overlay_pitch[layer] && line - 1 >= rect->y0 &&
           line - 1 < rect->y1;
}

// Draws a layer, through its overlay capture line when one takes the line:
// the capture goes to the overlay surface (main screen) and is merged back
// into the screen's line, outside the rectangle when the capture is
// exclusive.
static void draw_layer(Ppu *ppu, uint16_t *dst, int line, int screen, const LayerJob &job) {
    if (!overlay_captures_line(ppu, job.layer, line)) {
        draw_job(ppu, dst, line, screen, job);
        return;
    }
    uint16_t *capture = ppu->overlay_bg_line[job.layer];
    int e = ppu_extra(ppu);
    // The capture line starts as backdrop words across the full width with the side extras, so
    // only what the layer draws can win the merge below.
    ppu_fill_line(capture, -e, 256 + e, kPpuBackdropWord);
    draw_job(ppu, capture, line, screen, job);
    // Only the main screen's capture reaches the overlay surface; the sub screen is still merged
    // back.
    if (screen == 0) PpuWriteOverlayRenderLine(ppu, job.layer, line);
    const PpuOverlayCapture *rect = &ppu->overlay_captures[job.layer];
    // The merge keeps the larger word at each x, the same depth test the layer members use, so the
    // captured layer lands in the same order as if drawn in place.
    for (int x = -e; x < 256 + e; x++) {
        if ((rect->exclusive & 1) && x >= rect->x0 && x < rect->x1) continue;
        uint16_t word = *ppu_line_at(capture, x);
        uint16_t *d = ppu_line_at(dst, x);
        if (word > *d) *d = word;
    }
}

static bool layer_mosaic(const Ppu *ppu, int layer) {
    // Mosaic needs a non-zero size nibble (bits 4-7) and the layer's own bit (bits 0-3).
    return (ppu->regs.mosaic & 0xF0) && ((ppu->regs.mosaic >> layer) & 1);
}

static void draw_mode0(Ppu *ppu, uint16_t *dst, int line, int screen) {
    for (int n = 0; n < 4; n++) {
        LayerJob job = {LayerDraw::Policy2bpp, n, (uint16_t)(kMode0Hi[n] + 32 * n),
                        (uint16_t)(kMode0Lo[n] + 32 * n), layer_mosaic(ppu, n)};
        draw_layer(ppu, dst, line, screen, job);
    }
}

static void draw_mode1(Ppu *ppu, uint16_t *dst, int line, int screen) {
    if (ppu->mode2_capture) {
        // The capture planes are filled before any layer is drawn into the line.
        PpuCaptureBackground_4bpp(ppu, line, screen, 0);
        PpuCaptureBackground_4bpp(ppu, line, screen, 1);
    }
    // BGMODE bit 3 puts BG3's priority tiles at depth byte 0xF2, in front of BG1's 0xC0.
    uint16_t bg3_hi = (ppu->regs.bgmode & 8) ? 0xF200 : 0x3200;
    const LayerJob jobs[3] = {
        {LayerDraw::Policy4bpp, 0, 0xC000, 0x8000, layer_mosaic(ppu, 0)},
        {LayerDraw::Policy4bpp, 1, 0xB100, 0x7100, layer_mosaic(ppu, 1)},
        {LayerDraw::Policy2bpp, 2, bg3_hi, 0x1200, layer_mosaic(ppu, 2)},
    };
    for (const LayerJob &job : jobs) draw_layer(ppu, dst, line, screen, job);
}

static void draw_mode3(Ppu *ppu, uint16_t *dst, int line, int screen) {
    ppu_draw_background_8bpp(ppu, dst, line, screen, 0xC000, 0x8000);
    // BGMODE bit 5 selects 16 x 16 tiles for BG2.
    if (ppu->regs.bgmode & 0x20)
        PpuDrawBackgroundBig(ppu, dst, line, screen, 1, 0xB100, 0x7100, 4, false);
    else
        PpuDrawBackground_4bpp(ppu, dst, line, screen, 1, 0xB100, 0x7100);
}

void PpuDrawBackgrounds(Ppu *ppu, int line, int screen) {
    uint16_t *dst = screen ? ppu->sub_line : ppu->main_line;
    int mode = ppu->regs.bgmode & 7;
    if (mode >= 4) {
        // Modes 4-6 have no path of their own here: BG1 is drawn as Mode 7.
        draw_layer(ppu, dst, line, screen, {LayerDraw::Mode7, 0, 0, 0, false});
        PpuDrawSprites(ppu, line, screen, 0);
        return;
    }
    // Sprites go in first; the depth test lets the layers drawn later land behind or in front of
    // them.
    PpuDrawSprites(ppu, line, screen, 1);
    switch (mode) {
    case 0: draw_mode0(ppu, dst, line, screen); break;
    case 1: draw_mode1(ppu, dst, line, screen); break;
    case 2:
        // Mode 2 calls the offset-per-tile members directly, without the fill policy or the
        // overlay capture.
        PpuDrawBackground_4bpp_opt(ppu, dst, line, screen, 0, 0xC000, 0x8000);
        PpuDrawBackground_4bpp_opt(ppu, dst, line, screen, 1, 0xB100, 0x7100);
        break;
    default: draw_mode3(ppu, dst, line, screen); break;
    }
}

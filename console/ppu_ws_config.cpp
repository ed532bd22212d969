// The widescreen setters of the picture processor. See ppu_ws_config.h.
#include "console/ppu_ws_config.h"

#include "console/ppu.h"

#include <algorithm>
#include <stdlib.h>
#include <string.h>

// Only background layers 0-3 have band settings.
static bool layer_ok(int layer) {
    return layer >= 0 && layer < 4;
}

// ---------------------------------------------------------------------------
// Extra columns

static void clear_layer_bands(Ppu *ppu) {
    // Resets every per-layer band, mask, gap, inset and window expansion; the HUD, OAM shift and
    // layer mask settings are kept.
    ppu->clamp_mask = ppu->mirror_mask = ppu->repeat_mask = 0;
    memset(ppu->clamp_band_low, 0, sizeof(ppu->clamp_band_low));
    memset(ppu->clamp_band_high, 0, sizeof(ppu->clamp_band_high));
    memset(ppu->repeat_band_low, 0, sizeof(ppu->repeat_band_low));
    memset(ppu->repeat_band_high, 0, sizeof(ppu->repeat_band_high));
    memset(ppu->stretch_band_low, 0, sizeof(ppu->stretch_band_low));
    memset(ppu->stretch_band_high, 0, sizeof(ppu->stretch_band_high));
    memset(ppu->anchor_bands, 0, sizeof(ppu->anchor_bands));
    memset(ppu->margin_gap_left, 0, sizeof(ppu->margin_gap_left));
    memset(ppu->margin_gap_right, 0, sizeof(ppu->margin_gap_right));
    memset(ppu->world_mirror_bands, 0, sizeof(ppu->world_mirror_bands));
    memset(ppu->elastic_bands, 0, sizeof(ppu->elastic_bands));
    memset(ppu->viewport_inset_left, 0, sizeof(ppu->viewport_inset_left));
    memset(ppu->viewport_inset_right, 0, sizeof(ppu->viewport_inset_right));
    ppu->window_expansion_mask = 0;
    ppu->window_expansion_mode = 0;
}

static void set_extra(Ppu *ppu, uint16_t extra, bool drawn) {
    // The width is capped at kPpuMaxExtraWidth.
    uint16_t per_side = std::min<uint16_t>(extra, kPpuMaxExtraWidth);
    ppu->extra_per_side = per_side;
    // With drawn false the width is only recorded as the limit for PpuSetExtraSideSpace, and no
    // extra columns are drawn.
    ppu->extra_left = ppu->extra_right = drawn ? per_side : 0;
    // Any change of width drops every layer band set before.
    clear_layer_bands(ppu);
}

void PpuSetExtraSpace(Ppu *ppu, uint16_t extra) {
    set_extra(ppu, extra, true);
}

void PpuSetExtraSpaceCentered(Ppu *ppu, uint16_t extra) {
    set_extra(ppu, extra, false);
}

void PpuSetExtraSideSpace(Ppu *ppu, int left, int right, int gap) {
    int per_side = ppu->extra_per_side;
    // Each side is clamped to 0..extra_per_side: with 64 per side, left 80 gives 64 and right -5
    // gives 0. Bands are not cleared here.
    ppu->extra_left = (uint16_t)std::clamp(left, 0, per_side);
    ppu->extra_right = (uint16_t)std::clamp(right, 0, per_side);
    ppu->side_gap = (uint8_t)std::clamp(gap, 0, (int)kPpuMaxSideGap);
}

int PpuWsExtraOverride(void) {
    static bool read;
    // The variable is read once per process; -1 means unset or empty. atoi gives 0 for text that
    // is not a number, and only the upper end is capped.
    static int value = -1;
    if (!read) {
        read = true;
        const char *text = getenv("QUARNEL_WS_EXTRA");
        if (text && *text) value = std::min(atoi(text), (int)kPpuMaxExtraWidth);
    }
    return value;
}

// ---------------------------------------------------------------------------
// HUD and sprites

// The HUD sprite threshold a split gives: none unless the split has a left
// part and the parts are in order.
static uint8_t split_threshold(uint8_t threshold, uint8_t left_end, uint8_t right_start) {
    // left_end 100 with right_start 156 keeps the threshold; left_end 0, or 200 with 150, gives 0.
    return left_end != 0 && left_end < right_start ? threshold : 0;
}

void PpuSetWidescreenHudSplit(Ppu *ppu, uint8_t threshold, uint8_t left_end, uint8_t right_start) {
    // The threshold keeps 7 bits because hud_lines bit 7 holds the always-visible flag and its low
    // 7 bits repeat the threshold.
    uint8_t value = split_threshold(threshold & 0x7F, left_end, right_start);
    ppu->hud_sprite_threshold = value;
    ppu->hud_split_left_end = left_end;
    ppu->hud_split_right_start = right_start;
    ppu->hud_lines = (uint8_t)((ppu->hud_lines & 0x80) | value);
}

void PpuSetWidescreenHudAlwaysVisible(Ppu *ppu, bool visible) {
    ppu->hud_lines = (uint8_t)((ppu->hud_lines & 0x7F) | (visible ? 0x80 : 0));
}

void PpuSetWsHudOamBand(Ppu *ppu, uint8_t threshold, uint8_t left_end, uint8_t right_start) {
    // Unlike PpuSetWidescreenHudSplit, this keeps all 8 threshold bits and leaves hud_lines
    // untouched.
    ppu->hud_sprite_threshold = split_threshold(threshold, left_end, right_start);
    ppu->hud_split_left_end = left_end;
    ppu->hud_split_right_start = right_start;
}

void PpuSetWsHudOamShift(Ppu *ppu, uint8_t count) {
    ppu->oam_shift1_first = 0;
    // The first shift range always starts at entry 0.
    ppu->oam_shift1_count = std::min<uint8_t>(count, kPpuSpriteCount);
}

static void set_oam_range(uint8_t *first_field, uint8_t *count_field, uint8_t first,
                          uint8_t count) {
    // An out-of-table start or a zero count turns the range off; otherwise the count is trimmed to
    // the table's end, so first 120 with count 20 in a 128-entry table keeps 8.
    if (first >= kPpuSpriteCount || count == 0) {
        *first_field = *count_field = 0;
        return;
    }
    *first_field = first;
    *count_field = std::min<uint8_t>(count, (uint8_t)(kPpuSpriteCount - first));
}

void PpuSetWsHudOamShiftRange(Ppu *ppu, uint8_t first, uint8_t count) {
    set_oam_range(&ppu->oam_shift1_first, &ppu->oam_shift1_count, first, count);
}

void PpuSetWsHudOamShiftRange2(Ppu *ppu, uint8_t first, uint8_t count) {
    set_oam_range(&ppu->oam_shift2_first, &ppu->oam_shift2_count, first, count);
}

void PpuSetWidescreenBg3Widen(Ppu *ppu, uint8_t line) {
    // ppu_layer_span_is_clamped keeps BG3 clamped on lines before this one, and on every line when
    // it is 0.
    ppu->bg3_widen_line = line;
}

// Copies 16 mask bytes; a null mask zeroes them and marks the hints invalid.
static void set_hints(uint8_t *valid, uint8_t *hints, const uint8_t *mask) {
    if (mask)
        memcpy(hints, mask, 16);
    else
        memset(hints, 0, 16);
    *valid = mask ? 1 : 0;
}

void PpuWsSetOamLeftHints(Ppu *ppu, const uint8_t *mask) {
    set_hints(&ppu->oam_left_hints_valid, ppu->oam_left_hints, mask);
}

void PpuWsSetOamRightHints(Ppu *ppu, const uint8_t *mask) {
    set_hints(&ppu->oam_right_hints_valid, ppu->oam_right_hints, mask);
}

// ---------------------------------------------------------------------------
// Layers

void PpuSetWidescreenLayerMask(Ppu *ppu, uint8_t mask) {
    // Only the four background bits are kept; 0 means no mask.
    ppu->ws_layer_mask = mask & 0x0F;
}

void PpuSetMode2LayerCapture(Ppu *ppu, int n) {
    // Slots 0 and 1 are stored as 1 and 2 so that 0 means off; any other n turns capture off.
    ppu->mode2_capture = (n == 0 || n == 1) ? (uint8_t)(n + 1) : 0;
}

uint8_t *PpuGetMode2LayerCapture(Ppu *ppu) {
    // The capture lives in the area's first plane, and PpuGetMode2Bg1Palette returns the second
    // plane whether capture is on or not.
    return ppu->mode2_capture ? &ppu->mode2_capture_area[0][0][0] : nullptr;
}

uint8_t *PpuGetMode2Bg1Palette(Ppu *ppu) {
    return &ppu->mode2_capture_area[1][0][0];
}

void PpuSetWidescreenLayerClamp(Ppu *ppu, uint8_t mask) {
    ppu->clamp_mask = mask;
}

void PpuSetWidescreenLayerMirror(Ppu *ppu, uint8_t mask) {
    ppu->mirror_mask = mask;
}

void PpuSetWidescreenLayerRepeat(Ppu *ppu, uint8_t mask) {
    ppu->repeat_mask = mask;
}

void PpuSetWidescreenWindowExpansion(Ppu *ppu, uint8_t mask, uint8_t mode) {
    // Six mask bits cover layers 0-5, and two mode bits choose windows 1 and 2.
    ppu->window_expansion_mask = mask & 0x3F;
    ppu->window_expansion_mode = mode & 3;
}

// Also stores left/right pairs for margin gaps and viewport insets; an out-of-range layer is
// ignored.
static void set_band(uint8_t *lows, uint8_t *highs, int layer, uint8_t low, uint8_t high) {
    if (!layer_ok(layer)) return;
    lows[layer] = low;
    highs[layer] = high;
}

void PpuSetWidescreenLayerClampBand(Ppu *ppu, int layer, uint8_t low, uint8_t high) {
    set_band(ppu->clamp_band_low, ppu->clamp_band_high, layer, low, high);
}

void PpuSetWidescreenLayerRepeatBand(Ppu *ppu, int layer, uint8_t low, uint8_t high) {
    set_band(ppu->repeat_band_low, ppu->repeat_band_high, layer, low, high);
}

void PpuSetWidescreenLayerStretchBand(Ppu *ppu, int layer, uint8_t low, uint8_t high) {
    set_band(ppu->stretch_band_low, ppu->stretch_band_high, layer, low, high);
}

void PpuSetWidescreenLayerAnchorBandSlot(Ppu *ppu, int slot, int layer, uint8_t low, uint8_t high,
                                         uint8_t x0, uint8_t x1) {
    if (slot < 0 || slot > 1 || !layer_ok(layer)) return;
    PpuAnchorBand *band = &ppu->anchor_bands[slot][layer];
    // An invalid band clears the slot rather than keeping its old value.
    if (low >= high || x0 == 0 || x0 >= x1)
        *band = {};
    else
        *band = {low, high, x0, x1};
}

void PpuSetWidescreenLayerAnchorBand(Ppu *ppu, int layer, uint8_t low, uint8_t high, uint8_t x0,
                                     uint8_t x1) {
    PpuSetWidescreenLayerAnchorBandSlot(ppu, 0, layer, low, high, x0, x1);
}

void PpuSetWidescreenLayerMarginGap(Ppu *ppu, int layer, uint8_t left, uint8_t right) {
    set_band(ppu->margin_gap_left, ppu->margin_gap_right, layer, left, right);
}

void PpuSetWidescreenLayerViewportInset(Ppu *ppu, int layer, uint8_t left, uint8_t right) {
    set_band(ppu->viewport_inset_left, ppu->viewport_inset_right, layer, left, right);
}

void PpuSetWidescreenLayerWorldMirrorBandSlot(Ppu *ppu, int slot, int layer, uint8_t low,
                                              uint8_t high, uint16_t world_start,
                                              uint16_t world_end) {
    if (slot < 0 || slot > 1 || !layer_ok(layer)) return;
    PpuWorldMirrorBand *band = &ppu->world_mirror_bands[slot][layer];
    if (low >= high || world_start >= world_end)
        *band = {};
    else
        *band = {low, high, world_start, world_end};
}

void PpuSetWidescreenLayerWorldMirrorBand(Ppu *ppu, int layer, uint8_t low, uint8_t high,
                                          uint16_t world_start, uint16_t world_end) {
    PpuSetWidescreenLayerWorldMirrorBandSlot(ppu, 0, layer, low, high, world_start, world_end);
}

static bool elastic_band_valid(uint8_t low, uint8_t high, const PpuElasticSegment *segments,
                               int count) {
    // A band needs 1 to kPpuElasticSegmentsMax segments, non-empty source and destination ranges,
    // sources inside 0-256 and destinations in order without overlap; gaps between destinations
    // are allowed.
    if (count < 1 || count > kPpuElasticSegmentsMax || !segments || low >= high) return false;
    for (int i = 0; i < count; i++) {
        const PpuElasticSegment &s = segments[i];
        if (s.src_start >= s.src_end || s.dst_start >= s.dst_end) return false;
        if (s.src_start < 0 || s.src_end > 256) return false;
        if (i > 0 && s.dst_start < segments[i - 1].dst_end) return false;
    }
    return true;
}

void PpuSetWidescreenLayerElasticBandSlot(Ppu *ppu, int slot, int layer, uint8_t low, uint8_t high,
                                          const PpuElasticSegment *segments, int count) {
    if (slot < 0 || slot >= kPpuElasticSlots || !layer_ok(layer)) return;
    PpuElasticBand *band = &ppu->elastic_bands[slot][layer];
    *band = {};
    if (!elastic_band_valid(low, high, segments, count)) return;
    band->low = low;
    band->high = high;
    band->count = (uint8_t)count;
    for (int i = 0; i < count; i++) band->segments[i] = segments[i];
}

void PpuSetWidescreenLayerElasticBand(Ppu *ppu, int layer, uint8_t low, uint8_t high,
                                      const PpuElasticSegment *segments, int count) {
    PpuSetWidescreenLayerElasticBandSlot(ppu, 0, layer, low, high, segments, count);
}

bool PpuSetWidescreenLayerElasticSplitBandSlot(Ppu *ppu, int slot, int layer, uint8_t low,
                                               uint8_t high, int16_t a, int16_t b, int16_t c,
                                               int16_t d) {
    if (slot < 0 || slot >= kPpuElasticSlots || !layer_ok(layer)) return false;
    PpuElasticSegment segments[kPpuElasticSegmentsMax];
    int count = 0;
    auto add = [&](int s0, int s1, int d0, int d1) {
        segments[count++] = {(int16_t)s0, (int16_t)s1, (int16_t)d0, (int16_t)d1};
    };
    // a..b is the left stretch and c..d the right one. Example with 32 columns per side, a 0, b
    // 64, c 192, d 256: (0,64) maps to (-32,64), (64,192) stays, (192,256) maps to (192,288).
    bool left_stretch = a < b, right_stretch = c < d;
    if (!left_stretch && !right_stretch) {
        add(0, 256, 0, 256);
    } else if (left_stretch != right_stretch || b > c || d > 256) {
        ppu->elastic_bands[slot][layer] = {};
        return false;
    } else {
        int l = ppu->extra_left, r = ppu->extra_right;
        if (a != 0) add(0, a, -l, a - l);
        add(a, b, a - l, b);
        if (b < c) add(b, c, b, c);
        add(c, d, c, d + r);
        if (d != 256) add(d, 256, d + r, 256 + r);
    }
    PpuSetWidescreenLayerElasticBandSlot(ppu, slot, layer, low, high, segments, count);
    // True only when the band was accepted; a negative a, for example, makes an empty source range
    // and leaves count 0.
    return ppu->elastic_bands[slot][layer].count == count;
}

// ---------------------------------------------------------------------------
// Overlay captures and surfaces

bool PpuSetOverlayCapture(Ppu *ppu, int slot, int x, int y, int width, int height, int exclusive) {
    if (width <= 0 || height <= 0 || slot < 0 || slot >= kPpuOverlaySlots) return false;
    // 64-bit arithmetic keeps x + width and y + height from overflowing before the rectangle is
    // clipped to the overlay area.
    int64_t x0 = std::max<int64_t>(x, kPpuOverlayColumnMin);
    int64_t x1 = std::min<int64_t>((int64_t)x + width, kPpuOverlayColumnEnd);
    int64_t y0 = std::max<int64_t>(y, 0);
    int64_t y1 = std::min<int64_t>((int64_t)y + height, kPpuOverlayRows);
    if (x0 >= x1 || y0 >= y1) return false;
    PpuOverlayCapture *capture = &ppu->overlay_captures[slot];
    capture->x0 = (int16_t)x0;
    capture->x1 = (int16_t)x1;
    capture->y0 = (int16_t)y0;
    capture->y1 = (int16_t)y1;
    capture->exclusive = (uint8_t)(exclusive & 1);
    capture->oam_first = 0;
    // Only slot 4 carries an OAM range, defaulting to the whole sprite table.
    capture->oam_count = slot == 4 ? kPpuSpriteCount : 0;
    return true;
}

bool PpuSetOverlayOamRange(Ppu *ppu, int first, int count) {
    PpuOverlayCapture *capture = &ppu->overlay_captures[4];
    // Comparing count with kPpuSpriteCount - first checks that the range fits without forming
    // first + count.
    if (first < 0 || first >= kPpuSpriteCount || count <= 0 || count > kPpuSpriteCount - first)
        return false;
    // Slot 4 must hold a non-empty capture before a range can be set.
    if (capture->x0 >= capture->x1 || capture->y0 >= capture->y1) return false;
    capture->oam_first = (uint8_t)first;
    capture->oam_count = (uint8_t)count;
    return true;
}

void PpuClearOverlayCaptures(Ppu *ppu) {
    memset(ppu->overlay_captures, 0, sizeof(ppu->overlay_captures));
}

void PpuClearOverlayBindings(Ppu *ppu) {
    PpuClearOverlayCaptures(ppu);
    memset(ppu->overlay_pitch, 0, sizeof(ppu->overlay_pitch));
    memset(ppu->overlay_pixels, 0, sizeof(ppu->overlay_pixels));
}

bool PpuBindOverlaySurface(Ppu *ppu, int slot, uint32_t *pixels, uint32_t pitch) {
    if (slot < 0 || slot >= kPpuOverlaySlots) return false;
    // Unbinding also clears the slot's capture.
    if (!pixels) {
        ppu->overlay_pixels[slot] = nullptr;
        ppu->overlay_pitch[slot] = 0;
        ppu->overlay_captures[slot] = {};
        return true;
    }
    if (pitch % 4 != 0 || pitch < kPpuOverlayMinPitch || pitch > kPpuOverlayMaxPitch) return false;
    ppu->overlay_pixels[slot] = pixels;
    ppu->overlay_pitch[slot] = pitch;
    return true;
}

bool PpuBindMode7HdSurface(Ppu *ppu, uint32_t *pixels, uint64_t capacity, uint64_t pitch,
                           uint32_t width, uint32_t height, uint32_t scale) {
    if (!ppu) return false;
    if (!pixels) {
        ppu->mode7_hd = {};
        return true;
    }
    if (width < 256 || width > 800 || width % 2 != 0) return false;
    if (height < 1 || height > kPpuOverlayRows || scale < 1 || scale > 4) return false;
    if ((uintptr_t)pixels % 4 != 0 || pitch % 4 != 0) return false;
    // width x scale x 4 is at most 12,800; pitch x scale x height may not
    // fit in 64 bits.
    if (pitch < (uint64_t)width * scale * 4) return false;
    // Example: width 512, scale 2 and height 224 need a pitch of at least 4096 and capacity for
    // 448 rows of it.
    uint64_t rows = (uint64_t)scale * height, needed;
    if (__builtin_mul_overflow(pitch, rows, &needed) || capacity < needed) return false;
    ppu->mode7_hd = {pixels, pitch, width, height, scale};
    return true;
}

int PpuSetWidescreenLineEnhancer(Ppu *ppu, PpuLineEnhancerFn fn, uintptr_t context) {
    ppu->line_enhancer = fn;
    // The context is dropped when no enhancer is given; the call always returns 0.
    ppu->line_enhancer_context = fn ? context : 0;
    return 0;
}

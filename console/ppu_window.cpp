// Window segments of a layer line: the undivided span, the cut by the two
// windows with their enable, invert and logic bits, the split and the margin
// gap. See ppu_window.h.
#include "console/ppu_window.h"

#include "console/ppu.h"
#include "console/ppu_line.h"

#include <algorithm>

bool ppu_layer_span_is_clamped(const Ppu *ppu, int layer, int line) {
    uint8_t bit = (uint8_t)(1u << layer);
    // A layer mask of 0 restricts nothing; once any bit is set, only the layers named in it may
    // take the wider span.
    if (ppu->ws_layer_mask != 0 && !(ppu->ws_layer_mask & bit)) return true;
    if ((ppu->clamp_mask | ppu->mirror_mask | ppu->repeat_mask) & bit) return true;
    if (ppu_band_holds(ppu->clamp_band_low[layer], ppu->clamp_band_high[layer], line)) return true;
    if (ppu_band_holds(ppu->repeat_band_low[layer], ppu->repeat_band_high[layer], line))
        return true;
    if (ppu_band_holds(ppu->stretch_band_low[layer], ppu->stretch_band_high[layer], line))
        return true;
    return layer == 2 && (ppu->bg3_widen_line == 0 || ppu->bg3_widen_line > line);
}

// The span [*start, *end) of a layer line; true when a background layer is
// reduced to the console's 256 columns.
static bool layer_span(const Ppu *ppu, int layer, int line, int extent_left, int extent_right,
                       int *start, int *end) {
    // Only layers 0-3 are tested, so objects (4) and the colour window (5) always take the widened
    // span.
    if (layer < 4 && ppu_layer_span_is_clamped(ppu, layer, line)) {
        *start = 0;
        *end = 256;
        return true;
    }
    *start = -extent_left;
    *end = 256 + extent_right;
    return false;
}

// Mask 0 marks the single segment as outside the window, so the whole span is drawn unmasked.
static void single_segment(PpuWindowSegments *segments, int start, int end) {
    segments->bounds[0] = (int16_t)start;
    segments->bounds[1] = (int16_t)end;
    segments->count = 1;
    segments->mask = 0;
}

void PpuWindows_Clear(PpuWindowSegments *segments, const Ppu *ppu, int layer, int line) {
    int start, end;
    layer_span(ppu, layer, line, ppu_extra_left(ppu), ppu_extra_right(ppu), &start, &end);
    single_segment(segments, start, end);
}

// The layer's nibble of W12SEL/W34SEL/WOBJSEL: bit 0 window 1 inverted, bit 1
// window 1 on, bit 2 window 2 inverted, bit 3 window 2 on.
static uint8_t window_selection(const Ppu *ppu, int layer) {
    const uint8_t sel[3] = {ppu->regs.w12sel, ppu->regs.w34sel, ppu->regs.wobjsel};
    // Two layers share each register, the odd one in the high nibble: layer 3 (BG4) reads W34SEL
    // >> 4 and layer 5 reads WOBJSEL >> 4.
    return (sel[layer / 2] >> (4 * (layer & 1))) & 0x0F;
}

// The layer's two bits of WBGLOG/WOBJLOG: 0 OR, 1 AND, 2 XOR, 3 XNOR.
static uint8_t window_logic(const Ppu *ppu, int layer) {
    if (layer < 4) return (ppu->regs.wbglog >> (2 * layer)) & 3;
    // Layers 4 and 5 read WOBJLOG bits 0-1 and 2-3.
    return (ppu->regs.wobjlog >> (2 * (layer - 4))) & 3;
}

struct WindowEdges {
    int left, right; // inclusive
};

// Inserts a window edge into the ascending bounds, skipping edges on or outside the span ends and
// duplicates. With bounds {-32}, adding 100 and then 50 gives {-32, 50, 100}.
static void add_bound(int *bounds, int *count, int value, int start, int end) {
    if (value <= start || value >= end) return;
    for (int i = 0; i < *count; i++)
        if (bounds[i] == value) return;
    int i = *count;
    while (i > 0 && bounds[i - 1] > value) {
        bounds[i] = bounds[i - 1];
        i--;
    }
    bounds[i] = value;
    (*count)++;
}

static bool combine(int logic, bool a, bool b) {
    switch (logic) {
    case 0: return a || b;
    case 1: return a && b;
    case 2: return a != b;
    default: return a == b;
    }
}

void PpuWindows_CalcWithExtra(PpuWindowSegments *segments, const Ppu *ppu, int layer, int line,
                              int extent_left, int extent_right) {
    int start, end;
    bool reduced = layer_span(ppu, layer, line, extent_left, extent_right, &start, &end);
    WindowEdges w[2] = {{ppu->regs.window[0], ppu->regs.window[1]},
                        {ppu->regs.window[2], ppu->regs.window[3]}};

    // Windows touching the picture's edges reach the frame's edges.
    if ((extent_left != 0 || extent_right != 0) && !reduced) {
        for (WindowEdges &e : w) {
            if (e.left == 0) e.left = start;
            if (e.right == 255) e.right = end - 1;
        }
    }
    // Expansion widens each window chosen by the mode bits outward by the extents, held inside the
    // span: with 32 columns per side, a window 10..200 becomes -22..232.
    if ((ppu->window_expansion_mask >> layer) & 1) {
        for (int i = 0; i < 2; i++) {
            // A window whose right edge is left of its left edge is empty and is not expanded.
            if (!((ppu->window_expansion_mode >> i) & 1) || w[i].right < w[i].left) continue;
            w[i].left = std::max(w[i].left - extent_left, start);
            w[i].right = std::min(w[i].right + extent_right, end - 1);
        }
    }

    uint8_t sel = window_selection(ppu, layer);
    bool enabled[2] = {(sel & 2) != 0, (sel & 8) != 0};
    bool inverted[2] = {(sel & 1) != 0, (sel & 4) != 0};
    // An enabled but empty window adds no bounds; its test below reads as outside, or inside when
    // inverted.
    bool counts[2] = {enabled[0] && w[0].right >= w[0].left, enabled[1] && w[1].right >= w[1].left};

    // Six entries hold the start, up to four window edges and the end, so a line has at most five
    // segments.
    int bounds[6] = {start};
    int count = 1;
    for (int i = 0; i < 2; i++) {
        if (!counts[i]) continue;
        add_bound(bounds, &count, w[i].left, start, end);
        add_bound(bounds, &count, w[i].right + 1, start, end);
    }
    bounds[count] = end;

    segments->count = (uint8_t)count;
    segments->mask = 0;
    for (int i = 0; i <= count; i++) segments->bounds[i] = (int16_t)bounds[i];
    int logic = window_logic(ppu, layer);
    // Testing a segment at its first column is enough because every window edge is a bound, so the
    // state cannot change inside a segment. Example: window 1 at 50..99 alone, span 0..256: bounds
    // {0, 50, 100, 256} and mask 0b010.
    for (int s = 0; s < count; s++) {
        int x = bounds[s];
        bool inside[2];
        for (int i = 0; i < 2; i++)
            inside[i] = (counts[i] && w[i].left <= x && x <= w[i].right) != inverted[i];
        bool result;
        // The logic bits apply only when both windows are enabled; with none enabled, no segment
        // is inside.
        if (enabled[0] && enabled[1])
            result = combine(logic, inside[0], inside[1]);
        else if (enabled[0])
            result = inside[0];
        else if (enabled[1])
            result = inside[1];
        else
            result = false;
        if (result) segments->mask |= (uint8_t)(1u << s);
    }
}

void PpuWindowsSplit(PpuWindowSegments *segments, int16_t *offsets, int column) {
    int n = segments->count;
    int i = 0;
    while (i < n && !(segments->bounds[i] < column && column < segments->bounds[i + 1])) i++;
    // Inserting a bound needs n + 2 entries, which must fit in kPpuMaxWindowBounds.
    if (i == n || n + 1 >= kPpuMaxWindowBounds) return;
    for (int k = n + 1; k > i + 1; k--) segments->bounds[k] = segments->bounds[k - 1];
    // Offsets have one entry per segment, so they shift only up to index n, while bounds also move
    // the end bound.
    for (int k = n; k > i + 1; k--) offsets[k] = offsets[k - 1];
    segments->bounds[i + 1] = (int16_t)column;
    offsets[i + 1] = offsets[i];
    uint8_t mask = segments->mask;
    // Example: mask 0b0110 split at i = 1 gives low 0b0010, copied 0b0100 and high 0b1000, so
    // 0b1110: both halves of segment 1 stay inside.
    uint8_t low = (uint8_t)(mask & ((2u << i) - 1)); // bits 0..i stay
    uint8_t copied = (uint8_t)(((mask >> i) & 1) << (i + 1));
    uint8_t high = (uint8_t)((mask >> (i + 1)) << (i + 2)); // later bits move up
    segments->mask = (uint8_t)(low | copied | high);
    segments->count = (uint8_t)(n + 1);
}

// Splitting at 0 and 256 isolates the side parts, so gap_left 8 turns the offset 0 of a segment
// [-32, 0) into -8. A segment that still straddles 0 or 256, because the list was full, keeps its
// offset.
void PpuApplyMarginGap(const Ppu *ppu, int layer, PpuWindowSegments *segments, int16_t *offsets) {
    int gap_left = ppu->margin_gap_left[layer];
    int gap_right = ppu->margin_gap_right[layer];
    if (gap_left == 0 && gap_right == 0) return;
    if (ppu_extra_left(ppu) == 0 && ppu_extra_right(ppu) == 0) return;
    PpuWindowsSplit(segments, offsets, 0);
    PpuWindowsSplit(segments, offsets, 256);
    for (int i = 0; i < segments->count; i++) {
        if (segments->bounds[i + 1] <= 0) offsets[i] = (int16_t)(offsets[i] - gap_left);
        if (segments->bounds[i] >= 256) offsets[i] = (int16_t)(offsets[i] + gap_right);
    }
}

void PpuWindows_ForLayer(PpuWindowSegments *segments, const Ppu *ppu, int layer, int line,
                         int screen) {
    // Whether the layer counts as windowed on this screen is decided by ppu_layer_windowed.
    if (ppu_layer_windowed(ppu, layer, screen))
        PpuWindows_CalcWithExtra(segments, ppu, layer, line, ppu_extra_left(ppu),
                                 ppu_extra_right(ppu));
    else
        PpuWindows_Clear(segments, ppu, layer, line);
}

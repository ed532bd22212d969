// Widescreen side fills and overlay rows. See ppu_ws_fill.h.
//
// The fills walk destination columns in runs: a run either copies a
// straight or reversed stretch of the scratch line (the loops the compiler
// turns into vector maxima) or samples it at a fixed ratio: the columns
// whose source lies in range are found once, and the sources are then
// stepped in fixed point instead of divided per column.
#include "console/ppu_ws_fill.h"

#include "console/ppu.h"
#include "console/ppu_line.h"
#include "console/ppu_ws_config.h"

#include <algorithm>
#include <stdint.h>

static uint16_t *entry(uint16_t *line, int x) {
    return ppu_line_at(line, x);
}

static const uint16_t *entry(const uint16_t *line, int x) {
    return ppu_line_at(line, x);
}

// Written back whether or not it changed: a store without a branch.
static void merge_word(uint16_t *d, uint16_t word) {
    *d = std::max(*d, word);
}

// Destination columns [x0, x1) kept inside the line buffer.
static bool clip_columns(int *x0, int *x1) {
    *x0 = std::max(*x0, (int)kPpuLineFirstX);
    *x1 = std::min(*x1, (int)kPpuLineEndX);
    return *x0 < *x1;
}

// Columns x in [x0, x1) take scratch column x + shift (straight) or pivot -
// x (reversed), both ends cut where the source leaves the scratch line.
static void merge_straight(uint16_t *line, const uint16_t *rendered, int x0, int x1, int shift) {
    x0 = std::max(x0, (int)kPpuLineFirstX - shift);
    x1 = std::min(x1, (int)kPpuLineEndX - shift);
    if (!clip_columns(&x0, &x1)) return;
    uint16_t *d = entry(line, x0);
    const uint16_t *s = entry(rendered, x0 + shift);
    for (int i = 0; i < x1 - x0; i++) d[i] = std::max(d[i], s[i]);
}

static void merge_reversed(uint16_t *line, const uint16_t *rendered, int x0, int x1, int pivot) {
    // source = pivot - x lies in the scratch line for pivot - (kEnd - 1) <=
    // x <= pivot - kFirst.
    x0 = std::max(x0, pivot - ((int)kPpuLineEndX - 1));
    x1 = std::min(x1, pivot - (int)kPpuLineFirstX + 1);
    if (!clip_columns(&x0, &x1)) return;
    uint16_t *d = entry(line, x0);
    const uint16_t *s = entry(rendered, pivot - x0);
    for (int i = 0; i < x1 - x0; i++) d[i] = std::max(d[i], *(s - i));
}

// Columns x in [x0, x1) take source column base + (num0 + step (x - x0)) /
// den (integer division; den > 0, num0 >= 0, step > 0), which never falls as
// x grows. Sources beyond `last` take `last` when `clamp`, else they and
// those before `first` are skipped.
struct Ramp {
    int base;
    int64_t num0;
    int step, den;
    int first, last;
    bool clamp;
};

// The first x from x0 on whose source reaches `source` (x0 + i with num0 +
// step i >= (source - base) den), as a 64-bit column.
static int64_t ramp_reaches(const Ramp &r, int x0, int64_t source) {
    int64_t need = (source - r.base) * r.den - r.num0;
    return need <= 0 ? x0 : x0 + (need + r.step - 1) / r.step;
}

static void merge_ramp(uint16_t *line, const uint16_t *rendered, int x0, int x1, const Ramp &r) {
    int first = std::max(r.first, (int)kPpuLineFirstX);
    int last = std::min(r.last, (int)kPpuLineEndX - 1);
    if (first > last || r.den <= 0 || r.step <= 0) return;
    // [a, b): the columns whose source lies in [first, last]; from b on the
    // sources lie past `last`.
    int64_t a = std::max<int64_t>(x0, ramp_reaches(r, x0, first));
    int64_t b = std::min<int64_t>(x1, ramp_reaches(r, x0, (int64_t)last + 1));
    int64_t end = r.clamp ? x1 : b;
    int lo = std::max<int64_t>(a, kPpuLineFirstX), hi = std::min<int64_t>(b, kPpuLineEndX);
    if (lo < hi) {
        // Sources as 32.32 fixed point, every part rounded up: over at most
        // 800 columns the error stays below 800 / 2^32, less than the 1 /
        // den (den below 2^17) that separates an exact value from the next
        // whole column, so the whole part is the exact quotient.
        int64_t num = r.num0 + (int64_t)r.step * (lo - x0);
        uint64_t whole = (uint64_t)(r.base + num / r.den + kPpuLineGuard);
        uint64_t den = (uint64_t)r.den;
        uint64_t acc = (whole << 32) + (((uint64_t)(num % r.den) << 32) + den - 1) / den;
        uint64_t step = ((uint64_t)(r.step / r.den) << 32) +
                        (((uint64_t)(r.step % r.den) << 32) + den - 1) / den;
        uint16_t *d = entry(line, lo);
        for (int i = 0; i < hi - lo; i++, acc += step) merge_word(&d[i], rendered[acc >> 32]);
    }
    int tail = std::max<int64_t>(b, kPpuLineFirstX),
        tail_end = std::min<int64_t>(end, kPpuLineEndX);
    if (tail < tail_end) {
        uint16_t word = *entry(rendered, last);
        uint16_t *d = entry(line, tail);
        for (int i = 0; i < tail_end - tail; i++) merge_word(&d[i], word);
    }
}

// ---------------------------------------------------------------------------
// Fills

void PpuMergePaddedBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered, bool repeat,
                              bool full) {
    int e = ppu_extra(ppu);
    int left = full ? e : ppu_extra_left(ppu);
    int right = full ? e : ppu_extra_right(ppu);
    merge_straight(line, rendered, 0, 256, 0);
    if (repeat) {
        merge_straight(line, rendered, -left, 0, 256);
        merge_straight(line, rendered, 256, 256 + right, -256);
    } else {
        merge_reversed(line, rendered, -left, 0, 0);
        merge_reversed(line, rendered, 256, 256 + right, 510);
    }
}

void PpuMergeStretchedBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered) {
    int e = ppu_extra(ppu);
    Ramp r = {0, 0, 256, 256 + 2 * e, 0, 255, true};
    merge_ramp(line, rendered, -e, 256 + e, r);
}

void PpuMergeWorldMirroredBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered,
                                     int world_start, int world_end, int scroll) {
    int left = -ppu_extra_left(ppu), end = 256 + ppu_extra_right(ppu);
    int a = world_start - scroll, b = world_end - scroll;
    int split = std::min(a, end);
    // Left of the world: x from 2a - 1 - x, a source inside [a, b) and the
    // span; 2a - 1 - x >= a holds for every x < a.
    int lo = std::max(left, 2 * a - 1 - std::min(b - 1, end - 1));
    merge_reversed(line, rendered, lo, split, 2 * a - 1);
    // Inside the world the layer stays; from b on it is mirrored at b, the
    // source kept inside [a, b) and the span.
    int from = std::max(left, split);
    merge_straight(line, rendered, from, std::min(b, end), 0);
    int mirror_from = std::max(from, b);
    int mirror_end = std::min(end, 2 * b - 1 - std::max(a, left) + 1);
    merge_reversed(line, rendered, mirror_from, mirror_end, 2 * b - 1);
}

void PpuMergeElasticBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered,
                               const PpuElasticSegment *segments, int count) {
    if (!segments) return;
    int left = -ppu_extra_left(ppu), end = 256 + ppu_extra_right(ppu);
    for (int i = 0; i < count; i++) {
        int s0 = segments[i].src_start, s1 = segments[i].src_end;
        int d0 = segments[i].dst_start, d1 = segments[i].dst_end;
        if (s0 >= s1 || d0 >= d1) continue;
        int x0 = std::max(d0, left), x1 = std::min(d1, end);
        if (x0 >= x1) continue;
        if (s1 - s0 == d1 - d0) { // one to one: source = x + s0 - d0
            merge_straight(line, rendered, std::max(x0, d0 - s0), std::min(x1, d0 - s0 + 256),
                           s0 - d0);
            continue;
        }
        // source = s0 + ((2 (x - d0) + 1) (s1 - s0)) / (2 (d1 - d0))
        Ramp r = {
            s0,   (int64_t)(2 * (x0 - d0) + 1) * (s1 - s0), 2 * (s1 - s0), 2 * (d1 - d0), 0, 255,
            false};
        merge_ramp(line, rendered, x0, x1, r);
    }
}

// ---------------------------------------------------------------------------
// Overlay rows

void PpuWriteOverlayRenderLine(const Ppu *ppu, int slot, int line) {
    if (slot < 0 || slot >= kPpuOverlaySlots) return;
    uint32_t *pixels = ppu->overlay_pixels[slot];
    uint32_t pitch = ppu->overlay_pitch[slot];
    const PpuOverlayCapture *capture = &ppu->overlay_captures[slot];
    int row = line - 1;
    if (!pixels || !pitch || capture->x0 >= capture->x1) return;
    if (row < capture->y0 || row >= capture->y1 || row < 0 || row >= kPpuOverlayRows) return;
    int width = (int)(pitch / 4);
    int margin = std::max((width - 256) / 2, 0);
    int x0 = std::max((int)capture->x0, -margin);
    int x1 = std::min((int)capture->x1, width - margin);
    if (x0 >= x1 || x0 < kPpuOverlayColumnMin || x1 > kPpuOverlayColumnEnd) return;
    const uint16_t *source = slot == 4 ? ppu->overlay_obj_line : ppu->overlay_bg_line[slot];
    uint32_t *out = (uint32_t *)((uint8_t *)pixels + (size_t)row * pitch) + margin;
    const uint8_t *table = ppu->brightness_table;
    for (int x = x0; x < x1; x++) {
        int index = *entry(source, x) & 0xFF;
        uint32_t argb = 0;
        if (index != 0) {
            uint16_t c = ppu->cgram[index];
            argb = 0xFF000000u | (uint32_t)table[c & 31] << 16 |
                   (uint32_t)table[(c >> 5) & 31] << 8 | table[(c >> 10) & 31];
        }
        out[x] = argb;
    }
}

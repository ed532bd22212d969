// The rewind filmstrip: a ring of in-memory snapshots taken every few
// emulated frames, each with a 128 x 112 reduction of the picture, and the
// 512 x 176 strip in which the player scrubs back through them and restores
// one (the newer ones are dropped).
//
// Its "[snes_rewind]" lines go to standard error.
//
// Snapshots are taken and restored with the runtime's memory snapshots; the
// snapshot calls take the audio lock themselves. Main thread only.
#include "presentation/env_switch.h"
#include "presentation/overlays.h"
#include "presentation/snes_overlay_draw.h"
#include "runtime/state_snapshot.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Cell geometry: cell k starts at x 12 + 78 * k and is 72 wide, so cells sit 6 pixels apart and
// the sixth ends at x 474. kProbeBytes is only the scratch size for the first snapshot; if that
// save returns 0, capture does nothing.
enum {
    kStripWidth = 512,
    kStripHeight = 176,
    kThumbPixels = kSnesThumbWidth * kSnesThumbHeight,
    kProbeBytes = 2 * 1024 * 1024,
    kCells = 6,
    kCellWidth = 72,
    kCellHeight = 63,
};

// One ring entry. The buffer is allocated on the slot's first capture and reused on every later
// pass of the ring. length is the size of the last successful save, and valid goes false when a
// save into the slot fails.
struct RewindSlot {
    uint8_t *buffer;
    size_t length;
    size_t capacity;
    uint32_t thumb[kThumbPixels];
    bool has_thumb;
    bool valid;
};

// -1 until snes_rewind_set_defaults runs; configure disables only on 0, so -1 counts as enabled.
int s_host_enabled = -1;
int s_host_depth, s_host_interval;
bool s_configured;
bool s_enabled = true;
int s_depth = 60, s_interval = 6;
RewindSlot *s_ring;
// s_head is the next slot to write, s_count the filled slots (at most s_depth), and s_frame_tick
// the frames since the last capture.
int s_head, s_count, s_frame_tick;
size_t s_blob_size;
// Selected snapshot by age: 0 is the newest and s_count - 1 the oldest.
int s_sel;
bool s_open;
// Refreshed from each framebuffer while the strip is closed and copied into every capture.
uint32_t s_live_thumb[kThumbPixels];
bool s_have_live_thumb;
uint32_t s_strip[kStripWidth * kStripHeight];

// A whole-number switch read as strtol reads it (leading digits, so "12abc"
// is 12), saturated to the int range so that a huge value still clamps to
// the end of the allowed range instead of wrapping.
int switch_value(const char *text) {
    return (int)snes_env_number(text, INT_MIN, INT_MAX);
}

int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// Maps an age to a ring index by counting back from the slot before s_head; the second modulo
// keeps it positive because % can be negative. With depth 60, head 0 and number 0 it gives (-1 %
// 60 + 60) % 60 = 59.
RewindSlot *slot_of(int number) {
    return &s_ring[((s_head - 1 - number) % s_depth + s_depth) % s_depth];
}

// Takes the first snapshot into a scratch buffer to learn its size.
bool probe_size(void) {
    uint8_t *scratch = (uint8_t *)malloc(kProbeBytes);
    if (!scratch) return false;
    size_t size = RtlSaveSnapshotToMemory(scratch, kProbeBytes);
    free(scratch);
    if (!size) return false;
    s_blob_size = size;
    fprintf(stderr, "[snes_rewind] snapshot is %zu bytes; ring is %.1f MB\n", size,
            (double)s_depth * (double)size / 1048576.0);
    return true;
}

void capture(void) {
    if (!s_blob_size && !probe_size()) return;
    RewindSlot &slot = s_ring[s_head];
    if (!slot.buffer) {
        // The capacity leaves room above the probed size; for a 400000-byte probe it is 400000 +
        // 50000 + 4096 = 454096.
        size_t capacity = s_blob_size + s_blob_size / 8 + 4096;
        slot.buffer = (uint8_t *)malloc(capacity);
        // Head and count stay put, so the next capture retries the same slot.
        if (!slot.buffer) return;
        slot.capacity = capacity;
    }
    size_t length = RtlSaveSnapshotToMemory(slot.buffer, slot.capacity);
    // The slot is now skipped by commit, and because head does not advance, the next capture
    // reuses it.
    if (!length) {
        slot.valid = false;
        return;
    }
    slot.length = length;
    slot.valid = true;
    slot.has_thumb = s_have_live_thumb;
    if (s_have_live_thumb) memcpy(slot.thumb, s_live_thumb, sizeof(slot.thumb));
    // Once count reaches depth, each capture overwrites the oldest snapshot.
    s_head = (s_head + 1) % s_depth;
    if (s_count < s_depth) s_count++;
}

void draw_time_label(uint32_t *p) {
    // Age in seconds at 60 frames each: sel 7 with interval 6 gives 0.7, drawn as "-0.7S". 1.96
    // rounds its tenth to 10, which carries to "-2.0S".
    float seconds = (float)s_sel * (float)s_interval / 60.0f;
    int whole = (int)seconds;
    int tenth = (int)((seconds - (float)whole) * 10.0f + 0.5f);
    if (tenth >= 10) {
        tenth = 0;
        whole++;
    }
    char text[32];
    int length = snprintf(text, sizeof(text), "-%d.%dS", whole, tenth);
    // Right-aligns the label so it ends near x 500, at 16 pixels per character.
    snes_ovl_draw_text(p, kStripWidth, kStripHeight, 500 - 16 * length, 10, text, 0xFFE2E5EB, 2);
}

// k is the column from the left and number the snapshot's age. The thumbnail is scaled by nearest
// sample: row r reads source row r * kSnesThumbHeight / 63 and column c reads c * kSnesThumbWidth
// / 72. The OR forces each pixel opaque.
void draw_cell(uint32_t *p, int k, int number) {
    int x0 = 12 + 78 * k;
    const RewindSlot *slot = slot_of(number);
    if (slot->has_thumb) {
        for (int r = 0; r < kCellHeight; r++)
            for (int c = 0; c < kCellWidth; c++)
                p[(42 + r) * kStripWidth + x0 + c] =
                    slot->thumb[(r * kSnesThumbHeight / kCellHeight) * kSnesThumbWidth +
                                c * kSnesThumbWidth / kCellWidth] |
                    0xFF000000u;
    } else {
        snes_ovl_fill_rect(p, kStripWidth, kStripHeight, x0, 42, kCellWidth, kCellHeight,
                           0xFF202028);
    }
    // The selected cell gets a second outline inside the first.
    bool selected = number == s_sel;
    uint32_t colour = selected ? 0xFFFFFFFF : 0xFF404048;
    snes_ovl_stroke_rect(p, kStripWidth, kStripHeight, x0 - 1, 41, kCellWidth + 2, kCellHeight + 2,
                         colour);
    if (selected)
        snes_ovl_stroke_rect(p, kStripWidth, kStripHeight, x0, 42, kCellWidth, kCellHeight, colour);
}

// Redrawn in full on each overlay request while the strip is open.
void rasterize_strip(void) {
    uint32_t *p = s_strip;
    const int W = kStripWidth, H = kStripHeight;
    snes_ovl_fill_rect(p, W, H, 0, 0, W, H, 0xE0101014);
    snes_ovl_draw_text(p, W, H, 12, 10, "REWIND", 0xFFFFD24D, 2);
    draw_time_label(p);
    snes_ovl_fill_rect(p, W, H, 12, 30, 488, 4, 0xFF303030);
    if (s_count >= 2) {
        // The bar shrinks as the selection ages: sel 0 ends at x 499 (full), and the oldest gives
        // 11, raised to 13 so a stub stays.
        int end = 499 - s_sel * 488 / (s_count - 1);
        if (end < 13) end = 13;
        snes_ovl_fill_rect(p, W, H, 12, 30, end - 12 + 1, 4, 0xFFE0E0E0);
    }
    snes_ovl_fill_rect(p, W, H, 0, 132, W, 44, 0xFF171B25);
    snes_ovl_draw_button(p, W, H, 12, 145, 'A', 0xFF6BE06B);
    snes_ovl_draw_text(p, W, H, 36, 150, "SELECT", 0xFFE2E5EB, 1);
    snes_ovl_draw_button(p, W, H, 120, 145, 'B', 0xFFFF6B6B);
    snes_ovl_draw_text(p, W, H, 144, 150, "BACK", 0xFFE2E5EB, 1);
    // Six cells centred three ages back from the selection, shifted so the window never passes the
    // oldest. Ages run oldest on the left to newest on the right. With count 20 and sel 10, first
    // is 7 and the cells show 12 down to 7. With count 4, first is 0 and the two left cells stay
    // empty.
    int first = s_sel - 3 > 0 ? s_sel - 3 : 0;
    if (first + kCells > s_count) first = s_count - kCells > 0 ? s_count - kCells : 0;
    for (int k = 0; k < kCells; k++) {
        int number = first + kCells - 1 - k;
        if (number < s_count) draw_cell(p, k, number);
    }
}

} // namespace

// Non-positive depth or interval keeps the earlier host value; any non-zero enabled becomes 1.
void snes_rewind_set_defaults(int enabled, int depth, int interval) {
    s_host_enabled = enabled != 0;
    if (depth > 0) s_host_depth = depth;
    if (interval > 0) s_host_interval = interval;
}

// Runs once until shutdown. Precedence is the environment, then the host default, then the
// built-in value. Environment depth is clamped to 4..240 and interval to 1..60, but host values
// are not clamped. QUARNEL_REWIND disables rewind only when it starts with '0'.
void snes_rewind_configure(void) {
    if (s_configured) return;
    s_configured = true;
    const char *off = snes_env_given(getenv("QUARNEL_REWIND"));
    if (s_host_enabled == 0 || (off && off[0] == '0')) {
        s_enabled = false;
        return;
    }
    const char *depth = snes_env_given(getenv("QUARNEL_REWIND_DEPTH"));
    s_depth = depth ? clamp(switch_value(depth), 4, 240) : s_host_depth > 0 ? s_host_depth : 60;
    const char *interval = snes_env_given(getenv("QUARNEL_REWIND_INTERVAL"));
    s_interval = interval              ? clamp(switch_value(interval), 1, 60)
                 : s_host_interval > 0 ? s_host_interval
                                       : 6;
    // calloc leaves every slot with a null buffer and valid false.
    s_ring = (RewindSlot *)calloc((size_t)s_depth, sizeof(RewindSlot));
    if (!s_ring) {
        fprintf(stderr, "[snes_rewind] could not allocate %d slots; disabled\n", s_depth);
        s_enabled = false;
        return;
    }
    fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", s_depth,
            s_interval, s_depth * s_interval / 60.0);
}

// Returns to the unconfigured state so configure reads its switches again; host defaults are kept.
void snes_rewind_shutdown(void) {
    if (s_ring)
        for (int i = 0; i < s_depth; i++) free(s_ring[i].buffer);
    free(s_ring);
    s_ring = nullptr;
    s_configured = false;
    s_enabled = true;
    s_head = s_count = s_frame_tick = s_sel = 0;
    s_blob_size = 0;
    s_open = false;
    s_have_live_thumb = false;
}

int snes_rewind_enabled(void) {
    return s_enabled && s_ring;
}

int snes_rewind_count(void) {
    return s_count;
}

void snes_rewind_note_framebuffer(const uint32_t *pixels, int width, int height) {
    if (!s_enabled || !s_ring || s_open) return;
    if (snes_thumbnail_sample(s_live_thumb, pixels, width, height)) s_have_live_thumb = true;
}

void snes_rewind_note_frame(void) {
    if (!s_enabled || !s_ring || s_open) return;
    // Captures on every s_interval-th call, so interval 6 captures on the 6th, 12th and later
    // calls.
    if (++s_frame_tick < s_interval) return;
    s_frame_tick = 0;
    capture();
}

int snes_rewind_open(void) {
    // Opening needs at least two snapshots to choose between.
    if (!s_ring || s_count < 2 || s_open) return 0;
    s_open = true;
    return 1;
}

int snes_rewind_is_open(void) {
    return s_open;
}

int snes_rewind_step(int direction) {
    if (!s_open) return 0;
    // A negative direction moves to an older snapshot and any other value to a newer one, clamped
    // to the filled range.
    s_sel = clamp(direction < 0 ? s_sel + 1 : s_sel - 1, 0, s_count - 1);
    return s_sel;
}

float snes_rewind_selected_seconds(void) {
    return (float)s_sel * (float)s_interval / 60.0f;
}

void snes_rewind_commit(void) {
    if (!s_open) return;
    // The strip closes before any check, so a refused or invalid snapshot still closes it.
    s_open = false;
    if (s_sel < 0 || s_sel >= s_count) return;
    RewindSlot *slot = slot_of(s_sel);
    if (!slot->valid) return;
    if (!RtlLoadSnapshotFromMemory(slot->buffer, slot->length)) {
        fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", s_sel);
        return;
    }
    // Drops the snapshots newer than the one loaded by moving head back sel slots, so the loaded
    // one becomes age 0. With head 10 and sel 3, head becomes 7 and slot_of(0) is index 6, the
    // slot that was slot_of(3).
    s_count -= s_sel;
    s_head = ((s_head - s_sel) % s_depth + s_depth) % s_depth;
    s_sel = 0;
    s_frame_tick = 0;
}

void snes_rewind_close(void) {
    s_open = false;
    s_sel = 0;
}

// While closed it hands out no image.
int snes_rewind_overlay_image(const uint32_t **pixels, int *width, int *height) {
    if (!s_open) return snes_ovl_hand_out(nullptr, 0, 0, pixels, width, height);
    rasterize_strip();
    return snes_ovl_hand_out(s_strip, kStripWidth, kStripHeight, pixels, width, height);
}

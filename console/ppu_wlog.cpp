// The PPU write log ring and its line stamp.
#include "console/ppu_wlog.h"

#include "console/snes.h"

// Read at each note and stored in the entry's source field.
uint8_t g_ppu_wlog_src;

static PpuWriteLogEntry s_ring[kPpuWlogCapacity];
// Because the capacity divides 2^32, n % capacity stays continuous when the counter passes its
// top.
static uint32_t s_noted; // all writes ever noted; entry n lies at n % capacity
static uint16_t s_stamp_line;
static uint32_t s_stamp_frame;

void ppu_wlog_stamp_line(int line) {
    // The stamp is line + 1, so 0 means no line of this frame has been rendered yet.
    s_stamp_line = (uint16_t)(line + 1);
    s_stamp_frame = snes_frame_counter;
}

static uint16_t current_line_stamp(void) {
    // A stamp left from an earlier frame reads as 0.
    return s_stamp_frame == snes_frame_counter ? s_stamp_line : 0;
}

void ppu_wlog_note_reg(uint16_t reg, uint8_t value) {
    PpuWriteLogEntry *e = &s_ring[s_noted % kPpuWlogCapacity];
    e->frame = snes_frame_counter;
    e->line = current_line_stamp();
    e->reg = reg;
    e->value = value;
    e->source = g_ppu_wlog_src;
    s_noted++;
}

uint32_t ppu_wlog_position(uint32_t *frame_out, uint16_t *line_out) {
    if (frame_out) *frame_out = snes_frame_counter;
    if (line_out) *line_out = current_line_stamp();
    return snes_frame_counter;
}

static bool is_previous_vblank(const PpuWriteLogEntry *e, uint32_t frame) {
    // Lines above 224 come after the visible picture, so they belong to setting up the next
    // frame's picture.
    return e->frame == frame - 1 && e->line > 224;
}

static bool is_visible_part(const PpuWriteLogEntry *e, uint32_t frame) {
    return e->frame == frame && e->line <= 224;
}

int ppu_wlog_collect(uint32_t frame, PpuWriteLogEntry *entries, int capacity, int *lost_out) {
    if (lost_out) *lost_out = 0;
    if (capacity <= 0 || s_noted == 0 || !entries) return 0;
    bool wrapped = s_noted >= kPpuWlogCapacity;
    uint32_t kept = wrapped ? kPpuWlogCapacity : s_noted;
    uint32_t first = s_noted - kept;
    if (lost_out && wrapped) {
        const PpuWriteLogEntry *oldest = &s_ring[first % kPpuWlogCapacity];
        *lost_out = oldest->frame >= frame || is_previous_vblank(oldest, frame);
    }
    int count = 0;
    for (uint32_t n = 0; n < kept && count < capacity; n++) {
        const PpuWriteLogEntry *e = &s_ring[(first + n) % kPpuWlogCapacity];
        if (is_previous_vblank(e, frame)) {
            entries[count] = *e;
            // They are relabelled as this frame's vertical blank, so callers see them ahead of the
            // visible lines.
            entries[count].frame = frame;
            entries[count].line = kPpuWlogLineVblank;
            count++;
        } else if (is_visible_part(e, frame)) {
            entries[count++] = *e;
        }
    }
    return count;
}

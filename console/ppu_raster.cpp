// The raster record: two alternating fields of keyed register writes, the
// field switch at vertical blank and the line-by-line replay.
#include "console/ppu_raster.h"

#include "console/ppu.h"
#include "console/ppu_wlog.h"
#include "console/snes.h"
#include "runtime/common_rtl.h"

#include <stdarg.h>
#include <stdio.h>

enum {
    kRegHdmaEnable = 0x420C,
    kVblankLines = kSnesLinesPerField - kSnesVblankLine, // lines 225-261 come first in a field
};

struct RasterEntry {
    uint16_t line; // keyed from line 225
    uint16_t reg;
    uint8_t value;
};

// The snapshot of the registers and scroll latches taken when the field starts, followed by the
// writes recorded after it. ppu_rasterApplyLine assumes the entries' keys never decrease.
struct RasterField {
    PpuRegisterFile base;
    uint8_t base_scroll_latch;
    uint8_t base_hscroll_latch;
    uint8_t base_m7_latch;
    int32_t count;
    int32_t dropped;
    RasterEntry entries[kPpuRasterFieldCapacity];
};

// The two fields alternate: s_current receives writes, and once a boundary has passed, the other
// one holds the completed field.
static RasterField s_fields[2];
static bool s_armed;
static int s_current;
static bool s_have_completed;
// While true, writes come from replay and are not recorded.
static bool s_rendering;
static const RasterField *s_replay_field;
static int32_t s_replay_position;
static bool s_hdmaen_pending;
static uint8_t s_hdmaen_value;
// oam_port is saved at render start and restored at render end, so replayed writes leave the live
// OAM port as it was.
static PpuOamPort s_oam_port_aside;

static int line_key(int beam_line) {
    return beam_line < kSnesVblankLine ? beam_line + kVblankLines : beam_line - kSnesVblankLine;
}

static int beam_line_of_key(int key) {
    return key < kVblankLines ? key + kSnesVblankLine : key - kVblankLines;
}

static void start_field(RasterField *field, const Ppu *ppu) {
    field->base = ppu->regs;
    field->base_scroll_latch = ppu->scroll_latch;
    field->base_hscroll_latch = ppu->hscroll_latch;
    field->base_m7_latch = ppu->m7_latch;
    field->count = 0;
    field->dropped = 0;
}

// Only the first call after a reset arms recording and snapshots field 0. Later calls just end any
// rendering state.
void ppu_rasterBegin(Ppu *ppu) {
    s_rendering = false;
    if (s_armed) return;
    s_armed = true;
    s_current = 0;
    s_have_completed = false;
    start_field(&s_fields[0], ppu);
}

// After the toggle, the previously recorded field becomes the completed one. The new field
// snapshots the registers as they are at the boundary.
void ppu_rasterFieldBoundary(void) {
    if (!g_snes || !g_snes->ppu || !s_armed) return;
    s_rendering = false;
    s_have_completed = true;
    s_current ^= 1;
    start_field(&s_fields[s_current], g_snes->ppu);
}

// Disarms recording so the next ppu_rasterBegin starts over. Recorded field contents stay in
// place.
void ppu_rasterReset(void) {
    s_armed = false;
    s_have_completed = false;
    s_rendering = false;
    s_replay_field = nullptr;
    s_hdmaen_pending = false;
}

// Registers $2100-$2133 and $420C are recorded, except for the OAM data, VRAM port and CGRAM port
// registers.
static bool is_recorded_register(uint16_t reg) {
    if (reg == kRegHdmaEnable) return true;
    if (reg < 0x2100 || reg > 0x2133) return false;
    switch (reg) {
    case 0x2104:
    case 0x2115:
    case 0x2116:
    case 0x2117:
    case 0x2118:
    case 0x2119:
    case 0x2121:
    case 0x2122: return false;
    default: return true;
    }
}

void ppu_rasterRecord(uint16_t reg, int beam_line, uint8_t value) {
    if (!s_armed || s_rendering) return;
    if (!is_recorded_register(reg)) return;
    if (g_ppu_wlog_src == kPpuWlogSrcReplay) return;
    RasterField *field = &s_fields[s_current];
    // Once full, later writes are only counted, so the stored entries are a prefix of the field.
    if (field->count >= kPpuRasterFieldCapacity) {
        field->dropped++;
        return;
    }
    field->entries[field->count++] = {(uint16_t)line_key(beam_line), reg, value};
}

// ---------------------------------------------------------------------------
// Replay

static void replay_entry(Ppu *ppu, const RasterEntry *e) {
    // Marking the source as replay makes ppu_rasterRecord ignore the write; the previous source is
    // restored afterwards.
    uint8_t previous = g_ppu_wlog_src;
    g_ppu_wlog_src = kPpuWlogSrcReplay;
    ppu_write(ppu, (uint8_t)(e->reg & 0xFF), e->value);
    g_ppu_wlog_src = previous;
}

void ppu_rasterRenderBegin(Ppu *ppu) {
    if (!s_armed) return;
    // Replay uses the completed field when there is one; before the first boundary, it uses the
    // field still being recorded.
    const RasterField *field = &s_fields[s_have_completed ? s_current ^ 1 : s_current];
    s_replay_field = field;
    s_replay_position = 0;
    ppu->regs = field->base;
    ppu->scroll_latch = field->base_scroll_latch;
    ppu->hscroll_latch = field->base_hscroll_latch;
    ppu->m7_latch = field->base_m7_latch;
    s_oam_port_aside = ppu->oam_port;
    s_hdmaen_pending = false;
    s_rendering = true;
}

void ppu_rasterApplyLine(Ppu *ppu, int line) {
    if (!s_armed || !s_replay_field || line < 0) return;
    int key = line_key(line);
    const RasterField *field = s_replay_field;
    // Every not-yet-applied entry keyed at or before this line is written in order. Skipped lines
    // therefore catch up on their writes.
    while (s_replay_position < field->count && field->entries[s_replay_position].line <= key) {
        const RasterEntry *e = &field->entries[s_replay_position++];
        // HDMA enable is never written to the PPU. Only the latest such value is held until
        // ppu_rasterTakeHdmaen collects it.
        if (e->reg == kRegHdmaEnable) {
            s_hdmaen_pending = true;
            s_hdmaen_value = e->value;
        } else {
            replay_entry(ppu, e);
        }
    }
}

// Hands out a pending value once and then clears it; out may be null.
bool ppu_rasterTakeHdmaen(uint8_t *out) {
    if (!s_hdmaen_pending) return false;
    if (out) *out = s_hdmaen_value;
    s_hdmaen_pending = false;
    return true;
}

void ppu_rasterRenderEnd(Ppu *ppu) {
    if (!s_armed || !s_rendering) return;
    s_rendering = false;
    // The current field's writes are then replayed on top of the completed field's state, so the
    // register file also picks up what was recorded since the boundary.
    if (s_have_completed) {
        const RasterField *field = &s_fields[s_current];
        for (int32_t i = 0; i < field->count; i++) {
            if (field->entries[i].reg != kRegHdmaEnable) replay_entry(ppu, &field->entries[i]);
        }
    }
    ppu->oam_port = s_oam_port_aside;
}

// ---------------------------------------------------------------------------
// Debug dump

struct DumpWriter {
    char *buffer;
    size_t size; // room including the terminating NUL
    size_t length;
};

__attribute__((format(printf, 2, 3))) static void dump_append(DumpWriter *w, const char *format,
                                                              ...) {
    // vsnprintf reports the full length it wanted. Length advances by at most the room that was
    // left, so it always points at the terminating NUL.
    if (w->length + 1 >= w->size) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(w->buffer + w->length, w->size - w->length, format, args);
    va_end(args);
    if (n < 0) return;
    size_t room = w->size - w->length - 1;
    w->length += (size_t)n < room ? (size_t)n : room;
}

static size_t dump_field(char *buffer, size_t size, const char *name, const RasterField *field) {
    DumpWriter w = {buffer, size, 0};
    if (size) buffer[0] = '\0';
    const PpuRegisterFile *base = &field->base;
    dump_append(&w,
                "\"%s\":{\"count\":%d,\"dropped\":%u,\"base\":{\"inidisp\":\"0x%02X\",\"tm\":"
                "\"0x%02X\",\"tmw\":\"0x%02X\",\"cgadsub\":\"0x%02X\",\"bg1h\":%u,\"bg1v\":%u},"
                "\"entries\":[",
                name, field->count, (unsigned)field->dropped, base->inidisp, base->tm, base->tmw,
                base->cgadsub, base->hscroll[0], base->vscroll[0]);
    // Entries stop once fewer than 64 bytes remain, which leaves room for the closing brackets.
    for (int32_t i = 0; i < field->count && w.size - w.length >= 64; i++) {
        const RasterEntry *e = &field->entries[i];
        dump_append(&w, "%s{\"l\":%u,\"r\":\"0x%04X\",\"v\":\"0x%02X\"}", i ? "," : "",
                    (unsigned)beam_line_of_key(e->line), e->reg, e->value);
    }
    dump_append(&w, "]}");
    return w.length;
}

int ppu_rasterDebugDump(char *buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    DumpWriter w = {buffer, size, 0};
    buffer[0] = '\0';
    dump_append(&w, "{\"armed\":%d,\"have_completed\":%d,", s_armed ? 1 : 0,
                s_have_completed ? 1 : 0);
    // With less room than this, only the header is returned.
    if (w.size - w.length < 264) return (int)w.length;
    // The completed field gets half of what is left after 8 bytes are held back for separators;
    // the recording field then gets the rest minus 2 bytes.
    size_t completed_room = (w.size - w.length - 8) / 2;
    w.length +=
        dump_field(buffer + w.length, completed_room, "completed", &s_fields[s_current ^ 1]);
    dump_append(&w, ",");
    w.length +=
        dump_field(buffer + w.length, w.size - w.length - 2, "recording", &s_fields[s_current]);
    dump_append(&w, "}");
    return (int)w.length;
}

// Widescreen side fills and overlay rows, least form: see ppu_ws_fill.h.
#include "console/ppu_ws_fill.h"

#include "console/ppu.h"
#include "console/ppu_line.h"

static void merge_console_columns(uint16_t *line, const uint16_t *rendered) {
    for (int x = 0; x < 256; x++) {
        uint16_t word = *ppu_line_at(rendered, x);
        uint16_t *dst = ppu_line_at(line, x);
        if (word > *dst) *dst = word;
    }
}

void PpuMergePaddedBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered, bool repeat,
                              bool full) {
    (void)ppu;
    (void)repeat;
    (void)full;
    merge_console_columns(line, rendered);
}

void PpuMergeWorldMirroredBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered,
                                     int world_start, int world_end, int scroll) {
    (void)ppu;
    (void)world_start;
    (void)world_end;
    (void)scroll;
    merge_console_columns(line, rendered);
}

void PpuMergeElasticBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered,
                               const PpuElasticSegment *segments, int count) {
    (void)ppu;
    (void)segments;
    (void)count;
    merge_console_columns(line, rendered);
}

void PpuMergeStretchedBackground(const Ppu *ppu, uint16_t *line, const uint16_t *rendered) {
    (void)ppu;
    merge_console_columns(line, rendered);
}

void PpuWriteOverlayRenderLine(const Ppu *ppu, int slot, int line) {
    (void)ppu;
    (void)slot;
    (void)line;
}

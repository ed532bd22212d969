// The disabled PPU/DMA tracer: a place for DMA and frame events to go that
// keeps nothing, and queries that find nothing.
#include "console/ppu_dma_trace.h"

void ppudma_record_dma(int, uint8_t, uint8_t, uint16_t, uint8_t, uint16_t) {}

void ppudma_frame_snapshot(uint32_t) {}

void ppudma_note_interrupt(uint32_t) {}

void ppudma_set_frame_phase(int) {}

const void *ppudma_frame_at(uint32_t) {
    return nullptr;
}

uint32_t ppudma_frame_count(void) {
    return 0;
}

const PpuDmaEvent *ppudma_dma_at(uint32_t) {
    return nullptr;
}

uint32_t ppudma_dma_count(void) {
    return 0;
}

int ppudma_dma_collect(uint32_t, PpuDmaEvent *, uint32_t, uint32_t *count) {
    if (count) *count = 0;
    return 0;
}

void ppudma_dump_json(SafeText *text) {
    safe_text_put(text, "  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n");
    safe_text_put(text, "  \"wram_probes\": {\"disabled\":true},\n");
    safe_text_put(text, "  \"dma_events\": {\"disabled\":true,\"events\":[]},\n");
}

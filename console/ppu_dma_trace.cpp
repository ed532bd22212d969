// The disabled PPU/DMA tracer: a place for DMA and frame events to go that
// keeps nothing.
#include "console/ppu_dma_trace.h"

void ppudma_record_dma(int, uint8_t, uint8_t, uint16_t, uint8_t, uint16_t) {}

void ppudma_frame_snapshot(uint32_t) {}

void ppudma_note_interrupt(uint32_t) {}

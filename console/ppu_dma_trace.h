// The PPU/DMA tracer. It is disabled in this program: its hooks do nothing,
// its queries find nothing, and its crash-report section says that it is
// disabled.
#pragma once

#include "runtime/safe_text.h"

#include <stdint.h>
#include <stdio.h>

// One DMA transfer as the tracer would keep it.
struct PpuDmaEvent {
    uint32_t frame;
    int16_t line;
    uint8_t raster; // 1: during the raster replay, 0: from the CPU
    uint8_t channel;
    uint8_t fromB;
    uint8_t aBank;
    uint16_t aAddress;
    uint8_t bAddress;
    uint16_t byteCount;
    uint16_t destination;
};

void ppudma_record_dma(int channel, uint8_t from_b, uint8_t a_bank, uint16_t a_address,
                       uint8_t b_address, uint16_t byte_count);
void ppudma_frame_snapshot(uint32_t frame);
// An interrupt handler at `vector_pc` is about to run on the interpreter.
void ppudma_note_interrupt(uint32_t vector_pc);
void ppudma_set_frame_phase(int phase);
// Recorded frames and DMA transfers: none.
const void *ppudma_frame_at(uint32_t index);
uint32_t ppudma_frame_count(void);
const PpuDmaEvent *ppudma_dma_at(uint32_t index);
uint32_t ppudma_dma_count(void);
// The DMA transfers of `frame`: sets *count to 0 and returns 0 (it would
// return 1 when older transfers of the frame had been evicted).
int ppudma_dma_collect(uint32_t frame, PpuDmaEvent *out, uint32_t capacity, uint32_t *count);
// The crash report's three lines for the disabled tracer.
void ppudma_dump_json(SafeText *text);

// The PPU/DMA tracer. It is disabled in this program: its hooks do nothing.
#pragma once

#include <stdint.h>

void ppudma_record_dma(int channel, uint8_t from_b, uint8_t a_bank, uint16_t a_address,
                       uint8_t b_address, uint16_t byte_count);
void ppudma_frame_snapshot(uint32_t frame);
// An interrupt handler at `vector_pc` is about to run on the interpreter.
void ppudma_note_interrupt(uint32_t vector_pc);

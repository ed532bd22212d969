// The world-tile shadow: learns a world-sized tile map for BG1 and BG2 from
// what the game writes and shows, so that a widened picture can draw tiles
// outside the 256-pixel view.
//
// Least form: only the entry points the PPU calls exist yet. No shadow layer
// is ever active, so VRAM writes teach nothing and every layer answers
// "inactive".
#pragma once

#include <stdint.h>

// Learns one VRAM word written by the game (word address, the whole word).
void WsShadowOnVramWrite(uint16_t vram_word_address, uint16_t value);
// Whether shadow layer 0 or 1 answers tile lookups.
int WsShadowLayerActive(int layer);

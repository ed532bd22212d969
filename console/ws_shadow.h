// The world-tile shadow: learns a world-sized tile map for BG1 and BG2 from
// what the game writes and shows, so that a widened picture can draw tiles
// outside the 256-pixel view.
//
// Least form: only the entry points the PPU calls exist yet. No shadow layer
// is ever active, so VRAM writes teach nothing, every layer answers
// "inactive", tile lookups give back the VRAM entry and the world position
// queries answer 0.
#pragma once

#include <stdint.h>

// Learns one VRAM word written by the game (word address, the whole word).
void WsShadowOnVramWrite(uint16_t vram_word_address, uint16_t value);
// Whether shadow layer 0 or 1 answers tile lookups.
int WsShadowLayerActive(int layer);
// The tilemap entry to draw for one tile: x is the picture column of the
// tile's first pixel, y the layer's pixel row, bg_column the layer's pixel
// column, entry the VRAM word at vram_address.
uint16_t WsShadowTile(int layer, int x, int y, int bg_column, uint16_t vram_address,
                      uint16_t entry);
// The camera's world position and the layer's scroll as game code set them.
int32_t WsShadowWorldX(int layer);
int32_t WsShadowPresentWorldY(int layer);
int32_t WsShadowScrollY(int layer);

// Text translation layer: tables loaded by game code that patch the game's
// text in ROM, RAM and VRAM.
//
// Least form: no translation table is ever active, so the notices the
// console gives it change nothing.
#pragma once

#include <stdint.h>

// Told after every byte written through the VRAM data ports; marks the
// layer's VRAM patches for re-application while a table is active.
void snes_text_xlate_on_vram_write_c(uint16_t word_address);

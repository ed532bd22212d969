// Least form of the text translation layer: no table is active.
#include "mods/snes_text_xlate.h"

void snes_text_xlate_on_vram_write_c(uint16_t word_address) {
    (void)word_address;
}
